// velkor-sim: creates, plugs, unplugs, inspects and misleads simulated locks,
// and speaks to them by hand.
#include "base/simulator_directory.h"
#include "host_link.h"
#include "sim/sim_admin.h"
#include "sim/sim_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vksim;

namespace {

// Printed to stdout for help or --help, and to stderr when no command is given or the command is
// unknown.
const char kUsage[] =
    R"(Usage: velkor-sim COMMAND [ARGUMENT...]
Simulated locks for development and tests: the lock API and the programs use
every plugged one as an attached lock.

Locks live in $VELKOR_SIM_DIR, by default ${XDG_DATA_HOME:-~/.local/share}/velkor/sim;
VELKOR_SIM_DIR set empty turns simulated locks off.

Commands:
  new NAME --pid N [--family 0-3] [--link hid|usb|both] [--serial HEX32] [--capacity BYTES]
                                  make a lock, plugged in
  plug NAME, unplug NAME          attach or detach a lock
  rm NAME                         remove a lock for good
  list [--json]                   every lock, plugged or not
  show NAME                       state as JSON, secrets masked
  fault NAME drop [N]             no reply to the next N requests
  fault NAME corrupt [N]          wrong HID check on the next N replies
  fault NAME status WORD [N]      answer the next N requests with WORD
  fault NAME vanish               unplugged in the middle of the next frame
  fault NAME latency MS           every report or I/O control takes MS ms
  fault NAME clear                no faults any more
  pin NAME user|developer PIN     set a PIN as a change would: tries back to the limit
  exchange NAME [--link hid|usb] HEX...
                                  send request channel frames, print the replies
  transcript NAME [--clear]       one JSON line per request the lock received
  transcript NAME --limit BYTES   keep that many bytes of transcript (oldest lines go first)
  --help, --version               this text, the program's version

Numbers are decimal or 0x hexadecimal.
)";

using Args = std::vector<std::string>;

// Thrown for a malformed command line; main catches it, prints the message after the command name
// and exits with 2, so bad arguments give 2 and a failed operation gives 1.
struct UsageError {
    std::string message;
};

// Accepts only unsigned decimal, or hexadecimal after a 0x or 0X prefix, with no sign or spaces;
// value is written only on success.
bool parse_u32(const std::string &text, uint32_t &value) {
    // The size check keeps "0x" alone out of hex mode, so it is read as decimal and its 'x'
    // rejects it.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most 8 hex or 10 decimal digits, leading zeros included, keeps the 64-bit sum below
    // overflow; "4294967296" passes this check and is refused by the UINT32_MAX test below.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) {
        return false;
    }
    uint64_t result = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        result = result * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    if (result > UINT32_MAX) {
        return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// The bounds are inclusive; on failure the message names the option and quotes the text, e.g.
// "--family must be a number from 0 to 3, not \"7\"".
uint32_t number_arg(const std::string &what, const std::string &text, uint32_t min, uint32_t max) {
    uint32_t value = 0;
    if (!parse_u32(text, value) || value < min || value > max) {
        throw UsageError{what + " must be a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + text + "\""};
    }
    return value;
}

// The exchange command passes allow_both false, as a frame goes over one link only.
uint8_t link_arg(const std::string &text, bool allow_both) {
    if (text == "hid") {
        return kLinkHid;
    }
    if (text == "usb") {
        return kLinkUsb;
    }
    if (allow_both && text == "both") {
        return kLinkBoth;
    }
    throw UsageError{"--link takes hid, usb" + std::string(allow_both ? " or both" : "") + ", not \"" + text +
                     "\""};
}

// On too many arguments the first extra one, args[max], is named.
void expect_count(const Args &args, size_t min, size_t max) {
    if (args.size() < min) {
        throw UsageError{"missing arguments"};
    }
    if (args.size() > max) {
        throw UsageError{"unexpected argument \"" + args[max] + "\""};
    }
}

// An option's value; the option and its value leave `args`.
std::optional<std::string> take_option(Args &args, const std::string &option) {
    // Only the first occurrence is taken; a repeated option stays in args and reject_options then
    // reports it as unknown.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) {
            continue;
        }
        if (i + 1 >= args.size()) {
            throw UsageError{option + " needs a value"};
        }
        // The value is copied before the erase, which would otherwise invalidate it; a value
        // beginning with "--" is still taken as the value.
        std::string value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return value;
    }
    return std::nullopt;
}

// Run after every known option has been taken, so any "--" word left is one the command does not
// know.
void reject_options(const Args &args) {
    for (const std::string &arg : args) {
        if (arg.rfind("--", 0) == 0) {
            throw UsageError{"unknown option " + arg};
        }
    }
}

