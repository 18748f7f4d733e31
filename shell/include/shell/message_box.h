#ifndef VELKOR_MESSAGE_BOX_H
#define VELKOR_MESSAGE_BOX_H

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The icon a box shows: what kind of message it is.
enum class MessageIcon { Information, Warning, Question };

// Everything a message box shows, as the user would read it.
struct MessageBoxRequest {
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;    // in order; the first one accepts, the last of two or more rejects
    int defaultButton = -1; // index in buttons; -1 leaves the choice to the box
    MessageIcon icon = MessageIcon::Information;
};

// Every box holds the lock list while it runs (LockListHold), the hook's answer included.

// When set, receives every box instead of a dialog being shown and returns the index of the
// chosen button. Tests answer the program's boxes through it; pass nullptr to show dialogs again.
using MessageBoxHook = std::function<int(const MessageBoxRequest &request)>;
void setMessageBoxHook(MessageBoxHook hook);

// The program's message to the user: a modal box titled translate("Velkor开发商工具") with the
// one button translate("确定"). `text` is shown as given: pass translate("...") or failureLine(...).
void showMessage(QWidget *parent, const QString &text);
// The same for a failure or a refusal: with the warning icon.
void showFailure(QWidget *parent, const QString &text);
// showMessage() when `succeeded`, else showFailure().
void showOutcome(QWidget *parent, bool succeeded, const QString &text);

// A modal question with an accepting and a rejecting button; true when the accepting one was
// chosen. Texts are shown as given, so pass them through translate().
bool askQuestion(QWidget *parent, const QString &title, const QString &text, const QString &informativeText,
                 const QString &acceptButton, const QString &rejectButton);

// A question before an action that cannot be undone: titled like showMessage, with the buttons
// translate("确定") and translate("取消"), the latter the default so that a stray Enter does
// nothing. True only when "确定" was chosen.
bool askConfirmation(QWidget *parent, const QString &text);

// A question with a choice of buttons, titled like showMessage: the index of the chosen one;
// closing the box chooses the last. Texts are shown as given, so pass them through translate().
int askChoice(QWidget *parent, const QString &text, const QStringList &buttons, int defaultButton);

#endif
