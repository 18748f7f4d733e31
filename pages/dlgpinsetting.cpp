#include "dlgpinsetting.h"

DlgPINSetting::DlgPINSetting(QWidget *parent) : LockPage(parent) {}