// Empty means success and gives exit status 0; any message goes to stderr and gives 1.
int report(const AdminError &error) {
    if (error.empty()) {
        return 0;
    }
    std::fprintf(stderr, "velkor-sim: %s\n", error.c_str());
    return 1;
}

// Options are taken out first, in any order relative to the name, and the single positional
// argument left is the lock name.
int cmd_new(const SimDir &dir, Args args) {
    NewLock lock;
    const std::optional<std::string> pid = take_option(args, "--pid");
    if (!pid) {
        throw UsageError{"new needs --pid"};
    }
    lock.pid = number_arg("--pid", *pid, 0, UINT32_MAX);
    if (const auto family = take_option(args, "--family")) {
        lock.family = static_cast<uint8_t>(number_arg("--family", *family, 0, 3));
    }
    if (const auto link = take_option(args, "--link")) {
        lock.links = link_arg(*link, true);
    }
    if (const auto serial = take_option(args, "--serial")) {
        Bytes bytes;
        // Exactly 32 hex digits are required, and from_hex must accept them, before the bytes are
        // copied into the serial.
        if (serial->size() != 32 || !from_hex(*serial, bytes)) {
            throw UsageError{"--serial takes 32 hex digits, not \"" + *serial + "\""};
        }
        lock.serial.emplace();
        std::copy(bytes.begin(), bytes.end(), lock.serial->begin());
    }
    if (const auto capacity = take_option(args, "--capacity")) {
        lock.capacity = number_arg("--capacity", *capacity, 0, kMaxCapacity);
    }
    reject_options(args);
    expect_count(args, 1, 1);
    lock.name = args[0];
    return report(new_lock(dir, lock));
}

int cmd_plug(const SimDir &dir, Args args) {
    expect_count(args, 1, 1);
    return report(plug_lock(dir, args[0]));
}

int cmd_unplug(const SimDir &dir, Args args) {
    expect_count(args, 1, 1);
    return report(unplug_lock(dir, args[0]));
}

int cmd_rm(const SimDir &dir, Args args) {
    expect_count(args, 1, 1);
    return report(delete_lock(dir, args[0]));
}

int cmd_list(const SimDir &dir, Args args) {
    // A plain flag with no value, so it is removed by hand rather than by take_option.
    const auto json = std::find(args.begin(), args.end(), "--json");
    const bool as_json = json != args.end();
    if (as_json) {
        args.erase(json);
    }
    reject_options(args);
    expect_count(args, 0, 0);
    const std::vector<LockSummary> locks = list_locks(dir);
    if (as_json) {
        std::printf("%s\n", locks_json(locks).c_str());
        return 0;
    }
    for (const LockSummary &lock : locks) {
        const char *where = lock.plugged ? "plugged" : "unplugged";
        // A damaged lock has no identity to print, so only its name and plug state are shown.
        if (lock.damaged) {
            std::printf("%s\t%s\tdamaged\n", lock.name.c_str(), where);
            continue;
        }
        const Identity &id = lock.identity;
        const char *links = id.links == kLinkBoth ? "both" : id.links == kLinkUsb ? "usb" : "hid";
        std::printf("%s\t%s\t%s\tpid=0x%08X\tfamily=%u\tserial=%s\n", lock.name.c_str(), where, links, id.pid,
                    id.family, to_hex(id.serial.data(), id.serial.size()).c_str());
    }
    return 0;
}

int cmd_show(const SimDir &dir, Args args) {
    expect_count(args, 1, 1);
    LockState state;
    bool plugged = false;
    if (const AdminError error = read_lock(dir, args[0], state, plugged); !error.empty()) {
        return report(error);
    }
    std::printf("%s\n", lock_json(args[0], plugged, state).c_str());
    return 0;
}

