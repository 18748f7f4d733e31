/*
 * Runs the page for a lock's files. It shows a list widget whose rows each carry a pointer to an
 * entry in the lock entry's cached std::list, a details area, and a hex view for a data file's
 * contents. Changing the current row settles unsaved edits, clears the details and reads the
 * chosen data file with readFileInPieces under a wait. The view becomes writable only after the
 * edit button, and saveEdits writes it back with writeFileInPieces. shownFile_, readContents_ and
 * editing_ tie these steps together. Creating, importing and deleting update the cached list and
 * the rows together, then emit freeCapacityChanged.
 */
#include "pages/dlgfilemanager.h"
#include "ui_dlgfilemanager.h"

#include "disk_file.h"
#include "dlgnewlockfile.h"
#include "file_names.h"
#include "file_transfer.h"
#include "hex_view.h"
#include "keys/dlgfiledataalghtest.h"
#include "lock_call.h"
#include "shell/current_highlight.h"
#include "shell/dialog_runner.h"
#include "shell/failure_line.h"
#include "shell/file_dialog.h"
#include "shell/lock_settings.h"
#include "shell/lock_work.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "widgets/qhexedit.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_texts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A row keeps its file's entry here, as a void*.
constexpr int kFileRole = Qt::UserRole;
// Sample bytes the view shows until there is something real to show.
constexpr char kPlaceholder[] = "0123456789abcdefghigklmnopqstuvwxyz";

// Null for a null row; otherwise the pointer rowFor stored, valid until that entry is erased from
// the lock's list or the list is reloaded.
LockFileEntry *fileOf(const QListWidgetItem *row) {
    return row != nullptr ? static_cast<LockFileEntry *>(row->data(kFileRole).value<void *>()) : nullptr;
}

// A std::list element keeps its address as others are added, so the push_front and push_back in
// the create and import paths leave existing rows valid.
QListWidgetItem *rowFor(LockFileEntry &file) {
    auto *row = new QListWidgetItem(file.name);
    row->setData(kFileRole, QVariant::fromValue<void *>(&file));
    return row;
}

// A record for the name field of a command: the name's bytes, zero-padded, 16 at most.
st_vk_lock_file_info recordNamed(const QByteArray &name, uint8_t type, uint16_t access, uint32_t size) {
    // Zero-initialised and copied to at most one byte less than the field, so the name always ends
    // in a zero byte and a longer name is cut.
    st_vk_lock_file_info record{};
    std::memcpy(record.name, name.constData(),
                std::min(static_cast<size_t>(name.size()), sizeof record.name - 1));
    record.type = type;
    record.access = access;
    record.size = size;
    return record;
}

// The record the lock keeps for a file just created; should it not tell, the record the file was
// created with, stamped now.
st_vk_lock_file_info createdRecord(uint32_t handle, const QByteArray &name,
                                   const st_vk_lock_file_info &created) {
    st_vk_lock_file_info record{};
    if (vk_get_file_info(handle, name.constData(), &record) == 0) {
        return record;
    }
    record = created;
    // Only the fallback takes the local clock, as seconds since the epoch cut to 32 bits.
    record.time = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    return record;
}

} // namespace

DlgFileManager::DlgFileManager(QWidget *parent)
    : LockPage(parent), ui_(std::make_unique<Ui::DlgFileManager>()) {
    ui_->setupUi(this);
    // The file highlighted is the file shown and the one the buttons act on.
    keepHighlightOnCurrent(ui_->listWidget_file);
    contentView_ = addHexView(ui_->widget_file_content);
    contentView_->setData(QByteArray(kPlaceholder));
    setLockActions({ui_->pushButton_file_refresh, ui_->pushButton_file_new, ui_->pushButton_file_import,
                    ui_->pushButton_file_delete, ui_->pushButton_file_test});
    // shownFile_ is empty and editing_ false here, so the view starts read-only, with edit, save,
    // data import and export disabled.
    enableContentActions();
}

