#ifndef VELKOR_WINDOW_SIZE_H
#define VELKOR_WINDOW_SIZE_H

#include <QSize>

class QWidget;

// Grows the window, when it is first shown, to the size its contents ask for, and `extra` beyond
// it for what their hints leave out (never shrinks it below its form's size): only once shown do
// the sizes of its pages and hidden tabs count. It then fits into its screen as below.
void growToContentsWhenFirstShown(QWidget *window, QSize extra = QSize(0, 0));

// When the window is first shown, it is made no larger than the available area of its screen
// (room left for the window manager's title bar) and moved into that area: what does not fit
// scrolls instead.
void fitIntoScreenWhenFirstShown(QWidget *window);

// The window's size and place as the user left them, kept in the settings under `settingKey`.
// Restoring returns false when nothing usable was kept.
void saveWindowPlace(const QWidget *window, const char *settingKey);
bool restoreWindowPlace(QWidget *window, const char *settingKey);

#endif
