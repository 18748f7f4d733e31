#ifndef VELKOR_HEX_VIEW_H
#define VELKOR_HEX_VIEW_H

class QHexEdit;
class QWidget;

// A hex editor that fills the host widget, set up as every data view of the pages: the
// application font 14 pixels larger (at 96 DPI: it grows with the screen's DPI), address and
// text areas, highlighting, 8-digit addresses.
QHexEdit *addHexView(QWidget *host);

// The height of a view that shows exactly one row of bytes.
int oneRowHeight(const QHexEdit *view);

#endif
