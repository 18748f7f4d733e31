/*
 * Builds the key test dialog. It records itself in a file-wide pointer that current() returns,
 * adds three test tabs that are each given the dialog's lock entry, and fills the combo box with
 * the names of the lock's key-type files. On destruction the pointer is cleared only if it still
 * names this dialog, so a later dialog's record survives an earlier dialog closing.
 */
#include "dlgfiledataalghtest.h"
#include "ui_dlgfiledataalghtest.h"

#include "dlgfilealghencrydecrypt.h"
#include "dlgfilealghhmac.h"
#include "dlgfilealghsignverify.h"
#include "shell/text_table.h"
#include "shell/window_size.h"

namespace {

DlgFileDataAlghTest *currentDialog = nullptr;

} // namespace

DlgFileDataAlghTest::DlgFileDataAlghTest(QWidget *parent, const LockEntry &lock)
    : QDialog(parent), ui_(std::make_unique<Ui::DlgFileDataAlghTest>()), lock_(lock) {
    ui_->setupUi(this);
    currentDialog = this;
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    addTestPages();
    fillKeyFiles();
    // Room for every view's whole row, however large the font.
    growToContentsWhenFirstShown(this);
}

DlgFileDataAlghTest::~DlgFileDataAlghTest() {
    if (currentDialog == this) {
        currentDialog = nullptr;
    }
}

DlgFileDataAlghTest *DlgFileDataAlghTest::current() {
    return currentDialog;
}

QString DlgFileDataAlghTest::getCurKeyFileName() const {
    return ui_->comboBox_key_file->currentText();
}

void DlgFileDataAlghTest::addTestPages() {
    ui_->tabWidget->addTab(new DlgFileAlghSignVerify(lock_), translate("签名/验签测试"));
    ui_->tabWidget->addTab(new DlgFileAlghEncryDecrypt(lock_), translate("加密/解密测试"));
    ui_->tabWidget->addTab(new DlgFileAlghHmac(lock_), translate("HMAC测试"));
    ui_->tabWidget->setCurrentIndex(0);
}

void DlgFileDataAlghTest::fillKeyFiles() {
    // With no key file on the lock the combo box stays empty, and getCurKeyFileName returns an
    // empty name.
    for (const LockFileEntry &file : lock_.files()) {
        if (file.info.type == VK_FILE_KEY) {
            ui_->comboBox_key_file->addItem(file.name);
        }
    }
}
