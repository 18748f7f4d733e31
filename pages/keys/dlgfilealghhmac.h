#ifndef VELKOR_DLGFILEALGHHMAC_H
#define VELKOR_DLGFILEALGHHMAC_H

#include "key_test_page.h"
#include "wrapper/lock_entry.h"

#include <memory>

class QHexEdit;

namespace Ui {
class DlgFileAlghHmac;
}

// The HMAC tab of the key test dialog: the lock computes the HMAC of the input view's bytes with
// the chosen key file into the output view.
class DlgFileAlghHmac : public KeyTestPage {
    Q_OBJECT

public:
    explicit DlgFileAlghHmac(LockEntry lock, QWidget *parent = nullptr);
    ~DlgFileAlghHmac() override;

private slots:
    void on_pushButton_test_sign_clicked();
    void on_pushButton_test_input_import_clicked();
    void on_pushButton_test_input_export_clicked();
    void on_pushButton_test_output_export_clicked();

private:
    std::unique_ptr<Ui::DlgFileAlghHmac> ui_;
    LockEntry lock_;
    QHexEdit *inputView_;
    QHexEdit *outputView_;
};

#endif
