/*
 * Builds and runs modal message boxes for messages, failures, questions and choices, all through
 * runMessageBox, which holds a LockListHold for the box's whole life and returns the index of the
 * chosen button. A hook set by setMessageBoxHook replaces the box and receives the request
 * instead, still inside the hold. Button roles follow each button's position, and every box except
 * askQuestion's uses the same translated title.
 */
#include "shell/message_box.h"

#include "shell/lock_list_hold.h"
#include "shell/text_table.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

// An empty hook means real boxes are shown; setting an empty function brings them back.
MessageBoxHook &messageBoxHook() {
    static MessageBoxHook hook;
    return hook;
}

// The first button accepts and the last rejects; any between them acts otherwise (discards).
QMessageBox::ButtonRole roleOf(int button, int buttons) {
    // With three buttons, index 0 accepts, 1 is destructive and 2 rejects; a single button
    // accepts, because index 0 is checked first.
    if (button == 0) {
        return QMessageBox::AcceptRole;
    }
    return button == buttons - 1 ? QMessageBox::RejectRole : QMessageBox::DestructiveRole;
}

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        // Information, and any value outside the enumeration, end with the information icon below.
        break;
    }
    return QMessageBox::Information;
}

// A box no narrower than its title, which the window manager would otherwise cut short.
void makeRoomForTitle(QMessageBox &box) {
    // Only a grid layout can take the spacer; any other layout leaves the box as it is.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (grid == nullptr) {
        return;
    }
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // The title bar's buttons and margins take about as much again as a few characters.
    const int titleWidth =
        QFontMetrics(titleFont).horizontalAdvance(box.windowTitle() + QStringLiteral("MMMMMMMMMM"));
    // A zero-height spacer across every column of a new last row only raises the minimum width.
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                  0, 1, grid->columnCount());
}

// Index of the chosen button; closing the box counts as the last (rejecting) button.
int runMessageBox(QWidget *parent, const MessageBoxRequest &request) {
    const LockListHold hold;
    if (messageBoxHook()) {
        return messageBoxHook()(request);
    }
    QMessageBox box(boxIcon(request.icon), request.title, request.text, QMessageBox::NoButton, parent);
    // Names and texts from locks are never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(request.informativeText);
    QList<QPushButton *> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        buttons.append(box.addButton(request.buttons[i], roleOf(i, request.buttons.size())));
    }
    // An out-of-range default, such as -1, leaves the default button to Qt.
    if (request.defaultButton >= 0 && request.defaultButton < buttons.size()) {
        box.setDefaultButton(buttons[request.defaultButton]);
    }
    makeRoomForTitle(box);
    box.exec();
    // clickedButton() is null when the box closes without a click, and indexOf then gives -1.
    const int chosen = buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    // With an empty button list this gives -1.
    return chosen >= 0 ? chosen : request.buttons.size() - 1;
}

} // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook() = std::move(hook);
}

void showMessage(QWidget *parent, const QString &text) {
    runMessageBox(parent, {translate("Velkor开发商工具"), text, QString(), {translate("确定")}});
}

void showFailure(QWidget *parent, const QString &text) {
    MessageBoxRequest request{translate("Velkor开发商工具"), text, QString(), {translate("确定")}};
    request.icon = MessageIcon::Warning;
    runMessageBox(parent, request);
}

void showOutcome(QWidget *parent, bool succeeded, const QString &text) {
    if (succeeded) {
        showMessage(parent, text);
    } else {
        showFailure(parent, text);
    }
}

bool askQuestion(QWidget *parent, const QString &title, const QString &text, const QString &informativeText,
                 const QString &acceptButton, const QString &rejectButton) {
    MessageBoxRequest request{title, text, informativeText, {acceptButton, rejectButton}};
    request.icon = MessageIcon::Question;
    // Only the first button counts as yes; closing the box counts as the second.
    return runMessageBox(parent, request) == 0;
}

bool askConfirmation(QWidget *parent, const QString &text) {
    MessageBoxRequest request{
        translate("Velkor开发商工具"), text, QString(), {translate("确定"), translate("取消")}};
    // The cancel button is the default, so Enter alone does not confirm.
    request.defaultButton = 1;
    request.icon = MessageIcon::Question;
    return runMessageBox(parent, request) == 0;
}

int askChoice(QWidget *parent, const QString &text, const QStringList &buttons, int defaultButton) {
    MessageBoxRequest request{translate("Velkor开发商工具"), text, QString(), buttons};
    request.defaultButton = defaultButton;
    request.icon = MessageIcon::Question;
    // The chosen index, or the last index when the box is closed without a choice.
    return runMessageBox(parent, request);
}
