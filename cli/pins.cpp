/*
 * Maps PIN types to and from their names, and keeps the PINs a run was given. Environment
 * variables are read first, and a PIN file then overrides its variable. obtain asks on the
 * terminal only for a PIN still unknown and keeps the answer, so later calls return it without
 * asking again.
 */
#include "pins.h"

#include "failure.h"

const char *pinTypeName(PinType type) {
    // Any type other than user is named "developer".
    return type == PinType::user ? "user" : "developer";
}

std::optional<PinType> pinTypeNamed(const std::string &name) {
    if (name == "user") {
        return PinType::user;
    }
    if (name == "developer") {
        return PinType::developer;
    }
    return std::nullopt;
}

PinBook::PinBook(const std::string &userPinFile, const std::string &developerPinFile) {
    userKnown_ = takeSecretVariable("VELKOR_USER_PIN", user_);
    developerKnown_ = takeSecretVariable("VELKOR_DEVELOPER_PIN", developer_);
    // Files come after the variables, so a file wins over its variable.
    if (!userPinFile.empty()) {
        user_ = readPinFile(userPinFile);
        userKnown_ = true;
    }
    if (!developerPinFile.empty()) {
        developer_ = readPinFile(developerPinFile);
        developerKnown_ = true;
    }
}

const Secret *PinBook::given(PinType type) const {
    return known(type) ? &slot(type) : nullptr;
}

const Secret &PinBook::obtain(PinType type, const std::string &prompt) {
    if (!known(type)) {
        const std::string name = pinTypeName(type);
        if (!canPrompt()) {
            throw Failure::usage("no " + name + " PIN: give --" + name + "-pin-file FILE or VELKOR_" +
                                 (type == PinType::user ? "USER" : "DEVELOPER") +
                                 "_PIN, or run on a terminal");
        }
        // With no prompt given, this asks with "user PIN: " or "developer PIN: ".
        slot(type) = promptSecret(prompt.empty() ? name + " PIN: " : prompt);
        known(type) = true;
    }
    return slot(type);
}
