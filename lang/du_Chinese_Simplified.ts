<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>Velkor开发商工具</source>
        <translation>Velkor开发商工具</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>设备列表</source>
        <translation>设备列表</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>刷新</source>
        <translation>刷新</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>文件</source>
        <translation>文件</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>工具</source>
        <translation>工具</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>语言</source>
        <translation>语言</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>打开密码学算法工具</source>
        <translation>打开密码学算法工具</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>退出</source>
        <translation>退出</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>打开批量设置工具</source>
        <translation>打开批量设置工具</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>制作升级包</source>
        <translation>制作升级包</translation>
    </message>
</context>
<context>
    <name>DlgVerifyPIN</name>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>校验PIN</source>
        <translation>校验PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>PIN码：</source>
        <translation>PIN码：</translation>
    </message>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
</TS>
