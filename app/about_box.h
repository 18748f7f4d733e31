#ifndef VELKOR_ABOUT_BOX_H
#define VELKOR_ABOUT_BOX_H

#include <QString>

class LockEntry;
class QWidget;

// What Help > About says: the program's version, the lock library's version
// and, for the selected lock (or none), its firmware version.
QString aboutText(const LockEntry *selected);

// Shows it in the program's one message box.
void showAboutBox(QWidget *parent, const LockEntry *selected);

#endif
