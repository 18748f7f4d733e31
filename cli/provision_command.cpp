// provision MANIFEST.json: one manifest applied to many locks at once, each on its own thread.
#include "commands.h"
#include "failure.h"
#include "manifest.h"
#include "progress_board.h"
#include "provision.h"
#include "provision_report.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace {

struct ProvisionArguments {
    std::string manifest;
    bool replaceKeys = false;
    bool yes = false;
};

// A copy the manifest can own beside its own PINs.
std::shared_ptr<Secret> copyOf(const Secret &secret) {
    auto copy = std::make_shared<Secret>(secret.size());
    std::copy(secret.data(), secret.data() + secret.size(), copy->data());
    copy->resize(secret.size());
    return copy;
}

// PINs given to the program stand for the current PINs of a manifest that names none.
void addGivenPins(Manifest &manifest, PinBook &pins) {
    // Only the developer PIN may set the PID, files and keys: on a terminal it is asked for when
    // neither the manifest nor the run gives it.
    const bool needsDeveloperPin = manifest.pidSeed || !manifest.files.empty() || !manifest.keys.empty();
    if (!manifest.developerPin && needsDeveloperPin && pins.given(PinType::developer) == nullptr &&
        canPrompt()) {
        pins.obtain(PinType::developer);
    }
    if (!manifest.developerPin && pins.given(PinType::developer) != nullptr) {
        manifest.developerPin = ManifestPin{copyOf(*pins.given(PinType::developer)), nullptr, std::nullopt};
    }
    if (!manifest.userPin && pins.given(PinType::user) != nullptr) {
        manifest.userPin = ManifestPin{copyOf(*pins.given(PinType::user)), nullptr, std::nullopt};
    }
}

void provisionCommand(Context &context, const ProvisionArguments &arguments) {
    // Everything the manifest names is read and checked before the first lock is looked at.
    Manifest manifest = loadManifest(arguments.manifest);
    addGivenPins(manifest, context.pins);
    const std::vector<AttachedLock> attached = selectLocks(context.selection);
    std::vector<st_vk_lock_desc> locks;
    for (const AttachedLock &lock : attached) {
        locks.push_back(lock.desc);
    }
    confirmOrStop(arguments.yes, "provision " + std::to_string(locks.size()) +
                                     (locks.size() == 1 ? " lock" : " locks") + " from " +
                                     arguments.manifest + "?");
    const size_t steps = provisionSteps(manifest).size();
    const ProvisionOptions options{arguments.replaceKeys};

    std::vector<std::string> lines;
    for (const st_vk_lock_desc &lock : locks) {
        lines.push_back(progressText(lock, 0, steps, "waiting"));
    }
    std::vector<LockProvisioning> results(locks.size());
    {
        ProgressBoard board(lines);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < locks.size(); ++i) {
            threads.emplace_back([&, i] {
                size_t started = 0;
                results[i] = provisionLock(attached[i], manifest, options, [&](const ProvisionStep &step) {
                    board.set(i, progressText(locks[i], ++started, steps, stepLabel(manifest, step)));
                });
                board.set(i, finalText(locks[i], manifest, steps, results[i]));
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
    }

    const nlohmann::ordered_json document =
        provisioningJson(arguments.manifest, locks, manifest, steps, results);
    context.out.report(document, tableText(locks, manifest, steps, results));
    const auto failed = document["failed"].get<size_t>();
    if (failed != 0) {
        throw Failure::provisioning(failed, locks.size());
    }
}

} // namespace

void addProvisionCommand(CLI::App &app, CommandTable &table) {
    auto arguments = std::make_shared<ProvisionArguments>();
    CLI::App *provision = app.add_subcommand(
        "provision", "Apply a manifest to every selected lock (all by default), each on its own thread");
    provision->add_option("manifest", arguments->manifest, "The manifest (JSON; see velkor-cli(1))")
        ->type_name("MANIFEST")
        ->required();
    provision->add_flag("--replace-keys", arguments->replaceKeys,
                        "Import key files that exist already again");
    provision->add_flag("--yes", arguments->yes, "Provision without asking on the terminal");
    table.add(provision, [arguments](Context &context) { provisionCommand(context, *arguments); });
}
