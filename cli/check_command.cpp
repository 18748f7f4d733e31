// check: a conformance run on one lock, the first thing to try with new hardware. It spends no PIN
// try of its own and changes nothing unless asked (--write-test); every step is timed and says, when
// it fails, what that most likely means.
#include "base/hex_digit.h"
#include "commands.h"
#include "failure.h"
#include "lock_files.h"
#include "lock_info.h"
#include "status_names.h"
#include "text_formats.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Number of status-block reads that the timing step makes in a row; the average divides the summed
// time by this count.
constexpr int kTimedRequests = 10;
// Longer than one command's piece of a file, so that the scratch file goes over in several.
constexpr uint32_t kScratchSize = 4096;
// Base name for the scratch file; scratchName tries this name first, then the same name with 1 to
// 99 appended.
constexpr char kScratchName[] = "velkor-check";

// Skipped steps count toward neither passed nor failed, so a check that skips everything still
// reports "passed" in the document.
enum class Outcome { passed, failed, skipped };

// Any value that is not passed or failed falls to the default and prints as "skipped".
const char *outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::passed:
        return "passed";
    case Outcome::failed:
        return "failed";
    default:
        return "skipped";
    }
}

// What a failing status most likely means, where the status alone tells; nullptr otherwise.
const char *causeOfStatus(uint32_t status) {
    // Several statuses share one cause: both privilege statuses, communication and timeout, and
    // no-device and file-not-found each map to the same text.
    switch (status) {
    case VK_ERROR_SYSTEM_FILE_INVALID_ACCESS:
        return "this user may not open the lock's device node: install the udev rule (see the README) "
               "and plug the lock in again";
    case VK_ERROR_COMMUNICATION:
    case VK_ERROR_TIMEOUT:
        return "the lock stopped answering or its answers did not check out: plug it in directly (no "
               "hub) and try again; if it persists, its firmware does not speak this protocol";
    case VK_ERROR_NO_DEVICE:
    case VK_ERROR_SYSTEM_FILE_NOT_FOUND:
        return "the lock was unplugged, or its device node went away, during the check";
    case VK_ERROR_WRONG_PASSWORD:
        return "the lock does not take the login value: give its own with --login-value-file";
    case VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN:
        return "another program has the lock open on its own: close it and check again";
    case VK_ERROR_PIN:
        return "the PIN given is not this lock's: it cost one try";
    case VK_ERROR_DEVICE_BLOCK:
        return "the PIN is blocked after too many wrong tries";
    case VK_ERROR_PRIVILEGE:
    case VK_ERROR_NO_PRIVILEGE:
        return "the lock wants a higher PIN level for this than the check verified";
    case VK_ERROR_RET_DATA_FORMAT:
        return "the lock answered with a record of the wrong length: firmware of another revision";
    default:
        return nullptr;
    }
}

// One entry of the report; CheckRun::run fills the timing, outcome and cause, and the step's work
// fills details, summary and problem.
struct Step {
    std::string name;  // for scripts: "open", "identity", ...
    std::string title; // for people
    // Starts as passed; only CheckRun::run turns it to failed, and only CheckRun::skip sets
    // skipped.
    Outcome outcome = Outcome::passed;
    // Left at 0 for skipped steps, which is why both reports omit their time.
    double milliseconds = 0;
    // An empty object here means the document leaves out the "details" key for this step.
    json details = json::object();
    std::string summary;            // one line for the readable report
    std::optional<uint32_t> status; // the status that failed the step
    std::string problem;            // a failure that is not a status: what did not agree
    std::string cause;              // what a failure most likely means, or why the step was skipped
};

// A step's work: fills in what it found and answers 0 or the status that failed it (or sets
// `problem` for a failure of its own).
using StepWork = std::function<uint32_t(Step &)>;

