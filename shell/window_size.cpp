/*
 * Sizes and places top-level windows. A one-shot event filter waits for a window's first Show
 * event, optionally grows the window to its size hint plus an extra margin, then clamps its size
 * and position into the available area of the screen it is on. The filter is parented to the
 * window and removes and deletes itself after that first Show, so each call arms one adjustment.
 * Geometry is also kept in the settings document as Base64 text under a key the caller chooses.
 */
#include "shell/window_size.h"

#include "shell/settings.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// Tries the screen the native window reports, then the screen under the widget's centre, then the
// primary screen; it returns null only when all three give none.
QScreen *screenOf(const QWidget *window) {
    QScreen *screen = window->windowHandle() != nullptr ? window->windowHandle()->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::screenAt(window->geometry().center());
    }
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

void fitIntoScreen(QWidget *window) {
    const QScreen *screen = screenOf(window);
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    // Frame margins are the gaps between client and frame geometry; e.g. client left 108 and frame
    // left 100 give a left margin of 8.
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    if (frame.isNull()) {
        // The window manager has not framed it yet: room for a title bar at least.
        frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    // The client size is capped at the available area less the frame, but the minimum size wins a
    // conflict; e.g. area 1920x1040, frame 16x38 and size 2000x900 give 1904x900.
    const QSize size = window->size().boundedTo(area.size() - frameSize).expandedTo(window->minimumSize());
    window->resize(size);
    // A top-level window moves by its frame's corner.
    const QSize framed = size + frameSize;
    // Keeps the framed window's right edge inside the area, but the left edge wins when it is too
    // wide; e.g. area 0..1919, framed width 1920 and frame left 300 give x = 0.
    const int x = std::max(area.left(), std::min(outer.left(), area.right() + 1 - framed.width()));
    const int y = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - framed.height()));
    window->move(x, y);
}

// Being a child of the window, the sizer is destroyed with it even if the window is never shown.
class FirstShowSizer : public QObject {
public:
    FirstShowSizer(QWidget *window, bool grow, QSize extra)
        : QObject(window), window_(window), grow_(grow), extra_(extra) {
        window->installEventFilter(this);
    }

    // Returning false lets the window still handle its Show event normally.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            if (grow_) {
                // expandedTo only grows the window, never shrinks it below its current size.
                window_->resize(window_->size().expandedTo(window_->sizeHint() + extra_));
            }
            fitIntoScreen(window_);
            window_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *window_;
    bool grow_;
    QSize extra_;
};

} // namespace

void growToContentsWhenFirstShown(QWidget *window, QSize extra) {
    new FirstShowSizer(window, true, extra);
}

void fitIntoScreenWhenFirstShown(QWidget *window) {
    new FirstShowSizer(window, false, QSize());
}

void saveWindowPlace(const QWidget *window, const char *settingKey) {
    // The geometry blob goes in as Base64 so it can be held as text.
    SettingsDocument::instance().setSettingValue(settingKey, window->saveGeometry().toBase64().constData());
}

bool restoreWindowPlace(QWidget *window, const char *settingKey) {
    const std::string kept = SettingsDocument::instance().settingValue(settingKey);
    // An empty value counts as nothing kept; otherwise the result is what restoreGeometry reports
    // for the decoded bytes.
    return !kept.empty() && window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(kept)));
}
