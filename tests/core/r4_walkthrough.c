/* A client of the core that knows only its public header, in plain C: find a
 * lock, open it, log in, run one record through the resident program, close. */
#include "core/r4_api.h"

#include <stddef.h>
#include <string.h>

uint32_t r4_walkthrough(uint32_t pid, const char *login_value, uint16_t *program_status);

uint32_t r4_walkthrough(uint32_t pid, const char *login_value, uint16_t *program_status) {
    r4_dev_info records[8];
    uint32_t count = 0;
    uint32_t status = R4Enumerate(32, 1, 8, records, &count);
    if (status != 0) {
        return status;
    }
    const r4_dev_info *chosen = NULL;
    for (uint32_t i = 0; i < count && i < 8 && chosen == NULL; ++i) {
        if (records[i].identity == pid) {
            chosen = &records[i];
        }
    }
    if (chosen == NULL) {
        return 0x2001;
    }

    R4HANDLE handle = 0;
    status = R4OpenVelkorByDevInfo(chosen, pid, &handle);
    if (status != 0) {
        return status;
    }
    status = QXLogin(handle, login_value, (uint32_t)strlen(login_value), 0);
    if (status == 0) {
        const uint8_t target[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};
        const uint8_t record[8] = {30, 0, 0, 0, 0x7F, 0, 0, 0}; /* an opcode the program does not know */
        uint8_t reply[64];
        uint32_t length = 0;
        status = QXExecuteTarget(handle, target, record, sizeof record, reply, sizeof reply, &length);
        if (status == 0 && length >= 8) {
            *program_status = (uint16_t)(reply[4] | (reply[5] << 8));
        }
    }
    const uint32_t closed = R4Close(handle);
    return status != 0 ? status : closed;
}
