#ifndef VELKOR_CLI_PINS_H
#define VELKOR_CLI_PINS_H

#include "secret.h"

#include <cstdint>
#include <optional>
#include <string>

// The lock API's PIN types, VK_PIN_USER and VK_PIN_DEVELOPER.
enum class PinType : uint8_t { user = 1, developer = 2 };

// The PIN a command needs verified before it works. The developer PIN stands for the user PIN
// too: the lock lets the developer do all a user may.
enum class PinNeed : uint8_t { none, user, developer };

const char *pinTypeName(PinType type); // "user", "developer"
std::optional<PinType> pinTypeNamed(const std::string &name);

// The PINs this run was given: from the --user-pin-file / --developer-pin-file options, else from
// VELKOR_USER_PIN / VELKOR_DEVELOPER_PIN. Both variables are taken out of the environment at once,
// whether or not they are used.
class PinBook {
public:
    PinBook() = default;
    PinBook(const std::string &userPinFile, const std::string &developerPinFile);

    // The given PIN, or nullptr.
    const Secret *given(PinType type) const;
    // The given PIN, else one asked for on the terminal (and kept for later) with the prompt
    // "user PIN: " or `prompt`.
    const Secret &obtain(PinType type, const std::string &prompt = std::string());

private:
    Secret &slot(PinType type) { return type == PinType::user ? user_ : developer_; }
    const Secret &slot(PinType type) const { return type == PinType::user ? user_ : developer_; }
    bool &known(PinType type) { return type == PinType::user ? userKnown_ : developerKnown_; }
    bool known(PinType type) const { return type == PinType::user ? userKnown_ : developerKnown_; }

    Secret user_;
    Secret developer_;
    bool userKnown_ = false;
    bool developerKnown_ = false;
};

#endif
