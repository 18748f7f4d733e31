// The one table that turns a lock's 16-bit status word into a status code.
#ifndef VELKOR_CORE_STATUS_WORD_H
#define VELKOR_CORE_STATUS_WORD_H

#include <cstdint>

// 0 for 0; words the table does not know give VK_ERROR_DEVICE_ERROR.
uint32_t MapStatusWord(uint16_t word);

#endif
