#ifndef VELKOR_CLI_PROVISION_H
#define VELKOR_CLI_PROVISION_H

#include "locks.h"
#include "manifest.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One step of a lock's provisioning, in the order they run: the developer PIN, the user PIN, the
// PID, each data file, each key file.
struct ProvisionStep {
    enum Kind { developerPin, userPin, pid, file, key } kind;
    size_t index = 0; // of the file or key in the manifest
};

// The steps a manifest asks for.
std::vector<ProvisionStep> provisionSteps(const Manifest &manifest);

// What a step did: "left" when the lock already was as asked, else "changed", with what was done.
struct StepResult {
    ProvisionStep step;
    bool changed = false;
    std::string
        detail; // "verified", "changed", "created", "rewritten", "recreated", "imported", "replaced", a PID
};

struct LockProvisioning {
    std::vector<StepResult> done;
    bool failed = false;
    bool unidentified = false;               // failed before anything: see identified()
    std::optional<ProvisionStep> failedStep; // empty when the open failed
    uint32_t status = 0;                     // the first failure's status; 0 when it had none
    std::string note;                        // what the status does not tell ("3 tries left")
    nlohmann::ordered_json extra = nlohmann::ordered_json::object(); // for the JSON failure
    // For a lock that could not be identified: the lock whose failure stopped the listing before
    // it (its path), when one did.
    std::string listedAfterFailureOf;
};

struct ProvisionOptions {
    bool replaceKeys = false;
};

// Tells which step starts.
using StepStarted = std::function<void(const ProvisionStep &step)>;

// Opens the lock exclusively and applies the manifest, step by step, up to the first failure. A lock
// the enumeration could not identify fails at once. Each PIN costs at most one try per run: of the
// manifest's two PINs only the one more likely right is verified. A PIN change keeps the retry
// limit the PIN has unless the manifest names one.
LockProvisioning provisionLock(const AttachedLock &lock, const Manifest &manifest,
                               const ProvisionOptions &options, const StepStarted &started);

#endif
