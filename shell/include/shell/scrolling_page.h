#ifndef VELKOR_SCROLLING_PAGE_H
#define VELKOR_SCROLLING_PAGE_H

class QScrollArea;
class QWidget;

// The page in a frameless scroll area that asks for the page's whole size but can be made smaller
// than the page allows: a window of such pages fits any screen, and what has no room scrolls.
QScrollArea *scrollingPage(QWidget *page);

#endif
