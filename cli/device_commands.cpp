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

constexpr size_t kMinSeed = 4;
constexpr size_t kMaxSeed = 32;
constexpr uint32_t kMaxRetryLimit = 15;

// A lock as list shows it: opened and read, or why not. What the listing read (serial, PID) is
// not asked again.
nlohmann::ordered_json describeLock(const AttachedLock &attached) {
    const st_vk_lock_desc &lock = attached.desc;
    if (!identified(lock)) {
        nlohmann::ordered_json json = lockIdentity(lock);
        json["state"] = "unidentified";
        json["error"] = statusJson(attached.identifyStatus);
        return json;
    }
    OpenLock opened;
    LockSummary summary;
    summary.pid = lock.pid;
    uint32_t status = opened.open(lock, VK_OPEN_SHARED);
    status = status ? status : readLockSummary(opened.handle(), summary);
    if (status == 0) {
        nlohmann::ordered_json json = summaryJson(lock, summary);
        json["state"] = "ready";
        return json;
    }
    nlohmann::ordered_json json = lockIdentity(lock);
    // Another program holds it in the other mode.
    const bool busy = status == VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN || status == VK_ERROR_ALREADY_SHARED_LOGIN;
    json["state"] = busy ? "busy" : "failed";
    json["error"] = statusJson(status);
    return json;
}

// Each lock on a thread of its own: a slow lock costs the listing its own time, not its time on top
// of every other's.
nlohmann::ordered_json describeLocks(const std::vector<AttachedLock> &locks) {
    std::vector<nlohmann::ordered_json> described(locks.size());
    std::vector<std::thread> readers;
    readers.reserve(locks.size());
    for (size_t i = 0; i < locks.size(); ++i) {
        readers.emplace_back([&, i] { described[i] = describeLock(locks[i]); });
    }
    for (std::thread &reader : readers) {
        reader.join();
    }
    return nlohmann::ordered_json(described);
}

std::string listText(const nlohmann::ordered_json &locks) {
    const char *const format = "%-32s  %-10s  %-4s  %-9s  %-9s  %8s  %8s  %-13s  %s\n";
    char line[256];
    std::snprintf(line, sizeof line, format, "SERIAL", "PID", "LINK", "SIMULATED", "FIRMWARE", "TOTAL",
                  "FREE", "DEVELOPER PIN", "STATE");
    std::string table = line;
    for (const nlohmann::ordered_json &lock : locks) {
        // A field the lock did not give shows as "-".
        const auto field = [&](const char *name) {
            const nlohmann::ordered_json *value = lock.contains(name) ? &lock[name] : nullptr;
            if (value == nullptr || value->is_null()) {
                return std::string("-");
            }
            if (value->is_boolean()) {
                return std::string(value->get<bool>() ? "changed" : "factory");
            }
            return value->is_string() ? value->get<std::string>() : value->dump();
        };
        const char *simulated = lock.value("simulated", false) ? "yes" : "no";
        std::snprintf(line, sizeof line, format, field("serial").c_str(), field("pid").c_str(),
                      field("link").c_str(), simulated, field("firmware").c_str(),
                      field("total_bytes").c_str(), field("free_bytes").c_str(),
                      field("developer_pin_changed").c_str(), field("state").c_str());
        table += line;
        // A lock that failed: where it is and why, on a line of its own below its row.
        if (lock.contains("error")) {
            table += "    " + field("path") + ": " + statusLine(lock["error"]["code"].get<uint32_t>()) + "\n";
        }
    }
    return table;
}

void listLocks(Context &context) {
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
    withLock(context, std::nullopt, [&](uint32_t handle, const st_vk_lock_desc &lock) {
        LockDetails details;
        details.summary.pid = lock.pid;
        check(readLockDetails(handle, details), "info");
        context.out.report(detailsJson(lock, details), detailsText(lock, details));
    });
}

struct PinOptions {
    std::string type;
    std::string retries;
    std::string newPinFile;
};

PinType pinTypeOf(const std::string &name) {
    // CLI11 has checked the name already.
    return *pinTypeNamed(name);
}

void verifyPinCommand(Context &context, const PinOptions &options) {
    const PinType type = pinTypeOf(options.type);
    const Secret &pin = context.pins.obtain(type);
    withLock(context, type, [&](uint32_t handle, const st_vk_lock_desc &) {
        check(verifyPin(handle, type, pin.text()), std::string("pin verify ") + options.type);
    });
    context.out.report({{"verified", options.type}}, options.type + " PIN verified\n");
}

