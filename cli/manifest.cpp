/*
 * Reads a provisioning manifest: a JSON object whose members name PINs, a PID seed, data files and
 * keys, each in a file of its own. loadManifest reads the text up to a limit and parses it with
 * the positions of its names and values, then ManifestReader::read checks the members in a fixed
 * order: developer PIN, user PIN, seed, files, keys. The named files are read relative to the
 * manifest's folder and their lengths are checked. Any problem throws Failure::manifest at the
 * line and column of the value or name at fault. File and key names share one set, so a key may
 * not reuse any file's name.
 */
#include "manifest.h"

#include "failure.h"
#include "json_positions.h"
#include "key_form.h"
#include "lock_files.h"
#include "output.h"
#include "text_formats.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

using json = nlohmann::json;

// Lengths the lock takes: PINs of 8 and 24 characters, seeds of 4 to 32 bytes. Checked here so that
// a wrong file is found before any lock is touched.
constexpr size_t kUserPinLength = 8;
constexpr size_t kDeveloperPinLength = 24;
constexpr size_t kMinSeed = 4;
constexpr size_t kMaxSeed = 32;
// Far beyond any lock's capacity; keeps a wrong size from exhausting memory.
constexpr uint32_t kMaxDataFileSize = 64u << 20;

// The folder keeps its slash: "dir/m.json" gives "dir/", and "m.json" gives "".
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string typeName(const json &value) {
    return value.type_name();
}

class ManifestReader {
public:
    // folder_ is derived from path_ after the move, which works only because path_ is declared
    // before folder_.
    ManifestReader(std::string path, PositionedJson document)
        : path_(std::move(path)), folder_(folderOf(path_)), document_(std::move(document)) {}

    Manifest read() {
        const json &root = document_.value;
        expectType(root, "", json::value_t::object, "an object");
        // Any other member at the top is refused, with the known names listed.
        onlyMembers("", {"developer_pin", "user_pin", "pid_seed_file", "files", "keys"});
        Manifest manifest;
        manifest.developerPin = pin("/developer_pin", kDeveloperPinLength);
        manifest.userPin = pin("/user_pin", kUserPinLength);
        if (const auto seedPath = optionalString("/pid_seed_file")) {
            manifest.pidSeed = readSeed(*seedPath, "/pid_seed_file");
        }
        manifest.files = files();
        manifest.keys = keys();
        return manifest;
    }

private:
    [[noreturn]] void failAt(const TextPosition &at, const std::string &message) const {
        throw Failure::manifest(path_, at.line, at.column, message);
    }
    // The value's position, at a JSON Pointer such as "/files/0/size".
    [[noreturn]] void failAtValue(const std::string &pointer, const std::string &message) const {
        failAt(document_.valueAt(pointer), message);
    }
    // The position of the member's name, for a member that should not be there at all.
    [[noreturn]] void failAtName(const std::string &pointer, const std::string &message) const {
        failAt(document_.nameAt(pointer), message);
    }

    // Null when absent; the empty pointer is the whole document.
    const json *member(const std::string &pointer) const {
        const json::json_pointer at(pointer);
        return document_.value.contains(at) ? &document_.value.at(at) : nullptr;
    }

    // "/files/0/size" gives "size".
    static std::string nameOf(const std::string &pointer) { return pointer.substr(pointer.rfind('/') + 1); }

    void expectType(const json &value, const std::string &pointer, json::value_t type,
                    const char *what) const {
        if (value.type() != type) {
            // The root is called "the manifest"; every other value is called by its member's name.
            failAtValue(pointer,
                        (pointer.empty() ? std::string("the manifest") : "\"" + nameOf(pointer) + "\"") +
                            " must be " + what + ", not " + typeName(value));
        }
    }

    void onlyMembers(const std::string &pointer, const std::set<std::string> &known) const {
        // Every caller has already checked that the value at `pointer` is an object.
        for (const auto &[name, value] : member(pointer)->items()) {
            if (known.count(name) == 0) {
                std::string list;
                for (const std::string &k : known) {
                    list += (list.empty() ? "" : ", ") + k;
                }
                // The name is escaped as JSON Pointer syntax, so "a/b" becomes "/a~1b" and its
                // position can be found.
                failAtName(pointer + (json::json_pointer() / name).to_string(),
                           "unknown member \"" + name + "\" (known here: " + list + ")");
            }
        }
    }

