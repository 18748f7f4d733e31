/*
 * Builds the key test dialog: it registers itself as the host the pages ask for the key file,
 * fills the combo box with the lock's key files and adds the three test pages, each holding its
 * own copy of the entry. When a page's operation fails, followReplug() compares the page's handle
 * with the source entry's to see whether another page already reopened the lock. Otherwise it
 * tries reopening the lock, then asks for the user PIN before the page retries.
 */
#include "dlgfiledataalghtest.h"
#include "ui_dlgfiledataalghtest.h"

#include "dlgfilealghencrydecrypt.h"
#include "dlgfilealghhmac.h"
#include "dlgfilealghsignverify.h"
#include "pages/dlgverifypin.h"
#include "replug.h"
#include "shell/dialog_runner.h"
#include "shell/message_box.h"
#include "shell/scrolling_page.h"
#include "shell/text_table.h"
#include "shell/window_size.h"

#include <QScrollArea>

DlgFileDataAlghTest::DlgFileDataAlghTest(QWidget *parent, LockEntry &lock)
    : QDialog(parent), ui_(std::make_unique<Ui::DlgFileDataAlghTest>()), source_(&lock), lock_(lock) {
    ui_->setupUi(this);
    registerKeyTestHost(this);
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    addTestPages();
    fillKeyFiles();
    // Room for every view's whole row, however large the font.
    growToContentsWhenFirstShown(this);
}

// This clears the registration only if no later dialog has registered since.
DlgFileDataAlghTest::~DlgFileDataAlghTest() {
    unregisterKeyTestHost(this);
}

DlgFileDataAlghTest *DlgFileDataAlghTest::current() {
    return dynamic_cast<DlgFileDataAlghTest *>(keyTestHost());
}

QString DlgFileDataAlghTest::getCurKeyFileName() const {
    return ui_->comboBox_key_file->currentText();
}

void DlgFileDataAlghTest::chooseKeyFile(const QString &name) {
    const int index = ui_->comboBox_key_file->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        ui_->comboBox_key_file->setCurrentIndex(index);
    }
}

bool DlgFileDataAlghTest::followReplug(QWidget *page, LockEntry &pageLock) {
    if (pageLock.handle() != source_->handle()) {
        // Another page has opened the lock anew already.
        pageLock = *source_;
        return true;
    }
    if (!reopenIfReplugged(*source_)) {
        return false;
    }
    reopened_ = true;
    lock_ = *source_;
    pageLock = *source_;
    showMessage(page, reopenedAfterReplugText());
    DlgVerifyPIN verify(page);
    verify.setDevice(source_, VK_PIN_USER);
    // Only an accepted PIN dialog lets the page retry. Cancelling leaves the lock reopened and
    // reopened_ set.
    return runDialog(verify) == QDialog::Accepted;
}

void DlgFileDataAlghTest::addTestPages() {
    // Each page scrolls where the screen has no room for all of it.
    ui_->tabWidget->addTab(scrollingPage(new DlgFileAlghSignVerify(lock_)), translate("签名/验签测试"));
    ui_->tabWidget->addTab(scrollingPage(new DlgFileAlghEncryDecrypt(lock_)), translate("加密/解密测试"));
    ui_->tabWidget->addTab(scrollingPage(new DlgFileAlghHmac(lock_)), translate("HMAC测试"));
    ui_->tabWidget->setCurrentIndex(0);
}

void DlgFileDataAlghTest::fillKeyFiles() {
    for (const LockFileEntry &file : lock_.files()) {
        if (file.info.type == VK_FILE_KEY) {
            ui_->comboBox_key_file->addItem(file.name);
        }
    }
}