// Keeps the steps in the order they ran; both the JSON document and the text report read the same
// list, so the two always agree on outcomes and counts.
class CheckRun {
public:
    // Runs and times one step; `meaning` is what its failure most likely means when the status does
    // not say better. Whether the step passed.
    bool run(const std::string &name, const std::string &title, const std::string &meaning,
             const StepWork &work) {
        // A step fails when its work returns a nonzero status or sets a problem with status 0;
        // both can happen at once, and then both are reported.
        Step step;
        step.name = name;
        step.title = title;
        const Clock::time_point start = Clock::now();
        // The work runs inside the timing, so the recorded milliseconds include all of the lock
        // requests the step made.
        const uint32_t status = work(step);
        step.milliseconds = millisecondsSince(start);
        if (status != 0 || !step.problem.empty()) {
            step.outcome = Outcome::failed;
            if (status != 0) {
                step.status = status;
            }
            // The cause known for the status wins over the caller's meaning. For example,
            // VK_ERROR_PIN gives the wrong-PIN text. A problem with status 0, or a status unknown
            // to causeOfStatus, falls back to `meaning`.
            const char *byStatus = status != 0 ? causeOfStatus(status) : nullptr;
            step.cause = byStatus != nullptr ? byStatus : meaning;
        }
        steps_.push_back(std::move(step));
        // Read back from the stored copy, because `step` was moved from in the line before.
        return steps_.back().outcome == Outcome::passed;
    }

    // Records a step that did not run, with `reason` kept as its cause; it takes no time and has
    // no status.
    void skip(const std::string &name, const std::string &title, const std::string &reason) {
        Step step;
        step.name = name;
        step.title = title;
        step.outcome = Outcome::skipped;
        step.cause = reason;
        steps_.push_back(std::move(step));
    }

    size_t count(Outcome outcome) const {
        return static_cast<size_t>(std::count_if(
            steps_.begin(), steps_.end(), [outcome](const Step &step) { return step.outcome == outcome; }));
    }
    size_t size() const { return steps_.size(); }

    // Builds the machine-readable report. Top-level "passed" is true exactly when no step failed.
    json document(const st_vk_lock_desc &lock) const {
        json steps = json::array();
        for (const Step &step : steps_) {
            json entry = {{"step", step.name}, {"result", outcomeName(step.outcome)}};
            if (step.outcome != Outcome::skipped) {
                // Rounded to one decimal: 12.345 ms becomes round(123.45) / 10 = 12.3.
                entry["ms"] = std::round(step.milliseconds * 10) / 10;
            }
            if (!step.details.empty()) {
                entry["details"] = step.details;
            }
            if (step.status) {
                entry["error"] = statusJson(*step.status);
            }
            if (!step.problem.empty()) {
                entry["problem"] = step.problem;
            }
            if (!step.cause.empty()) {
                // The same cause field is named "reason" for a skipped step and "likely_cause" for
                // one that ran and failed.
                entry[step.outcome == Outcome::skipped ? "reason" : "likely_cause"] = step.cause;
            }
            steps.push_back(std::move(entry));
        }
        return {{"lock", lockIdentity(lock)},
                {"passed", count(Outcome::failed) == 0},
                {"counts",
                 {{"passed", count(Outcome::passed)},
                  {"failed", count(Outcome::failed)},
                  {"skipped", count(Outcome::skipped)}}},
                {"steps", steps}};
    }

