#ifndef VELKOR_PIN_REPORT_H
#define VELKOR_PIN_REPORT_H

#include <QString>
#include <cstdint>

class LockEntry;

// How a failed PIN verification or change is reported: the failure line, and for a wrong PIN the
// tries the lock has left for it, where the lock tells them (none for a PIN without a limit).
QString pinFailureReport(LockEntry &lock, uint8_t pinType, const char *operationText, uint32_t code);

#endif