DlgFileManager::~DlgFileManager() = default;

void DlgFileManager::clear() {
    // Edits are dropped before the rows go, so hasUnsavedEdits is false for anything that runs
    // while they are removed and nothing is asked.
    dropEdits();
    ui_->listWidget_file->clear();
    clearDetails();
    LockPage::clear();
}

void DlgFileManager::setLock(LockEntry *lock) {
    // A null lock leaves the page as it is rather than clearing it.
    if (lock == nullptr) {
        return;
    }
    LockPage::setLock(lock);
    fillList();
}

void DlgFileManager::reloadFileList(LockEntry *lock) {
    // A different lock, or a cancel of the unsaved-edits question, leaves the rows untouched.
    if (lock == nullptr || lock != this->lock() || !settleUnsavedEdits()) {
        return;
    }
    reloadAndFillList();
}

bool DlgFileManager::hasUnsavedEdits() const {
    // Bytes equal to those read count as no edit, e.g. after a byte is typed over and then typed
    // back.
    return editing_ && contentView_->data() != readContents_;
}

bool DlgFileManager::settleUnsavedEdits() {
    if (!hasUnsavedEdits()) {
        return true;
    }
    // Answer 0 saves, 1 drops the edits; any other answer, such as cancel, returns false so that
    // the caller stops.
    const int choice = askChoice(this, translate("文件“%1”的内容已修改，是否保存到锁内？").arg(shownFile_),
                                 {translate("保存"), translate("不保存"), translate("取消")}, 0);
    if (choice == 0) {
        // A failed save reports itself and returns false, so the caller stops with the edits still
        // in the view.
        return saveEdits();
    }
    if (choice == 1) {
        dropEdits();
        return true;
    }
    return false;
}

void DlgFileManager::keepUnsavedEditsAside() {
    if (hasUnsavedEdits()) {
        // Only bytes that differ are kept. A view in edit mode with no changes keeps nothing and
        // leaves an earlier kept edit as it was.
        keptFile_ = shownFile_;
        keptContents_ = contentView_->data();
    }
    dropEdits();
}

void DlgFileManager::offerEditsKeptAside() {
    if (keptFile_.isEmpty()) {
        return;
    }
    // Taken out before asking, so the edits are offered once, whatever the answer or the outcome
    // of the export.
    const QString file = std::exchange(keptFile_, QString());
    const QByteArray contents = std::exchange(keptContents_, QByteArray());
    const int choice = askChoice(
        this, translate("加密锁已移除，文件“%1”的修改未能保存到锁内。是否导出到磁盘文件？").arg(file),
        {translate("导出"), translate("放弃修改")}, 0);
    if (choice != 0) {
        return;
    }
    const QString path = askSaveFileName(this);
    // An empty path writes nothing; the kept bytes are already cleared and are not offered again.
    if (!path.isEmpty()) {
        const bool written = writeDiskFile(path, contents);
        showOutcome(this, written, translate(written ? "导出成功！" : "导出失败！"));
    }
}

LockFileEntry *DlgFileManager::getCurSelFileInfo() const {
    const QListWidgetItem *row = ui_->listWidget_file->currentItem();
    if (lock() == nullptr || row == nullptr) {
        return nullptr;
    }
    std::list<LockFileEntry> &files = lock()->files();
    // Looked up by the row's text with letter case, not through the pointer the row stores.
    const auto file = findFile(files, row->text(), Qt::CaseSensitive);
    return file != files.end() ? &*file : nullptr;
}

uint32_t DlgFileManager::reloadAndFillList() {
    // The rows point into the list the reload empties.
    ui_->listWidget_file->clear();
    LockEntry *lock = this->lock();
    // The status is returned only after the rows are rebuilt, so even a failed reload leaves rows
    // for whatever the entry now holds.
    const uint32_t status = onLockWorker(*lock, [lock]() { return lock->reloadFiles(); });
    fillList();
    return status;
}

