/*
 * Gives the HMAC tab its input and output views, both starting with the sample bytes. It has the
 * lock compute the HMAC of the input view with the key file chosen in the registered host, and the
 * shared runKeyTest() puts the digest into the output view.
 */
#include "dlgfilealghhmac.h"
#include "ui_dlgfilealghhmac.h"

#include "widgets/qhexedit.h"

namespace {

// Room for any digest the lock computes.
constexpr size_t kHmacCapacity = 512;

} // namespace

DlgFileAlghHmac::DlgFileAlghHmac(LockEntry lock, QWidget *parent)
    : KeyTestPage(parent), ui_(std::make_unique<Ui::DlgFileAlghHmac>()), lock_(std::move(lock)) {
    ui_->setupUi(this);
    inputView_ = addKeyTestView(ui_->widget_sign_hexEdit_1, keyTestSampleData());
    outputView_ = addKeyTestView(ui_->widget_sign_hexEdit_2, keyTestSampleData());
}

DlgFileAlghHmac::~DlgFileAlghHmac() = default;

void DlgFileAlghHmac::on_pushButton_test_sign_clicked() {
    const QByteArray input = inputView_->data();
    const QByteArray keyName = chosenKeyFileName();
    // The buffer holds 512 bytes, and the view shows only as many as the lock reports. A failed
    // run leaves the output view as it was.
    runKeyTest(this, lock_, outputView_, kHmacCapacity, "计算失败！", "计算成功！",
               [&](uint32_t handle, uint8_t *output, uint32_t *length) {
                   return vk_hmac(handle, keyName.constData(), input.constData(),
                                  static_cast<uint32_t>(input.size()), output, length);
               });
}

void DlgFileAlghHmac::on_pushButton_test_input_import_clicked() {
    importIntoView(this, inputView_);
}

void DlgFileAlghHmac::on_pushButton_test_input_export_clicked() {
    exportFromView(this, inputView_);
}

void DlgFileAlghHmac::on_pushButton_test_output_export_clicked() {
    exportFromView(this, outputView_);
}
