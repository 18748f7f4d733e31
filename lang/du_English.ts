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
        <translation>&amp;File</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>工具</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>语言</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>打开密码学算法工具</source>
        <translation>Open Cryptographic Algorithm Tool</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>退出</source>
        <translation>E&amp;xit</translation>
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
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>显示PIN(&amp;S)</source>
        <translation>&amp;Show PIN</translation>
    </message>
</context>
<context>
    <name>DlgBasicInfo</name>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>设备序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>外壳号：</source>
        <translation>Housing number:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>固件版本：</source>
        <translation>Firmware version:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>生产日期：</source>
        <translation>Production date:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>总容量：</source>
        <translation>Total capacity:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>剩余容量：</source>
        <translation>Free capacity:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>PID：</source>
        <translation>PID:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>种子码：</source>
        <translation>Seed:</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>4~32个字符</source>
        <translation>4 to 32 characters</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>设置PID</source>
        <translation>Set PID</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>用户PIN(待验证)</source>
        <translation>User PIN (to verify)</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>开发者PIN(待验证)</source>
        <translation>Developer PIN (to verify)</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>恢复出厂设置</source>
        <translation>Reset to Factory State</translation>
    </message>
</context>
<context>
    <name>DlgPINSetting</name>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN</source>
        <translation>Developer PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>输入旧PIN：</source>
        <translation>Old PIN:</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>1~15；留空则不限次数</source>
        <translation>1 to 15; leave empty for no limit</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>24个字符</source>
        <translation>24 characters</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>输入新PIN：</source>
        <translation>New PIN:</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>确认新PIN：</source>
        <translation>Confirm new PIN:</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>最大尝试次数：</source>
        <translation>Maximum tries:</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN</source>
        <translation>User PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>8个字符；开发者PIN已验证，则无需输入；</source>
        <translation>8 characters; not needed once the developer PIN is verified</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>8个字符</source>
        <translation>8 characters</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：输入旧PIN</source>
        <translation>Developer PIN: old PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：输入新PIN</source>
        <translation>Developer PIN: new PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：确认新PIN</source>
        <translation>Developer PIN: confirm the new PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：最大尝试次数</source>
        <translation>Developer PIN: most tries</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：输入旧PIN</source>
        <translation>User PIN: old PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：输入新PIN</source>
        <translation>User PIN: new PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：确认新PIN</source>
        <translation>User PIN: confirm the new PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：最大尝试次数</source>
        <translation>User PIN: most tries</translation>
    </message>
</context>
<context>
    <name>DlgFileManager</name>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>新建数据文件</source>
        <translation>New Data File</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>导入密钥文件</source>
        <translation>Import Key File</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>文件名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>大小：</source>
        <translation>Size:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>修改时间：</source>
        <translation>Modified:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>密钥测试</source>
        <translation>Key Test</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>权限：</source>
        <translation>Access:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>只读</source>
        <translation>Read-only</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>读写</source>
        <translation>Read-write</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>文件内容：</source>
        <translation>Contents:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source> 编辑</source>
        <translation> Edit</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>DlgNewLockFile</name>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>新建文件信息</source>
        <translation>New File</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>文件名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>文件大小：</source>
        <translation>File size:</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>Bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>用户权限：</source>
        <translation>User access:</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>只读</source>
        <translation>Read-only</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>读写</source>
        <translation>Read-write</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DlgFileDataAlghTest</name>
    <message>
        <location filename="../pages/dlgfiledataalghtest.ui"/>
        <source>密钥测试</source>
        <translation>Key Test</translation>
    </message>
    <message>
        <location filename="../pages/dlgfiledataalghtest.ui"/>
        <source>密钥文件：</source>
        <translation>Key file:</translation>
    </message>
</context>
<context>
    <name>DlgFileAlghSignVerify</name>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>输入数据：</source>
        <translation>Input data:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>哈希算法：</source>
        <translation>Hash algorithm:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>SHA-1</source>
        <translation>SHA-1</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>MD5</source>
        <translation>MD5</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>签名</source>
        <translation>Sign</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>验签</source>
        <translation>Verify</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>输出数据：</source>
        <translation>Output data:</translation>
    </message>
</context>
<context>
    <name>DlgFileAlghEncryDecrypt</name>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>算法模式：</source>
        <comment>algorithm</comment>
        <translation>Algorithm:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>算法模式：</source>
        <comment>mode</comment>
        <translation>Mode:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>对称加密算法</source>
        <translation>Symmetric algorithm</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>非对称加密算法</source>
        <translation>Asymmetric algorithm</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source> ECB</source>
        <translation>ECB</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>CBC</source>
        <translation>CBC</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>初始向量：</source>
        <translation>Initialization vector (IV):</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>随机向量</source>
        <translation>Random vector</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>填充模式：</source>
        <translation>Padding:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>PKCS #1 v1.2</source>
        <translation>PKCS #1 v1.2</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>无填充</source>
        <translation>No padding</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>输入数据：</source>
        <translation>Input data:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>加密</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>解密</source>
        <translation>Decrypt</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>输出结果：</source>
        <translation>Output:</translation>
    </message>
</context>
<context>
    <name>DlgFileAlghHmac</name>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>输入数据：</source>
        <translation>Input data:</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>计算</source>
        <translation>Compute</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>输出数据：</source>
        <translation>Output data:</translation>
    </message>
</context>
</TS>
