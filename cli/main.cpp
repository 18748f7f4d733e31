// velkor-cli: the lock command API from the shell.
#include "base/no_core_dumps.h"
#include "base/simulator_directory.h"
#include "commands.h"
#include "failure.h"
#include "lock_wait.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kDescription[] = "velkor-cli: the Velkor locks from the shell";

constexpr char kFooter[] =
    R"(Locks: --lock SERIAL (32 hexadecimal digits) or --pid PID (the only lock with it;
for provision every lock with it); without either the only attached lock (provision: all).
PINs come from --user-pin-file / --developer-pin-file, else from VELKOR_USER_PIN /
VELKOR_DEVELOPER_PIN, else a prompt on the terminal; never from the command line. A command
verifies only the PIN it needs.
Exit status: 0 done, 1 the lock or the lock API refused, 2 usage error, 3 no (single) lock matched.)";

// The options that come before or after any command, stored in `options` for the Context.
void addGlobalOptions(CLI::App &app, GlobalOptions &options) {
    app.add_flag("--json", options.json, "One JSON document on stdout, errors included");
    CLI::Option *lock = app.add_option("--lock", options.lock, "The lock with this serial (32 hex digits)")
                            ->type_name("SERIAL");
    // --pid cannot be given with --lock, so a run never names a serial and a PID at once.
    app.add_option("--pid", options.pid, "The only lock with this PID (provision: every lock with it)")
        ->type_name("PID")
        ->excludes(lock);
    app.add_option("--user-pin-file", options.userPinFile, "The user PIN, for commands that need it")
        ->type_name("FILE");
    app.add_option("--developer-pin-file", options.developerPinFile,
                   "The developer PIN, for commands that need it")
        ->type_name("FILE");
    app.add_option("--login-value-file", options.loginValueFile,
                   "The login value to open locks with (8 bytes)")
        ->type_name("FILE");
    // A flag that counts: each -v raises the verbosity by one, so -vv gives 2.
    app.add_flag("-v,--verbose", options.verbosity,
                 "Each exchange with the lock on stderr: command, status, time (-vv: opens, closes and "
                 "listings too); never a PIN, key or login value");
    app.add_option("--wait", options.waitSeconds,
                   "Wait up to SECONDS for a lock that matches the selection to be plugged in")
        ->type_name("SECONDS");
}

// Whether --json was asked for, for reporting a command line that does not parse.
bool jsonAskedFor(int argc, char **argv) {
    // A raw scan of the arguments, since the parse that failed cannot be trusted to have set
    // options.json.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            return true;
        }
    }
    return false;
}

// A development tool: it sees the simulated locks of the user's simulator directory too.
void useSimulatedLocks() {
    // Only when the environment names a simulator directory; otherwise the lock API sees real
    // locks only.
    if (const std::optional<std::string> directory = base::simulatorDirectoryFromEnvironment()) {
        vk_use_simulated_locks(directory->c_str());
    }
}

// An unknown word where a command was due names the commands there are, at any level
// ("unknown command file frob; the file commands are ls, new, ...").
std::string parseErrorMessage(const CLI::App &app, const CLI::ParseError &error) {
    // Follows the first parsed command down each level, so that `given` holds the command words,
    // such as "file ".
    const CLI::App *command = &app;
    std::string given;
    while (!command->get_subcommands().empty()) {
        command = command->get_subcommands().front();
        given += command->get_name() + " ";
    }
    // Words the deepest command left unparsed; if it left none, the leftovers of every level.
    std::vector<std::string> extras = command->remaining();
    if (extras.empty()) {
        extras = app.remaining(true);
    }
    // Every command at that level, parsed or not, for the list of names.
    const std::vector<const CLI::App *> choices = command->get_subcommands({});
    // Where the level has no commands, or nothing was left over, the parser's own message stands.
    if (choices.empty() || extras.empty()) {
        return error.what();
    }
    std::string names;
    for (const CLI::App *choice : choices) {
        names += (names.empty() ? "" : ", ") + choice->get_name();
    }
    // For "file frob" this gives "unknown command file frob; the file commands are ls, new, ...".
    return "unknown command " + given + extras.front() + "; the " + given + "commands are " + names;
}

// The lock API's log lines up to the verbosity asked for, on stderr.
extern "C" void printLogLine(uint32_t level, const char *line, void *verbosity) {
    // Levels up to the count of -v are printed: -v shows level 1, -vv levels 1 and 2.
    if (static_cast<int>(level) <= *static_cast<const int *>(verbosity)) {
        std::fprintf(stderr, "vk: %s\n", line);
    }
}

void logExchanges(int &verbosity) {
    if (verbosity > 0) {
        // The handler keeps a pointer to `verbosity`, so it has to live as long as the lock API
        // may log; main's options do. Without -v no handler is set.
        vk_set_log_handler(printLogLine, &verbosity);
    }
}

// The longest --wait: a day.
constexpr uint32_t kMaxWaitSeconds = 86400;

void waitIfAsked(const GlobalOptions &options, const LockSelection &selection) {
    if (!options.waitSeconds.empty()) {
        // --wait takes 0 to kMaxWaitSeconds; 0 only checks whether a matching lock is attached
        // now.
        waitForLock(selection,
                    std::chrono::seconds(numberOption("--wait", options.waitSeconds, 0, kMaxWaitSeconds)));
    }
}

int reportFailure(const Failure &failure, bool json) {
    // In JSON mode a failure may also give a document on stdout, for the script that reads it.
    if (json && failure.wantsDocument()) {
        Output(true).report(failure.document(), std::string());
    }
    // The text goes to stderr in JSON mode too, for the person who runs the script.
    std::fprintf(stderr, "velkor-cli: %s", failure.text().c_str());
    // The status depends on the kind of failure, as the footer lists.
    return failure.exitStatus();
}

} // namespace

int main(int argc, char **argv) {
    // Done first, before any PIN can be read.
    base::forbidCoreDumps(); // PINs pass through this process
    CLI::App app{kDescription, "velkor-cli"};
    app.footer(kFooter);
    app.set_version_flag("--version", "velkor-cli " VELKOR_VERSION);
    // Exactly one command at the top level.
    app.require_subcommand(1);
    // Global options can then follow the command words as well.
    app.fallthrough();
    GlobalOptions options;
    addGlobalOptions(app, options);
    CommandTable commands;
    addDeviceCommands(app, commands);
    addFileCommands(app, commands);
    addKeyCommands(app, commands);
    addProvisionCommand(app, commands);
    addCheckCommand(app, commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion &version) {
        return app.exit(version);
    } catch (const CLI::ParseError &error) {
        // A command line that does not parse is a usage error, in JSON when --json appears
        // anywhere.
        return reportFailure(Failure::usage(parseErrorMessage(app, error)), jsonAskedFor(argc, argv));
    }

    // Set before the Context is built and before any command reaches the lock API.
    useSimulatedLocks();
    logExchanges(options.verbosity);
    try {
        Context context(options);
        const Action *action = commands.parsed();
        // A level without an action of its own leaves none.
        if (action == nullptr) {
            throw Failure::usage("no command given; see --help");
        }
        // The wait comes before the action, so that the action finds the lock attached.
        waitIfAsked(options, context.selection);
        (*action)(context);
        return kExitSuccess;
    } catch (const Failure &failure) {
        return reportFailure(failure, options.json);
    } catch (const std::exception &error) {
        // Any other exception is reported as a usage error.
        return reportFailure(Failure::usage(error.what()), options.json);
    }
}
