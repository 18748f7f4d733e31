#include "provision.h"

#include "lock_files.h"
#include "lock_info.h"
#include "locks.h"
#include "pins.h"
#include "text_formats.h"

#include <algorithm>
#include <optional>

namespace {

// The one of the manifest's PINs that is verified, never both, so that a lock whose PIN is neither
// costs one try per run: the current PIN while the lock says the PIN is still the factory's, the
// new one once it says it was changed.
const Secret *likelyPin(const ManifestPin &pin, bool changedOnLock) {
    if (changedOnLock && pin.next) {
        return pin.next.get();
    }
    return pin.current ? pin.current.get() : pin.next.get();
}

// A step that failed for a reason of its own rather than a status of the lock's.
constexpr uint32_t kNoStatus = UINT32_MAX;

class LockProvisioner {
public:
    LockProvisioner(uint32_t handle, const Manifest &manifest, const ProvisionOptions &options)
        : handle_(handle), manifest_(manifest), options_(options) {}

    // What the failing step adds to its status.
    std::string note_;
    nlohmann::ordered_json extra_ = nlohmann::ordered_json::object();

    // 0, or the step's status (kNoStatus: see note_); `result` says what it did.
    uint32_t run(const ProvisionStep &step, StepResult &result) {
        switch (step.kind) {
        case ProvisionStep::developerPin:
            return pinStep(PinType::developer, *manifest_.developerPin, result);
        case ProvisionStep::userPin:
            return pinStep(PinType::user, *manifest_.userPin, result);
        case ProvisionStep::pid:
            return pidStep(result);
        case ProvisionStep::file:
            return fileStep(manifest_.files[step.index], result);
        case ProvisionStep::key:
            return keyStep(manifest_.keys[step.index], result);
        }
        return VK_ERROR_PARAM;
    }

private:
    uint32_t pinStep(PinType type, const ManifestPin &pin, StepResult &result) {
        bool userChanged = false;
        bool developerChanged = false;
        if (const uint32_t status = readPinsChanged(handle_, userChanged, developerChanged)) {
            return status;
        }
        const bool changedOnLock = type == PinType::user ? userChanged : developerChanged;
        // The developer sets the user PIN without the old one, which also unblocks it. The user
        // PIN is then verified only when it may be the new one already.
        const bool developerSets = type == PinType::user && developerVerified_ && pin.next;
        const Secret *known = nullptr;
        if (!developerSets || changedOnLock) {
            const Secret *tried = developerSets ? pin.next.get() : likelyPin(pin, changedOnLock);
            const uint32_t status = verifyPin(handle_, type, tried->text());
            const bool wrong = status == VK_ERROR_PIN || status == VK_ERROR_DEVICE_BLOCK;
            if (status == 0) {
                known = tried;
            } else if (!developerSets || !wrong) {
                note_ = triesLeftNote(handle_, type, status, extra_);
                return status;
            }
        }
        if (type == PinType::developer) {
            developerVerified_ = known != nullptr;
        }
        if (!pin.next || (known != nullptr && *known == *pin.next)) {
            result.detail = "verified";
            return 0;
        }
        std::optional<uint16_t> retries = pin.retries;
        if (!retries) {
            if (const uint32_t status = readRetryLimit(handle_, type, retries)) {
                return status;
            }
            if (!retries) {
                note_ = std::string("the lock does not tell the ") + pinTypeName(type) +
                        " PIN's retry limit: give \"retries\" in the manifest";
                return kNoStatus;
            }
        }
        if (const uint32_t status =
                vk_change_pin(handle_, static_cast<uint8_t>(type), *retries,
                              known != nullptr ? known->text() : nullptr, pin.next->text())) {
            note_ = triesLeftNote(handle_, type, status, extra_);
            return status;
        }
        result.changed = true;
        result.detail = "changed";
        return 0;
    }

    // The lock derives the PID from the seed, and the host cannot tell which PID a seed gives: the
    // seed is sent on every run, and the step counts as a change only when the PID moved.
    uint32_t pidStep(StepResult &result) {
        uint32_t before = 0;
        uint32_t after = 0;
        uint32_t status = readPid(handle_, before);
        status = status ? status
                        : vk_set_pid(handle_, manifest_.pidSeed->data(),
                                     static_cast<uint32_t>(manifest_.pidSeed->size()));
        status = status ? status : readPid(handle_, after);
        result.changed = status == 0 && after != before;
        result.detail = pidText(after);
        return status;
    }

    // The lock's files, listed once and then kept up to date by the steps.
    uint32_t listOnce() {
        if (filesListed_) {
            return 0;
        }
        const uint32_t status = listFiles(handle_, files_);
        filesListed_ = status == 0;
        return status;
    }

    // The file of this name, if any. One that is not of the kind asked for, or a name taken in
    // another letter case, is never overwritten.
    uint32_t existing(const std::string &name, uint8_t type, std::optional<st_vk_lock_file_info> &file) {
        if (const uint32_t status = listOnce()) {
            return status;
        }
        const st_vk_lock_file_info *found = findFile(files_, name);
        if ((found == nullptr && nameTaken(files_, name)) || (found != nullptr && found->type != type)) {
            return VK_ERROR_FILE_EXISTS;
        }
        file = found != nullptr ? std::optional(*found) : std::nullopt;
        return 0;
    }

