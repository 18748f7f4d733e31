// file ls, file new, file read, file write, file rm, key import.
#include "commands.h"
#include "failure.h"
#include "key_form.h"
#include "lock_files.h"
#include "secret.h"
#include "text_formats.h"

#include <cstdio>
#include <memory>

namespace {

// A single instance is shared by every file and key subcommand. Only the chosen subcommand's
// options get filled. Numbers stay strings until numberOption checks them.
struct FileOptions {
    std::string name;
    std::string size;
    bool readOnly = false;
    std::string access;
    std::string path; // -o, -i or the key file
    std::string offset;
    std::string length;
    bool yes = false;
};

// fileNameFits decides the limit. The offending name is quoted back in the usage error.
void checkName(const std::string &name) {
    if (!fileNameFits(name)) {
        throw Failure::usage("a file name has 1 to 16 bytes, not \"" + name + "\"");
    }
}

std::vector<st_vk_lock_file_info> filesOn(uint32_t handle, const std::string &during) {
    std::vector<st_vk_lock_file_info> files;
    // A failed listing throws the lock's status, labelled with the caller's `during`.
    check(listFiles(handle, files), during);
    return files;
}

// Refuses a name taken in any letter case before anything is created.
void checkNameFree(uint32_t handle, const std::string &name, const std::string &during) {
    if (nameTaken(filesOn(handle, during), name)) {
        throw Failure::refused(VK_ERROR_FILE_EXISTS, during);
    }
}

// The file's record, or the lock's status (a file that does not exist among them).
st_vk_lock_file_info fileInfo(uint32_t handle, const std::string &name, const std::string &during) {
    // Zero-initialised so that no field is read uninitialised. The record is returned only once
    // check has accepted the status.
    st_vk_lock_file_info info{};
    check(vk_get_file_info(handle, name.c_str(), &info), during);
    return info;
}

// Refuses, before anything is sent, bytes that do not lie within the file: a command that the lock
// would refuse half-way has then changed the first pieces already.
void checkWithinFile(const st_vk_lock_file_info &info, const std::string &name, uint32_t offset,
                     uint64_t length, const std::string &during) {
    const std::string size = std::to_string(info.size) + " bytes";
    // An offset equal to the size passes, as an empty range at the end. For example, a 100-byte
    // file accepts offset 100 with length 0.
    if (offset > info.size) {
        throw Failure::refused(VK_ERROR_FILE_RANGE, during,
                               "offset " + std::to_string(offset) + " is past the end of " + name + " (" +
                                   size + ")");
    }
    // The sum is taken in 64 bits, so a uint32 offset plus a length cannot wrap. For example,
    // offset 90 with length 20 gives 110 > 100 and is refused.
    if (offset + length > info.size) {
        throw Failure::refused(VK_ERROR_FILE_RANGE, during,
                               std::to_string(length) + " bytes from offset " + std::to_string(offset) +
                                   " reach past the end of " + name + " (" + size + ")");
    }
}

std::string filesText(const std::vector<st_vk_lock_file_info> &files) {
    std::string text;
    // The header and every row go through this 256-byte buffer. snprintf cuts off a longer row
    // instead of overrunning it.
    char line[256];
    std::snprintf(line, sizeof line, "%-16s  %-10s  %-9s  %8s  %s\n", "NAME", "TYPE", "ACCESS", "SIZE",
                  "TIME");
    text += line;
    for (const st_vk_lock_file_info &file : files) {
        const nlohmann::ordered_json json = fileJson(file);
        // A name may hold any byte: a line end or an escape sequence must not reach the terminal.
        std::snprintf(line, sizeof line, "%-16s  %-10s  %-9s  %8u  %s\n",
                      escapedText(fileNameOf(file)).c_str(), fileTypeName(file.type), accessName(file.access),
                      static_cast<unsigned>(file.size), json["time"].get<std::string>().c_str());
        text += line;
    }
    return text;
}

void listCommand(Context &context) {
    // The user PIN is enough for listing. The lock's description is not needed here.
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        const std::vector<st_vk_lock_file_info> files = filesOn(handle, "file ls");
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const st_vk_lock_file_info &file : files) {
            list.push_back(fileJson(file));
        }
        // The JSON output holds one fileJson object per file. The text output adds the lock's
        // serial above the table.
        context.out.report({{"files", list}}, "lock " + context.out.lockSerial() + "\n" + filesText(files));
    });
}