    // Builds the readable report: a heading naming the lock, one line per step, an indented cause
    // line where there is one, and a closing tally.
    std::string text(const st_vk_lock_desc &lock) const {
        std::string report = "check of lock " + serialOf(lock) + " (pid " + pidText(lock.pid) + ", " +
                             linkName(lock.link_kind) + ", " + pathOf(lock) + ")\n";
        // snprintf cuts any line longer than the buffer, so a very long title is shortened instead
        // of overflowing.
        char line[160];
        for (const Step &step : steps_) {
            const char *mark = step.outcome == Outcome::passed   ? "passed "
                               : step.outcome == Outcome::failed ? "FAILED "
                                                                 : "skipped";
            if (step.outcome == Outcome::skipped) {
                // A skipped line carries its own newline because nothing else follows on it. The
                // lines of steps that ran get their newline after the status, problem or summary
                // is appended.
                std::snprintf(line, sizeof line, "%s  %s\n", mark, step.title.c_str());
            } else {
                // The title is padded to 28 columns so that the times line up in one column.
                std::snprintf(line, sizeof line, "%s  %-28s %9.1f ms", mark, step.title.c_str(),
                              step.milliseconds);
            }
            report += line;
            if (step.outcome != Outcome::skipped) {
                // What follows the time: the status text if a status failed the step, otherwise
                // the problem, otherwise the summary.
                std::string what = step.status ? statusLine(*step.status) : step.problem;
                if (what.empty()) {
                    what = step.summary;
                }
                report += (what.empty() ? "" : "  " + what) + "\n";
            }
            if (!step.cause.empty()) {
                report +=
                    std::string(step.outcome == Outcome::skipped ? "         why: " : "         likely: ") +
                    step.cause + "\n";
            }
        }
        report += std::to_string(count(Outcome::passed)) + " passed, " +
                  std::to_string(count(Outcome::failed)) + " failed, " +
                  std::to_string(count(Outcome::skipped)) + " skipped\n";
        return report;
    }

    // Milliseconds as a fraction on the steady clock; wall-clock jumps do not affect it.
    static double millisecondsSince(Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    std::vector<Step> steps_;
};

// The status block as the lock API documents it; tries and limits as the lock gives them.
struct StatusBlock {
    // Index 0 is the user PIN and index 1 the developer PIN, the same order parseStatusBlock and
    // riskOfTrying use.
    uint16_t triesLeft[2] = {};  // user, developer
    uint16_t retryLimit[2] = {}; // VK_NO_RETRY_LIMIT: none
    uint8_t sessions = 0;
    uint8_t verifiedLevel = 0;
};

// Splits the raw block into per-PIN words with vk_pin_word, taking the user word and then the
// developer word, and reads the session count and the verified level.
StatusBlock parseStatusBlock(const std::array<uint8_t, VK_STATUS_BLOCK_SIZE> &block) {
    StatusBlock parsed;
    const uint8_t pinTypes[2] = {VK_PIN_USER, VK_PIN_DEVELOPER};
    for (size_t i = 0; i < 2; ++i) {
        parsed.triesLeft[i] = vk_pin_word(&block[VK_STATUS_TRIES_LEFT], pinTypes[i]);
        parsed.retryLimit[i] = vk_pin_word(&block[VK_STATUS_RETRY_LIMITS], pinTypes[i]);
    }
    parsed.sessions = block[VK_STATUS_SESSIONS];
    parsed.verifiedLevel = vk_status_verified_pin(block.data());
    return parsed;
}

// A limit equal to VK_NO_RETRY_LIMIT is written as the string "none" instead of the raw number.
json triesJson(uint16_t left, uint16_t limit) {
    return {{"tries_left", left}, {"retry_limit", limit == VK_NO_RETRY_LIMIT ? json("none") : json(limit)}};
}

// Why a PIN is not tried, or empty when one more try can be afforded even if the PIN is wrong.
std::string riskOfTrying(const StatusBlock &block, PinType type) {
    // The limit is checked before the tries. A PIN without a retry limit is tried even if its
    // tries-left word reads 0, and with a limit, 3 tries left also lets the try go ahead.
    const size_t index = type == PinType::user ? 0 : 1;
    if (block.retryLimit[index] == VK_NO_RETRY_LIMIT) {
        return {};
    }
    if (block.triesLeft[index] == 0) {
        return std::string("the ") + pinTypeName(type) + " PIN is blocked";
    }
    if (block.triesLeft[index] == 1) {
        return std::string("the ") + pinTypeName(type) +
               " PIN has one try left, which the check does not risk; verify it with `velkor-cli pin verify` "
               "once you are sure of it";
    }
    return {};
}

// Shared between the command-line flag binding and the command's callback, so it must stay alive
// until the command runs.
struct CheckOptions {
    bool writeTest = false;
};

class LockCheck {
public:
    LockCheck(Context &context, const st_vk_lock_desc &lock, const CheckOptions &options)
        : context_(context), lock_(lock), options_(options) {}

