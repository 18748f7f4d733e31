/* Walks the first attached lock through the SDK's C interface: lists the
 * locks, opens one, verifies and changes its PINs, reads its information,
 * sets its PID from a seed and returns it to its factory state. Prints one
 * line per step; exits 1 at the first failure. Simulated locks are used only
 * when their directory is given: velkor_walk [SIMULATOR_DIR]. */
#include "r4_api.h"
#include "vk_api.h"

#include <stdio.h>
#include <string.h>

#define MAX_LOCKS 16

static const char factory_developer_pin[] = "314159265358979323846264";
static const char new_developer_pin[] = "abcdefghijklmnopqrstuvwx";
static const char new_user_pin[] = "11223344";
static const char seed[] = "my product seed";

static int check(const char *step, uint32_t status) {
    if (status != 0) {
        fprintf(stderr, "%s failed: 0x%08X %s\n", step, (unsigned)status,
                lockErrorText(status, VK_LANGUAGE_ENGLISH));
    }
    return status == 0;
}

/* Reads four bytes as a little-endian value; bytes 78 56 34 12 give 0x12345678. */
static uint32_t le32(const uint8_t *bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

static int list_locks(st_vk_lock_desc *descs, uint32_t *count) {
    r4_dev_info records[MAX_LOCKS];
    uint32_t core_count = 0;
    uint32_t i;
    memset(descs, 0, sizeof(st_vk_lock_desc) * MAX_LOCKS);
    /* Locks are counted both through the SDK and through the core R4 enumeration, and both counts
       are printed. The function reports success only if the SDK found at least one lock. */
    if (!check("vk_enum_locks", vk_enum_locks(descs, MAX_LOCKS, count)) ||
        !check("R4Enumerate", R4Enumerate(32, 0, MAX_LOCKS, records, &core_count))) {
        return 0;
    }
    printf("locks: %u (core: %u)\n", (unsigned)*count, (unsigned)core_count);
    for (i = 0; i < *count; ++i) {
        printf("lock %u: %s pid 0x%08X%s\n", (unsigned)i, descs[i].path, (unsigned)descs[i].pid,
               (descs[i].flags & VK_LOCK_SIMULATED) ? " simulated" : "");
    }
    return *count > 0;
}

static int change_pins(uint32_t handle) {
    uint8_t status[12];
    if (!check("verify developer PIN", vk_verify_pin(handle, VK_PIN_DEVELOPER, factory_developer_pin)) ||
        !check("device status", vk_get_device_status(handle, status))) {
        return 0;
    }
    /* Byte 10 of the 12-byte device status is printed as the verified level. */
    printf("verified level: %u\n", (unsigned)status[10]);
    /* The user PIN is set with an empty old PIN and then verified. The developer PIN changes last,
       from its factory value, so the developer verification used by the earlier steps stays valid. */
    if (!check("set user PIN", vk_change_pin(handle, VK_PIN_USER, 5, "", new_user_pin)) ||
        !check("verify user PIN", vk_verify_pin(handle, VK_PIN_USER, new_user_pin)) ||
        !check("change developer PIN",
               vk_change_pin(handle, VK_PIN_DEVELOPER, 0, factory_developer_pin, new_developer_pin))) {
        return 0;
    }
    printf("PINs changed\n");
    return 1;
}

static int show_information(uint32_t handle) {
    uint8_t all[44];
    uint32_t capacity = sizeof all;
    if (!check("all items", vk_get_device_info(handle, VK_INFO_ALL_ITEMS, all, &capacity))) {
        return 0;
    }
    /* Offsets into the 44-byte record: PID at 0, capacity at 24, free space at 28, firmware bytes
       32 to 35 printed from high to low, and bit 0x02 of byte 40 as the developer-PIN-changed
       flag. */
    printf("pid 0x%08X firmware %u.%u.%u.%u capacity %u free %u developer PIN changed %s\n",
           (unsigned)le32(all), (unsigned)all[35], (unsigned)all[34], (unsigned)all[33], (unsigned)all[32],
           (unsigned)le32(all + 24), (unsigned)le32(all + 28), (all[40] & 0x02) ? "yes" : "no");
    return 1;
}

static int set_pid(uint32_t handle) {
    uint8_t pid[4];
    uint32_t capacity = sizeof pid;
    if (!check("set PID", vk_set_pid(handle, seed, (uint32_t)strlen(seed))) ||
        !check("read PID", vk_get_device_info(handle, 0, pid, &capacity))) {
        return 0;
    }
    printf("new pid 0x%08X\n", (unsigned)le32(pid));
    return 1;
}

static int reset(uint32_t handle) {
    if (!check("factory reset", vk_factory_reset(handle)) ||
        !check("factory developer PIN", vk_verify_pin(handle, VK_PIN_DEVELOPER, factory_developer_pin))) {
        return 0;
    }
    printf("reset to factory state\n");
    return 1;
}

/* Status codes by name from the SDK's headers: a lock opened for a PID it
 * does not have. */
static int refusals(void) {
    r4_dev_info records[MAX_LOCKS];
    uint32_t count = 0;
    R4HANDLE handle = 0;
    uint32_t status;
    if (!check("R4Enumerate", R4Enumerate(32, 0, MAX_LOCKS, records, &count)) || count == 0) {
        return 0;
    }
    status = R4OpenVelkorByDevInfo(&records[0], 0x0BADF00Du, &handle);
    /* Any other status, success included, fails this step. */
    if (status != VK_ERROR_NO_PID_DEVICE) {
        fprintf(stderr, "open for another PID: 0x%04X\n", (unsigned)status);
        return 0;
    }
    printf("other PID refused\n");
    return 1;
}

int main(int argc, char **argv) {
    st_vk_lock_desc descs[MAX_LOCKS];
    uint32_t count = 0;
    uint32_t handle = 0;
    int done;
    printf("library %s\n", vk_library_version());
    /* Simulated locks are switched on only when a directory is given; otherwise real locks are
       listed. */
    if (argc > 1 && !check("simulated locks", vk_use_simulated_locks(argv[1]))) {
        return 1;
    }
    if (!list_locks(descs, &count) || !check("vk_open", vk_open(&descs[0], VK_OPEN_EXCLUSIVE, &handle))) {
        return 1;
    }
    done = change_pins(handle) && show_information(handle) && set_pid(handle) && reset(handle);
    if (!check("vk_close", vk_close(handle))) {
        return 1;
    }
    /* Closing the same handle a second time must be refused with VK_ERROR_INVALID_HANDLE. */
    if (vk_close(handle) != VK_ERROR_INVALID_HANDLE) {
        fprintf(stderr, "a closed handle was taken again\n");
        return 1;
    }
    /* refusals runs only when the walk succeeded, and only after the lock has been closed. */
    return done && refusals() ? 0 : 1;
}
