#ifndef VELKOR_CURRENT_HIGHLIGHT_H
#define VELKOR_CURRENT_HIGHLIGHT_H

class QAbstractItemView;

// Keeps the highlight of a single-selection view on its current item, which is what the window
// shows and what its buttons act on. A view that puts its current item back (the user cancelled
// leaving it) would otherwise keep the row the mouse pressed highlighted: the press selects it
// after the current item has changed back. The highlight follows once the event that moved it is
// done.
void keepHighlightOnCurrent(QAbstractItemView *view);

#endif
