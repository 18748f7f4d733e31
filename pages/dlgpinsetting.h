#ifndef VELKOR_DLGPINSETTING_H
#define VELKOR_DLGPINSETTING_H

#include "lock_page.h"

// The page for the PINs of the lock and their retry limits.
class DlgPINSetting : public LockPage {
    Q_OBJECT

public:
    explicit DlgPINSetting(QWidget *parent = nullptr);
};

#endif