// The new PIN from its file, else asked for twice on the terminal.
Secret newPin(const PinOptions &options) {
    if (!options.newPinFile.empty()) {
        return readPinFile(options.newPinFile);
    }
    if (!canPrompt()) {
        throw Failure::usage("pin change needs --new-pin-file FILE, or a terminal to ask on");
    }
    Secret pin = promptSecret("new " + options.type + " PIN: ");
    if (promptSecret("new " + options.type + " PIN again: ") != pin) {
        throw Failure::usage("the two new PINs differ");
    }
    return pin;
}

void changePinCommand(Context &context, const PinOptions &options) {
    const PinType type = pinTypeOf(options.type);
    const uint32_t retries =
        options.retries.empty() ? 0 : numberOption("--retries", options.retries, 0, kMaxRetryLimit);
    const Secret pin = newPin(options);
    // With the developer PIN verified the lock takes a new user PIN without the old one.
    const bool withoutOldPin = type == PinType::user && context.pins.given(PinType::user) == nullptr &&
                               context.pins.given(PinType::developer) != nullptr;
    const Secret *oldPin = withoutOldPin ? nullptr : &context.pins.obtain(type);
    withLock(context, type, [&](uint32_t handle, const st_vk_lock_desc &) {
        check(vk_change_pin(handle, static_cast<uint8_t>(type), static_cast<uint16_t>(retries),
                            oldPin != nullptr ? oldPin->text() : nullptr, pin.text()),
              "pin change " + options.type);
    });
    context.out.report({{"changed", options.type}, {"retries", retries}}, options.type + " PIN changed\n");
}

Secret readSeed(const std::string &path) {
    Secret seed = readLineFile(path, kMaxSeed);
    if (seed.size() < kMinSeed) {
        throw Failure::usage("a seed has 4 to 32 bytes; " + path + " holds " + std::to_string(seed.size()));
    }
    return seed;
}

void setPidCommand(Context &context, const std::string &seedFile) {
    const Secret seed = readSeed(seedFile);
    uint32_t pid = 0;
    withLock(context, std::nullopt, [&](uint32_t handle, const st_vk_lock_desc &) {
        check(vk_set_pid(handle, seed.data(), static_cast<uint32_t>(seed.size())), "pid set");
        // The lock derives the PID; only the lock can say which it is.
        check(readPid(handle, pid), "reading the new PID");
    });
    context.out.report({{"pid", pidText(pid)}}, "pid " + pidText(pid) + "\n");
}

void resetCommand(Context &context, bool confirmed) {
    if (!confirmed) {
        throw Failure::usage("reset deletes every file and sets both PINs back to the factory's; "
                             "confirm with --yes");
    }
    withLock(context, std::nullopt,
             [](uint32_t handle, const st_vk_lock_desc &) { check(vk_factory_reset(handle), "reset"); });
    context.out.report({{"reset", true}}, "reset to the factory state\n");
}

} // namespace

void addDeviceCommands(CLI::App &app, CommandTable &table) {
    table.add(app.add_subcommand("list", "Every attached lock: identity, firmware, capacities, PIN state"),
              listLocks);
    table.add(app.add_subcommand("info", "Identity, capacities, PIN states of the selected lock"), showInfo);

    CLI::App *pin = app.add_subcommand("pin", "Verify or change the user or developer PIN");
    pin->require_subcommand(1);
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
    change->add_option("--retries", pinOptions->retries, "Retry limit 1 to 15, 0 (the default) for none")
        ->type_name("N");
    change->add_option("--new-pin-file", pinOptions->newPinFile, "File with the new PIN (else asked twice)")
        ->type_name("FILE");
    table.add(change, [pinOptions](Context &context) { changePinCommand(context, *pinOptions); });

    CLI::App *pid = app.add_subcommand("pid", "Set the PID");
    pid->require_subcommand(1);
    auto seedFile = std::make_shared<std::string>();
    CLI::App *set =
        pid->add_subcommand("set", "Have the lock derive its PID from a seed (needs the developer PIN)");
    set->add_option("--seed-file", *seedFile, "File with the seed, 4 to 32 bytes")
        ->type_name("FILE")
        ->required();
    table.add(set, [seedFile](Context &context) { setPidCommand(context, *seedFile); });

    auto confirmed = std::make_shared<bool>(false);
    CLI::App *reset = app.add_subcommand("reset", "Back to the factory state: every file goes, factory PINs");
    reset->add_flag("--yes", *confirmed, "Confirm the reset");
    table.add(reset, [confirmed](Context &context) { resetCommand(context, *confirmed); });
}
