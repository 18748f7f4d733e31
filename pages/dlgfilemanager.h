#ifndef VELKOR_DLGFILEMANAGER_H
#define VELKOR_DLGFILEMANAGER_H

#include "lock_page.h"

// The page for the files on the lock.
class DlgFileManager : public LockPage {
    Q_OBJECT

public:
    explicit DlgFileManager(QWidget *parent = nullptr);
};

#endif