    // Runs the steps in a fixed order. Later steps use state that earlier ones left in this
    // object: the handle, block_, haveBlock_ and freeBytes_.
    void run() {
        // PINs are asked for before the lock is opened, as every command does.
        const Secret *userPin = context_.pins.given(PinType::user);
        // Without a given user PIN, the user is asked only when a prompt is possible. With
        // neither, the user PIN step is skipped instead of failing.
        if (userPin == nullptr && canPrompt()) {
            userPin = &context_.pins.obtain(PinType::user);
        }
        // The developer PIN is obtained only for --write-test. Otherwise no developer PIN is asked
        // for or held.
        const Secret *developerPin = options_.writeTest ? &context_.pins.obtain(PinType::developer) : nullptr;

        if (!run_.run("open", "open and log in",
                      "the lock is attached but did not take the login: another protocol revision, or a "
                      "damaged lock",
                      [&](Step &step) {
                          step.summary = pathOf(lock_);
                          return opened_.open(lock_, VK_OPEN_SHARED);
                      })) {
            // Every later step is still listed as skipped, so the report has the same steps
            // whether or not the lock opened.
            skipRest("the lock could not be opened");
            return;
        }
        checkIdentity();
        // haveBlock_ is true only if the status step passed. A parsed block whose verified level
        // is out of range fails the step, and then the later steps treat the block as unknown.
        haveBlock_ = checkStatusBlock();
        if (haveBlock_) {
            checkPinState();
        } else {
            run_.skip("pin_state", "PIN state and tries left", "the status block could not be read");
        }
        const bool userLevel =
            verify(PinType::user, userPin, "user_pin", "verify the user PIN",
                   "no user PIN given (--user-pin-file, VELKOR_USER_PIN or a terminal to ask "
                   "on): files are not listed");
        // Files are listed and read only at the user level; without it, checkFiles records both
        // file steps as skipped.
        checkFiles(userLevel);
        checkTiming();
        if (options_.writeTest) {
            // The developer PIN is verified just before the scratch file and after the reads, so
            // the earlier file steps run at user level only.
            checkScratchFile(verify(PinType::developer, developerPin, "developer_pin",
                                    "verify the developer PIN", "no developer PIN"));
        }
    }

    const CheckRun &result() const { return run_; }

private:
    // Valid only after the open step passed; every step after it goes through this handle.
    uint32_t handle() const { return opened_.handle(); }

    // The names and titles match those the full run produces, including the two write-test steps
    // only when --write-test is given, so scripts see the same step list either way.
    void skipRest(const std::string &reason) {
        run_.skip("identity", "identity", reason);
        run_.skip("status", "status block", reason);
        run_.skip("pin_state", "PIN state and tries left", reason);
        run_.skip("user_pin", "verify the user PIN", reason);
        run_.skip("files", "list files", reason);
        run_.skip("file_reads", "read every readable file", reason);
        run_.skip("timing", "time per request", reason);
        if (options_.writeTest) {
            run_.skip("developer_pin", "verify the developer PIN", reason);
            run_.skip("scratch_file", "scratch file round trip", reason);
        }
    }

