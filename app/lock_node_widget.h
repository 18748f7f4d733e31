#ifndef VELKOR_LOCK_NODE_WIDGET_H
#define VELKOR_LOCK_NODE_WIDGET_H

#include <QWidget>

class LockEntry;
class QLabel;
class QPushButton;

// What a lock's node in the device tree shows: its serial number (marked when the lock is a
// simulated one), and below it the lock's state
// in a label with, when the developer PIN awaits verification, the button that verifies it, or,
// when the lock could not be opened or read, the button that tries again. The node is as tall as
// two lines of its font; texts the tree has no room for end in "…", and the tooltip tells the
// whole serial number and state (for a lock that could not tell who it is, its device path and
// why). On the highlight of the selection its texts take the highlight's text colour, so that
// red and blue stay readable.
class LockNodeWidget : public QWidget {
    Q_OBJECT

public:
    explicit LockNodeWidget(QWidget *parent = nullptr);

    // The buttons carry the lock in their "lock" property for the slots they are connected to.
    QPushButton *verifyButton() const { return verifyButton_; }
    QPushButton *retryButton() const { return retryButton_; }

    // Shows the state of the lock as it was last read; opens nothing.
    void showLock(LockEntry *lock);
    // Whether the node's row is highlighted as selected.
    void setHighlighted(bool highlighted);
    // The serial number and the whole state, as a screen reader should read the node.
    QString accessibleText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    // The first line of the state in the label, all of it in the tooltip.
    void showStatus(const QString &state, bool alarming);
    void applyColours();
    void fitHeightToFont();

    QLabel *serialNumberLabel_;
    QLabel *simulatedLabel_;
    QLabel *statusLabel_;
    QString state_;
    bool alarming_ = false;
    bool highlighted_ = false;
    QPushButton *verifyButton_;
    QPushButton *retryButton_;
};

#endif
