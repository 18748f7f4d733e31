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
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>工具</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>语言</source>
        <translation>语言(&amp;L)</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>打开密码学算法工具</source>
        <translation>打开密码学算法工具</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.ui"/>
        <source>退出</source>
        <translation>退出(&amp;X)</translation>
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
    <message>
        <location filename="../pages/dlgverifypin.ui"/>
        <source>显示PIN(&amp;S)</source>
        <translation>显示PIN(&amp;S)</translation>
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
        <translation>设备序列号：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>外壳号：</source>
        <translation>外壳号：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>固件版本：</source>
        <translation>固件版本：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>生产日期：</source>
        <translation>生产日期：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>总容量：</source>
        <translation>总容量：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>剩余容量：</source>
        <translation>剩余容量：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>类型：</source>
        <translation>类型：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>PID：</source>
        <translation>PID：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>复制</source>
        <translation>复制</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>种子码：</source>
        <translation>种子码：</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>4~32个字符</source>
        <translation>4~32个字符</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>导入</source>
        <translation>导入</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>设置PID</source>
        <translation>设置PID</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>用户PIN(待验证)</source>
        <translation>用户PIN(待验证)</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>开发者PIN(待验证)</source>
        <translation>开发者PIN(待验证)</translation>
    </message>
    <message>
        <location filename="../pages/dlgbasicinfo.ui"/>
        <source>恢复出厂设置</source>
        <translation>恢复出厂设置</translation>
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
        <translation>开发者PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>输入旧PIN：</source>
        <translation>输入旧PIN：</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>1~15；留空则不限次数</source>
        <translation>1~15；留空则不限次数</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>24个字符</source>
        <translation>24个字符</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>输入新PIN：</source>
        <translation>输入新PIN：</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>确认新PIN：</source>
        <translation>确认新PIN：</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>最大尝试次数：</source>
        <translation>最大尝试次数：</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>修改</source>
        <translation>修改</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN</source>
        <translation>用户PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>8个字符；开发者PIN已验证，则无需输入；</source>
        <translation>8个字符；开发者PIN已验证，则无需输入；</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>8个字符</source>
        <translation>8个字符</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：输入旧PIN</source>
        <translation>开发者PIN：输入旧PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：输入新PIN</source>
        <translation>开发者PIN：输入新PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：确认新PIN</source>
        <translation>开发者PIN：确认新PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>开发者PIN：最大尝试次数</source>
        <translation>开发者PIN：最大尝试次数</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：输入旧PIN</source>
        <translation>用户PIN：输入旧PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：输入新PIN</source>
        <translation>用户PIN：输入新PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：确认新PIN</source>
        <translation>用户PIN：确认新PIN</translation>
    </message>
    <message>
        <location filename="../pages/dlgpinsetting.ui"/>
        <source>用户PIN：最大尝试次数</source>
        <translation>用户PIN：最大尝试次数</translation>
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
        <translation>刷新</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>新建数据文件</source>
        <translation>新建数据文件</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>导入密钥文件</source>
        <translation>导入密钥文件</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>删除</source>
        <translation>删除</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>文件名：</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>大小：</source>
        <translation>大小：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>类型：</source>
        <translation>类型：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>修改时间：</source>
        <translation>修改时间：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>密钥测试</source>
        <translation>密钥测试</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>权限：</source>
        <translation>权限：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>只读</source>
        <translation>只读</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>读写</source>
        <translation>读写</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>文件内容：</source>
        <translation>文件内容：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>导入</source>
        <translation>导入</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>导出</source>
        <translation>导出</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source> 编辑</source>
        <translation> 编辑</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilemanager.ui"/>
        <source>保存</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>DlgNewLockFile</name>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>新建文件信息</source>
        <translation>新建文件信息</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>文件名：</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>文件大小：</source>
        <translation>文件大小：</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>Bytes</source>
        <translation>字节</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>用户权限：</source>
        <translation>用户权限：</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>只读</source>
        <translation>只读</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>读写</source>
        <translation>读写</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <location filename="../pages/dlgnewlockfile.ui"/>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>DlgFileDataAlghTest</name>
    <message>
        <location filename="../pages/dlgfiledataalghtest.ui"/>
        <source>密钥测试</source>
        <translation>密钥测试</translation>
    </message>
    <message>
        <location filename="../pages/dlgfiledataalghtest.ui"/>
        <source>密钥文件：</source>
        <translation>密钥文件：</translation>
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
        <translation>输入数据：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>导入</source>
        <translation>导入</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>导出</source>
        <translation>导出</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>哈希算法：</source>
        <translation>哈希算法：</translation>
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
        <translation>签名</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>验签</source>
        <translation>验签</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghsignverify.ui"/>
        <source>输出数据：</source>
        <translation>输出数据：</translation>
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
        <translation>算法类型：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>算法模式：</source>
        <comment>mode</comment>
        <translation>算法模式：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>对称加密算法</source>
        <translation>对称加密算法</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>非对称加密算法</source>
        <translation>非对称加密算法</translation>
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
        <translation>初始向量：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>导入</source>
        <translation>导入</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>导出</source>
        <translation>导出</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>随机向量</source>
        <translation>随机向量</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>填充模式：</source>
        <translation>填充模式：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>PKCS #1 v1.2</source>
        <translation>PKCS #1 v1.2</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>无填充</source>
        <translation>无填充</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>输入数据：</source>
        <translation>输入数据：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>加密</source>
        <translation>加密</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>解密</source>
        <translation>解密</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghencrydecrypt.ui"/>
        <source>输出结果：</source>
        <translation>输出结果：</translation>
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
        <translation>输入数据：</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>导入</source>
        <translation>导入</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>导出</source>
        <translation>导出</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>计算</source>
        <translation>计算</translation>
    </message>
    <message>
        <location filename="../pages/dlgfilealghhmac.ui"/>
        <source>输出数据：</source>
        <translation>输出数据：</translation>
    </message>
</context>
</TS>