    // Reads the lock's own details and PID, then compares its 16-byte device block with the serial
    // and PID the lock was listed with.
    void checkIdentity() {
        run_.run("identity", "identity",
                 "the lock's information items are missing or malformed: firmware of another revision",
                 [&](Step &step) {
                     LockDetails details;
                     if (const uint32_t status = readLockDetails(handle(), details)) {
                         return status;
                     }
                     // The details leave the PID to the listing; here it is what the lock says.
                     if (const uint32_t status = readPid(handle(), details.summary.pid)) {
                         return status;
                     }
                     // Kept for checkScratchFile, which skips the round trip when fewer bytes are
                     // free than the scratch file needs.
                     freeBytes_ = details.summary.freeBytes;
                     step.details = detailsJson(lock_, details);
                     step.summary = "pid " + pidText(details.summary.pid) + ", firmware " +
                                    details.summary.firmware + ", " +
                                    std::to_string(details.summary.freeBytes) + " of " +
                                    std::to_string(details.summary.totalBytes) + " bytes free";
                     std::array<uint8_t, 16> block{};
                     uint32_t length = static_cast<uint32_t>(block.size());
                     if (const uint32_t status =
                             vk_get_device_info(handle(), VK_INFO_DEVICE_BLOCK, block.data(), &length)) {
                         return status;
                     }
                     // Only the first disagreement is reported: a wrong length, then a different
                     // device block, then a different PID.
                     if (length != block.size()) {
                         step.problem = "the device block has " + std::to_string(length) + " bytes, not 16";
                     } else if (std::memcmp(block.data(), lock_.device_id, block.size()) != 0) {
                         step.problem = "the lock's device block differs from the serial it was listed with";
                     } else if (details.summary.pid != lock_.pid) {
                         step.problem = "the lock reports pid " + pidText(details.summary.pid) +
                                        " but was listed with " + pidText(lock_.pid);
                     }
                     return 0u;
                 });
    }

    // Returns whether the step passed; run() stores that in haveBlock_.
    bool checkStatusBlock() {
        return run_.run("status", "status block",
                        "the lock's status block is malformed: firmware of another revision",
                        [&](Step &step) {
                            std::array<uint8_t, VK_STATUS_BLOCK_SIZE> raw{};
                            if (const uint32_t status = vk_get_device_status(handle(), raw.data())) {
                                return status;
                            }
                            // block_ is assigned before the level check below, so even when that
                            // check fails the step, block_ holds the parsed values.
                            block_ = parseStatusBlock(raw);
                            step.details = {{"hex", base::hexText(raw.data(), raw.size())},
                                            {"open_sessions", block_.sessions},
                                            {"verified_pin_level", block_.verifiedLevel}};
                            step.summary = std::to_string(block_.sessions) + " open session(s)";
                            // Levels 0, 1 and 2 are the only ones accepted; anything above marks
                            // the step failed with a problem, not a status.
                            if (block_.verifiedLevel > 2) {
                                step.problem = "verified PIN level " + std::to_string(block_.verifiedLevel) +
                                               " is none of 0, 1, 2";
                            }
                            return 0u;
                        });
    }

    // Needs block_ from checkStatusBlock, which is why run() calls it only when haveBlock_ is set.
    void checkPinState() {
        run_.run("pin_state", "PIN state and tries left",
                 "the lock's PIN items disagree with its status block: firmware of another revision",
                 [&](Step &step) {
                     bool userChanged = false;
                     bool developerChanged = false;
                     if (const uint32_t status = readPinsChanged(handle(), userChanged, developerChanged)) {
                         return status;
                     }
                     // The tries-left item is expected to be 4 bytes, one 16-bit word per PIN
                     // type, read with the same vk_pin_word as the status block.
                     uint8_t tries[4] = {};
                     uint32_t length = sizeof tries;
                     if (const uint32_t status =
                             vk_get_device_info(handle(), VK_INFO_TRIES_LEFT, tries, &length)) {
                         return status;
                     }
                     json user = triesJson(block_.triesLeft[0], block_.retryLimit[0]);
                     user["changed"] = userChanged;
                     json developer = triesJson(block_.triesLeft[1], block_.retryLimit[1]);
                     developer["changed"] = developerChanged;
                     step.details = {{"user", user}, {"developer", developer}};
                     step.summary = "tries left: user " + std::to_string(block_.triesLeft[0]) +
                                    ", developer " + std::to_string(block_.triesLeft[1]) +
                                    (developerChanged ? "" : "; the developer PIN is still the factory's");
                     if (length != sizeof tries) {
                         step.problem = "the tries-left item has " + std::to_string(length) + " bytes, not 4";
                     } else if (vk_pin_word(tries, VK_PIN_USER) != block_.triesLeft[0] ||
                                vk_pin_word(tries, VK_PIN_DEVELOPER) != block_.triesLeft[1]) {
                         // For example, an item reading user 3 and developer 5 against a block
                         // reading 3 and 4 fails the step with "the tries left (3, 5) differ from
                         // the status block's".
                         step.problem = "the tries left (" + std::to_string(vk_pin_word(tries, VK_PIN_USER)) +
                                        ", " + std::to_string(vk_pin_word(tries, VK_PIN_DEVELOPER)) +
                                        ") differ from the status block's";
                     }
                     return 0u;
                 });
    }

