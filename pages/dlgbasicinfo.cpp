/*
 * A lock page whose constructor only passes its parent to LockPage.
 */
#include "dlgbasicinfo.h"

DlgBasicInfo::DlgBasicInfo(QWidget *parent) : LockPage(parent) {}
