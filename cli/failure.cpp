/*
 * Builds the Failure values that commands throw and renders each one either as a JSON error
 * document or as stderr text. Every named constructor picks an exit status and a message, then
 * fills only the fields its kind of failure uses. document() and text() read those same fields, so
 * the two renderings agree. check() turns any nonzero lock API status into a thrown refused
 * failure.
 */
#include "failure.h"

#include "status_names.h"

Failure Failure::refused(uint32_t status, std::string during, std::string note,
                         nlohmann::ordered_json extra) {
    // The message is the lock's own text for the status. The name comes from statusName and may be
    // empty.
    Failure failure(kExitRefused, statusMessage(status));
    failure.hasStatus_ = true;
    failure.status_ = status;
    failure.name_ = statusName(status);
    failure.during_ = std::move(during);
    failure.note_ = std::move(note);
    failure.extra_ = std::move(extra);
    return failure;
}

Failure Failure::usage(std::string message) {
    Failure failure(kExitUsage, std::move(message));
    failure.name_ = "usage";
    return failure;
}

Failure Failure::manifest(const std::string &path, size_t line, size_t column, const std::string &message) {
    Failure failure(kExitUsage, message);
    failure.name_ = "manifest";
    failure.during_ = path;
    failure.line_ = line;
    failure.column_ = column;
    return failure;
}

Failure Failure::noLock(std::string message, nlohmann::ordered_json candidates) {
    Failure failure(kExitNoLock, std::move(message));
    // An empty candidate list means nothing matched. A non-empty one means several locks matched
    // and none was chosen.
    failure.name_ = candidates.empty() ? "no_lock" : "several_locks";
    failure.candidates_ = std::move(candidates);
    return failure;
}

Failure Failure::provisioning(size_t failed, size_t total) {
    Failure failure(kExitRefused, "provisioning failed on " + std::to_string(failed) + " of " +
                                      std::to_string(total) + " locks");
    failure.name_ = "provisioning";
    // Clearing wantsDocument_ makes main skip the error document, so only the exit status and the
    // stderr text remain.
    failure.wantsDocument_ = false;
    return failure;
}

Failure Failure::checkFailed(size_t failed, size_t total) {
    Failure failure(kExitRefused, "the check failed in " + std::to_string(failed) + " of " +
                                      std::to_string(total) + " steps");
    failure.name_ = "check";
    failure.wantsDocument_ = false;
    return failure;
}

nlohmann::ordered_json Failure::document() const {
    // Only refused failures carry a lock status. Every other failure gets a null code and its own
    // name and message.
    nlohmann::ordered_json error =
        hasStatus_ ? statusJson(status_)
                   : nlohmann::ordered_json{{"code", nullptr}, {"name", name_}, {"message", message_}};
    if (!note_.empty()) {
        error["detail"] = note_;
    }
    // update runs after "detail" is set, so an extra key with the same name replaces "code",
    // "name", "message" or "detail".
    error.update(extra_);
    // Only manifest sets a line, and during_ then holds the manifest's path. A line of 0 counts as
    // no position at all.
    if (line_ != 0) {
        error["file"] = during_;
        error["line"] = line_;
        error["column"] = column_;
    }
    if (!candidates_.empty()) {
        error["candidates"] = candidates_;
    }
    return {{"error", error}};
}

std::string Failure::text() const {
    if (hasStatus_) {
        return (during_.empty() ? "" : during_ + ": ") + statusLine(status_) +
               (note_.empty() ? "" : ", " + note_) + "\n";
    }
    // Gives the compiler-style "path:line:column: message" form.
    if (line_ != 0) {
        return during_ + ":" + std::to_string(line_) + ":" + std::to_string(column_) + ": " + message_ + "\n";
    }
    std::string text = message_ + "\n";
    // Each candidate gets its own indented line. A field that is missing or not a string shows as
    // "?", so a numeric pid prints "?".
    for (const nlohmann::ordered_json &lock : candidates_) {
        const auto field = [&](const char *name) {
            return lock[name].is_string() ? lock[name].get<std::string>() : std::string("?");
        };
        text += "  " + field("serial") + "  pid " + field("pid") + "  " + field("path") + "\n";
    }
    return text;
}

nlohmann::ordered_json statusJson(uint32_t status) {
    const std::string name = statusName(status);
    return {{"code", status},
            {"name", name.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(name)},
            {"message", statusMessage(status)}};
}

void check(uint32_t status, const std::string &during) {
    if (status != 0) {
        throw Failure::refused(status, during);
    }
}
