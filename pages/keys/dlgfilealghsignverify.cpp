/*
 * Signs the input view's bytes into the output view, and verifies the input view against whatever
 * the output view holds. Both run on the lock with the key file chosen in the host and the hash
 * picked in the combo box. Each button reads the views and the choices when it is clicked, so
 * bytes edited in the views between signing and verifying are what the lock checks.
 */
#include "dlgfilealghsignverify.h"
#include "ui_dlgfilealghsignverify.h"

#include "widgets/qhexedit.h"

namespace {

// Room for the largest signature the lock makes.
constexpr size_t kSignatureCapacity = 5232;

} // namespace

DlgFileAlghSignVerify::DlgFileAlghSignVerify(LockEntry lock, QWidget *parent)
    : KeyTestPage(parent), ui_(std::make_unique<Ui::DlgFileAlghSignVerify>()), lock_(std::move(lock)) {
    ui_->setupUi(this);
    inputView_ = addKeyTestView(ui_->widget_sign_hexEdit_1, keyTestSampleData());
    outputView_ = addKeyTestView(ui_->widget_sign_hexEdit_2, keyTestSampleData());
}

DlgFileAlghSignVerify::~DlgFileAlghSignVerify() = default;

// Any index other than 1 or 2 falls to SHA-1, including the -1 of an empty combo box.
uint8_t DlgFileAlghSignVerify::chosenHash() const {
    // In the combo box's order: SHA-1, SHA-256, MD5.
    switch (ui_->comboBox_test_hasn_alg->currentIndex()) {
    case 1:
        return VK_HASH_SHA256;
    case 2:
        return VK_HASH_MD5;
    default:
        return VK_HASH_SHA1;
    }
}

void DlgFileAlghSignVerify::on_pushButton_test_sign_clicked() {
    const QByteArray message = inputView_->data();
    const QByteArray keyName = chosenKeyFileName();
    const uint8_t hash = chosenHash();
    // Signing writes into a buffer of 5232 bytes. On failure the output view keeps its earlier
    // bytes, so a later verify still sees them.
    runKeyTest(this, lock_, outputView_, kSignatureCapacity, "签名失败！", "签名成功！",
               [&](uint32_t handle, uint8_t *signature, uint32_t *length) {
                   return vk_sign(handle, keyName.constData(), hash, message.constData(),
                                  static_cast<uint32_t>(message.size()), signature, length);
               });
}

void DlgFileAlghSignVerify::on_pushButton_test_verify_clicked() {
    // Whatever the views hold: a signature just made, an edited one or the sample bytes.
    const QByteArray message = inputView_->data();
    const QByteArray signature = outputView_->data();
    const QByteArray keyName = chosenKeyFileName();
    const uint8_t hash = chosenHash();
    // This is the overload without a view, so verifying only reports the lock's status and changes
    // neither view.
    runKeyTest(this, lock_, "验签失败!", "验签成功！", [&](uint32_t handle) {
        return vk_verify(handle, keyName.constData(), hash, message.constData(),
                         static_cast<uint32_t>(message.size()), signature.constData(),
                         static_cast<uint32_t>(signature.size()));
    });
}

void DlgFileAlghSignVerify::on_pushButton_test_input_import_clicked() {
    importIntoView(this, inputView_);
}

void DlgFileAlghSignVerify::on_pushButton_test_input_export_clicked() {
    exportFromView(this, inputView_);
}

void DlgFileAlghSignVerify::on_pushButton_test_output_export_clicked() {
    exportFromView(this, outputView_);
}
