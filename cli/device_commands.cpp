// list, info, pin verify, pin change, pid set, reset.
#include "commands.h"
#include "failure.h"
#include "lock_info.h"
#include "secret.h"
#include "status_names.h"
#include "text_formats.h"

#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Seed bounds in bytes. The maximum is passed to readLineFile, and the minimum is checked
// afterwards.
constexpr size_t kMinSeed = 4;
constexpr size_t kMaxSeed = 32;

// A lock as list shows it: opened and read, or why not. What the listing read (serial, PID) is
// not asked again.
// Another program holds the lock, or this user may not open it: said as such, not as a failure.
std::string failedState(uint32_t status, const char *otherwise) {
    // A null word means the status is a genuine failure, so the caller's fallback is shown
    // instead. Access-denied is shown as "denied" whatever word it maps to.
    const char *word = openFailureWord(status);
    return word == nullptr ? otherwise : status == VK_ERROR_SYSTEM_FILE_INVALID_ACCESS ? "denied" : word;
}

// Unidentified locks are reported without being opened. Identified locks are opened shared and
// their summary is read. The PID from the listing is put in the summary first, so it is not read
// again.
nlohmann::ordered_json describeLock(const AttachedLock &attached) {
    const st_vk_lock_desc &lock = attached.desc;
    if (!identified(lock)) {
        nlohmann::ordered_json json = lockIdentity(lock);
        json["state"] = failedState(attached.identifyStatus, "unidentified");
        json["error"] = statusJson(attached.identifyStatus);
        return json;
    }
    OpenLock opened;
    LockSummary summary;
    summary.pid = lock.pid;
    uint32_t status = opened.open(lock, VK_OPEN_SHARED);
    // The summary is read only if the open succeeded; otherwise the open's status is kept.
    status = status ? status : readLockSummary(opened.handle(), summary);
    if (status == 0) {
        nlohmann::ordered_json json = summaryJson(lock, summary);
        json["state"] = "ready";
        return json;
    }
    nlohmann::ordered_json json = lockIdentity(lock);
    json["state"] = failedState(status, "failed");
    json["error"] = statusJson(status);
    return json;
}

// Each lock on a thread of its own: a slow lock costs the listing its own time, not its time on top
// of every other's.
nlohmann::ordered_json describeLocks(const std::vector<AttachedLock> &locks) {
    // Each lock has its own slot, so each thread writes only its own element, and the output keeps
    // the order of the input.
    std::vector<nlohmann::ordered_json> described(locks.size());
    std::vector<std::thread> readers;
    readers.reserve(locks.size());
    for (size_t i = 0; i < locks.size(); ++i) {
        // i is captured by value and everything else by reference. This holds only because every
        // thread is joined before this function returns.
        readers.emplace_back([&, i] { described[i] = describeLock(locks[i]); });
    }
    for (std::thread &reader : readers) {
        reader.join();
    }
    return nlohmann::ordered_json(described);
}

std::string listText(const nlohmann::ordered_json &locks) {
    // Column widths match the header row. snprintf cuts off any row longer than 255 characters
    // instead of overflowing the buffer.
    const char *const format = "%-32s  %-10s  %-4s  %-9s  %-9s  %8s  %8s  %-13s  %s\n";
    char line[256];
    std::snprintf(line, sizeof line, format, "SERIAL", "PID", "LINK", "SIMULATED", "FIRMWARE", "TOTAL",
                  "FREE", "DEVELOPER PIN", "STATE");
    std::string table = line;
    for (const nlohmann::ordered_json &lock : locks) {
        // A field the lock did not give shows as "-".
        const auto field = [&](const char *name) {
            // A missing key and a null value both show as "-".
            const nlohmann::ordered_json *value = lock.contains(name) ? &lock[name] : nullptr;
            if (value == nullptr || value->is_null()) {
                return std::string("-");
            }
            if (value->is_boolean()) {
                // Booleans appear as "changed" or "factory". Of the columns passed in, only
                // developer_pin_changed is expected to be boolean, since simulated is read
                // separately.
                return std::string(value->get<bool>() ? "changed" : "factory");
            }
            // Non-string values are printed as JSON; for example, a total_bytes of 4096 shows as
            // 4096.
            return value->is_string() ? value->get<std::string>() : value->dump();
        };
        // A lock with no simulated key shows as "no".
        const char *simulated = lock.value("simulated", false) ? "yes" : "no";
        std::snprintf(line, sizeof line, format, field("serial").c_str(), field("pid").c_str(),
                      field("link").c_str(), simulated, field("firmware").c_str(),
                      field("total_bytes").c_str(), field("free_bytes").c_str(),
                      field("developer_pin_changed").c_str(), field("state").c_str());
        table += line;
        // A lock that failed: where it is and why, on a line of its own below its row.
        if (lock.contains("error")) {
            // The code comes from the status object that describeLock stored, and the path shows
            // "-" if there is none.
            table += "    " + field("path") + ": " + statusLine(lock["error"]["code"].get<uint32_t>()) + "\n";
        }
    }
    return table;
}