void newCommand(Context &context, const FileOptions &options) {
    checkName(options.name);
    // A size of 0 is refused by numberOption.
    const uint32_t size = numberOption("SIZE", options.size, 1, UINT32_MAX);
    uint16_t access = options.readOnly ? VK_ACCESS_READ_ONLY : VK_ACCESS_READ_WRITE;
    if (!options.access.empty()) {
        // The dereference relies on CLI11's IsMember check, which has already let through only
        // names that accessNamed knows. Without --access, the --read-only flag picks the access.
        access = *accessNamed(options.access); // checked by CLI11
    }
    const std::string during = "file new " + options.name;
    withLock(context, PinNeed::developer, [&](uint32_t handle, const st_vk_lock_desc &) {
        // The name is checked before creating, so a case-insensitive clash is refused with
        // VK_ERROR_FILE_EXISTS before the lock creates anything.
        checkNameFree(handle, options.name, during);
        check(createDataFile(handle, options.name, access, size), during);
    });
    // Reported only after withLock has returned, so a failure thrown inside it reports nothing
    // here.
    context.out.report({{"created", options.name}, {"size", size}, {"access", accessName(access)}},
                       "created " + options.name + onLock(context) + "\n");
}

void readCommand(Context &context, const FileOptions &options) {
    checkName(options.name);
    const uint32_t offset =
        options.offset.empty() ? 0 : numberOption("--offset", options.offset, 0, UINT32_MAX);
    // An optional, so that leaving --length out (read to the end) differs from --length 0 (read
    // nothing).
    const std::optional<uint32_t> length =
        options.length.empty() ? std::nullopt
                               : std::optional(numberOption("--length", options.length, 0, UINT32_MAX));
    const std::string during = "file read " + options.name;
    std::vector<uint8_t> data;
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        const st_vk_lock_file_info info = fileInfo(handle, options.name, during);
        // Without --length, a length of 0 is checked, which tests only that the offset lies within
        // the file.
        checkWithinFile(info, options.name, offset, length.value_or(0), during);
        // Without --length, the read runs to the end of the file. For example, a 100-byte file at
        // offset 40 gives 60 bytes. The check above guarantees offset <= size, so the subtraction
        // cannot go below zero.
        check(readFileBytes(handle, options.name, offset, length.value_or(info.size - offset), data), during);
    });
    // bytes() goes to the -o file, or to stdout when no path was given. The name and offset
    // describe the data.
    context.out.bytes(data, options.path, {{"name", options.name}, {"offset", offset}});
}

void writeCommand(Context &context, const FileOptions &options) {
    checkName(options.name);
    const uint32_t offset =
        options.offset.empty() ? 0 : numberOption("--offset", options.offset, 0, UINT32_MAX);
    // The input is read in full before the lock is opened, so an unreadable input stops the
    // command without touching the lock.
    const std::vector<uint8_t> data = readInput(options.path);
    const std::string during = "file write " + options.name;
    withLock(context, PinNeed::user, [&](uint32_t handle, const st_vk_lock_desc &) {
        // Even nothing to write needs a file to write it to.
        checkWithinFile(fileInfo(handle, options.name, during), options.name, offset, data.size(), during);
        // The lock API would refuse a length of 0.
        if (!data.empty()) {
            // The check above limits data.size() to the file's size, which keeps it within the
            // uint32 length the call takes.
            check(vk_write_file(handle, options.name.c_str(), offset, static_cast<uint32_t>(data.size()),
                                data.data()),
                  during);
        }
    });
    // The reported count is the input's size, and that includes 0 when nothing was sent.
    context.out.report({{"written", data.size()}, {"name", options.name}, {"offset", offset}},
                       "wrote " + std::to_string(data.size()) + " bytes to " + options.name + " at offset " +
                           std::to_string(offset) + onLock(context) + "\n");
}

void removeCommand(Context &context, const FileOptions &options) {
    checkName(options.name);
    withLock(context, PinNeed::developer, [&](uint32_t handle, const st_vk_lock_desc &lock) {
        // The question comes after the lock is opened, so it can name the lock's serial. It comes
        // before anything is deleted, so declining leaves the file in place.
        confirmOrStop(options.yes, "delete " + options.name + " from lock " + serialOf(lock) + "?");
        // No existence check comes first. A missing file is reported through the lock's own
        // status.
        check(vk_delete_file(handle, options.name.c_str()), "file rm " + options.name);
    });
    context.out.report({{"removed", options.name}}, "removed " + options.name + onLock(context) + "\n");
}

