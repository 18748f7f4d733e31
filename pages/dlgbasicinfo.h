#ifndef VELKOR_DLGBASICINFO_H
#define VELKOR_DLGBASICINFO_H

#include "lock_page.h"

// The page for the identity, capacities and PIN states of the lock.
class DlgBasicInfo : public LockPage {
    Q_OBJECT

public:
    explicit DlgBasicInfo(QWidget *parent = nullptr);
};

#endif
