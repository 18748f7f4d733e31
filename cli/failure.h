#ifndef VELKOR_CLI_FAILURE_H
#define VELKOR_CLI_FAILURE_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Exit statuses of velkor-cli.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitRefused = 1, // the lock or the lock API refused
    kExitUsage = 2,   // bad arguments, unreadable inputs, a manifest that does not check out
    kExitNoLock = 3,  // no lock, or no single lock, matched the selection
};

// Why a command stopped. Commands throw it; main reports it once, as text on stderr or as the
// JSON error document on stdout, and exits with its status.
class Failure {
public:
    // A status of the lock API; `during` says what was being done ("file read"). `note` adds what
    // the status alone does not tell ("3 tries left"); `extra` goes into the JSON error as it is.
    static Failure refused(uint32_t status, std::string during, std::string note = std::string(),
                           nlohmann::ordered_json extra = nlohmann::ordered_json::object());
    static Failure usage(std::string message);
    static Failure manifest(const std::string &path, size_t line, size_t column, const std::string &message);
    // `candidates`: the locks that could have been meant, as the list command describes them.
    static Failure noLock(std::string message,
                          nlohmann::ordered_json candidates = nlohmann::ordered_json::array());

    // Some locks of a provisioning failed; the result document, which says why, is out already.
    static Failure provisioning(size_t failed, size_t total);
    // Some steps of a check failed; its report, which says why, is out already.
    static Failure checkFailed(size_t failed, size_t total);

    int exitStatus() const { return exitStatus_; }
    // Whether main still has to put out the error document.
    bool wantsDocument() const { return wantsDocument_; }
    // {"error": {"code": N or null, "name": ..., "message": ..., ...}}
    nlohmann::ordered_json document() const;
    // Lines for stderr, without the program's name.
    std::string text() const;

private:
    Failure(int exitStatus, std::string message) : exitStatus_(exitStatus), message_(std::move(message)) {}

    int exitStatus_;
    std::string message_;
    std::string name_;
    bool hasStatus_ = false;
    uint32_t status_ = 0;
    std::string during_;
    std::string note_;
    nlohmann::ordered_json extra_ = nlohmann::ordered_json::object();
    size_t line_ = 0;
    size_t column_ = 0;
    nlohmann::ordered_json candidates_;
    bool wantsDocument_ = true;
};

// {"code": N, "name": "VK_..." or null, "message": the lock's text}
nlohmann::ordered_json statusJson(uint32_t status);

// Throws Failure::refused unless the status is 0.
void check(uint32_t status, const std::string &during);

#endif
