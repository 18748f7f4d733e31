#ifndef VELKOR_LOCK_SETTINGS_H
#define VELKOR_LOCK_SETTINGS_H

#include <QByteArray>

// Secrets the program takes from its settings rather than from its code, each defaulting to the
// value locks leave the factory with. Never logged; callers wipe them once used.

// "config.login_value": what opening a lock presents at the login.
QByteArray loginValueSetting();
// "config.factory_user_pin" and "config.factory_developer_pin": what the PIN dialog offers.
QByteArray factoryUserPinSetting();
QByteArray factoryDeveloperPinSetting();

// Overwrites the bytes with zeros where they lie.
void wipe(QByteArray &secret);

#endif