void listLocks(Context &context) {
    // Unlike withLock, this accepts zero or many matching locks. With no --lock and no --pid,
    // every attached lock is listed.
    std::vector<AttachedLock> chosen;
    for (const AttachedLock &attached : attachedLocks()) {
        const st_vk_lock_desc &lock = attached.desc;
        if ((!context.selection.serial || serialOf(lock) == *context.selection.serial) &&
            (!context.selection.pid || lock.pid == *context.selection.pid)) {
            chosen.push_back(attached);
        }
    }
    const nlohmann::ordered_json locks = describeLocks(chosen);
    context.out.report(locks, listText(locks));
}

void showInfo(Context &context) {
    withLock(context, PinNeed::none, [&](uint32_t handle, const st_vk_lock_desc &lock) {
        LockDetails details;
        // The PID from the listing is put in first, as in describeLock.
        details.summary.pid = lock.pid;
        check(readLockDetails(handle, details), "info");
        context.out.report(detailsJson(lock, details), detailsText(lock, details));
    });
}

struct PinOptions {
    std::string type;
    std::string retries;
    bool noRetryLimit = false;
    std::string newPinFile;
};

PinType pinTypeOf(const std::string &name) {
    // CLI11 has checked the name already.
    return *pinTypeNamed(name);
}

void verifyPinCommand(Context &context, const PinOptions &options) {
    const PinType type = pinTypeOf(options.type);
    // The PIN is obtained before the lock is opened, so any prompt comes before the open.
    const Secret &pin = context.pins.obtain(type);
    withLock(context, PinNeed::none, [&](uint32_t handle, const st_vk_lock_desc &) {
        checkPin(handle, type, verifyPin(handle, type, pin.text()),
                 std::string("pin verify ") + options.type);
    });
    context.out.report({{"verified", options.type}}, options.type + " PIN verified" + onLock(context) + "\n");
}

// The new PIN from its file, else asked for twice on the terminal.
Secret newPin(const PinOptions &options) {
    // A PIN file takes precedence; only without one are the two prompts used, and they must match.
    if (!options.newPinFile.empty()) {
        return readPinFile(options.newPinFile);
    }
    Secret pin = promptSecret("new " + options.type + " PIN: ");
    if (promptSecret("new " + options.type + " PIN again: ") != pin) {
        throw Failure::usage("the two new PINs differ");
    }
    return pin;
}

// The retry limit the change sets: the one named, else the one the PIN has now. A change never
// takes a limit away unasked, so a lock that does not tell its limit needs one named.
uint16_t retryLimitOf(uint32_t handle, PinType type, const std::optional<uint16_t> &named) {
    // A named limit includes 0, which --no-retry-limit sets.
    if (named) {
        return *named;
    }
    std::optional<uint16_t> current;
    check(readRetryLimit(handle, type, current), "reading the PIN's retry limit");
    // readRetryLimit can succeed and still leave current empty.
    if (!current) {
        throw Failure::usage(std::string("the lock does not tell the ") + pinTypeName(type) +
                             " PIN's retry limit: give --retries N or --no-retry-limit");
    }
    return *current;
}

