/*
 * A lock page whose constructor only passes its parent to LockPage.
 */
#include "dlgfilemanager.h"

DlgFileManager::DlgFileManager(QWidget *parent) : LockPage(parent) {}
