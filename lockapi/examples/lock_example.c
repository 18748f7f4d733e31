/* A tour of the Velkor lock library, written as a program of your own would
 * use it: list the attached locks, open the first one and show what it is,
 * read a data file from it, and watch for locks being plugged in and out
 * for a bounded time.
 *
 *   velkor-lock-example [--simulated DIR] [--file NAME] [--watch SECONDS] [--changes N]
 *
 * --simulated DIR  also see the simulated locks that velkor-sim keeps in DIR
 *                  (the library sees real locks only unless a program asks)
 * --file NAME      read the data file NAME after verifying the user PIN,
 *                  which comes from the environment variable VELKOR_USER_PIN
 * --watch SECONDS  then report locks plugged in and out for that long
 * --changes N      stop watching after N changes
 *
 * Exit status: 0 done, 1 the library or a lock refused, 2 usage error.
 * Build: see README.md. */
#define _POSIX_C_SOURCE 200809L /* poll, clock_gettime */

#include <vk_api.h>

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_LOCKS 16
#define MAX_FILE_BYTES 4096
#define SHOWN_BYTES 16

struct options {
    const char *simulated_dir;
    const char *file_name;
    long watch_seconds;
    long max_changes;
};

/* Says what failed, by the status's name and text, and gives 0 for failure. */
static int check(const char *what, uint32_t status) {
    const char *name;
    if (status == VK_SUCCESS) {
        return 1;
    }
    name = vk_status_name(status);
    fprintf(stderr, "%s failed: 0x%04X %s (%s)\n", what, (unsigned)status, name != NULL ? name : "?",
            vk_status_text(status));
    return 0;
}

static uint32_t le32(const uint8_t *bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

static uint16_t le16(const uint8_t *bytes) {
    return (uint16_t)(bytes[0] | bytes[1] << 8);
}

static void print_hex(const uint8_t *bytes, size_t length) {
    size_t i;
    for (i = 0; i < length; ++i) {
        printf("%02X", (unsigned)bytes[i]);
    }
}

/* A lock whose identity the enumeration could not read carries sixteen 0xFF
 * bytes as its device identifier. */
static int identity_unread(const st_vk_lock_desc *desc) {
    size_t i;
    for (i = 0; i < sizeof desc->device_id; ++i) {
        if (desc->device_id[i] != 0xFF) {
            return 0;
        }
    }
    return 1;
}

/* Lists the attached locks into descs; reads the identity of those the
 * enumeration could not, each on its own, so that one silent lock hides no
 * other. Gives the number of locks, or -1. */
static long list_locks(st_vk_lock_desc *descs) {
    uint32_t count = 0;
    uint32_t statuses[MAX_LOCKS];
    uint32_t i;
    int unread = 0;
    memset(descs, 0, sizeof(st_vk_lock_desc) * MAX_LOCKS);
    if (!check("vk_enum_locks", vk_enum_locks(descs, MAX_LOCKS, &count))) {
        return -1;
    }
    for (i = 0; i < count; ++i) {
        unread |= identity_unread(&descs[i]);
    }
    if (unread && !check("vk_identify_locks", vk_identify_locks(descs, count, statuses))) {
        return -1;
    }
    printf("locks: %u\n", (unsigned)count);
    for (i = 0; i < count; ++i) {
        printf("lock %u: ", (unsigned)i);
        if (unread && statuses[i] != VK_SUCCESS) {
            printf("%s not identified: %s\n", descs[i].path, vk_status_text(statuses[i]));
            continue;
        }
        printf("serial ");
        print_hex(descs[i].device_id, sizeof descs[i].device_id);
        printf(" pid 0x%08X %s%s\n", (unsigned)descs[i].pid, descs[i].path,
               descs[i].flags & VK_LOCK_SIMULATED ? " (simulated)" : "");
    }
    return (long)count;
}

/* The lock's information items and its verified PIN level. */
static int show_info(uint32_t handle) {
    uint8_t items[44];
    uint8_t status[12];
    uint32_t capacity = sizeof items;
    if (!check("vk_get_device_info", vk_get_device_info(handle, VK_INFO_ALL_ITEMS, items, &capacity)) ||
        !check("vk_get_device_status", vk_get_device_status(handle, status))) {
        return 0;
    }
    printf("pid 0x%08X\n", (unsigned)le32(items + 0));
    printf("firmware %u.%u.%u.%u\n", (unsigned)items[35], (unsigned)items[34], (unsigned)items[33],
           (unsigned)items[32]);
    printf("capacity %lu bytes, %lu free\n", (unsigned long)le32(items + 24),
           (unsigned long)le32(items + 28));
    printf("user PIN tries left %u, developer PIN tries left %u\n", (unsigned)le16(items + 36),
           (unsigned)le16(items + 38));
    printf("developer PIN changed: %s\n", items[40] & 0x02 ? "yes" : "no");
    printf("verified PIN level %u\n", (unsigned)status[10]);
    return 1;
}

/* Wipes a secret so that it does not stay behind in memory. */
static void wipe(char *secret, size_t length) {
    volatile char *bytes = secret;
    while (length-- > 0) {
        *bytes++ = 0;
    }
}

/* Verifies the user PIN from VELKOR_USER_PIN. A PIN of the wrong length is
 * refused by the library before it costs a try. */
static int verify_user_pin(uint32_t handle) {
    char pin[16];
    const char *from_environment = getenv("VELKOR_USER_PIN");
    uint32_t status;
    if (from_environment == NULL || strlen(from_environment) >= sizeof pin) {
        fprintf(stderr, "set VELKOR_USER_PIN to the lock's user PIN (8 characters)\n");
        return 0;
    }
    strcpy(pin, from_environment);
    status = vk_verify_pin(handle, VK_PIN_USER, pin);
    wipe(pin, sizeof pin);
    return check("vk_verify_pin", status);
}

/* Reads the data file (at most its first 4096 bytes) and shows its size and
 * first bytes. */
static int read_file(uint32_t handle, const char *name) {
    st_vk_lock_file_info info;
    uint8_t data[MAX_FILE_BYTES];
    uint32_t length;
    if (!verify_user_pin(handle) || !check("vk_get_file_info", vk_get_file_info(handle, name, &info))) {
        return 0;
    }
    if (info.type != VK_FILE_DATA) {
        fprintf(stderr, "%s is not a data file\n", name);
        return 0;
    }
    printf("file %s: %lu bytes\n", info.name, (unsigned long)info.size);
    length = info.size < MAX_FILE_BYTES ? info.size : MAX_FILE_BYTES;
    if (length == 0) {
        return 1;
    }
    if (!check("vk_read_file", vk_read_file(handle, name, 0, length, data))) {
        return 0;
    }
    printf("read %lu bytes, first: ", (unsigned long)length);
    print_hex(data, length < SHOWN_BYTES ? length : SHOWN_BYTES);
    printf("\n");
    return 1;
}

/* Opens the first lock in shared mode, shows it, reads the file if asked. */
static int use_first_lock(const st_vk_lock_desc *desc, const char *file_name) {
    uint32_t handle = 0;
    int done;
    if (!check("vk_open", vk_open(desc, VK_OPEN_SHARED, &handle))) {
        return 0;
    }
    done = show_info(handle) && (file_name == NULL || read_file(handle, file_name));
    if (!check("vk_close", vk_close(handle))) {
        done = 0;
    }
    return done;
}

static long milliseconds_left(const struct timespec *deadline) {
    struct timespec now;
    long left;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left = (long)(deadline->tv_sec - now.tv_sec) * 1000 + (deadline->tv_nsec - now.tv_nsec) / 1000000;
    return left > 0 ? left : 0;
}

/* Reports locks plugged in and out until the time is up or max_changes
 * changes were seen (0: no such limit). The watch was opened before the
 * first listing, so nothing plugged in since then is missed. */
static int watch(vk_watch *watcher, long seconds, long max_changes) {
    st_vk_lock_desc descs[MAX_LOCKS];
    struct timespec deadline;
    long changes = 0;
    struct pollfd ready;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += seconds;
    ready.fd = vk_watch_fd(watcher);
    ready.events = POLLIN;
    printf("watching for %ld s\n", seconds);
    while (max_changes == 0 || changes < max_changes) {
        uint32_t seen = 0;
        const long left = milliseconds_left(&deadline);
        const int polled = left > 0 ? poll(&ready, 1, (int)left) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0) {
            perror("poll");
            return 0;
        }
        if (polled == 0) {
            break;
        }
        /* A failed read may have lost changes: say so and stop watching. */
        if (!check("vk_watch_read", vk_watch_read(watcher, &seen))) {
            return 0;
        }
        if (seen == 0) {
            continue;
        }
        if (seen & VK_CHANGE_ARRIVAL) {
            printf("a lock arrived\n");
        }
        if (seen & VK_CHANGE_REMOVAL) {
            printf("a lock left\n");
        }
        ++changes;
        if (list_locks(descs) < 0) {
            return 0;
        }
    }
    printf("watched: %ld changes\n", changes);
    return 1;
}