std::string retryLimitText(uint16_t limit) {
    // 0 means no limit; for example, 5 gives "retry limit 5".
    return limit == 0 ? "no retry limit" : "retry limit " + std::to_string(limit);
}

void changePinCommand(Context &context, const PinOptions &options) {
    const PinType type = pinTypeOf(options.type);
    std::optional<uint16_t> named;
    if (options.noRetryLimit) {
        named = 0;
    } else if (!options.retries.empty()) {
        // numberOption keeps the value within 0..VK_MAX_RETRY_LIMIT before the narrowing cast.
        named = static_cast<uint16_t>(numberOption("--retries", options.retries, 0, VK_MAX_RETRY_LIMIT));
    }
    // This check is made before the lock is opened, because newPin would otherwise try to prompt
    // with no terminal to prompt on.
    if (options.newPinFile.empty() && !canPrompt()) {
        throw Failure::usage("pin change needs --new-pin-file FILE, or a terminal to ask on");
    }
    // With the developer PIN verified the lock takes a new user PIN without the old one.
    const bool withoutOldPin = type == PinType::user && context.pins.given(PinType::user) == nullptr &&
                               context.pins.given(PinType::developer) != nullptr;
    // This is kept outside the lambda so the report after withLock can show the limit that was
    // set.
    uint16_t retries = 0;
    withLock(context, PinNeed::none, [&](uint32_t handle, const st_vk_lock_desc &) {
        // The limit is settled first, so a lock that does not tell its limit fails before any PIN
        // is asked for.
        retries = retryLimitOf(handle, type, named);
        if (withoutOldPin) {
            // This verification is explicit because withLock was called with PinNeed::none.
            verifyPinsFor(handle, context.pins, PinNeed::developer);
        }
        // Asked in this order: the current PIN, the new one, the new one again.
        const Secret *oldPin =
            withoutOldPin
                ? nullptr
                : &context.pins.obtain(type, "current " + std::string(pinTypeName(type)) + " PIN: ");
        // If the new PIN is mistyped, the command stops with nothing changed, even if the old PIN
        // was already verified.
        const Secret pin = newPin(options);
        checkPin(handle, type,
                 vk_change_pin(handle, static_cast<uint8_t>(type), retries,
                               oldPin != nullptr ? oldPin->text() : nullptr, pin.text()),
                 "pin change " + options.type);
    });
    context.out.report({{"changed", options.type}, {"retries", retries}},
                       options.type + " PIN changed" + onLock(context) + " (" + retryLimitText(retries) +
                           ")\n");
}

Secret readSeed(const std::string &path) {
    // readLineFile is given the 32-byte maximum, and this checks the minimum; for example, a
    // 3-byte seed fails with "holds 3".
    Secret seed = readLineFile(path, kMaxSeed);
    if (seed.size() < kMinSeed) {
        throw Failure::usage("a seed has 4 to 32 bytes; " + path + " holds " + std::to_string(seed.size()));
    }
    return seed;
}

void setPidCommand(Context &context, const std::string &seedFile) {
    // The seed is read before the lock is opened, so a bad seed file never touches the lock.
    const Secret seed = readSeed(seedFile);
    uint32_t pid = 0;
    // PinNeed::developer makes withLock verify the developer PIN before vk_set_pid runs.
    withLock(context, PinNeed::developer, [&](uint32_t handle, const st_vk_lock_desc &) {
        check(vk_set_pid(handle, seed.data(), static_cast<uint32_t>(seed.size())), "pid set");
        // The lock derives the PID; only the lock can say which it is.
        check(readPid(handle, pid), "reading the new PID");
    });
    context.out.report({{"pid", pidText(pid)}}, "pid " + pidText(pid) + onLock(context) + "\n");
}

