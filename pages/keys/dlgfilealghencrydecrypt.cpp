#include "dlgfilealghencrydecrypt.h"
#include "ui_dlgfilealghencrydecrypt.h"

#include "hex_view.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "widgets/qhexedit.h"

#include <QUuid>

namespace {

constexpr int kIvBytes = 16;

// Room for whatever the lock returns, RSA blocks included.
size_t outputCapacityFor(int inputBytes) {
    return 2 * static_cast<size_t>(inputBytes) + 4096;
}

} // namespace

DlgFileAlghEncryDecrypt::DlgFileAlghEncryDecrypt(LockEntry lock, QWidget *parent)
    : KeyTestPage(parent), ui_(std::make_unique<Ui::DlgFileAlghEncryDecrypt>()), lock_(std::move(lock)) {
    ui_->setupUi(this);
    ivView_ = addKeyTestView(ui_->widget_iv, QByteArray());
    // A strip of one row: scroll bars would cover it, and the view follows its cursor anyway. As
    // tall as its font needs, and as wide as a row, so that all 16 bytes show.
    ivView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ivView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->widget_iv->setFixedHeight(oneRowHeight(ivView_));
    ui_->widget_iv->setMinimumWidth(ivView_->sizeHint().width());
    inputView_ = addKeyTestView(ui_->widget_hexEdit_input, keyTestSampleData());
    outputView_ = addKeyTestView(ui_->widget_hexEdit_output, keyTestSampleData());
    OnSomeContronlChanged();
}

DlgFileAlghEncryDecrypt::~DlgFileAlghEncryDecrypt() = default;

void DlgFileAlghEncryDecrypt::on_radioButton_sym_encrypt_clicked() {
    OnSomeContronlChanged();
}

void DlgFileAlghEncryDecrypt::on_radioButton_rsa_encrypt_clicked() {
    OnSomeContronlChanged();
}

void DlgFileAlghEncryDecrypt::on_radioButton_ECB_clicked() {
    OnSomeContronlChanged();
}

void DlgFileAlghEncryDecrypt::on_radioButton_CBC_clicked() {
    OnSomeContronlChanged();
}

void DlgFileAlghEncryDecrypt::OnSomeContronlChanged() {
    const bool symmetric = ui_->radioButton_sym_encrypt->isChecked();
    ui_->widget_CBC->setVisible(symmetric);
    ui_->widget_padding->setVisible(!symmetric);
    ui_->widget_CBC_detail->setVisible(ui_->radioButton_CBC->isChecked());
}

void DlgFileAlghEncryDecrypt::on_pushButton_iv_import_clicked() {
    // The added bytes of a short file are zeros.
    importIntoView(this, ivView_,
                   [](const QByteArray &contents) { return contents.leftJustified(kIvBytes, '\0', true); });
}

void DlgFileAlghEncryDecrypt::on_pushButton_iv_export_clicked() {
    exportFromView(this, ivView_);
}

void DlgFileAlghEncryDecrypt::on_pushButton_iv_random_clicked() {
    // The start of a fresh UUID's text, braces and hyphens included: a test vector, not a secret.
    ivView_->setData(QUuid::createUuid().toString().left(kIvBytes).toLatin1());
}

void DlgFileAlghEncryDecrypt::on_pushButton_test_encrypt_clicked() {
    runCipher(true);
}

void DlgFileAlghEncryDecrypt::on_pushButton_test_decrypt_clicked() {
    runCipher(false);
}

void DlgFileAlghEncryDecrypt::on_pushButton_input_import_clicked() {
    importIntoView(this, inputView_);
}

void DlgFileAlghEncryDecrypt::on_pushButton_input_export_clicked() {
    exportFromView(this, inputView_);
}

void DlgFileAlghEncryDecrypt::on_pushButton_output_export_clicked() {
    exportFromView(this, outputView_);
}

void DlgFileAlghEncryDecrypt::runCipher(bool encrypt) {
    const QByteArray input = inputView_->data();
    const QByteArray keyName = chosenKeyFileName();
    const QByteArray iv = ivView_->data();
    const bool symmetric = ui_->radioButton_sym_encrypt->isChecked();
    const bool cbc = symmetric && ui_->radioButton_CBC->isChecked();
    // CBC needs a whole vector: anything else would go out as ECB and be taken for CBC's result.
    if (cbc && iv.size() != kIvBytes) {
        showFailure(this, translate("CBC模式需要16字节的初始向量！"));
        return;
    }
    const uint8_t mode = cbc ? VK_MODE_CBC : VK_MODE_ECB;
    const void *ivBytes = cbc ? iv.constData() : nullptr;
    const uint8_t padding = ui_->radioButton_pad_pkcs->isChecked() ? VK_PADDING_PKCS1 : VK_PADDING_NONE;
    const auto symmetricCipher = encrypt ? vk_sym_encrypt : vk_sym_decrypt;
    const auto rsaCipher = encrypt ? vk_rsa_encrypt : vk_rsa_decrypt;
    const auto inputBytes = static_cast<uint32_t>(input.size());

    runKeyTest(this, lock_, outputView_, outputCapacityFor(input.size()),
               encrypt ? "加密失败！" : "解密失败！", encrypt ? "加密成功！" : "解密成功！",
               [&](uint32_t handle, uint8_t *output, uint32_t *length) {
                   return symmetric ? symmetricCipher(handle, keyName.constData(), mode, ivBytes,
                                                      input.constData(), inputBytes, output, length)
                                    : rsaCipher(handle, keyName.constData(), padding, input.constData(),
                                                inputBytes, output, length);
               });
}
