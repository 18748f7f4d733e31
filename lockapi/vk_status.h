// Status codes the lock command API returns (low parts; the application adds
// 0x02000000 before showing them). Those of the core and the transports come
// from their headers and pass through unchanged; the ones added here are the
// API's own.
#ifndef VELKOR_LOCKAPI_VK_STATUS_H
#define VELKOR_LOCKAPI_VK_STATUS_H

#include "core_status.h"

#define VK_ERROR_FILE_NOT_FOUND 0x000Cu
#define VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN 0x0018u
#define VK_ERROR_ALREADY_SHARED_LOGIN 0x0019u

#define VK_ERROR_RET_DATA_FORMAT 0x2002u
#define VK_ERROR_FILE_NAME_LEN 0x2003u
#define VK_ERROR_FILE_COUNT_MAX 0x2006u
#define VK_ERROR_MALLOC_MEMORY 0x2007u
#define VK_ERROR_PIN_LENGTH 0x2008u

// Status words of the resident program from VK_ERROR_ENTRY_TYPE to
// VK_ERROR_KEY_TYPE pass through as they are.
#define VK_ERROR_ENTRY_TYPE 0xA001u
#define VK_ERROR_PARAM 0xA004u
#define VK_ERROR_DATA_LENGTH 0xA005u
#define VK_ERROR_KEY_TYPE 0xA022u
// Any other word the program answers.
#define VK_ERROR_OTHER 0xAFFFu

#endif