void resetCommand(Context &context, bool confirmed) {
    // confirmOrStop goes ahead without asking when there is no terminal, so an unconfirmed reset
    // is refused here instead.
    if (!confirmed && !canPrompt()) {
        throw Failure::usage("reset deletes every file and sets both PINs back to the factory's; "
                             "confirm with --yes");
    }
    withLock(context, PinNeed::none, [&](uint32_t handle, const st_vk_lock_desc &lock) {
        // The question is asked after the lock is opened, so it can name the serial of the lock
        // that will be reset.
        confirmOrStop(confirmed, "reset lock " + serialOf(lock) +
                                     ": every file goes, both PINs back to the factory's. Go on?");
        // A blocked developer PIN cannot be verified, and the lock then resets without it.
        const Secret &pin = context.pins.obtain(PinType::developer);
        const uint32_t status = verifyPin(handle, PinType::developer, pin.text());
        // Only a blocked PIN is passed over; every other status, success included, goes through
        // checkPin.
        if (status != VK_ERROR_DEVICE_BLOCK) {
            checkPin(handle, PinType::developer, status, "verifying the developer PIN");
        }
        check(vk_factory_reset(handle), "reset");
    });
    // lockSerial is the serial that withLock recorded before opening the lock.
    context.out.report({{"reset", true}},
                       "reset lock " + context.out.lockSerial() + " to the factory state\n");
}

} // namespace

void addDeviceCommands(CLI::App &app, CommandTable &table) {
    table.add(app.add_subcommand("list", "Every attached lock: identity, firmware, capacities, PIN state"),
              listLocks);
    table.add(app.add_subcommand("info", "Identity, capacities, PIN states of the selected lock"), showInfo);

    CLI::App *pin = app.add_subcommand("pin", "Verify or change the user or developer PIN");
    // CLI11 then requires exactly one of pin's subcommands, so "pin" on its own does not parse.
    pin->require_subcommand(1);
    // The options are shared through a pointer so they outlive this function. Both verify and
    // change write into the same PinOptions, and only one of them is parsed in a run.
    auto pinOptions = std::make_shared<PinOptions>();
    CLI::App *verify =
        pin->add_subcommand("verify", "Verify a PIN (from its PIN file, variable or a prompt)");
    verify->add_option("type", pinOptions->type, "user or developer")
        ->type_name("user|developer")
        ->required()
        ->check(CLI::IsMember({"user", "developer"}));
    table.add(verify, [pinOptions](Context &context) { verifyPinCommand(context, *pinOptions); });
    CLI::App *change = pin->add_subcommand("change", "Change a PIN; the old one as for verify");
    change->add_option("type", pinOptions->type, "user or developer")
        ->type_name("user|developer")
        ->required()
        ->check(CLI::IsMember({"user", "developer"}));
    CLI::Option *retries = change
                               ->add_option("--retries", pinOptions->retries,
                                            "Retry limit 1 to 15 (0: none); default: the PIN's current one")
                               ->type_name("N");
    // Giving --no-retry-limit together with --retries is a parse error.
    change->add_flag("--no-retry-limit", pinOptions->noRetryLimit, "No retry limit")->excludes(retries);
    change->add_option("--new-pin-file", pinOptions->newPinFile, "File with the new PIN (else asked twice)")
        ->type_name("FILE");
    table.add(change, [pinOptions](Context &context) { changePinCommand(context, *pinOptions); });

    CLI::App *pid = app.add_subcommand("pid", "Set the PID");
    pid->require_subcommand(1);
    // The seed file path is shared through a pointer for the same reason as the PIN options.
    auto seedFile = std::make_shared<std::string>();
    CLI::App *set =
        pid->add_subcommand("set", "Have the lock derive its PID from a seed (needs the developer PIN)");
    set->add_option("--seed-file", *seedFile, "File with the seed, 4 to 32 bytes")
        ->type_name("FILE")
        ->required();
    table.add(set, [seedFile](Context &context) { setPidCommand(context, *seedFile); });

    // The flag is shared through a pointer so it outlives this function; without --yes it stays
    // false and confirmation is asked on the terminal.
    auto confirmed = std::make_shared<bool>(false);
    CLI::App *reset = app.add_subcommand("reset", "Back to the factory state: every file goes, factory PINs");
    reset->add_flag("--yes", *confirmed, "Confirm the reset (else asked on the terminal)");
    table.add(reset, [confirmed](Context &context) { resetCommand(context, *confirmed); });
}
