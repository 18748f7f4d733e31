#include "shell/scrolling_page.h"

#include <QScrollArea>

namespace {

class PageScrollArea : public QScrollArea {
public:
    // The page's own hint, not a scroll area's few dozen lines: the window grows to show it all.
    QSize sizeHint() const override {
        const QWidget *page = widget();
        return page != nullptr ? page->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth())
                               : QScrollArea::sizeHint();
    }
};

} // namespace

QScrollArea *scrollingPage(QWidget *page) {
    auto *area = new PageScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}
