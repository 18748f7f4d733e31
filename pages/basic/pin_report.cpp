#include "pin_report.h"

#include "shell/failure_line.h"
#include "shell/lock_work.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

namespace {

// Locks count at most this many tries; a larger count means the PIN has no limit.
constexpr uint16_t kMostTries = 15;

} // namespace

QString pinFailureReport(LockEntry &lock, uint8_t pinType, const char *operationText, uint32_t code) {
    QString report = failureLine(operationText, code);
    if (code != lockStatusCode(VK_ERROR_PIN)) {
        return report;
    }
    uint16_t tries = 0;
    const uint32_t status = onLockWorker(lock, [&]() { return lock.readTriesLeft(pinType, tries); });
    if (status == 0 && tries <= kMostTries) {
        report += QLatin1Char('\n') + translate("剩余尝试次数：%1").arg(tries);
    }
    return report;
}