void DlgFileManager::fillList() {
    ui_->listWidget_file->clear();
    // lock() is not checked here: every caller shown has already checked that the page has a lock.
    for (LockFileEntry &file : lock()->files()) {
        ui_->listWidget_file->addItem(rowFor(file));
    }
    // Making row 0 current runs the row-change handler, which shows that file.
    ui_->listWidget_file->setCurrentRow(0);
}

void DlgFileManager::showAtTop(LockFileEntry &file) {
    QListWidgetItem *row = rowFor(file);
    ui_->listWidget_file->insertItem(0, row);
    // Becoming current runs the row-change handler, which settles unsaved edits of the file shown
    // before and shows this one.
    ui_->listWidget_file->setCurrentItem(row, QItemSelectionModel::ClearAndSelect);
}

void DlgFileManager::clearDetails() {
    for (QLabel *label :
         {ui_->label_file_name, ui_->label_file_type, ui_->label_file_size, ui_->label_file_modify_time}) {
        label->setText(noValueText());
    }
    contentView_->setData(QByteArray());
    // With shownFile_ empty, edit and export stay disabled until a read succeeds.
    shownFile_.clear();
    readContents_.clear();
    editing_ = false;
    enableContentActions();
}

void DlgFileManager::enableContentActions() {
    const bool holdsFile = !shownFile_.isEmpty();
    // Looked at, scrolled, selected and copied at any time; changed only while editing.
    contentView_->setReadOnly(!editing_);
    ui_->pushButton_file_edit->setEnabled(holdsFile);
    ui_->pushButton_file_save->setEnabled(editing_);
    ui_->pushButton_file_data_import->setEnabled(editing_);
    ui_->pushButton_file_data_export->setEnabled(holdsFile);
}

void DlgFileManager::dropEdits() {
    if (editing_) {
        // Puts back the bytes as read, which makes hasUnsavedEdits false; when not editing, the
        // view already holds them.
        contentView_->setData(readContents_);
        editing_ = false;
        enableContentActions();
    }
}

void DlgFileManager::on_listWidget_file_currentItemChanged(QListWidgetItem *, QListWidgetItem *previous) {
    if (hasUnsavedEdits()) {
        if (!settleUnsavedEdits()) {
            // Signals are blocked while the previous row is restored, so the handler does not run
            // again and the file whose edits are kept stays shown.
            const QSignalBlocker blocker(ui_->listWidget_file);
            ui_->listWidget_file->setCurrentItem(previous);
            return;
        }
    }
    // Also reached once the edits were saved or dropped; the new file is read afresh.
    showCurrentFile();
}

void DlgFileManager::showCurrentFile() {
    clearDetails();
    // The entry comes from the row's stored pointer, not from a name lookup.
    const LockFileEntry *file = fileOf(ui_->listWidget_file->currentItem());
    if (file == nullptr) {
        return;
    }
    ui_->label_file_name->setText(file->name);
    ui_->label_file_size->setText(sizeText(file->info.size));
    ui_->label_file_modify_time->setText(timeText(file->info.time));
    // For any other type, the type label keeps the no-value text, and the panels stay as the
    // previous file left them.
    if (file->info.type == VK_FILE_DATA) {
        showDataFile(*file);
    } else if (file->info.type == VK_FILE_KEY) {
        showKeyFile();
    }
}

void DlgFileManager::showDataFile(const LockFileEntry &file) {
    ui_->label_file_type->setText(translate("数据文件"));
    ui_->widget_private->show();
    ui_->widget_file->show();
    ui_->pushButton_file_test->hide();
    // For any other access value, neither radio button changes.
    if (file.info.access == VK_ACCESS_READ_ONLY) {
        ui_->radioButton_readonly->setChecked(true);
    } else if (file.info.access == VK_ACCESS_READ_WRITE) {
        ui_->radioButton_readwrite->setChecked(true);
    }
    readIntoContentView(file);
}