    // Absent gives nullopt; a present member must be a non-empty string.
    std::optional<std::string> optionalString(const std::string &pointer) const {
        const json *value = member(pointer);
        if (value == nullptr) {
            return std::nullopt;
        }
        expectType(*value, pointer, json::value_t::string, "a string");
        if (value->get_ref<const std::string &>().empty()) {
            failAtValue(pointer, "\"" + nameOf(pointer) + "\" must not be empty");
        }
        return value->get<std::string>();
    }

    // A JSON number, or a string of decimal or 0x hexadecimal digits.
    std::optional<uint32_t> optionalNumber(const std::string &pointer, uint32_t min, uint32_t max) const {
        const json *value = member(pointer);
        if (value == nullptr) {
            return std::nullopt;
        }
        std::optional<uint32_t> number;
        // Only an unsigned integer that fits 32 bits counts. Negative, fractional or larger
        // numbers, and other types, leave `number` empty and fail, as do values outside min to
        // max.
        if (value->is_number_unsigned() && value->get<uint64_t>() <= UINT32_MAX) {
            number = static_cast<uint32_t>(value->get<uint64_t>());
        } else if (value->is_string()) {
            number = parseNumber(value->get<std::string>());
        }
        if (!number || *number < min || *number > max) {
            failAtValue(pointer, "\"" + nameOf(pointer) + "\" must be a number from " + std::to_string(min) +
                                     " to " + std::to_string(max) + " (decimal or \"0x\" hexadecimal)");
        }
        return number;
    }

    std::string pathOf(const std::string &relative) const {
        // An absolute path stays as it is; any other path is relative to the manifest's folder, or
        // to the working directory when the manifest path has no slash.
        return !relative.empty() && relative[0] == '/' ? relative : folder_ + relative;
    }

    // A file the manifest names, read by `reader`; unreadable ones are refused at the member that
    // names them.
    Secret readNamed(const std::string &relative, const std::string &pointer, size_t maxBytes,
                     Secret (*reader)(const std::string &, size_t) = readSecretFile) const {
        try {
            return reader(pathOf(relative), maxBytes);
        } catch (const Failure &failure) {
            const std::string text = failure.text();
            // The last character is dropped: the failure's text ends its line, since reportFailure
            // prints it without adding a line end.
            failAtValue(pointer, text.substr(0, text.size() - 1));
        }
    }

    // An absent member gives null; a given one must hold exactly `length` characters, for example
    // 24 for the developer PIN.
    std::shared_ptr<Secret> readPin(const std::string &pointer, size_t length) const {
        const auto relative = optionalString(pointer);
        if (!relative) {
            return nullptr;
        }
        auto pin = std::make_shared<Secret>(readNamed(*relative, pointer, kMaxPinBytes, readPinFileOf));
        if (pin->size() != length) {
            failAtValue(pointer, *relative + " must hold a PIN of " + std::to_string(length) + " characters");
        }
        return pin;
    }

    std::optional<ManifestPin> pin(const std::string &pointer, size_t length) const {
        const json *value = member(pointer);
        if (value == nullptr) {
            return std::nullopt;
        }
        expectType(*value, pointer, json::value_t::object, "an object");
        onlyMembers(pointer, {"current_file", "new_file", "retries"});
        ManifestPin pin;
        pin.current = readPin(pointer + "/current_file", length);
        pin.next = readPin(pointer + "/new_file", length);
        // From 0 to VK_MAX_RETRY_LIMIT; a retry limit is set only together with a new PIN.
        if (const auto retries = optionalNumber(pointer + "/retries", 0, VK_MAX_RETRY_LIMIT)) {
            pin.retries = static_cast<uint16_t>(*retries);
        }
        if (!pin.current && !pin.next) {
            failAtValue(pointer, "give \"current_file\", \"new_file\" or both");
        }
        if (pin.retries && !pin.next) {
            failAtName(pointer + "/retries", "\"retries\" is set with a change: give \"new_file\" too");
        }
        return pin;
    }

    std::shared_ptr<Secret> readSeed(const std::string &relative, const std::string &pointer) const {
        // At most kMaxSeed bytes are read; fewer than kMinSeed are refused.
        auto seed = std::make_shared<Secret>(readNamed(relative, pointer, kMaxSeed, readLineFile));
        if (seed->size() < kMinSeed) {
            failAtValue(pointer, relative + " must hold a seed of 4 to 32 bytes");
        }
        return seed;
    }

    // Callers check first that the member is there.
    const json &array(const std::string &pointer) const {
        const json *value = member(pointer);
        expectType(*value, pointer, json::value_t::array, "an array");
        return *value;
    }