    // Verifies a PIN unless there is none or a wrong one could block it. Whether the level is reached.
    bool verify(PinType type, const Secret *pin, const std::string &name, const std::string &title,
                const std::string &withoutPin) {
        // Skips are checked in order: no PIN, then no status block, then a risk from riskOfTrying.
        // Each skip returns false, so steps that need this PIN level are skipped too.
        if (pin == nullptr) {
            run_.skip(name, title, withoutPin);
            return false;
        }
        if (!haveBlock_) {
            run_.skip(name, title, "without the status block the tries left are not known");
            return false;
        }
        if (const std::string risk = riskOfTrying(block_, type); !risk.empty()) {
            run_.skip(name, title, risk);
            return false;
        }
        return run_.run(name, title, "the lock refused the PIN", [&](Step &step) {
            step.summary = std::string(pinTypeName(type)) + " PIN verified";
            // The step passes or fails on the status verifyPin returns. A wrong PIN maps to the
            // "cost one try" cause through causeOfStatus.
            return verifyPin(handle(), type, pin->text());
        });
    }

    // At the level the check reached (the user's, or the developer's once verified).
    bool readable(const st_vk_lock_file_info &file, bool developerLevel) const {
        // Only data files are readable. Below the developer level, only files whose access allows
        // reading count.
        return file.type == VK_FILE_DATA &&
               (developerLevel || file.access == VK_ACCESS_READ_ONLY || file.access == VK_ACCESS_READ_WRITE);
    }

    // `userLevel` is whether the user PIN step passed; without it both file steps are recorded as
    // skipped.
    void checkFiles(bool userLevel) {
        if (!userLevel) {
            const std::string reason = "listing files needs the user PIN";
            run_.skip("files", "list files", reason);
            run_.skip("file_reads", "read every readable file", reason);
            return;
        }
        std::vector<st_vk_lock_file_info> files;
        const bool listed =
            run_.run("files", "list files", "the lock's file listing is malformed", [&](Step &step) {
                // The listing's details are filled even when the status is nonzero, so the report
                // shows whatever files were returned.
                const uint32_t status = listFiles(handle(), files);
                json listing = json::array();
                for (const st_vk_lock_file_info &file : files) {
                    listing.push_back(fileJson(file));
                }
                step.details = {{"count", files.size()}, {"files", listing}};
                step.summary = std::to_string(files.size()) + " file(s)";
                return status;
            });
        if (!listed) {
            run_.skip("file_reads", "read every readable file", "the files could not be listed");
            return;
        }
        run_.run("file_reads", "read every readable file",
                 "a file the lock lists could not be read back whole: a damaged file system, or a lock that "
                 "stops answering under longer transfers",
                 [&](Step &step) {
                     json reads = json::array();
                     // Keeps the first nonzero status; later failures are still recorded per file,
                     // but only the first decides the step's status and problem.
                     uint32_t firstFailure = 0;
                     uint64_t bytes = 0;
                     for (const st_vk_lock_file_info &file : files) {
                         json entry = {{"name", fileNameOf(file)}};
                         // Files that are not readable get an entry saying why, not an error, and
                         // do not fail the step.
                         if (!readable(file, false)) {
                             entry["read"] = file.type == VK_FILE_DATA
                                                 ? "not readable at this PIN level"
                                                 : "not readable: keys and programs never leave the lock";
                             reads.push_back(std::move(entry));
                             continue;
                         }
                         std::vector<uint8_t> data;
                         const Clock::time_point start = Clock::now();
                         uint32_t status = readFileBytes(handle(), fileNameOf(file), 0, file.size, data);
                         entry["ms"] = std::round(CheckRun::millisecondsSince(start) * 10) / 10;
                         // A read that succeeds but returns fewer or more bytes than the listing
                         // gave counts as a record of the wrong length.
                         if (status == 0 && data.size() != file.size) {
                             status = VK_ERROR_RET_DATA_FORMAT;
                         }
                         entry["bytes"] = data.size();
                         bytes += data.size();
                         if (status != 0) {
                             entry["error"] = statusJson(status);
                             firstFailure = firstFailure != 0 ? firstFailure : status;
                             if (step.problem.empty()) {
                                 step.problem = "reading " + fileNameOf(file) + ": " + statusLine(status);
                             }
                         }
                         reads.push_back(std::move(entry));
                     }
                     step.details = {{"files", reads}, {"bytes", bytes}};
                     step.summary = std::to_string(bytes) + " bytes read";
                     return firstFailure;
                 });
    }

