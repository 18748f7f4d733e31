/* Lock status codes as the transports return them: the low part, without the
 * 0x02000000 that the application adds before reporting. The layers above
 * include this header rather than defining the same codes again.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_STATUS_H
#define VELKOR_COMM_STATUS_H

#define VK_SUCCESS 0x00u
#define VK_ERROR_INVALID_HANDLE 0x01u
#define VK_ERROR_INVALID_PARAMETER 0x02u
#define VK_ERROR_NOT_ENOUGH_MEMORY 0x03u
#define VK_ERROR_NO_DEVICE 0x04u
#define VK_ERROR_TIMEOUT 0x05u
#define VK_ERROR_SYSTEM_FILE_INVALID_ACCESS 0x0Au
#define VK_ERROR_COMMUNICATION 0x15u
#define VK_ERROR_BAD_NAME 0x28u
#define VK_ERROR_TOO_MANY_DEVICE 0x49u
#define VK_ERROR_OPEN_ERROR 0x59u
#define VK_ERROR_COMMUNICATION_CRYPT 0x70u
/* Another program kept the lock busy beyond the longest wait for it. */
#define VK_ERROR_DEVICE_BUSY_TIMEOUT 0x200Au

#endif
