#ifndef VELKOR_LOCK_NODE_WIDGET_H
#define VELKOR_LOCK_NODE_WIDGET_H

#include <QWidget>

class LockEntry;
class QLabel;
class QPushButton;

// What a lock's node in the device tree shows: its serial number, and below it the lock's state
// in a label with, when the developer PIN awaits verification, the button that verifies it.
class LockNodeWidget : public QWidget {
    Q_OBJECT

public:
    explicit LockNodeWidget(QWidget *parent = nullptr);

    // The button carries the lock in its "lock" property for the slot it is connected to.
    QPushButton *verifyButton() const { return verifyButton_; }

    // Opens the lock if need be and shows its state.
    void showLock(LockEntry *lock);

private:
    void showStatus(const QString &text, const char *styleSheet);

    QLabel *serialNumberLabel_;
    QLabel *statusLabel_;
    QPushButton *verifyButton_;
};

#endif
