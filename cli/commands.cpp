/*
 * Builds the per-run Context from the global options and holds the helpers that every command
 * shares. When the Context is constructed, the lock selection is checked and upper-cased, the PIN
 * book is built from its two files, and any login value is passed to vk_set_login_value before a
 * command runs. CommandTable pairs each registered subcommand with its action and returns the
 * first one that CLI11 marks as parsed. withLock is the common path for commands that act on one
 * lock: it selects the lock, records its serial in the output, opens it shared, verifies the PINs
 * and then runs the work with the handle.
 */
#include "commands.h"

#include "failure.h"
#include "secret.h"
#include "text_formats.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kSerialDigits = 32;

LockSelection selectionOf(const GlobalOptions &options) {
    LockSelection selection;
    if (!options.lock.empty()) {
        // Both conditions must hold: exactly 32 characters, and parseHex must accept them.
        if (options.lock.size() != kSerialDigits || !parseHex(options.lock)) {
            throw Failure::usage("--lock takes a serial of 32 hexadecimal digits, not \"" + options.lock +
                                 "\"");
        }
        std::string serial = options.lock;
        // The serial is stored upper-cased whatever case was typed, so "00ab…" becomes "00AB…".
        std::transform(serial.begin(), serial.end(), serial.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        selection.serial = serial;
    }
    if (!options.pid.empty()) {
        // Any 32-bit value is accepted, in decimal or 0x form.
        selection.pid = numberOption("--pid", options.pid, 0, UINT32_MAX);
    }
    return selection;
}

void setLoginValue(const std::string &path) {
    // An empty path means the option was not given, and nothing is sent to the lock library.
    if (path.empty()) {
        return;
    }
    Secret value = readPinFile(path);
    check(vk_set_login_value(value.data(), static_cast<uint32_t>(value.size())), "setting the login value");
}

} // namespace

Context::Context(const GlobalOptions &options)
    : out(options.json), selection(selectionOf(options)),
      pins(options.userPinFile, options.developerPinFile) {
    // This runs inside the constructor, so the login value is already set when any command's
    // action first uses the library.
    setLoginValue(options.loginValueFile);
}

const Action *CommandTable::parsed() const {
    // Only subcommands added to the table are checked, in the order they were added.
    for (const auto &[command, action] : actions_) {
        if (command->parsed()) {
            return &action;
        }
    }
    return nullptr;
}

void withLock(Context &context, PinNeed need,
              const std::function<void(uint32_t handle, const st_vk_lock_desc &lock)> &work) {
    const st_vk_lock_desc lock = selectOneLock(context.selection);
    context.out.actedOn(serialOf(lock));
    OpenLock opened;
    checkOpen(opened.open(lock, VK_OPEN_SHARED), lock);
    // Verification comes before the work, so the work never runs on a handle that lacks the PINs
    // that need asks for.
    verifyPinsFor(opened.handle(), context.pins, need);
    work(opened.handle(), lock);
}

void confirmOrStop(bool confirmed, const std::string &question) {
    // When there is no terminal and no --yes, this goes ahead without asking. A caller that must
    // refuse in that case has to check it first, as resetCommand does.
    if (!confirmed && canPrompt() && !askYes(question)) {
        throw Failure::usage("not confirmed; nothing was done");
    }
}

std::string onLock(const Context &context) {
    return " on lock " + context.out.lockSerial();
}

uint32_t numberOption(const std::string &option, const std::string &text, uint32_t min, uint32_t max) {
    const std::optional<uint32_t> value = parseNumber(text);
    // For example, with min 0 and max 15, "0x0F" gives 15, while "16" or "abc" throws.
    if (!value || *value < min || *value > max) {
        throw Failure::usage(option + " takes a number from " + std::to_string(min) + " to " +
                             std::to_string(max) + " (decimal or 0x hexadecimal), not \"" + text + "\"");
    }
    return *value;
}
