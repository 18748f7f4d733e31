<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>Velkor开发商工具</source>
        <translation>Velkor Developer Tool</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>设备列表</source>
        <translation>Device List</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>打开密码学算法工具</source>
        <translation>Open Cryptographic Algorithm Tool</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>打开批量设置工具</source>
        <translation>Open Batch Setup Tool</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>制作升级包</source>
        <translation>Make Upgrade Package</translation>
    </message>
</context>
<context>
    <name>DlgVerifyPIN</name>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>校验PIN</source>
        <translation>Verify PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>PIN码：</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
