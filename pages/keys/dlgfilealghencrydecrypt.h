#ifndef VELKOR_DLGFILEALGHENCRYDECRYPT_H
#define VELKOR_DLGFILEALGHENCRYDECRYPT_H

#include "key_test_page.h"
#include "wrapper/lock_entry.h"

#include <memory>

class QHexEdit;

namespace Ui {
class DlgFileAlghEncryDecrypt;
}

// The encryption tab of the key test dialog: the lock encrypts or decrypts the input view's bytes
// with the chosen key file, symmetrically (ECB, or CBC with an initial vector) or with RSA (with
// or without padding), into the output view.
class DlgFileAlghEncryDecrypt : public KeyTestPage {
    Q_OBJECT

public:
    explicit DlgFileAlghEncryDecrypt(LockEntry lock, QWidget *parent = nullptr);
    ~DlgFileAlghEncryDecrypt() override;

private slots:
    void on_radioButton_sym_encrypt_clicked();
    void on_radioButton_rsa_encrypt_clicked();
    void on_radioButton_ECB_clicked();
    void on_radioButton_CBC_clicked();
    void on_pushButton_iv_import_clicked();
    void on_pushButton_iv_export_clicked();
    void on_pushButton_iv_random_clicked();
    void on_pushButton_test_encrypt_clicked();
    void on_pushButton_test_decrypt_clicked();
    void on_pushButton_input_import_clicked();
    void on_pushButton_input_export_clicked();
    void on_pushButton_output_export_clicked();
    // Shows the choices that apply to the chosen algorithm and mode.
    void OnSomeContronlChanged();

private:
    void runCipher(bool encrypt);

    std::unique_ptr<Ui::DlgFileAlghEncryDecrypt> ui_;
    LockEntry lock_;
    QHexEdit *ivView_;
    QHexEdit *inputView_;
    QHexEdit *outputView_;
};

#endif
