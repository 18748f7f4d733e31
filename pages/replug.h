#ifndef VELKOR_REPLUG_H
#define VELKOR_REPLUG_H

#include <QString>

class LockEntry;

// A lock unplugged and plugged in again while a dialog worked on it no longer answers on the
// handle the dialog has, and every call on that handle fails as a communication failure. The
// dialogs open such a lock anew and go on with it as it is now.

// After a call failed: when the lock's handle no longer answers, opens the lock anew on its worker
// and reads it again. True when it did and the lock is open now.
bool reopenIfReplugged(LockEntry &lock);

// What the user is told once a replugged lock was opened anew: it lost every PIN verified before.
QString reopenedAfterReplugText();

#endif