    std::string fileName(const std::string &pointer, std::set<std::string> &names) const {
        const json *value = member(pointer + "/name");
        if (value == nullptr) {
            failAtValue(pointer, "\"name\" is missing");
        }
        // The member was checked just above, so optionalString gives a value or fails.
        const std::string name = *optionalString(pointer + "/name");
        if (!fileNameFits(name)) {
            failAtValue(pointer + "/name", "a file name has 1 to 16 bytes, none of them zero");
        }
        // The lock tells names apart by case, but programs that look them up may not.
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        // Keyed by the folded name, so "Data" and "data" clash, and so do a file and a key.
        if (!names.insert(folded).second) {
            failAtValue(pointer + "/name", "\"" + name + "\" is named twice (in some letter case)");
        }
        return name;
    }

    std::vector<ManifestFile> files() {
        std::vector<ManifestFile> files;
        if (member("/files") == nullptr) {
            return files;
        }
        const json &list = array("/files");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string pointer = "/files/" + std::to_string(i);
            expectType(list[i], pointer, json::value_t::object, "an object");
            onlyMembers(pointer, {"name", "size", "access", "contents_file"});
            ManifestFile file;
            file.name = fileName(pointer, names_);
            // "readwrite" when absent.
            const std::string access = optionalString(pointer + "/access").value_or("readwrite");
            const std::optional<uint16_t> accessValue = accessNamed(access);
            if (!accessValue) {
                failAtValue(pointer + "/access", "\"access\" is \"none\", \"readonly\" or \"readwrite\"");
            }
            file.access = *accessValue;
            // From 1 to kMaxDataFileSize; 0 is refused.
            const std::optional<uint32_t> size = optionalNumber(pointer + "/size", 1, kMaxDataFileSize);
            if (const auto contentsPath = optionalString(pointer + "/contents_file")) {
                const Secret contents =
                    readNamed(*contentsPath, pointer + "/contents_file", kMaxDataFileSize);
                // Contents longer than a given size are refused.
                if (size && contents.size() > *size) {
                    failAtValue(pointer + "/size", *contentsPath + " holds " +
                                                       std::to_string(contents.size()) +
                                                       " bytes, more than the size");
                }
                // Without a size, empty contents would make a file of 0 bytes.
                if (!size && contents.empty()) {
                    failAtValue(pointer + "/contents_file", *contentsPath + " is empty: give a \"size\"");
                }
                // Zeros fill the file to its size: with a size of 10 and 4 bytes of contents, 6
                // zero bytes follow.
                file.size = size.value_or(static_cast<uint32_t>(contents.size()));
                file.contents.emplace(contents.data(), contents.data() + contents.size());
                file.contents->resize(file.size, 0);
            } else if (size) {
                file.size = *size;
            } else {
                failAtValue(pointer, "a file needs a \"size\" or a \"contents_file\"");
            }
            files.push_back(std::move(file));
        }
        return files;
    }

    std::vector<ManifestKey> keys() {
        std::vector<ManifestKey> keys;
        if (member("/keys") == nullptr) {
            return keys;
        }
        const json &list = array("/keys");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string pointer = "/keys/" + std::to_string(i);
            expectType(list[i], pointer, json::value_t::object, "an object");
            onlyMembers(pointer, {"name", "file"});
            ManifestKey key;
            key.name = fileName(pointer, names_);
            const auto keyPath = optionalString(pointer + "/file");
            if (!keyPath) {
                failAtValue(pointer, "\"file\" is missing");
            }
            // Read up to kMaxKeyFileBytes; keyFormProblem then checks the contents against the
            // key's name.
            key.contents = std::make_shared<Secret>(readNamed(*keyPath, pointer + "/file", kMaxKeyFileBytes));
            if (const std::optional<std::string> problem =
                    keyFormProblem(key.name, *key.contents, *keyPath)) {
                failAtValue(pointer + "/file", *problem);
            }
            keys.push_back(std::move(key));
        }
        return keys;
    }

    std::string path_;
    std::string folder_;
    PositionedJson document_;
    std::set<std::string> names_; // of files and keys alike: one name, one file on the lock
};

std::string readManifestText(const std::string &path) {
    // One byte past the limit shows where the parser has to refuse it.
    const std::vector<uint8_t> bytes = readInputPrefix(path, kMaxJsonBytes + 1);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

Manifest loadManifest(const std::string &path) {
    std::string text = readManifestText(path);
    PositionedJson document;
    try {
        document = parsePositionedJson(std::move(text));
    } catch (const JsonSyntaxError &error) {
        throw Failure::manifest(path, error.at.line, error.at.column, error.message);
    }
    return ManifestReader(path, std::move(document)).read();
}
