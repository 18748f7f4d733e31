#include "shell/message_box.h"

#include "shell/text_table.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

MessageBoxHook &messageBoxHook() {
    static MessageBoxHook hook;
    return hook;
}

// The first button accepts and the last rejects; any between them acts otherwise (discards).
QMessageBox::ButtonRole roleOf(int button, int buttons) {
    if (button == 0) {
        return QMessageBox::AcceptRole;
    }
    return button == buttons - 1 ? QMessageBox::RejectRole : QMessageBox::DestructiveRole;
}

// Index of the chosen button; closing the box counts as the last (rejecting) button.
int runMessageBox(QWidget *parent, const MessageBoxRequest &request, QMessageBox::Icon icon) {
    if (messageBoxHook()) {
        return messageBoxHook()(request);
    }
    QMessageBox box(icon, request.title, request.text, QMessageBox::NoButton, parent);
    // Names and texts from locks are never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(request.informativeText);
    QList<QPushButton *> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        buttons.append(box.addButton(request.buttons[i], roleOf(i, request.buttons.size())));
    }
    if (request.defaultButton >= 0 && request.defaultButton < buttons.size()) {
        box.setDefaultButton(buttons[request.defaultButton]);
    }
    box.exec();
    const int chosen = buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    return chosen >= 0 ? chosen : request.buttons.size() - 1;
}

} // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook() = std::move(hook);
}

void showMessage(QWidget *parent, const QString &text) {
    runMessageBox(parent, {translate("Velkor开发商工具"), text, QString(), {translate("确定")}},
                  QMessageBox::Information);
}

bool askQuestion(QWidget *parent, const QString &title, const QString &text, const QString &informativeText,
                 const QString &acceptButton, const QString &rejectButton) {
    return runMessageBox(parent, {title, text, informativeText, {acceptButton, rejectButton}},
                         QMessageBox::Question) == 0;
}

bool askConfirmation(QWidget *parent, const QString &text) {
    MessageBoxRequest request{
        translate("Velkor开发商工具"), text, QString(), {translate("确定"), translate("取消")}};
    request.defaultButton = 1;
    return runMessageBox(parent, request, QMessageBox::Question) == 0;
}

int askChoice(QWidget *parent, const QString &text, const QStringList &buttons, int defaultButton) {
    MessageBoxRequest request{translate("Velkor开发商工具"), text, QString(), buttons};
    request.defaultButton = defaultButton;
    return runMessageBox(parent, request, QMessageBox::Question);
}