    void checkTiming() {
        run_.run("timing", "time per request", "the lock stopped answering while it was being timed",
                 [&](Step &step) {
                     // fastest takes the first sample at i == 0 so that the 0 it starts with is
                     // never kept as the minimum.
                     double fastest = 0;
                     double slowest = 0;
                     double total = 0;
                     for (int i = 0; i < kTimedRequests; ++i) {
                         std::array<uint8_t, VK_STATUS_BLOCK_SIZE> raw{};
                         const Clock::time_point start = Clock::now();
                         // Any failed request ends the step at once with its status, and no
                         // partial timing is reported.
                         if (const uint32_t status = vk_get_device_status(handle(), raw.data())) {
                             return status;
                         }
                         const double ms = CheckRun::millisecondsSince(start);
                         fastest = i == 0 ? ms : std::min(fastest, ms);
                         slowest = std::max(slowest, ms);
                         total += ms;
                     }
                     // For example, ten requests totalling 18.4 ms give 1.84 ms per request,
                     // reported rounded to two decimals.
                     const double average = total / kTimedRequests;
                     const auto rounded = [](double ms) { return std::round(ms * 100) / 100; };
                     step.details = {{"requests", kTimedRequests},
                                     {"ms_per_request", rounded(average)},
                                     {"fastest_ms", rounded(fastest)},
                                     {"slowest_ms", rounded(slowest)}};
                     char line[96];
                     std::snprintf(line, sizeof line, "%.2f ms per request (%d requests, %.2f to %.2f ms)",
                                   average, kTimedRequests, fastest, slowest);
                     step.summary = line;
                     return 0u;
                 });
    }

    // A name no file of the lock has, in any letter case.
    std::string scratchName(const std::vector<st_vk_lock_file_info> &files) const {
        // Tries the base name and then suffixes 1 to 99, 100 names in all. An empty result means
        // every one of them is taken.
        for (int suffix = 0; suffix < 100; ++suffix) {
            const std::string name = kScratchName + (suffix == 0 ? std::string() : std::to_string(suffix));
            if (!nameTaken(files, name)) {
                return name;
            }
        }
        return {};
    }

    void checkScratchFile(bool developerLevel) {
        const std::string title = "scratch file round trip";
        if (!developerLevel) {
            run_.skip("scratch_file", title, "creating a file needs the developer PIN");
            return;
        }
        // freeBytes_ stays 0 if the identity step failed before reading the details, so the round
        // trip is then skipped for lack of space.
        if (freeBytes_ < kScratchSize) {
            run_.skip("scratch_file", title,
                      "the lock has " + std::to_string(freeBytes_) + " bytes free, the scratch file takes " +
                          std::to_string(kScratchSize));
            return;
        }
        run_.run("scratch_file", title,
                 "the lock did not keep what it was given: a damaged file system, or a lock that loses data "
                 "under longer transfers",
                 [&](Step &step) { return scratchRoundTrip(step); });
    }