void importCommand(Context &context, const FileOptions &options) {
    checkName(options.name);
    // The key is read as a Secret, and no more than kMaxKeyFileBytes of it.
    const Secret key = readSecretFile(options.path, kMaxKeyFileBytes);
    // A key the lock would refuse is refused before anything is sent.
    if (const std::optional<std::string> problem = keyFormProblem(options.name, key, options.path)) {
        throw Failure::usage(*problem);
    }
    const std::string during = "key import " + options.name;
    withLock(context, PinNeed::developer, [&](uint32_t handle, const st_vk_lock_desc &) {
        checkNameFree(handle, options.name, during);
        // The import runs only after the name has proven free. As with file new, this needs the
        // developer PIN.
        check(importKeyFile(handle, options.name, key), during);
    });
    // The reported size is the byte count of the key as read from the file.
    context.out.report({{"imported", options.name}, {"size", key.size()}},
                       "imported " + options.name + onLock(context) + "\n");
}

// Gives every file and key subcommand the same required positional NAME, stored in the shared
// options.
CLI::App *addFileCommand(CLI::App &parent, const char *name, const char *description,
                         const std::shared_ptr<FileOptions> &options) {
    CLI::App *command = parent.add_subcommand(name, description);
    command->add_option("name", options->name, "File name on the lock, 1 to 16 bytes")
        ->type_name("NAME")
        ->required();
    return command;
}

} // namespace

void addFileCommands(CLI::App &app, CommandTable &table) {
    CLI::App *file = app.add_subcommand("file", "Files on the lock");
    // A bare "file" without one of its subcommands is a usage error from CLI11.
    file->require_subcommand(1);
    // Every handler lambda captures this shared_ptr, which keeps the options alive after this
    // function returns.
    auto options = std::make_shared<FileOptions>();

    table.add(file->add_subcommand("ls", "List the files"), listCommand);

    CLI::App *create = addFileCommand(*file, "new", "Create a data file (needs the developer PIN)", options);
    create->add_option("size", options->size, "Size in bytes")->type_name("SIZE")->required();
    // The flag's option is kept so that --access can exclude it. Giving both is refused by CLI11.
    CLI::Option *readOnly = create->add_flag("--read-only", options->readOnly, "Users may read, not write");
    create->add_option("--access", options->access, "User access: none, readonly, readwrite (the default)")
        ->type_name("ACCESS")
        ->check(CLI::IsMember({"none", "readonly", "readwrite"}))
        ->excludes(readOnly);
    // The table ties the parsed subcommand to its handler, which reads the options only after
    // parsing has filled them.
    table.add(create, [options](Context &context) { newCommand(context, *options); });

    CLI::App *read =
        addFileCommand(*file, "read", "Read a data file (whole, or from --offset for --length)", options);
    // The -o path lands in the same field that write's -i and import's key file use. Only one
    // subcommand runs at a time.
    read->add_option("-o,--output", options->path, "Write to this file instead of stdout")->type_name("FILE");
    read->add_option("--offset", options->offset, "First byte to read")->type_name("N");
    read->add_option("--length", options->length, "Bytes to read")->type_name("N");
    table.add(read, [options](Context &context) { readCommand(context, *options); });

    CLI::App *write =
        addFileCommand(*file, "write", "Write into a data file from --offset (default 0)", options);
    write->add_option("-i,--input", options->path, "Read from this file instead of stdin")->type_name("FILE");
    write->add_option("--offset", options->offset, "First byte to write")->type_name("N");
    table.add(write, [options](Context &context) { writeCommand(context, *options); });

    // Needs the developer PIN, and asks on the terminal unless --yes is given.
    CLI::App *remove = addFileCommand(*file, "rm", "Delete a file (needs the developer PIN)", options);
    remove->add_flag("--yes", options->yes, "Delete without asking on the terminal");
    table.add(remove, [options](Context &context) { removeCommand(context, *options); });

    // The key commands share the file commands' options and name rules.
    CLI::App *key = app.add_subcommand("key", "Key files on the lock");
    key->require_subcommand(1);
    CLI::App *import = addFileCommand(
        *key, "import", "Import a key: PEM, DER or raw bytes (needs the developer PIN)", options);
    import->add_option("file", options->path, "The key file")->type_name("FILE")->required();
    table.add(import, [options](Context &context) { importCommand(context, *options); });
}