int cmd_fault(const SimDir &dir, Args args) {
    // These bounds cover every fault kind; each kind narrows them below.
    expect_count(args, 2, 4);
    const std::string &name = args[0];
    const std::string &kind = args[1];
    // A missing count means 1, and a given count must be at least 1.
    const auto count_at = [&](size_t index) {
        return args.size() > index ? number_arg("N", args[index], 1, UINT32_MAX) : 1u;
    };
    // Arguments are parsed into a closure before edit_lock runs, so a bad number throws UsageError
    // before the lock's state is read.
    std::function<AdminError(LockState &)> edit;
    if (kind == "drop") {
        expect_count(args, 2, 3);
        edit = [n = count_at(2)](LockState &s) { return s.faults.drop = n, AdminError(); };
    } else if (kind == "corrupt") {
        expect_count(args, 2, 3);
        // The HID check happens inside the edit, against the stored identity, so the name must be
        // captured for the message.
        edit = [n = count_at(2), name](LockState &s) {
            if ((s.identity.links & kLinkHid) == 0) {
                return AdminError("lock " + name + " has no HID link to corrupt");
            }
            s.faults.corrupt = n;
            return AdminError();
        };
    } else if (kind == "status") {
        expect_count(args, 3, 4);
        const auto word = static_cast<uint16_t>(number_arg("WORD", args[2], 0, 0xFFFF));
        edit = [word, n = count_at(3)](LockState &s) {
            s.faults.status_word = word;
            s.faults.status_count = n;
            return AdminError();
        };
    } else if (kind == "vanish") {
        expect_count(args, 2, 2);
        edit = [](LockState &s) { return s.faults.vanish = true, AdminError(); };
    } else if (kind == "latency") {
        expect_count(args, 3, 3);
        edit = [ms = number_arg("MS", args[2], 0, 60000)](LockState &s) {
            return s.faults.latency_ms = ms, AdminError();
        };
    } else if (kind == "clear") {
        expect_count(args, 2, 2);
        // Resetting to a default Faults removes every fault kind at once.
        edit = [](LockState &s) { return s.faults = Faults(), AdminError(); };
    } else {
        throw UsageError{"unknown fault \"" + kind + "\" (drop, corrupt, status, vanish, latency, clear)"};
    }
    return report(edit_lock(dir, name, edit));
}

int cmd_pin(const SimDir &dir, Args args) {
    expect_count(args, 3, 3);
    const std::string &name = args[0];
    const std::string &which = args[1];
    const bool developer = which == "developer";
    if (!developer && which != "user") {
        throw UsageError{"the PIN is user or developer, not \"" + which + "\""};
    }
    // A new PIN must have exactly the length of the factory PIN of the same kind.
    const Pins factory = factory_pins();
    const size_t length = (developer ? factory.developer : factory.user).value.size();
    std::string &value = args[2];
    if (value.size() != length) {
        throw UsageError{"a " + which + " PIN has " + std::to_string(length) + " characters"};
    }
    // The old value is wiped before it is replaced, and the tries are reset to the limit; the
    // developer flag records whether the new PIN differs from the factory one.
    const AdminError error = edit_lock(dir, name, [&](LockState &s) {
        Pin &pin = developer ? s.pins.developer : s.pins.user;
        wipe(pin.value);
        pin.value = value;
        pin.tries_left = pin.retry_limit;
        if (developer) {
            s.pins.developer_changed = value != factory.developer.value;
        }
        return AdminError();
    });
    // Runs whether the edit succeeded or not, clearing this copy of the PIN from the command line.
    wipe(value);
    return report(error);
}

// Owns the opened port and closes it when destroyed; copying is deleted so the close happens once.
class PortCalls final : public DeviceCalls {
public:
    explicit PortCalls(sim_port *port) : port_(port) {}
    ~PortCalls() override { sim_port_close(port_); }
    PortCalls(const PortCalls &) = delete;
    PortCalls &operator=(const PortCalls &) = delete;

    uint32_t ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                   uint32_t capacity, uint32_t *output_length) override {
        return sim_port_ioctl(port_, code, input, input_length, output, capacity, output_length);
    }
    uint32_t set_feature(const uint8_t *report, uint32_t length) override {
        return sim_port_set_feature(port_, report, length);
    }
    uint32_t get_feature(uint8_t *report, uint32_t length) override {
        return sim_port_get_feature(port_, report, length);
    }

private:
    sim_port *port_;
};

// Turns a port or link status into a message; any status not listed reads "link error".
const char *status_text(uint32_t status) {
    switch (status) {
    case SIM_ERROR_FILE_NOT_FOUND:
        return "lock not plugged in";
    case SIM_ERROR_GEN_FAILURE:
        return "the lock did not answer";
    case SIM_ERROR_INVALID_PARAMETER:
        return "the lock refused the frame";
    case SIM_ERROR_DEVICE_NOT_CONNECTED:
        return "device not connected";
    case kHostGaveUp:
        return "no good reply after repeated tries";
    default:
        return "link error";
    }
}

