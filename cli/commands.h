#ifndef VELKOR_CLI_COMMANDS_H
#define VELKOR_CLI_COMMANDS_H

#include "locks.h"
#include "output.h"
#include "pins.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The options before the command.
struct GlobalOptions {
    bool json = false;
    std::string lock;
    std::string pid;
    std::string userPinFile;
    std::string developerPinFile;
    std::string loginValueFile;
    int verbosity = 0;       // -v: each exchange with the lock; -vv: opens, closes and listings too
    std::string waitSeconds; // --wait: how long to wait for a matching lock to be plugged in
};

// What every command works with, made once the command line has been parsed.
struct Context {
    explicit Context(const GlobalOptions &options);

    Output out;
    LockSelection selection;
    PinBook pins;
};

// Each command's work, found by the subcommand that was parsed.
using Action = std::function<void(Context &)>;

class CommandTable {
public:
    void add(CLI::App *command, Action action) { actions_.emplace_back(command, std::move(action)); }
    // The action of the innermost command given; nullptr when none.
    const Action *parsed() const;

private:
    std::vector<std::pair<CLI::App *, Action>> actions_;
};

void addDeviceCommands(CLI::App &app, CommandTable &table);
void addFileCommands(CLI::App &app, CommandTable &table);
void addKeyCommands(CLI::App &app, CommandTable &table);
void addProvisionCommand(CLI::App &app, CommandTable &table);
void addCheckCommand(CLI::App &app, CommandTable &table);

// Opens the selected lock in shared mode, verifies the PIN the command needs (see verifyPinsFor)
// and runs `work` on it. Results reported from then on name the lock.
void withLock(Context &context, PinNeed need,
              const std::function<void(uint32_t handle, const st_vk_lock_desc &lock)> &work);

// Asks the question on a terminal unless the run is confirmed already (--yes) or has no terminal
// to ask on; Failure::usage when the answer is not yes.
void confirmOrStop(bool confirmed, const std::string &question);

// " on lock SERIAL": how a text result names the lock it acted on.
std::string onLock(const Context &context);

// A number option (decimal or 0x hexadecimal) within [min, max]; Failure::usage otherwise.
uint32_t numberOption(const std::string &option, const std::string &text, uint32_t min, uint32_t max);

#endif
