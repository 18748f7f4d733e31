/*
 * Builds the Help > About text from the program's version, the lock library's version and the
 * selected lock's firmware version, and shows it through the shared message box.
 */
#include "about_box.h"

#include "lockapi/vk_api.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

QString aboutText(const LockEntry *selected) {
    QString firmware = translate("未选择加密锁");
    if (selected != nullptr) {
        // A selected lock with an empty firmware version shows a row of dashes. With no lock
        // selected, the translated no-lock text stays.
        firmware = selected->firmwareVersion().isEmpty() ? QStringLiteral("- - - - - -")
                                                         : selected->firmwareVersion();
    }
    return translate("Velkor开发商工具") + QLatin1Char(' ') + QStringLiteral(VELKOR_VERSION) +
           QLatin1Char('\n') + translate("加密锁库版本") + QStringLiteral(": ") +
           QString::fromUtf8(vk_library_version()) + QLatin1Char('\n') + translate("所选加密锁固件版本") +
           QStringLiteral(": ") + firmware;
}

void showAboutBox(QWidget *parent, const LockEntry *selected) {
    showMessage(parent, aboutText(selected));
}