    // Creates, writes, reads back and deletes the scratch file; the file is deleted whatever failed
    // after its creation, and a file left behind is reported.
    uint32_t scratchRoundTrip(Step &step) {
        // The files are listed again here, at the developer level, so the name chosen is checked
        // against everything the lock holds.
        std::vector<st_vk_lock_file_info> files;
        if (const uint32_t status = listFiles(handle(), files)) {
            return status;
        }
        const std::string name = scratchName(files);
        if (name.empty()) {
            step.problem = "the lock already holds files named " + std::string(kScratchName) + " to " +
                           kScratchName + "99";
            // Returns 0 with a problem set: the step fails without a status, and nothing is
            // created on the lock.
            return 0;
        }
        step.details["name"] = name;
        std::vector<uint8_t> written(kScratchSize);
        std::random_device random;
        // The content comes from the random device, so a lock that returns stale or zeroed bytes
        // will not match by chance.
        std::generate(written.begin(), written.end(), [&random] { return static_cast<uint8_t>(random()); });

        // Times each stage into details as "<stage>_ms" and keeps only the first failing stage's
        // text as the problem.
        const auto timed = [&](const char *stage, const std::function<uint32_t()> &work) {
            const Clock::time_point start = Clock::now();
            const uint32_t status = work();
            step.details[std::string(stage) + "_ms"] =
                std::round(CheckRun::millisecondsSince(start) * 10) / 10;
            if (status != 0 && step.problem.empty()) {
                step.problem = std::string(stage) + ": " + statusLine(status);
            }
            return status;
        };
        uint32_t status = timed(
            "create", [&] { return createDataFile(handle(), name, VK_ACCESS_READ_WRITE, kScratchSize); });
        // If the create fails there is no file to delete, so the step returns before the delete
        // stage.
        if (status != 0) {
            return status;
        }
        status = timed(
            "write", [&] { return vk_write_file(handle(), name.c_str(), 0, kScratchSize, written.data()); });
        std::vector<uint8_t> read;
        // The read is skipped after a failed write, but the delete below still runs.
        if (status == 0) {
            status = timed("read", [&] { return readFileBytes(handle(), name, 0, kScratchSize, read); });
            if (status == 0 && read != written) {
                step.problem = "the bytes read back differ from those written";
            }
        }
        // Runs whatever happened to the write or read, so the file is not left on the lock unless
        // the delete itself fails.
        const uint32_t deleted = timed("delete", [&] { return vk_delete_file(handle(), name.c_str()); });
        if (deleted != 0) {
            step.problem += (step.problem.empty() ? "" : "; ") + std::string("the scratch file ") + name +
                            " is left on the lock: delete it with `velkor-cli file delete " + name + "`";
        }
        step.summary = std::to_string(kScratchSize) + " bytes written, read back and deleted";
        // A write or read status takes precedence; the delete's status is returned only when
        // everything before it succeeded.
        return status != 0 ? status : deleted;
    }

    Context &context_;
    const st_vk_lock_desc lock_;
    const CheckOptions options_;
    OpenLock opened_;
    CheckRun run_;
    StatusBlock block_;
    bool haveBlock_ = false;
    // Set by the identity step and left at 0 if that step did not get the lock's details.
    uint32_t freeBytes_ = 0;
};

// Selects one lock, runs every step, and reports before deciding the exit.
void checkCommand(Context &context, const CheckOptions &options) {
    const st_vk_lock_desc lock = selectOneLock(context.selection);
    LockCheck check(context, lock, options);
    check.run();
    const CheckRun &result = check.result();
    context.out.report(result.document(lock), result.text(lock));
    // The report is out before this throw, so a failed check still prints every step.
    if (result.count(Outcome::failed) != 0) {
        throw Failure::checkFailed(result.count(Outcome::failed), result.size());
    }
}

} // namespace

void addCheckCommand(CLI::App &app, CommandTable &table) {
    // Held by shared pointer because the flag binds to writeTest inside it, and the callback below
    // keeps it alive after this function returns.
    auto options = std::make_shared<CheckOptions>();
    CLI::App *check = app.add_subcommand(
        "check", "Check that a lock works with this program, spending no PIN try and changing nothing");
    check->add_flag("--write-test", options->writeTest,
                    "Also create, write, read back and delete a scratch file (needs the developer PIN)");
    table.add(check, [options](Context &context) { checkCommand(context, *options); });
}
