#ifndef VELKOR_CLI_STATUS_NAMES_H
#define VELKOR_CLI_STATUS_NAMES_H

#include <cstdint>
#include <string>

// The name of a lock API status as the lock API gives it ("VK_ERROR_PIN"), or empty for a code it
// does not know.
std::string statusName(uint32_t status);

// The lock's own English text for a status, from the lock API.
std::string statusMessage(uint32_t status);

// "0xA006 VK_ERROR_PIN: PIN error"
std::string statusLine(uint32_t status);

#endif
