#ifndef VELKOR_KEY_TEST_PAGE_H
#define VELKOR_KEY_TEST_PAGE_H

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

class LockEntry;
class QHexEdit;
class QWidget;

// What the three pages of the key test dialog share: their data views, moving a view's bytes to
// and from disk files, and running an operation of the lock with the chosen key file.

// What the pages ask of the dialog they are shown in. The dialog registers itself while it exists.
class KeyTestHost {
public:
    // The chosen key file's name; empty when the lock has no key file.
    virtual QString getCurKeyFileName() const = 0;
    // After an operation of a page failed on its copy of the entry: when the lock was replugged,
    // opens it anew and asks for what the operation needs. The page's copy takes the lock as it
    // is now. True when the operation may be tried again.
    virtual bool followReplug(QWidget *page, LockEntry &pageLock) = 0;

protected:
    ~KeyTestHost() = default;
};

// The host registered last and still registered; null when there is none.
KeyTestHost *keyTestHost();
void registerKeyTestHost(KeyTestHost *host);
// Nothing happens when another host was registered since.
void unregisterKeyTestHost(const KeyTestHost *host);

// A page of the key test dialog: a dialog only in name, shown in one of its tabs.
class KeyTestPage : public QDialog {
    Q_OBJECT

public:
    explicit KeyTestPage(QWidget *parent = nullptr);

public slots:
    // Escape on a page closes the key test dialog, rather than hiding the page and leaving its
    // tab empty.
    void reject() override;
};

// Sample bytes the input and output views start with; not key material.
QByteArray keyTestSampleData();

// A data view filling host, showing bytes.
QHexEdit *addKeyTestView(QWidget *host, const QByteArray &bytes);

// Asks for a file and replaces the view with its bytes, shaped by fit when one is given. Reports
// "导入失败！" when the file cannot be read, else "导入成功！"; nothing when no file was chosen.
void importIntoView(QWidget *page, QHexEdit *view,
                    const std::function<QByteArray(const QByteArray &)> &fit = nullptr);
// Asks for a file name and writes the view's bytes there; reports "导出失败！" or "导出成功！",
// nothing when no name was chosen.
void exportFromView(QWidget *page, const QHexEdit *view);

// The key file chosen in the registered host, in the local 8-bit encoding; empty when there is
// none. The lock judges whatever it gets.
QByteArray chosenKeyFileName();

// Runs one lock operation on the lock's handle, on its worker, and reports its API status:
// successText, or failureText followed by the failure line.
using KeyOperation = std::function<uint32_t(uint32_t handle)>;
void runKeyTest(QWidget *page, LockEntry &lock, const char *failureText, const char *successText,
                const KeyOperation &operation);

// An operation that fills output and sets *length from its capacity to the bytes it wrote.
using KeyOutputOperation = std::function<uint32_t(uint32_t handle, uint8_t *output, uint32_t *length)>;

// As above, with a zero-filled output buffer of capacity bytes: on success the view shows
// exactly the bytes returned; on failure it keeps what it showed.
void runKeyTest(QWidget *page, LockEntry &lock, QHexEdit *view, size_t capacity, const char *failureText,
                const char *successText, const KeyOutputOperation &operation);

#endif
