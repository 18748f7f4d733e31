#include "replug.h"

#include "shell/lock_work.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

bool reopenIfReplugged(LockEntry &lock) {
    return onLockWorker(lock, [&lock]() {
        // A lock never opened, or one that still answers, failed for another reason.
        if (lock.handle() == 0 || lock.answers()) {
            return false;
        }
        lock.reopen();
        return lock.handle() != 0;
    });
}

QString reopenedAfterReplugText() {
    return translate("加密锁已被拔出并重新插入，现已重新打开。此前校验过的PIN已失效，需要重新校验。");
}
