#include "shell/window_size.h"

#include <QEvent>
#include <QWidget>

namespace {

class FirstShowSizer : public QObject {
public:
    FirstShowSizer(QWidget *window, QSize extra) : QObject(window), window_(window), extra_(extra) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->resize(window_->size().expandedTo(window_->sizeHint() + extra_));
            window_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *window_;
    QSize extra_;
};

} // namespace

void growToContentsWhenFirstShown(QWidget *window, QSize extra) {
    new FirstShowSizer(window, extra);
}