int cmd_exchange(const SimDir &dir, Args args) {
    const std::optional<std::string> link_option = take_option(args, "--link");
    reject_options(args);
    expect_count(args, 2, SIZE_MAX);
    const std::string name = args[0];
    std::vector<Bytes> frames;
    // Every frame is parsed before the lock is read or opened, so a malformed frame fails with no
    // traffic sent.
    for (size_t i = 1; i < args.size(); ++i) {
        Bytes frame;
        if (!from_hex(args[i], frame)) {
            throw UsageError{"not a frame in hex: \"" + args[i] + "\""};
        }
        frames.push_back(std::move(frame));
    }

    LockState state;
    bool plugged = false;
    if (const AdminError error = read_lock(dir, name, state, plugged); !error.empty()) {
        return report(error);
    }
    if (!plugged) {
        return report("lock " + name + " is not plugged in");
    }
    // A lock on both links is reached over USB unless asked otherwise, as it enumerates first.
    const uint8_t links = state.identity.links;
    // With no --link, a lock that has USB uses USB, otherwise HID.
    const uint8_t link = link_option          ? link_arg(*link_option, false)
                         : (links & kLinkUsb) ? kLinkUsb
                                              : kLinkHid;
    if ((links & link) == 0) {
        return report("lock " + name + " has no " + *link_option + " link");
    }

    // The port path is the simulator prefix, then "usb:" or "hid:", then the lock name.
    const std::string path = std::string(SIM_PATH_PREFIX) + (link == kLinkUsb ? "usb:" : "hid:") + name;
    sim_port *port = nullptr;
    if (const uint32_t status = sim_port_open(path.c_str(), &port)) {
        return report("cannot open " + path + ": " + status_text(status));
    }
    PortCalls device(port);
    // One HID link serves every frame, so its check mode and sequence carry over from frame to
    // frame.
    HostHidLink hid(device);
    // Frames go in order; the first failing one stops the command with status 1, after the earlier
    // replies have been printed.
    for (const Bytes &frame : frames) {
        Bytes reply;
        const uint32_t status =
            link == kLinkUsb ? usb_exchange(device, frame, reply) : hid.exchange(frame, reply);
        if (status != SIM_OK) {
            return report("exchange failed with status " + std::to_string(status) + " (" +
                          status_text(status) + ")");
        }
        std::printf("%s\n", to_hex(reply).c_str());
        // Flushed per reply, so a program reading the output sees each reply as it arrives.
        std::fflush(stdout);
    }
    return 0;
}

int cmd_transcript(const SimDir &dir, Args args) {
    // --clear is a plain flag, removed by hand before the --limit option is looked for.
    const auto clear = std::find(args.begin(), args.end(), "--clear");
    const bool clearing = clear != args.end();
    if (clearing) {
        args.erase(clear);
    }
    if (const auto limit = take_option(args, "--limit")) {
        reject_options(args);
        expect_count(args, 1, 1);
        // The argument checks come first, so a bad name count is reported before the --clear
        // conflict.
        if (clearing) {
            throw UsageError{"--limit and --clear go separately"};
        }
        return report(set_transcript_limit(dir, args[0],
                                           number_arg("--limit", *limit, kMinTranscriptLimit, INT32_MAX)));
    }
    reject_options(args);
    expect_count(args, 1, 1);
    std::string text;
    if (const AdminError error = read_transcript(dir, args[0], clearing, text); !error.empty()) {
        return report(error);
    }
    // The transcript text is written as is, with no newline added.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // No command prints the usage to stderr with status 2; "help" or "--help" prints it to stdout
    // with status 0.
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("velkor-sim %s\n", VELKOR_VERSION);
        return 0;
    }
    // Each handler receives the arguments after the command name, taken by value, so it may
    // consume them freely.
    const std::map<std::string, std::function<int(const SimDir &, Args)>> commands = {
        {"new", cmd_new},     {"plug", cmd_plug},         {"unplug", cmd_unplug},
        {"rm", cmd_rm},       {"list", cmd_list},         {"show", cmd_show},
        {"fault", cmd_fault}, {"exchange", cmd_exchange}, {"transcript", cmd_transcript},
        {"pin", cmd_pin},
    };
    const std::string command = argv[1];
    const auto found = commands.find(command);
    if (found == commands.end()) {
        std::fprintf(stderr, "velkor-sim: unknown command \"%s\"\n%s", command.c_str(), kUsage);
        return 2;
    }
    const std::optional<std::string> root = base::simulatorDirectoryFromEnvironment();
    // Unset or unusable settings are a usage problem and give status 2, before any command runs.
    if (!root) {
        std::fprintf(stderr,
                     "velkor-sim: no simulator directory: VELKOR_SIM_DIR is set empty, or HOME is not set\n");
        return 2;
    }
    const SimDir dir(*root);
    // Lock files hold PINs and keys: only a directory of this user's own is used.
    if (const std::string problem = dir.trust_problem(); !problem.empty()) {
        std::fprintf(stderr, "velkor-sim: %s\n", problem.c_str());
        return 1;
    }
    // For exchange, which speaks to the lock through the port as a host does.
    sim_use_directory(root->c_str());
    try {
        return found->second(dir, Args(argv + 2, argv + argc));
    } catch (const UsageError &error) {
        std::fprintf(stderr, "velkor-sim %s: %s\n", command.c_str(), error.message.c_str());
        return 2;
    }
}
