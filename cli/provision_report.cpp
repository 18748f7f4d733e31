/*
 * Turns each lock's LockProvisioning into the three forms a run reports: progress-board lines
 * (progressText while steps run, finalText once a lock is through), a fixed-width table, and a
 * JSON document. failureText is shared by the final line and the table, so both word a failure
 * alike. stepKindName and stepJson give the JSON one step naming, used in both the steps list and
 * the failure object. The table and JSON functions take locks and results as parallel vectors
 * indexed alike.
 */
#include "provision_report.h"

#include "failure.h"
#include "locks.h"
#include "status_names.h"

#include <algorithm>
#include <cstdio>

namespace {

// The JSON spelling of a step kind; the empty string is reached only for a value outside the enum.
const char *stepKindName(ProvisionStep::Kind kind) {
    switch (kind) {
    case ProvisionStep::developerPin:
        return "developer_pin";
    case ProvisionStep::userPin:
        return "user_pin";
    case ProvisionStep::pid:
        return "pid";
    case ProvisionStep::file:
        return "file";
    case ProvisionStep::key:
        return "key";
    }
    return "";
}

// A step's JSON head, {"step": kind}, plus "file" holding the entry's name for file and key steps;
// step.index must lie within manifest.files or manifest.keys respectively.
nlohmann::ordered_json stepJson(const Manifest &manifest, const ProvisionStep &step) {
    nlohmann::ordered_json json = {{"step", stepKindName(step.kind)}};
    if (step.kind == ProvisionStep::file) {
        json["file"] = manifest.files[step.index].name;
    } else if (step.kind == ProvisionStep::key) {
        json["file"] = manifest.keys[step.index].name;
    }
    return json;
}

// A lock as its progress line and the table name it: its serial, else its path.
std::string lockName(const st_vk_lock_desc &lock) {
    return identified(lock) ? serialOf(lock) : pathOf(lock);
}

} // namespace

std::string stepLabel(const Manifest &manifest, const ProvisionStep &step) {
    switch (step.kind) {
    case ProvisionStep::developerPin:
        return "developer PIN";
    case ProvisionStep::userPin:
        return "user PIN";
    case ProvisionStep::pid:
        return "PID";
    case ProvisionStep::file:
        return "file " + manifest.files[step.index].name;
    case ProvisionStep::key:
        return "key " + manifest.keys[step.index].name;
    }
    return "";
}

std::string progressText(const st_vk_lock_desc &lock, size_t step, size_t steps, const std::string &label) {
    return lockName(lock) + "  [" + std::to_string(step) + "/" + std::to_string(steps) + "] " + label;
}

std::string finalText(const st_vk_lock_desc &lock, const Manifest &manifest, size_t steps,
                      const LockProvisioning &result) {
    // A failed lock reads "SERIAL  FAILED at file conf.bin: ...", a finished one "SERIAL  done (5
    // steps)" with the planned count rather than result.done.size().
    return lockName(lock) + (result.failed ? "  FAILED at " + failureText(manifest, result)
                                           : "  done (" + std::to_string(steps) + " steps)");
}

std::string tableText(const std::vector<st_vk_lock_desc> &locks, const Manifest &manifest, size_t steps,
                      const std::vector<LockProvisioning> &results) {
    std::string text;
    // Each row is formatted into this 512-byte buffer; snprintf truncates a row that would be
    // longer.
    char line[512];
    std::snprintf(line, sizeof line, "%-32s  %-6s  %-5s  %-7s  %s\n", "LOCK", "RESULT", "STEPS", "CHANGED",
                  "FAILURE");
    text += line;
    for (size_t i = 0; i < locks.size(); ++i) {
        const LockProvisioning &result = results[i];
        // STEPS shows steps done over planned, e.g. "3/5" for a lock that failed at its fourth of
        // five steps; CHANGED counts only the done steps whose changed flag is set.
        const std::string done = std::to_string(result.done.size()) + "/" + std::to_string(steps);
        const auto changed = std::count_if(result.done.begin(), result.done.end(),
                                           [](const StepResult &step) { return step.changed; });
        std::snprintf(line, sizeof line, "%-32s  %-6s  %-5s  %-7s  %s\n", lockName(locks[i]).c_str(),
                      result.failed ? "failed" : "ok", done.c_str(), std::to_string(changed).c_str(),
                      result.failed ? failureText(manifest, result).c_str() : "-");
        text += line;
    }
    return text;
}

