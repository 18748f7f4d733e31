// How provisioning tells what it did: the progress lines, the table and the JSON of the results.
#ifndef VELKOR_CLI_PROVISION_REPORT_H
#define VELKOR_CLI_PROVISION_REPORT_H

#include "provision.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// "file conf.bin", "developer PIN", ...
std::string stepLabel(const Manifest &manifest, const ProvisionStep &step);

// A lock's progress line while a step runs: "SERIAL  [2/5] user PIN".
std::string progressText(const st_vk_lock_desc &lock, size_t step, size_t steps, const std::string &label);

// A lock's progress line once it is through: done, or where it failed.
std::string finalText(const st_vk_lock_desc &lock, const Manifest &manifest, size_t steps,
                      const LockProvisioning &result);

// How a lock's line and the table say where it failed: "file conf.bin: 0xA008 VK_...: ...".
std::string failureText(const Manifest &manifest, const LockProvisioning &result);

// One row per lock under a heading: result, steps done, steps that changed something, failure.
std::string tableText(const std::vector<st_vk_lock_desc> &locks, const Manifest &manifest, size_t steps,
                      const std::vector<LockProvisioning> &results);

// The document of a run: the manifest, each lock's steps and failure, how many succeeded and failed.
nlohmann::ordered_json provisioningJson(const std::string &manifestPath,
                                        const std::vector<st_vk_lock_desc> &locks, const Manifest &manifest,
                                        size_t steps, const std::vector<LockProvisioning> &results);

#endif
