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
// two lines of its font, and its tooltip tells the whole state where the label has no room.
class LockNodeWidget : public QWidget {
    Q_OBJECT

public:
    explicit LockNodeWidget(QWidget *parent = nullptr);

    // The buttons carry the lock in their "lock" property for the slots they are connected to.
    QPushButton *verifyButton() const { return verifyButton_; }
    QPushButton *retryButton() const { return retryButton_; }

    // Shows the state of the lock as it was last read; opens nothing.
    void showLock(LockEntry *lock);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The first line of the state in the label, all of it in the tooltip.
    void showStatus(const QString &state, const char *styleSheet);
    void fitHeightToFont();

    QLabel *serialNumberLabel_;
    QLabel *simulatedLabel_;
    QLabel *statusLabel_;
    QPushButton *verifyButton_;
    QPushButton *retryButton_;
};

#endif
