/*
 * Collects a new data file's name, size text and access right when OK is pressed. The dialog is
 * accepted only when refusal finds nothing wrong; otherwise the first refusal is shown and the
 * dialog stays open.
 */
#include "dlgnewlockfile.h"
#include "ui_dlgnewlockfile.h"

#include "file_names.h"
#include "shell/message_box.h"
#include "shell/text_table.h"

#include <QIntValidator>

namespace {

// The largest size the dialog offers, as locks have always been asked for.
constexpr int kLargestFileSize = 1215752191;

} // namespace

DlgNewLockFile::DlgNewLockFile(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DlgNewLockFile>()) {
    ui_->setupUi(this);
    // Typed sizes stay within 1 and kLargestFileSize, but text the validator still lets through,
    // such as an empty field, is caught by refusal.
    ui_->lineEdit_size->setValidator(new QIntValidator(1, kLargestFileSize, ui_->lineEdit_size));
}

DlgNewLockFile::~DlgNewLockFile() = default;

void DlgNewLockFile::setExistingFiles(const std::list<LockFileEntry> &files) {
    existingFiles_ = files;
}

void DlgNewLockFile::on_pushButton_ok_clicked() {
    name_ = ui_->lineEdit_name->text();
    sizeText_ = ui_->lineEdit_size->text();
    // Any state other than read-only checked gives read-write.
    accessRight_ = ui_->radioButton_readonly->isChecked() ? VK_ACCESS_READ_ONLY : VK_ACCESS_READ_WRITE;
    if (const char *text = refusal()) {
        showFailure(this, translate(text));
        return;
    }
    accept();
}

void DlgNewLockFile::on_pushButton_cancel_clicked() {
    reject();
}

const char *DlgNewLockFile::refusal() const {
    if (name_.isEmpty()) {
        return "请输入文件名！";
    }
    // The entry counts characters; the lock counts bytes.
    if (!fileNameFits(name_)) {
        return "文件名最大长度为16个字符！";
    }
    bool isNumber = false;
    // Zero and text that is no number are refused alike: "0" and "abc" both give 0.
    if (sizeText_.toUInt(&isNumber) == 0 || !isNumber) {
        return "请输入有效的文件大小！";
    }
    // Checked last, without letter case, against the copy setExistingFiles took.
    if (findFile(existingFiles_, name_, Qt::CaseInsensitive) != existingFiles_.end()) {
        return "文件已存在！";
    }
    return nullptr;
}
