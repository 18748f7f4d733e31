#ifndef VELKOR_CLI_OUTPUT_H
#define VELKOR_CLI_OUTPUT_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Where a command's result goes: one JSON document on stdout with --json, else text (or raw bytes).
class Output {
public:
    explicit Output(bool json) : json_(json) {}

    bool json() const { return json_; }
    // The lock a command acted on: every document reported from then on names it ("serial").
    void actedOn(std::string serial) { serial_ = std::move(serial); }
    const std::string &lockSerial() const { return serial_; }
    // The document in JSON mode, else the text (nothing when empty).
    void report(const nlohmann::ordered_json &document, const std::string &text) const;
    // Result bytes: written to `path` (the document then names it), else to stdout, raw or, in JSON
    // mode, as "hex" in the document. The document gets "length" either way.
    void bytes(const std::vector<uint8_t> &data, const std::string &path,
               nlohmann::ordered_json document) const;

private:
    bool json_;
    std::string serial_;
};

// A JSON document as text; bytes that are not UTF-8 (names and texts from a lock) are replaced.
std::string jsonText(const nlohmann::ordered_json &document);

// All of a file, or of stdin for "" or "-". Failure::usage when it cannot be read or holds more
// than the lock API can take in one call.
std::vector<uint8_t> readInput(const std::string &path);
// Its first maxBytes bytes at most: the rest is not read.
std::vector<uint8_t> readInputPrefix(const std::string &path, size_t maxBytes);

// Failure::usage when it cannot be written.
void writeFileBytes(const std::string &path, const uint8_t *data, size_t length);

#endif