    uint32_t remove(const std::string &name) {
        const uint32_t status = vk_delete_file(handle_, name.c_str());
        if (status == 0) {
            files_.erase(std::remove_if(files_.begin(), files_.end(),
                                        [&](const st_vk_lock_file_info &f) { return fileNameOf(f) == name; }),
                         files_.end());
        }
        return status;
    }

    void remember(const std::string &name, uint8_t type) {
        st_vk_lock_file_info created{};
        std::copy(name.begin(), name.end(), created.name);
        created.type = type;
        files_.push_back(created);
    }

    // Writes only the span of bytes that differ from what the file holds.
    uint32_t writeDifferences(const ManifestFile &file, const std::vector<uint8_t> &held,
                              StepResult &result) {
        const std::vector<uint8_t> &wanted = *file.contents;
        const auto first = std::mismatch(wanted.begin(), wanted.end(), held.begin(), held.end());
        if (first.first == wanted.end()) {
            return 0;
        }
        const auto last = std::mismatch(wanted.rbegin(), wanted.rend(), held.rbegin(), held.rend());
        const auto offset = static_cast<uint32_t>(first.first - wanted.begin());
        const auto end = static_cast<uint32_t>(wanted.rend() - last.first);
        result.changed = true;
        if (result.detail.empty()) {
            result.detail = "rewritten";
        }
        return vk_write_file(handle_, file.name.c_str(), offset, end - offset, wanted.data() + offset);
    }

    uint32_t fileStep(const ManifestFile &file, StepResult &result) {
        std::optional<st_vk_lock_file_info> found;
        if (const uint32_t status = existing(file.name, VK_FILE_DATA, found)) {
            return status;
        }
        if (found && (found->size != file.size || found->access != file.access)) {
            if (const uint32_t status = remove(file.name)) {
                return status;
            }
            found.reset();
            result.detail = "recreated";
        }
        std::vector<uint8_t> held;
        if (!found) {
            if (const uint32_t status = createDataFile(handle_, file.name, file.access, file.size)) {
                return status;
            }
            remember(file.name, VK_FILE_DATA);
            result.changed = true;
            if (result.detail.empty()) {
                result.detail = "created";
            }
            // What a new file holds is the lock's business: all of the contents is written.
        } else if (file.contents) {
            if (const uint32_t status = readFileBytes(handle_, file.name, 0, file.size, held)) {
                return status;
            }
        }
        return file.contents ? writeDifferences(file, held, result) : 0;
    }

    uint32_t keyStep(const ManifestKey &key, StepResult &result) {
        std::optional<st_vk_lock_file_info> found;
        if (const uint32_t status = existing(key.name, VK_FILE_KEY, found)) {
            return status;
        }
        if (found && !options_.replaceKeys) {
            return 0;
        }
        if (found) {
            if (const uint32_t status = remove(key.name)) {
                return status;
            }
        }
        result.changed = true;
        result.detail = found ? "replaced" : "imported";
        const uint32_t status = importKeyFile(handle_, key.name, *key.contents);
        if (status == 0) {
            remember(key.name, VK_FILE_KEY);
        }
        return status;
    }

    uint32_t handle_;
    const Manifest &manifest_;
    const ProvisionOptions &options_;
    bool developerVerified_ = false;
    bool filesListed_ = false;
    std::vector<st_vk_lock_file_info> files_;
};

} // namespace

std::vector<ProvisionStep> provisionSteps(const Manifest &manifest) {
    std::vector<ProvisionStep> steps;
    if (manifest.developerPin) {
        steps.push_back({ProvisionStep::developerPin, 0});
    }
    if (manifest.userPin) {
        steps.push_back({ProvisionStep::userPin, 0});
    }
    if (manifest.pidSeed) {
        steps.push_back({ProvisionStep::pid, 0});
    }
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        steps.push_back({ProvisionStep::file, i});
    }
    for (size_t i = 0; i < manifest.keys.size(); ++i) {
        steps.push_back({ProvisionStep::key, i});
    }
    return steps;
}

LockProvisioning provisionLock(const AttachedLock &lock, const Manifest &manifest,
                               const ProvisionOptions &options, const StepStarted &started) {
    LockProvisioning outcome;
    if (!identified(lock.desc)) {
        outcome.failed = true;
        outcome.unidentified = true;
        outcome.status = lock.identifyStatus;
        outcome.listedAfterFailureOf = lock.listedAfterFailureOf;
        return outcome;
    }
    OpenLock opened;
    // Exclusive: no other program's commands come between the steps.
    if (const uint32_t status = opened.open(lock.desc, VK_OPEN_EXCLUSIVE)) {
        outcome.failed = true;
        outcome.status = status;
        if (const char *word = openFailureWord(status)) {
            outcome.note = word;
        }
        return outcome;
    }
    LockProvisioner provisioner(opened.handle(), manifest, options);
    for (const ProvisionStep &step : provisionSteps(manifest)) {
        started(step);
        StepResult result{step, false, std::string()};
        if (const uint32_t status = provisioner.run(step, result)) {
            outcome.failed = true;
            outcome.failedStep = step;
            outcome.status = status == kNoStatus ? 0 : status;
            outcome.note = provisioner.note_;
            outcome.extra = provisioner.extra_;
            return outcome;
        }
        outcome.done.push_back(result);
    }
    return outcome;
}