std::string failureText(const Manifest &manifest, const LockProvisioning &result) {
    // An unidentified lock never reached a step, so it is labelled "identify" and, when another
    // lock's failure stopped the listing first, names that lock's path as the cause.
    if (result.unidentified) {
        const std::string cause =
            result.listedAfterFailureOf.empty()
                ? std::string()
                : " (listed after the lock at " + result.listedAfterFailureOf + ", which failed first)";
        return "identify: " + statusLine(result.status) + cause;
    }
    // A zero status means the failure carries no lock status, so the note stands alone; otherwise
    // the note follows the status line after a comma, as in "...: message, 3 tries left". With no
    // failed step the lock's open is what failed.
    const std::string status =
        result.status == 0 ? result.note
                           : statusLine(result.status) + (result.note.empty() ? "" : ", " + result.note);
    return (result.failedStep ? stepLabel(manifest, *result.failedStep) : std::string("open")) + ": " +
           status;
}

namespace {

nlohmann::ordered_json lockJson(const st_vk_lock_desc &lock, const Manifest &manifest, size_t plannedSteps,
                                const LockProvisioning &result) {
    // Starts from the lock's identity fields; "changed" is counted the same way as the table's
    // CHANGED column.
    nlohmann::ordered_json json = lockIdentity(lock);
    json["ok"] = !result.failed;
    json["steps_planned"] = plannedSteps;
    json["steps_done"] = result.done.size();
    json["changed"] = std::count_if(result.done.begin(), result.done.end(),
                                    [](const StepResult &step) { return step.changed; });
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const StepResult &step : result.done) {
        nlohmann::ordered_json entry = stepJson(manifest, step.step);
        entry["result"] = step.changed ? "changed" : "left";
        // An empty detail becomes JSON null rather than "".
        entry["detail"] =
            step.detail.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(step.detail);
        steps.push_back(entry);
    }
    json["steps"] = steps;
    json["failure"] = nullptr;
    // Checked before failed: such a lock has no step, only the status fields and after_failure_of
    // (null when no earlier lock failed); extra is not merged in this branch.
    if (result.unidentified) {
        nlohmann::ordered_json failure = {{"step", "identify"}};
        failure.update(statusJson(result.status));
        failure["after_failure_of"] = result.listedAfterFailureOf.empty()
                                          ? nlohmann::ordered_json()
                                          : nlohmann::ordered_json(result.listedAfterFailureOf);
        json["failure"] = failure;
    } else if (result.failed) {
        nlohmann::ordered_json failure = result.failedStep ? stepJson(manifest, *result.failedStep)
                                                           : nlohmann::ordered_json{{"step", "open"}};
        // With no status the failure takes the name retry_limit_unknown, a null code and the note
        // as message; with a status, a non-empty note goes under "detail" instead.
        failure.update(result.status != 0 ? statusJson(result.status)
                                          : nlohmann::ordered_json{{"code", nullptr},
                                                                   {"name", "retry_limit_unknown"},
                                                                   {"message", result.note}});
        if (result.status != 0 && !result.note.empty()) {
            failure["detail"] = result.note;
        }
        // extra is merged last, so any key it shares with the fields above replaces them.
        failure.update(result.extra);
        json["failure"] = failure;
    }
    return json;
}

} // namespace

nlohmann::ordered_json provisioningJson(const std::string &manifestPath,
                                        const std::vector<st_vk_lock_desc> &locks, const Manifest &manifest,
                                        size_t steps, const std::vector<LockProvisioning> &results) {
    nlohmann::ordered_json perLock = nlohmann::ordered_json::array();
    size_t failed = 0;
    for (size_t i = 0; i < locks.size(); ++i) {
        perLock.push_back(lockJson(locks[i], manifest, steps, results[i]));
        // Each failed lock counts once and succeeded is the remainder, e.g. 5 locks with 2 failed
        // gives 3; the provision command reads "failed" from this document to decide whether the
        // run fails.
        failed += results[i].failed ? 1u : 0u;
    }
    return {{"manifest", manifestPath},
            {"locks", perLock},
            {"succeeded", locks.size() - failed},
            {"failed", failed}};
}
