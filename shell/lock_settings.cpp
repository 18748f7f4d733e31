#include "shell/lock_settings.h"

#include "shell/settings.h"

#include <string>

namespace {

void wipe(std::string &secret) {
    volatile char *bytes = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) {
        bytes[i] = 0;
    }
}

QByteArray secretSetting(const char *key, const char *factoryValue) {
    std::string stored = SettingsDocument::instance().settingValue(key);
    const QByteArray value = stored.empty() ? QByteArray(factoryValue) : QByteArray::fromStdString(stored);
    wipe(stored);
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
    volatile char *bytes = secret.data(); // detaches: only this copy is wiped
    for (int i = 0; i < secret.size(); ++i) {
        bytes[i] = 0;
    }
}
