#ifndef VELKOR_CLI_MANIFEST_H
#define VELKOR_CLI_MANIFEST_H

#include "secret.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A provisioning manifest with everything it names already read, so that nothing can fail for
// want of a file once the first lock is touched. The format is in cli/README.md.
struct ManifestPin {
    std::shared_ptr<Secret> current; // null when not given
    std::shared_ptr<Secret> next;    // the new PIN; null when not given
    std::optional<uint16_t> retries;
};

struct ManifestFile {
    std::string name;
    uint32_t size = 0;
    uint16_t access = 0;
    std::optional<std::vector<uint8_t>> contents; // padded with zeros to the size
};

struct ManifestKey {
    std::string name;
    std::shared_ptr<Secret> contents;
};

struct Manifest {
    std::optional<ManifestPin> developerPin;
    std::optional<ManifestPin> userPin;
    std::shared_ptr<Secret> pidSeed;
    std::vector<ManifestFile> files;
    std::vector<ManifestKey> keys;
};

// Reads and checks the manifest and the files it names. Throws Failure::manifest with the line and
// column of what it refuses (Failure::usage when the manifest itself cannot be read).
Manifest loadManifest(const std::string &path);

#endif
