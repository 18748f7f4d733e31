/*
 * Reads secret settings, falling back to a built-in factory value when the key has no stored text,
 * and passes the temporary std::string to base::wipe after its contents are copied.
 */
#include "shell/lock_settings.h"

#include "base/wipe.h"
#include "shell/settings.h"

#include <string>

namespace {

QByteArray secretSetting(const char *key, const char *factoryValue) {
    std::string stored = SettingsDocument::instance().settingValue(key);
    const QByteArray value = stored.empty() ? QByteArray(factoryValue) : QByteArray::fromStdString(stored);
    // The QByteArray already holds its own copy of the text, so the string can be wiped before
    // returning.
    base::wipe(stored.data(), stored.size());
    return value;
}

} // namespace

QByteArray loginValueSetting() {
    return secretSetting("config.login_value", "27182818");
}

QByteArray factoryUserPinSetting() {
    return secretSetting("config.factory_user_pin", "27182818");
}

QByteArray factoryDeveloperPinSetting() {
    return secretSetting("config.factory_developer_pin", "314159265358979323846264");
}

void wipe(QByteArray &secret) {
    // data() detaches: only this copy is wiped
    base::wipe(secret.data(), static_cast<size_t>(secret.size()));
}
