#ifndef VELKOR_WINDOW_SIZE_H
#define VELKOR_WINDOW_SIZE_H

#include <QSize>

class QWidget;

// Grows the window, when it is first shown, to the size its contents ask for, and `extra` beyond
// it for what their hints leave out (never shrinks it below its form's size): only once shown do
// the sizes of its pages and hidden tabs count.
void growToContentsWhenFirstShown(QWidget *window, QSize extra = QSize(0, 0));

#endif
