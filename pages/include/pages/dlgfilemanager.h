#ifndef VELKOR_DLGFILEMANAGER_H
#define VELKOR_DLGFILEMANAGER_H

#include "pages/lock_page.h"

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
class DlgFileManager : public LockPage {
    Q_OBJECT

public:
    explicit DlgFileManager(QWidget *parent = nullptr);
    ~DlgFileManager() override;

    void clear() override;
    void setLock(LockEntry *lock) override;
    // Lists the lock's files again, without a message; a lock other than the page's changes nothing.
    void reloadFileList(LockEntry *lock);
    // The file of the current row in the cached file list (same name, letter case included), or null.
    LockFileEntry *getCurSelFileInfo() const;

signals:
    // Files were created, deleted or written: the lock's free capacity changed.
    void freeCapacityChanged();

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
    void showDataFile(const LockFileEntry &file);
    void showKeyFile();
    void readIntoContentView(const LockFileEntry &file);
    // Creates the key file on the lock and writes the key; removes the file again when the write
    // fails. 0 or the status with its class bits.
    uint32_t importKeyFile(const st_vk_lock_file_info &record, const QByteArray &key);
    void reportFailure(const char *text, uint32_t code);

    std::unique_ptr<Ui::DlgFileManager> ui_;
    QHexEdit *contentView_;
};

#endif
