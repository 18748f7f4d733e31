/* Lock status codes that the core returns on top of the transports' own.
 * Low part only; the application adds 0x02000000 before reporting.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_CORE_STATUS_H
#define VELKOR_CORE_STATUS_H

#include "comm_status.h"

#define VK_ERROR_INSUFFICIENT_BUFFER 0x07u
#define VK_ERROR_NO_PRIVILEGE 0x0Du
#define VK_ERROR_WRONG_PASSWORD 0x0Eu
#define VK_ERROR_WRONG_PASSWORD_LENGTH 0x17u
#define VK_ERROR_TOO_MUCH_DATA 0x1Cu
#define VK_ERROR_BAD_FILENAME 0x27u
#define VK_ERROR_KEYEXCHANGE_FAILED 0x39u
#define VK_ERROR_BAD_DEVICE_INFOMATION 0x3Cu
#define VK_ERROR_COMMUNICATION_DATA_LENGTH 0x3Eu
#define VK_ERROR_DEVICE_ERROR 0x48u
#define VK_ERROR_LM_GENERAL_ERROR 0x61u
#define VK_ERROR_NO_PID_DEVICE 0x2001u

#endif