void DlgFileManager::showKeyFile() {
    // A key file's contents stay on the lock: nothing to read, nothing to show.
    ui_->label_file_type->setText(translate("密钥文件"));
    ui_->pushButton_file_test->show();
    ui_->widget_private->hide();
    ui_->widget_file->hide();
}

void DlgFileManager::readIntoContentView(const LockFileEntry &file) {
    if (lock() == nullptr) {
        return;
    }
    QByteArray contents;
    // An empty file has nothing to read, and the lock refuses to read nothing.
    if (file.info.size > 0) {
        // A size from the lock is believed only as far as any lock could hold, so it cannot
        // exhaust memory.
        if (file.info.size > uint32_t(kLargestDiskFileBytes)) {
            showFailure(this, translate("读取文件失败！"));
            return;
        }
        // Zero-filled to the full size, since readFileInPieces takes its length from data.size():
        // a 5000-byte file gives a 5000-byte buffer and a total of 5000.
        contents = QByteArray(static_cast<int>(file.info.size), '\0');
        const QByteArray name = file.name.toLocal8Bit();
        LockEntry &lock = *this->lock();
        bool stopped = false;
        uint32_t code = 0;
        // The wait is given the file size as its total, so progress runs from 0 to the bytes of
        // the whole file.
        waitForLockWork(lock,
                        [&](LockWorkProgress &progress) {
                            code = callOpened(lock, [&](uint32_t handle) {
                                return readFileInPieces(handle, name.constData(), contents,
                                                        piecesFollowing(progress), &stopped);
                            });
                        },
                        {this, translate("正在读取文件……"), file.info.size, true});
        // The view stays empty, and says why: there is nothing of the file to export or save.
        if (code != 0 || stopped) {
            showFailure(this, code != 0 ? failureLine("读取文件失败！", code)
                                        : translate("读取文件已取消，文件内容未显示。"));
            return;
        }
    }
    // An empty file arrives here with an empty array. It counts as read, so it can be edited,
    // saved and exported.
    contentView_->setData(contents);
    shownFile_ = file.name;
    readContents_ = contents;
    enableContentActions();
}

void DlgFileManager::on_pushButton_file_refresh_clicked() {
    if (lock() == nullptr || !settleUnsavedEdits()) {
        return;
    }
    const uint32_t status = reloadAndFillList();
    showOutcome(this, status == 0, status == 0 ? translate("刷新成功！") : failureLine("刷新失败！", status));
}

void DlgFileManager::on_pushButton_file_new_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    DlgNewLockFile dialog;
    // The dialog takes a copy of the cached list, only for refusing taken names.
    dialog.setExistingFiles(lock->files());
    if (runDialog(dialog) != QDialog::Accepted) {
        return;
    }
    const QByteArray name = dialog.name().toLocal8Bit();
    // The size text passed the dialog's checks, so toUInt gives its nonzero value.
    const st_vk_lock_file_info record =
        recordNamed(name, VK_FILE_DATA, dialog.accessRight(), dialog.sizeText().toUInt());
    st_vk_lock_file_info created{};
    const uint32_t status = onLockWorker(*lock, [&]() {
        const uint32_t code =
            callOpened(*lock, [&record](uint32_t handle) { return vk_create_file(handle, &record); });
        if (code == 0) {
            created = createdRecord(lock->handle(), name, record);
        }
        return code;
    });
    if (status != 0) {
        reportFailure("新建失败！", status);
        return;
    }
    // Appended at the back of the cached list but shown at the top of the rows, so the two orders
    // differ until the next fillList.
    lock->files().push_back({dialog.name(), created});
    showAtTop(lock->files().back());
    emit freeCapacityChanged();
    showMessage(this, translate("新建文件成功！"));
}

