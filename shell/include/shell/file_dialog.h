#ifndef VELKOR_FILE_DIALOG_H
#define VELKOR_FILE_DIALOG_H

#include <QString>
#include <functional>

class QWidget;

// What a file dialog asks for: a file to open or a name to save to.
enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind;
    QString caption;
    QString directory;
    QString filter;
};

// When set, answers every file dialog instead of one being shown: the chosen path, or an empty
// text for a cancelled dialog. Tests pick files through it; pass nullptr to show dialogs again.
using FileDialogHook = std::function<QString(const FileDialogRequest &request)>;
void setFileDialogHook(FileDialogHook hook);

// The standard dialogs; an empty text when the user cancels. Each holds the lock list while it
// runs (LockListHold), the hook's answer included.
QString askOpenFileName(QWidget *parent, const QString &caption = QString(),
                        const QString &directory = QString(), const QString &filter = QString());
QString askSaveFileName(QWidget *parent, const QString &caption = QString(),
                        const QString &directory = QString(), const QString &filter = QString());

#endif
