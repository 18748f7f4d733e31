#ifndef VELKOR_DLGFILEMANAGER_H
#define VELKOR_DLGFILEMANAGER_H

#include "pages/lock_page.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class QHexEdit;
class QListWidgetItem;
struct LockFileEntry;
struct st_vk_lock_file_info;

namespace Ui {
class DlgFileManager;
}

// The page for the files on the lock: lists them, shows the selected one's details and a data
// file's contents in a hex editor, creates data files, imports key files, deletes files, saves
// edited contents, and moves contents from and to disk files. The list follows the lock entry's
// cached file list; every row points at its entry there.
//
// The view's bytes are exported or saved only while they are a file's contents as the lock gave
// them (edited or not): a read that failed or was cancelled leaves nothing to export. Edits not
// yet saved are never dropped without asking.
class DlgFileManager : public LockPage {
    Q_OBJECT

public:
    explicit DlgFileManager(QWidget *parent = nullptr);
    ~DlgFileManager() override;

    // Unsaved edits are dropped: settle them first.
    void clear() override;
    void setLock(LockEntry *lock) override;
    // Lists the lock's files again, without a message; a lock other than the page's changes nothing.
    // Unsaved edits are settled first; kept, they keep the list as it is.
    void reloadFileList(LockEntry *lock);

    // Whether the view holds edits not saved to the lock.
    bool hasUnsavedEdits() const;
    // Before something would drop unsaved edits: asks whether to save them, drop them, or keep
    // them. True when the caller may go on (nothing to ask, saved, or dropped).
    bool settleUnsavedEdits();
    // The page's lock is leaving or read anew: unsaved edits are kept aside (the page is about to
    // be cleared) to be offered by offerEditsKeptAside().
    void keepUnsavedEditsAside();
    // Offers to export edits kept aside to a disk file, since their lock cannot take them now.
    void offerEditsKeptAside();
    // The file of the current row in the cached file list (same name, letter case included), or null.
    LockFileEntry *getCurSelFileInfo() const;

signals:
    // Files were created, deleted or written: the lock's free capacity changed.
    void freeCapacityChanged();
    // The lock was replugged under a dialog and opened anew: its PIN states are as read since.
    void lockReopened(LockEntry *lock);

private slots:
    void on_pushButton_file_refresh_clicked();
    void on_pushButton_file_new_clicked();
    void on_pushButton_file_import_clicked();
    void on_pushButton_file_delete_clicked();
    void on_pushButton_file_test_clicked();
    void on_pushButton_file_edit_clicked();
    void on_pushButton_file_save_clicked();
    void on_pushButton_file_data_import_clicked();
    void on_pushButton_file_data_export_clicked();
    void on_listWidget_file_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);

private:
    // Has the lock entry list its files again and shows them; the entry's status.
    uint32_t reloadAndFillList();
    // Replaces the rows by rows for the cached file list in its order, the first one current.
    void fillList();
    // A row for the file at the top of the list, made the only selected and current one.
    void showAtTop(LockFileEntry &file);
    void clearDetails();
    void showCurrentFile();
    void showDataFile(const LockFileEntry &file);
    void showKeyFile();
    void readIntoContentView(const LockFileEntry &file);
    // The content buttons and the view as the view's contents and editing allow.
    void enableContentActions();
    // Writes the view to the file it was read from. Reports a failure; true once written.
    bool saveEdits();
    void dropEdits();
    // Creates the key file on the lock and writes the key; removes the file again when the write
    // fails. 0 or the status with its class bits; on success `created` is the lock's record of it.
    uint32_t importKeyFile(const st_vk_lock_file_info &record, const QByteArray &key,
                           st_vk_lock_file_info &created);
    void reportFailure(const char *text, uint32_t code);

    std::unique_ptr<Ui::DlgFileManager> ui_;
    QHexEdit *contentView_;
    // The file whose contents the view holds as the lock gave them, or edited; empty when the view
    // holds no file's contents.
    QString shownFile_;
    QByteArray readContents_;
    bool editing_ = false;
    // Unsaved edits of a lock that left: the file's name and the view's bytes.
    QString keptFile_;
    QByteArray keptContents_;
};

#endif