void DlgFileManager::on_pushButton_file_import_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    const QString path = askOpenFileName(this);
    if (path.isEmpty()) {
        return;
    }
    const QString name = QFileInfo(path).fileName();
    if (!fileNameFits(name)) {
        showFailure(this, translate("文件名最大长度不可超过16个字符！"));
        return;
    }
    // Compared without letter case, as the new-file dialog compares.
    if (findFile(lock->files(), name, Qt::CaseInsensitive) != lock->files().end()) {
        showFailure(this, translate("文件名已存在！"));
        return;
    }
    QByteArray key;
    if (!readDiskFile(path, &key)) {
        // Wiped on failure too, as the array may hold bytes read before the failure.
        wipe(key);
        showFailure(this, translate("文件读取失败！"));
        return;
    }
    const QByteArray nameBytes = name.toLocal8Bit();
    const st_vk_lock_file_info record =
        recordNamed(nameBytes, VK_FILE_KEY, VK_ACCESS_NONE, static_cast<uint32_t>(key.size()));
    st_vk_lock_file_info created{};
    const uint32_t status = importKeyFile(record, key, created);
    wipe(key);
    if (status != 0) {
        reportFailure("导入失败！", status);
        return;
    }
    // Key files go to the front of the cached list and data files to the back; both appear at the
    // top of the rows.
    lock->files().push_front({name, created});
    showAtTop(lock->files().front());
    emit freeCapacityChanged();
    showMessage(this, translate("导入成功！"));
}

uint32_t DlgFileManager::importKeyFile(const st_vk_lock_file_info &record, const QByteArray &key,
                                       st_vk_lock_file_info &created) {
    LockEntry &lock = *this->lock();
    uint32_t status = 0;
    waitForLockWork(lock,
                    [&](LockWorkProgress &progress) {
                        status = callOpened(lock, [&](uint32_t handle) {
                            if (const uint32_t code = vk_create_file(handle, &record)) {
                                return code;
                            }
                            uint32_t written = 0;
                            const uint32_t code = writeFileInPieces(handle, record.name, key,
                                                                    piecesFollowing(progress), &written);
                            if (code != 0) {
                                // An empty or partial key file would stay behind unlisted: a failed import
                                // leaves the lock as it was.
                                vk_delete_file(handle, record.name);
                                return code;
                            }
                            // Asked for on the same handle, by the name as recordNamed cut it to
                            // fit the record.
                            created = createdRecord(handle, QByteArray(record.name), record);
                            return code;
                        });
                    },
                    {this, translate("正在写入文件……"), record.size, false});
    return status;
}

void DlgFileManager::on_pushButton_file_delete_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    QListWidgetItem *row = ui_->listWidget_file->currentItem();
    if (row == nullptr) {
        showFailure(this, translate("请选择一个文件！"));
        return;
    }
    const QString name = row->text();
    if (!askConfirmation(this, translate("确定要从加密锁%1中删除文件“%2”吗？删除后无法恢复。")
                                   .arg(lock->serialNumber(), name))) {
        return;
    }
    const QByteArray nameBytes = name.toLocal8Bit();
    const uint32_t status = callOnLock(
        *lock, [&nameBytes](uint32_t handle) { return vk_delete_file(handle, nameBytes.constData()); });
    if (status != 0) {
        reportFailure("删除失败！", status);
        return;
    }
    // The file is gone, and edits of it with it. The row goes first: it points at the entry, and
    // the next row becomes current and is shown.
    if (name == shownFile_) {
        dropEdits();
    }
    delete row;
    std::list<LockFileEntry> &files = lock->files();
    // Found by name with letter case, since each row's text is its entry's name.
    const auto file = findFile(files, name, Qt::CaseSensitive);
    if (file != files.end()) {
        files.erase(file);
    }
    emit freeCapacityChanged();
    showMessage(this, translate("删除成功！"));
}

