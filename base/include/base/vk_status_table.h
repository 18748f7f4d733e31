/* The one table of the lock family's status codes: the low part that the lock
 * API, the core and the transports return (the application ORs
 * VK_STATUS_CLASS into a non-zero code before showing it), with the lock's
 * built-in English and Chinese messages.
 *
 * A row X(name, code, catalogued, english, chinese) per code, ascending;
 * `catalogued` is 0 for the one code the status catalogue gives no name, and
 * VK_ERROR_OTHER has no built-in message (NULL texts). The build generates
 * vk_status.h (the codes as defines, installed with the SDK) from this file;
 * the application's catalogue and the lock API's messages expand it.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_VK_STATUS_TABLE_H
#define VELKOR_VK_STATUS_TABLE_H

#include <stddef.h>

/* The class bits of the lock family: the application shows a non-zero code of
 * the table as VK_STATUS_CLASS | code. */
#define VK_STATUS_CLASS 0x02000000u

/* clang-format off */
#define VK_STATUS_TABLE(X) \
    X(VK_SUCCESS, 0x0000u, 1, "success", "成功") \
    X(VK_ERROR_INVALID_HANDLE, 0x0001u, 1, "Handle may be NULL", "句柄可能为空") \
    X(VK_ERROR_INVALID_PARAMETER, 0x0002u, 1, "Invalid parameter", "参数不合法") \
    X(VK_ERROR_NOT_ENOUGH_MEMORY, 0x0003u, 1, "Not enough storage is available to process this command", "没有足够的存储空间来处理这条命令") \
    X(VK_ERROR_NO_DEVICE, 0x0004u, 1, "No device or no specific device on the pc", "没有发现设备或特定设备") \
    X(VK_ERROR_TIMEOUT, 0x0005u, 1, "Timed out", "加密锁通信超时") \
    X(VK_ERROR_UNSUPPORTED_FLAG, 0x0006u, 1, "A unsupported flag was given to the APIs", "传递给了APIs不支持的标识") \
    X(VK_ERROR_INSUFFICIENT_BUFFER, 0x0007u, 1, "Buffer is too small to hold the data", "缓冲区太小不足以容纳数据") \
    X(VK_ERROR_EXCHG_MEMORY_NOT_FOUND, 0x0008u, 1, "Specific share memory is not found", "未发现指定的共享内存") \
    X(VK_ERROR_SYSTEM_FILE_NOT_FOUND, 0x0009u, 1, "File in system not found", "未发现文件在系统中") \
    X(VK_ERROR_SYSTEM_FILE_INVALID_ACCESS, 0x000Au, 1, "Can not access system file", "不能访问系统文件") \
    X(VK_ERROR_FILE_EXISTS, 0x000Bu, 1, "Specific file is exist", "指定文件已存在") \
    X(VK_ERROR_FILE_NOT_FOUND, 0x000Cu, 1, "Specific file is not found", "未发现指定文件") \
    X(VK_ERROR_NO_PRIVILEGE, 0x000Du, 1, "The operation is required a high level privilege", "操作需要更高权限") \
    X(VK_ERROR_WRONG_PASSWORD, 0x000Eu, 1, "Password is incorrect", "密码错误") \
    X(VK_ERROR_PASSWORD_LOCKED, 0x000Fu, 1, "Password is locked", "密码被锁定") \
    X(VK_ERROR_FUNCTION_NOT_SUPPORTED, 0x0011u, 1, "the function is not supported", "不支持该功能") \
    X(VK_ERROR_COMMUNICATION, 0x0015u, 1, "Communication error", "USB端口通信失败，可能需要重启电脑") \
    X(VK_ERROR_UNSUPPORTED_PASSWORD_TYPE, 0x0016u, 1, "A unsupported password type was given to APIs", "传递给APIs不支持的密码类型") \
    X(VK_ERROR_WRONG_PASSWORD_LENGTH, 0x0017u, 1, "Password length is not correct, developer password is 24 bytes, user password is 8 bytes", "密码长度错误, 开发商密码是24位, 用户密码是8位") \
    X(VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN, 0x0018u, 1, "The device is already exclusively login, can not login with share mode", "设备已经唯一登陆，不能通过共享模式登陆") \
    X(VK_ERROR_ALREADY_SHARED_LOGIN, 0x0019u, 1, "The device is already shared login, can not login with exclusively mode", "设备已经共享登陆, 不能通过唯一模式登陆") \
    X(VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING, 0x001Au, 1, "The handle is already temporary using", "句柄已经临时使用") \
    X(VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING, 0x001Bu, 1, "The handle is not temporary using", "句柄不是临时使用") \
    X(VK_ERROR_TOO_MUCH_DATA, 0x001Cu, 1, "The massage reply function has a data length limit", "消息响应函数具有数据长度限制") \
    X(VK_ERROR_INSUFFICIENT_DEVICE_SPACE, 0x001Eu, 1, "The device space is insufficient", "设备空间不足") \
    X(VK_ERROR_DEVICE_FILESYSTEM_ERROR, 0x001Fu, 1, "Device file system error", "设备文件系统错误") \
    X(VK_ERROR_FILE_OUT_RANGE, 0x0020u, 1, "Device file is out range", "设备文件超出范围") \
    X(VK_ERROR_UNSUPPORTED_FILE_TYPE, 0x0021u, 1, "an unsupported file type is given to VK APIs", "传递给QX APIs不支持的文件类型") \
    X(VK_ERROR_FILE_OFFSET_MUST_BE_ZERO, 0x0022u, 1, "When read or write a key file, offset must be 0", "写或读关键文件，偏移量必须是0") \
    X(VK_ERROR_BAD_EXECUTIVE_FILE_FORMAT, 0x0023u, 1, "the executive file format is incorrect", "可执行文件格式错误") \
    X(VK_ERROR_OPEN_TOO_MANY_DEVICE_FILES, 0x0024u, 1, "Open too many device files", "打开太多设备文件") \
    X(VK_ERROR_INVALID_DEVICE_FILE_HANDLE, 0x0025u, 1, "device file handle is incorrect", "设备文件句柄错误") \
    X(VK_ERROR_FILE_NOT_FINISHED, 0x0026u, 1, "The file is not finish", "文件未完成") \
    X(VK_ERROR_BAD_FILENAME, 0x0027u, 1, "Filename is incorrect", "文件名错误") \
    X(VK_ERROR_BAD_NAME, 0x0028u, 1, "The filename, directory name, or volume label syntax is incorrect", "文件名, 目录名, 或者卷标语法错误") \
    X(VK_ERROR_DEVICE_TIMER, 0x0029u, 1, "Device timer error", "设备时间错误") \
    X(VK_ERROR_NO_EXECUTIVE_FILE_RUNNING, 0x002Au, 1, "No process is running in the device", "设备中没有进程运行") \
    X(VK_ERROR_DEVICE_USER_BUFFER_FULL, 0x002Bu, 1, "Can not send data when device user buffer is full", "当设备用户缓存已满, 不能发送数据") \
    X(VK_ERROR_DEVICE_USER_BUFFER_EMPTY, 0x002Cu, 1, "Can receive data when device user buffer is empty", "当设备用户缓存为空, 可以接收数据") \
    X(VK_ERROR_DEVICE_MSG_NOT_REPLIED, 0x002Du, 1, "Device need a message reply first", "设备先需要个消息回应") \
    X(VK_ERROR_DEVICE_DUMMY_MSG, 0x002Eu, 1, "Device not need a message reply", "设备不需要消息回应") \
    X(VK_ERROR_DEVICE_MEMORY_ADDR, 0x002Fu, 1, "Device memory address error", "设备内存地址错误") \
    X(VK_ERROR_DEVICE_MEMORY_LENGTH, 0x0030u, 1, "Device memory length error", "设备内存长度错误") \
    X(VK_ERROR_CONTROL_CODE, 0x0031u, 1, "Give an unsupported control code", "提供不支持的控制代码") \
    X(VK_ERROR_UNKNOW_COMMAND, 0x0032u, 1, "Give an unsupported command to device", "提供给设备不支持的命令") \
    X(VK_ERROR_INVALID_COMMAND_PARAMETER, 0x0033u, 1, "Command parameter error", "命令参数错误") \
    X(VK_ERROR_COMMAND_DATA_LENGTH, 0x0034u, 1, "Command data length error", "命令长度错误") \
    X(VK_ERROR_DEVICE_BUFFER_FULL, 0x0035u, 1, "Device buffer is full", "设备缓存已满") \
    X(VK_ERROR_EXECUTIVE_FILE_RUNNING, 0x0036u, 1, "When a process is running in the device, some operation unsupported", "当设备中有进程在运行, 一些操作不支持") \
    X(VK_ERROR_NO_DEVICE_MESSAGE, 0x0037u, 1, "No device message", "没有设备消息") \
    X(VK_ERROR_LOGIN_COUNT, 0x0038u, 1, "Device Login count error", "设备登陆计数错误") \
    X(VK_ERROR_KEYEXCHANGE_FAILED, 0x0039u, 1, "Communication key exchange error", "通信秘钥交换错误") \
    X(VK_ERROR_BAD_COMMUNICATION_KEY, 0x003Au, 1, "Communication key is incorrect", "通信秘钥错误") \
    X(VK_ERROR_BAD_DEVICE_TIME, 0x003Bu, 1, "Device time error", "设备时间错误") \
    X(VK_ERROR_BAD_DEVICE_INFOMATION, 0x003Cu, 1, "Device information error", "设备信息错误") \
    X(VK_ERROR_BAD_COMMAND_SEQUENCE, 0x003Du, 1, "Command sequence is not right", "命令顺序错误") \
    X(VK_ERROR_COMMUNICATION_DATA_LENGTH, 0x003Eu, 1, "Communication data length error", "通信数据长度错误") \
    X(VK_ERROR_ECC, 0x003Fu, 1, "Device ECC crypt error", "设备ECC加密错误") \
    X(VK_ERROR_BAD_UPDATE_DATA_LENGTH, 0x0040u, 1, "Update data length is incorrect", "升级数据长度错误") \
    X(VK_ERROR_UPDATE_STATE, 0x0042u, 1, "Update state is incorrect", "升级状态错误") \
    X(VK_ERROR_UPDATE_KEY_NOT_ENABLE, 0x0043u, 1, "When use remote update, remote update key must set first", "当使用远程升级, 必须先设置远程升级秘钥") \
    X(VK_ERROR_LOCKED_FOREVER, 0x0044u, 1, "Device is locked forever", "设备永久锁定") \
    X(VK_ERROR_LOCKED_TEMPORARY, 0x0045u, 1, "Device is locked temporary", "设备临时锁定") \
    X(VK_ERROR_DEVICE_UNLOCKED, 0x0046u, 1, "Device is not locked", "设备未被锁定") \
    X(VK_ERROR_DEVICE_FLASH, 0x0047u, 1, "Device flash error", "设备闪存异常，可能需要更换加密锁") \
    X(VK_ERROR_DEVICE_ERROR, 0x0048u, 1, "Device error", "设备错误") \
    X(VK_ERROR_TOO_MANY_DEVICE, 0x0049u, 1, "Device numbers error, should not be larger than 128", "设备编号错误, 应不大于128") \
    X(VK_ERROR_DEVICE_NOT_ENOUGH_USER_MEMORY, 0x004Au, 1, "There is no enough memory for user code", "没有足够内存留给用户编码") \
    X(VK_ERROR_FAKE_DEVICE, 0x004Bu, 1, "Device is fake", "设备是假的") \
    X(VK_ERROR_DEVICE_BLK_OUT_RANGE, 0x004Cu, 1, "Device bulk read or write out range", "设备大量读写超出范围") \
    X(VK_ERROR_DEVICE_FS_ERR_BAK_ERROR, 0x004Du, 1, "Device backup error", "设备备份错误") \
    X(VK_ERROR_DEVICE_TMR_ERR_ADJUST_TIME_TIMEOUT, 0x004Eu, 1, "Adjust time is time out", "调节时间超时") \
    X(VK_ERROR_DEVICE_EXCH_ERROR, 0x004Fu, 1, "Exchange memory error", "交换内存错误") \
    X(VK_ERROR_DEVICE_AES_ERR, 0x0050u, 1, "Device AES error", "设备AES错误") \
    X(VK_ERROR_DEVICE_HASH_ERR_UNSUPPORTED_ALGO, 0x0051u, 1, "Unsupported hash algo", "不支持的哈希算法") \
    X(VK_ERROR_DEVICE_BAD_PRIVATE_KEY, 0x0052u, 1, "Bad private key", "私钥损坏") \
    X(VK_ERROR_DEVICE_BAD_PUBLIC_KEY, 0x0053u, 1, "Bad public key", "公钥损坏") \
    X(VK_ERROR_DEVICE_BAD_SYMMETRIC_KEY, 0x0054u, 1, "Bad symmetric key", "对称密钥损坏") \
    X(VK_ERROR_DEVICE_BAD_SIGNATURE, 0x0055u, 1, "Bad signature", "签名损坏") \
    X(VK_ERROR_DEVICE_KEY_ERR_BAD_ALGO, 0x0056u, 1, "Bad algo", "低劣算法") \
    X(VK_ERROR_DEVICE_LOGO_ERR_LOGO, 0x0057u, 1, "Bad logo", "低劣逻辑") \
    X(VK_ERROR_EXEC_PARAM_TOO_LONG, 0x0058u, 1, "Execute parameter data is too long", "执行参数数据过长") \
    X(VK_ERROR_OPEN_ERROR, 0x0059u, 1, "Open device error", "打开设备错误") \
    X(VK_ERROR_LOAD_SYS_MODULE_ERROR, 0x005Au, 1, "Load system module error", "加载系统模块错误") \
    X(VK_ERROR_SYS_MODULE_FUNCTION_ERROR, 0x005Bu, 1, "System module function address error", "系统模块函数地址错误") \
    X(VK_ERROR_RSA, 0x005Cu, 1, "Device RSA crypt error", "设备RSA加密错误") \
    X(VK_ERROR_KEY, 0x005Du, 1, "Crypt Key error", "加密公钥错误") \
    X(VK_ERROR_DEVICE_EXEC_ERR_UNALIGNED_MEM_ADDR, 0x005Eu, 1, "Unaligned memory address", "未对齐的内存地址") \
    X(VK_ERROR_DEVICE_EXEC_ERR_STACK_OVERFLOW, 0x005Fu, 1, "User stack overflow", "用户栈溢出") \
    X(VK_ERROR_DEVELOPER_ID_MISMATCH, 0x0060u, 1, "Developer ID not match", "开发商ID不匹配") \
    X(VK_ERROR_LM_GENERAL_ERROR, 0x0061u, 1, "LM return data format wrong", "LM返回数据格式错误") \
    X(VK_ERROR_LM_UNSUPPORTED_CERT_TYPE, 0x0062u, 1, "Unsupported certificate type", "不支持的证书类型") \
    X(VK_ERROR_LM_UNSUPPORTED_UPDATE_OBJECT_TYPE, 0x0063u, 1, "Unsupported object type to update", "不支持的升级对象类型") \
    X(VK_ERROR_LM_UPDATE_PKG_FORMAT_WRONG, 0x0064u, 1, "Update Package format wrong", "升级包格式错误") \
    X(VK_ERROR_CERT, 0x0065u, 1, "Certificates wrong", "证书错误") \
    X(VK_ERROR_DEX_NOT_LOADED, 0x0066u, 1, "Dynamic Executive not loaded to the lock", "动态执行不加载到锁") \
    X(VK_ERROR_SYSAPP_NOT_FOUND, 0x0067u, 1, "System Application Not Found", "未发现系统程序") \
    X(VK_ERROR_UNSUPPORTED_OBJECT_TYPE, 0x0068u, 1, "Unsupported update object type", "不支持的升级对象类型") \
    X(VK_ERROR_UPDATE_BLOCK_LENGTH, 0x0069u, 1, "update block length wrong", "升级区长度错误") \
    X(VK_ERROR_UPDATE_SEED_NOT_FOUND, 0x006Au, 1, "update seed not found", "未发现升级种子") \
    X(VK_ERROR_HEAP, 0x006Bu, 1, "The system heap in the lock crashed", "锁内系统堆崩溃") \
    X(VK_ERROR_DEX_OUT_OF_RANGE, 0x006Cu, 1, "Dynamic Executive out of range", "动态执行超出范围") \
    X(VK_ERROR_DEX_TOO_LARGE, 0x006Du, 1, "Dynamic Executive too large", "动态执行过大") \
    X(VK_ERROR_UPDATE_INFO, 0x006Eu, 1, "Update information wrong", "升级信息错误") \
    X(VK_ERROR_DEVICE_STACK_OVERFLOW, 0x006Fu, 1, "The system stack in the lock crashed", "锁内系统栈崩溃") \
    X(VK_ERROR_COMMUNICATION_CRYPT, 0x0070u, 1, "Communication Encrypt wrong", "通信加密错误") \
    X(VK_ERROR_BAD_UPDATE_PKG, 0x0071u, 1, "Bad Update Package", "升级包损坏") \
    X(VK_ERROR_UPDATE_PKG_VERSION_LOW, 0x0072u, 1, "Update Package version low", "升级包版本过低") \
    X(VK_ERROR_UPDATE_OBJECT_TYPE, 0x0073u, 1, "Update Object type wrong", "升级对象类型错误") \
    X(VK_ERROR_UPDATE_DEVELOPER_ID, 0x0074u, 1, "wrong developer id", "错误的开发商ID") \
    X(VK_ERROR_UPDATE_FILE_TYPE, 0x0075u, 1, "wrong file type", "错误的文件类型") \
    X(VK_ERROR_NO_ADJUST_TIME_REQUEST, 0x0076u, 1, "no adjust time request have been get", "未获得调节时间请求") \
    X(VK_ERROR_CERT_REVOKED, 0x0077u, 1, "Certificates revoked", "证书被吊销") \
    X(VK_ERROR_WRONG_CERT_SLOT, 0x0078u, 1, "Certificates slot number wrong", "证书槽号错误") \
    X(VK_ERROR_DEVICE_HASH_ERR_NOT_MATCH, 0x0079u, 1, "Hash value not match", "哈希值结果不匹配") \
    X(VK_ERROR_BAD_RND, 0x007Au, 1, "Bad Random", "随机值已损坏") \
    X(VK_ERROR_RTC, 0x007Bu, 1, "RTC error", "硬件时钟错误，请更换时钟锁") \
    X(VK_ERROR_RTC_POWER, 0x007Cu, 1, "RTC power drop", "硬件时钟电池掉电，请更换时钟锁") \
    X(VK_ERROR_NO_PID_DEVICE, 0x2001u, 1, "can not find this pid lock", "主机上找不到指定的PID锁") \
    X(VK_ERROR_RET_DATA_FORMAT, 0x2002u, 1, "date format error", "返回数据格式不正确") \
    X(VK_ERROR_FILE_NAME_LEN, 0x2003u, 1, "file name length error", "文件名长度不正确") \
    X(VK_ERROR_BLOCK_DATA, 0x2004u, 1, "block data error", "数据块错误") \
    X(VK_ERROR_FILE_PROPERTY_PARAM, 0x2005u, 1, "file property param error", "文件属性参数错误") \
    X(VK_ERROR_FILE_COUNT_MAX, 0x2006u, 1, "file count over max error", "实际文件个数超过预分配的个数") \
    X(VK_ERROR_MALLOC_MEMORY, 0x2007u, 1, "malloc memory error", "分配内存失败") \
    X(VK_ERROR_PIN_LENGTH, 0x2008u, 1, "PIN length error", "PIN长度有错误") \
    X(VK_ERROR_UPDATE_PKG_PID, 0x2009u, 0, "update pkg PID error", "升级包PID与锁内PID不一致") \
    X(VK_ERROR_DEVICE_BUSY_TIMEOUT, 0x200Au, 1, "Another program kept the lock busy; waiting for it timed out", "加密锁被其他程序占用，等待超时") \
    X(VK_ERROR_ENTRY_TYPE, 0xA001u, 1, "entry type error", "entry 类型错误") \
    X(VK_ERROR_ENTRY_FLAG, 0xA002u, 1, "entry flag error", "entry 标识错误") \
    X(VK_ERROR_OPCODE, 0xA003u, 1, "operater commond error", "错误命令") \
    X(VK_ERROR_PARAM, 0xA004u, 1, "param error", "错误参数") \
    X(VK_ERROR_DATA_LENGTH, 0xA005u, 1, "data lenth error", "错误数据长度") \
    X(VK_ERROR_PIN, 0xA006u, 1, "PIN error", "错误PIN 码") \
    X(VK_ERROR_DEVICE_BLOCK, 0xA007u, 1, "devic PIN block error", "设备PIN 码锁死") \
    X(VK_ERROR_PRIVILEGE, 0xA008u, 1, "no privilege error", "没有权限") \
    X(VK_ERROR_DATA_INFO, 0xA009u, 1, "data region error", "数据域数据错误") \
    X(VK_ERROR_HASH_TYPE, 0xA00Au, 1, "hash type error", "错误HASH 类型") \
    X(VK_ERROR_ALG_MODE, 0xA00Bu, 1, "alg mode error", "错误的模式") \
    X(VK_ERROR_INIT_EVT, 0xA00Cu, 1, "init evt error", "初始化过程问题错误") \
    X(VK_ERROR_ALG_TYPE, 0xA00Du, 1, "alg type error", "错误算法类型") \
    X(VK_ERROR_BIT_SIZE, 0xA00Eu, 1, "bit size error", "错误的密钥位大小") \
    X(VK_ERROR_FILE_TYPE, 0xA00Fu, 1, "file type error", "错误的文件类型") \
    X(VK_ERROR_NO_INIT_PID, 0xA010u, 1, "no init pid error", "PID未初始化") \
    X(VK_ERROR_NO_INIT_PIN, 0xA011u, 1, "no init pin error", "PIN码未修改") \
    X(VK_ERROR_NO_VALIDATE_PKG, 0xA012u, 1, "no validate pkg error", "无效升级包") \
    X(VK_ERROR_AUTH_STAGE, 0xA013u, 1, "auth stage error", "权限价段错误") \
    X(VK_ERROR_FILE_PRIVILEGE, 0xA014u, 1, "file privilege error", "文件权限错误") \
    X(VK_ERROR_FILE_RANGE, 0xA015u, 1, "file range error", "文件范围错误") \
    X(VK_ERROR_KEY_FILE, 0xA016u, 1, "file key error", "文件密钥错误") \
    X(VK_ERROR_REQ_IDENTIFY, 0xA017u, 1, "request identify error", "返回认证错误") \
    X(VK_ERROR_INVALID_SEED, 0xA018u, 1, "invalid seed error", "无效种子错误") \
    X(VK_ERROR_SEED_CHECK, 0xA019u, 1, "seed check error", "种子校验错误") \
    X(VK_ERROR_UPDATE_HASH, 0xA01Au, 1, "update hash error", "升级哈希错误") \
    X(VK_ERROR_UPDATE_PID, 0xA01Bu, 1, "update pid error", "升级PID错误") \
    X(VK_ERROR_UPDATE_INDEX, 0xA01Cu, 1, "update index error", "升级索引错误") \
    X(VK_ERROR_UPDATE_TIME, 0xA01Du, 1, "update time error", "升级时间错误") \
    X(VK_ERROR_UPDATE_SERIAL_NUM, 0xA01Eu, 1, "update serial number error", "升级序列号错误") \
    X(VK_ERROR_UPDATE_SN, 0xA01Fu, 1, "update sn error", "升级SN错误") \
    X(VK_ERROR_UPDATE_ORDER, 0xA020u, 1, "update order error", "升级顺序错误") \
    X(VK_ERROR_UPDATE_OPERATE, 0xA021u, 1, "update operate error", "长级操作错误") \
    X(VK_ERROR_KEY_TYPE, 0xA022u, 1, "key type error", "关键字类型错误") \
    X(VK_ERROR_OTHER, 0xAFFFu, 1, NULL, NULL)
/* clang-format on */

#endif