static int parse_count(const char *text, long *value) {
    char *end = NULL;
    errno = 0;
    *value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && *value >= 0 && *value <= 86400;
}

static int parse_options(int argc, char **argv, struct options *options) {
    int i;
    memset(options, 0, sizeof *options);
    for (i = 1; i < argc; ++i) {
        const char *option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : NULL;
        if (value == NULL) {
            return 0;
        }
        if (strcmp(option, "--simulated") == 0) {
            options->simulated_dir = value;
        } else if (strcmp(option, "--file") == 0) {
            options->file_name = value;
        } else if (strcmp(option, "--watch") == 0) {
            if (!parse_count(value, &options->watch_seconds)) {
                return 0;
            }
        } else if (strcmp(option, "--changes") == 0) {
            if (!parse_count(value, &options->max_changes)) {
                return 0;
            }
        } else {
            return 0;
        }
        ++i;
    }
    return 1;
}

int main(int argc, char **argv) {
    struct options options;
    st_vk_lock_desc descs[MAX_LOCKS];
    vk_watch *watcher = NULL;
    long count;
    int done;

    if (!parse_options(argc, argv, &options)) {
        fprintf(stderr, "usage: %s [--simulated DIR] [--file NAME] [--watch SECONDS] [--changes N]\n",
                argv[0]);
        return 2;
    }
    /* Lines appear as they are printed, also into a pipe. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("library %s (built with headers %d.%d.%d)\n", vk_library_version(), VK_VERSION_MAJOR,
           VK_VERSION_MINOR, VK_VERSION_PATCH);

    if (options.simulated_dir != NULL &&
        !check("vk_use_simulated_locks", vk_use_simulated_locks(options.simulated_dir))) {
        return 1;
    }
    if (options.watch_seconds > 0 && !check("vk_watch_open", vk_watch_open(&watcher))) {
        return 1;
    }

    count = list_locks(descs);
    done = count >= 0;
    if (count > 0 && identity_unread(&descs[0])) {
        printf("the first lock could not be identified; not opening it\n");
    } else if (count > 0) {
        done = use_first_lock(&descs[0], options.file_name);
    }
    if (done && watcher != NULL) {
        done = watch(watcher, options.watch_seconds, options.max_changes);
    }
    vk_watch_close(watcher);
    return done ? 0 : 1;
}