void DlgFileManager::on_pushButton_file_test_clicked() {
    if (lock() == nullptr) {
        showFailure(this, translate("请选择一把加密锁！"));
        return;
    }
    if (getCurSelFileInfo() == nullptr) {
        showFailure(this, translate("请选择一个密钥文件！"));
        return;
    }
    // The dialog works on a copy of the lock's entry, on the key file selected here.
    DlgFileDataAlghTest dialog(this, *lock());
    dialog.chooseKeyFile(getCurSelFileInfo()->name);
    runDialog(dialog);
    if (dialog.reopenedLock()) {
        emit lockReopened(lock());
    }
}

void DlgFileManager::on_pushButton_file_edit_clicked() {
    if (lock() == nullptr || shownFile_.isEmpty()) {
        return;
    }
    editing_ = true;
    contentView_->setOverwriteMode(true);
    enableContentActions();
}

void DlgFileManager::on_pushButton_file_save_clicked() {
    if (lock() == nullptr || !editing_ || !saveEdits()) {
        return;
    }
    // Shows the new size and time, reads the file back and leaves editing.
    showCurrentFile();
    showMessage(this, translate("保存成功！"));
}

bool DlgFileManager::saveEdits() {
    LockEntry *lock = this->lock();
    std::list<LockFileEntry> &files = lock->files();
    // Found by shownFile_. A file no longer listed returns false with no message, and the edits
    // stay in the view.
    const auto file = findFile(files, shownFile_, Qt::CaseSensitive);
    if (file == files.end()) {
        return false;
    }
    // Written from offset 0, and its length comes from the view, not from the file's recorded
    // size.
    const QByteArray contents = contentView_->data();
    const QByteArray name = file->name.toLocal8Bit();
    uint32_t written = 0;
    uint32_t status = 0;
    st_vk_lock_file_info record{};
    bool recordRead = false;
    waitForLockWork(*lock,
                    [&](LockWorkProgress &progress) {
                        status = callOpened(*lock, [&](uint32_t handle) {
                            const uint32_t code = writeFileInPieces(handle, name, contents,
                                                                    piecesFollowing(progress), &written);
                            // The record is read only after a full write. Failing to read it does
                            // not fail the save; the cached record then stays as it was.
                            recordRead =
                                code == 0 && vk_get_file_info(handle, name.constData(), &record) == 0;
                            return code;
                        });
                    },
                    {this, translate("正在写入文件……"), static_cast<uint32_t>(contents.size()), false});
    if (status != 0) {
        QString message = failureLine("保存失败！", status);
        if (written > 0) {
            // The lock took the first pieces: its file is no longer what it was.
            message += QLatin1Char('\n') + translate("锁内文件已被部分改写。");
        }
        showFailure(this, message);
        return false;
    }
    if (recordRead) {
        file->info = record;
    }
    // The saved bytes become the reference, so hasUnsavedEdits is false, even while editing_ stays
    // true until showCurrentFile.
    readContents_ = contents;
    emit freeCapacityChanged();
    return true;
}

void DlgFileManager::on_pushButton_file_data_import_clicked() {
    // Only in edit mode. The imported bytes replace the whole view and count as unsaved edits
    // until saved.
    if (!editing_) {
        return;
    }
    const QString path = askOpenFileName(this);
    if (path.isEmpty()) {
        return;
    }
    QByteArray contents;
    if (!readDiskFile(path, &contents)) {
        showFailure(this, translate("导入数据失败！"));
        return;
    }
    contentView_->setData(contents);
    showMessage(this, translate("导入数据成功！"));
}

void DlgFileManager::on_pushButton_file_data_export_clicked() {
    // Exports the view as it stands, edited or not, whenever it holds a file's contents.
    if (shownFile_.isEmpty()) {
        return;
    }
    const QString path = askSaveFileName(this);
    if (path.isEmpty()) {
        return;
    }
    if (!writeDiskFile(path, contentView_->data())) {
        showFailure(this, translate("导出失败！"));
        return;
    }
    showMessage(this, translate("导出成功！"));
}

void DlgFileManager::reportFailure(const char *text, uint32_t code) {
    showFailure(this, failureLine(text, code));
}
