#ifndef VELKOR_DLGFILEALGHSIGNVERIFY_H
#define VELKOR_DLGFILEALGHSIGNVERIFY_H

#include "key_test_page.h"
#include "wrapper/lock_entry.h"

#include <cstdint>
#include <memory>

class QHexEdit;

namespace Ui {
class DlgFileAlghSignVerify;
}

// The signature tab of the key test dialog: the lock signs the input view's bytes with the chosen
// key file into the output view, and verifies the input view against the output view.
class DlgFileAlghSignVerify : public KeyTestPage {
    Q_OBJECT

public:
    explicit DlgFileAlghSignVerify(LockEntry lock, QWidget *parent = nullptr);
    ~DlgFileAlghSignVerify() override;

private slots:
    void on_pushButton_test_sign_clicked();
    void on_pushButton_test_verify_clicked();
    void on_pushButton_test_input_import_clicked();
    void on_pushButton_test_input_export_clicked();
    void on_pushButton_test_output_export_clicked();

private:
    // The lock's number for the hash chosen in the combo box.
    uint8_t chosenHash() const;

    std::unique_ptr<Ui::DlgFileAlghSignVerify> ui_;
    LockEntry lock_;
    QHexEdit *inputView_;
    QHexEdit *outputView_;
};

#endif
