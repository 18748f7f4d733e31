/* Walks the files and keys of the first attached lock through the SDK's C
 * interface: creates, writes, reads, lists and deletes a data file, imports
 * a PEM key made by openssl and two raw keys, and has the lock encrypt,
 * decrypt, sign, verify and compute an HMAC. What only OpenSSL can confirm
 * is written to OUT_DIR for the caller to check:
 *   message.bin     4000 bytes the lock works on
 *   aes_cbc.bin     message.bin under AES-128-CBC, key and IV below
 *   rsa_plain.bin   100 bytes, and rsa.bin, them under the key, PKCS #1 v1.5
 *   signature.bin   RSA signature over message.bin's first 1000 bytes
 *                   (signed.bin), SHA-256
 *   hmac.bin        HMAC-SHA-256 of message.bin, key below
 * Usage: velkor_files_keys KEY.pem OUT_DIR. Prints one line per step; exits
 * 1 at the first failure. */
#include "vk_api.h"

#include <stdio.h>
#include <string.h>

/* Room for this many lock descriptors; vk_enum_locks is told this limit. */
#define MAX_LOCKS 16
#define MESSAGE_SIZE 4000
#define SIGNED_SIZE 1000
#define RSA_PLAIN_SIZE 100
#define MAX_KEY_FILE 8192

/* This PIN is verified straight after the lock is opened, before any file is created. */
static const char developer_pin[] = "314159265358979323846264";
/* Keys the checker of OUT_DIR knows too. */
static const uint8_t aes_key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
static const uint8_t iv[16] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                               0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
static const char hmac_key[] = "velkor-hmac-key";

/* The buffers are static, so they stay off the stack. output and back are reused by every step, so
   each step overwrites the previous result after writing it out. */
static uint8_t message[MESSAGE_SIZE];
static uint8_t output[MESSAGE_SIZE];
static uint8_t back[MESSAGE_SIZE];

/* Zero is success. Any other status prints the step, the code in hex and its English text, and
   yields 0, so steps can be chained with && and stop at the first failure. */
static int check(const char *step, uint32_t status) {
    if (status != 0) {
        fprintf(stderr, "%s failed: 0x%08X %s\n", step, (unsigned)status,
                lockErrorText(status, VK_LANGUAGE_ENGLISH));
    }
    return status == 0;
}

/* A path longer than 1023 characters is truncated by snprintf. The function yields 1 only if every
   byte was written and fclose succeeded, because a buffered write error may surface only when the
   file is closed. */
static int write_out(const char *dir, const char *name, const void *data, size_t size) {
    char path[1024];
    FILE *file;
    size_t written;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    file = fopen(path, "wb");
    if (file == NULL) {
        fprintf(stderr, "cannot write %s\n", path);
        return 0;
    }
    written = fwrite(data, 1, size, file);
    return fclose(file) == 0 && written == size;
}

static int open_first_lock(uint32_t *handle) {
    st_vk_lock_desc descs[MAX_LOCKS];
    uint32_t count = 0;
    /* The descriptors are zeroed before enumeration, so entries the SDK does not fill hold no
       stack garbage. */
    memset(descs, 0, sizeof descs);
    if (!check("vk_enum_locks", vk_enum_locks(descs, MAX_LOCKS, &count))) {
        return 0;
    }
    if (count == 0) {
        fprintf(stderr, "no lock attached\n");
        return 0;
    }
    /* The first enumerated lock is always taken, opened exclusively, and the developer PIN is
       verified at once. */
    return check("vk_open", vk_open(&descs[0], VK_OPEN_EXCLUSIVE, handle)) &&
           check("verify developer PIN", vk_verify_pin(*handle, VK_PIN_DEVELOPER, developer_pin));
}

static uint32_t create(uint32_t handle, const char *name, uint8_t type, uint16_t access, uint32_t size) {
    st_vk_lock_file_info info;
    memset(&info, 0, sizeof info);
    /* strncpy copies at most 16 bytes. All names used here are shorter than that, and the memset
       has already zeroed the rest. */
    strncpy(info.name, name, 16);
    info.type = type;
    info.access = access;
    info.size = size;
    return vk_create_file(handle, &info);
}

static int list(uint32_t handle) {
    st_vk_lock_file_info infos[VK_MAX_LISTED_FILES];
    uint32_t count = 0;
    uint32_t i;
    if (!check("vk_list_files", vk_list_files(handle, infos, VK_MAX_LISTED_FILES, &count))) {
        return 0;
    }
    printf("files: %u\n", (unsigned)count);
    /* When more than one file exists, the listing is repeated with room for only 1; the SDK must
       then return VK_ERROR_FILE_COUNT_MAX instead of a cut-down list. */
    if (count > 1 && vk_list_files(handle, infos, 1, &count) != VK_ERROR_FILE_COUNT_MAX) {
        fprintf(stderr, "a listing larger than its room was not refused\n");
        return 0;
    }
    for (i = 0; i < count; ++i) {
        printf("file %s type %u size %u\n", infos[i].name, (unsigned)infos[i].type, (unsigned)infos[i].size);
    }
    return 1;
}

static int data_file(uint32_t handle) {
    st_vk_lock_file_info info;
    /* The data file is created at exactly MESSAGE_SIZE bytes, then written and read whole from
       offset 0. Its information is fetched only to print the stored size. */
    if (!check("create data file",
               create(handle, "notes.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, MESSAGE_SIZE)) ||
        !check("write data file", vk_write_file(handle, "notes.dat", 0, MESSAGE_SIZE, message)) ||
        !check("read data file", vk_read_file(handle, "notes.dat", 0, MESSAGE_SIZE, back)) ||
        !check("data file information", vk_get_file_info(handle, "notes.dat", &info))) {
        return 0;
    }
    if (memcmp(back, message, MESSAGE_SIZE) != 0) {
        fprintf(stderr, "the data file reads back otherwise\n");
        return 0;
    }
    printf("data file read back: %u bytes\n", (unsigned)info.size);
    return 1;
}

static int import_key(uint32_t handle, const char *name, const void *key, uint32_t size) {
    /* Keys are stored as files of type VK_FILE_KEY with VK_ACCESS_NONE, created at the key's exact
       size and then written. The file name also serves as the step label. */
    return check(name, create(handle, name, VK_FILE_KEY, VK_ACCESS_NONE, size)) &&
           check(name, vk_write_file(handle, name, 0, size, key));
}

static int import_keys(uint32_t handle, const char *pem_path) {
    static uint8_t pem[MAX_KEY_FILE];
    size_t size;
    FILE *file = fopen(pem_path, "rb");
    if (file == NULL) {
        fprintf(stderr, "cannot read %s\n", pem_path);
        return 0;
    }
    size = fread(pem, 1, sizeof pem, file);
    fclose(file);
    /* A read that fills the whole buffer may have stopped short of the end of the file, so it
       counts as too large. Even a key file of exactly 8192 bytes is refused. */
    if (size == 0 || size == sizeof pem) {
        fprintf(stderr, "%s is empty or too large\n", pem_path);
        return 0;
    }
    if (!import_key(handle, "rsa2048.qmp", pem, (uint32_t)size) ||
        !import_key(handle, "aes128.qms", aes_key, sizeof aes_key) ||
        !import_key(handle, "hmac.qmh", hmac_key, (uint32_t)strlen(hmac_key))) {
        return 0;
    }
    /* The buffer is static and outlives the call, so the PEM bytes are cleared once they are on
       the lock. */
    memset(pem, 0, sizeof pem);
    printf("keys imported\n");
    return 1;
}

static int symmetric(uint32_t handle, const char *out_dir) {
    /* length carries the room in output on the way in and the ciphertext size on the way out; 4000
       bytes is 250 AES blocks. */
    uint32_t length = MESSAGE_SIZE;
    if (!check("AES encrypt", vk_sym_encrypt(handle, "aes128.qms", VK_MODE_CBC, iv, message, MESSAGE_SIZE,
                                             output, &length)) ||
        !write_out(out_dir, "aes_cbc.bin", output, length)) {
        return 0;
    }
    /* length is reset to the buffer's room, because the encrypt call replaced it with the
       ciphertext size. */
    length = MESSAGE_SIZE;
    if (!check("AES decrypt",
               vk_sym_decrypt(handle, "aes128.qms", VK_MODE_CBC, iv, output, MESSAGE_SIZE, back, &length))) {
        return 0;
    }
    /* The round trip must return exactly 4000 bytes, equal to the message. */
    if (length != MESSAGE_SIZE || memcmp(back, message, MESSAGE_SIZE) != 0) {
        fprintf(stderr, "AES decryption gives another message\n");
        return 0;
    }
    printf("AES-CBC round trip: %u bytes\n", (unsigned)length);
    return 1;
}

static int rsa(uint32_t handle, const char *out_dir) {
    uint32_t length = sizeof output;
    /* With PKCS #1 v1.5, a 2048-bit key takes at most 256 - 11 = 245 bytes of plaintext, so 100
       bytes fits in one block. */
    if (!check("RSA encrypt", vk_rsa_encrypt(handle, "rsa2048.qmp", VK_PADDING_PKCS1, message, RSA_PLAIN_SIZE,
                                             output, &length)) ||
        !write_out(out_dir, "rsa_plain.bin", message, RSA_PLAIN_SIZE) ||
        !write_out(out_dir, "rsa.bin", output, length)) {
        return 0;
    }
    printf("RSA ciphertext: %u bytes\n", (unsigned)length);
    length = sizeof back;
    if (!check("RSA decrypt",
               vk_rsa_decrypt(handle, "rsa2048.qmp", VK_PADDING_PKCS1, output, 256, back, &length))) {
        return 0;
    }
    if (length != RSA_PLAIN_SIZE || memcmp(back, message, RSA_PLAIN_SIZE) != 0) {
        fprintf(stderr, "RSA decryption gives another message\n");
        return 0;
    }
    printf("RSA round trip\n");
    return 1;
}

static int signature(uint32_t handle, const char *out_dir) {
    uint32_t length = sizeof output;
    uint32_t refused;
    /* The signature over 1000 bytes cannot be checked on the lock, so it is written out beside
       signed.bin for the external check. */
    if (!check("sign",
               vk_sign(handle, "rsa2048.qmp", VK_HASH_SHA256, message, SIGNED_SIZE, output, &length)) ||
        !write_out(out_dir, "signed.bin", message, SIGNED_SIZE) ||
        !write_out(out_dir, "signature.bin", output, length)) {
        return 0;
    }
    /* A message of at most 256 bytes is verified on the lock: sign that too. */
    length = sizeof output;
    if (!check("sign short", vk_sign(handle, "rsa2048.qmp", VK_HASH_SHA256, message, 256, output, &length)) ||
        !check("verify", vk_verify(handle, "rsa2048.qmp", VK_HASH_SHA256, message, 256, output, length))) {
        return 0;
    }
    /* Flipping one bit must make verification fail. The bit is flipped back at once so that the
       HMAC step still works on the bytes saved in message.bin. */
    message[0] ^= 1;
    refused = vk_verify(handle, "rsa2048.qmp", VK_HASH_SHA256, message, 256, output, length);
    message[0] ^= 1;
    if (refused == 0) {
        fprintf(stderr, "a changed message verifies\n");
        return 0;
    }
    printf("signature: %u bytes, verified; changed message refused: 0x%04X\n", (unsigned)length,
           (unsigned)refused);
    return 1;
}

static int hmac(uint32_t handle, const char *out_dir) {
    uint32_t length = sizeof output;
    if (!check("HMAC", vk_hmac(handle, "hmac.qmh", message, MESSAGE_SIZE, output, &length)) ||
        !write_out(out_dir, "hmac.bin", output, length)) {
        return 0;
    }
    printf("HMAC: %u bytes\n", (unsigned)length);
    return 1;
}

static int delete_all(uint32_t handle) {
    /* Every file this program created is deleted; the listing that follows shows what remains on
       the lock. */
    static const char *const names[] = {"notes.dat", "rsa2048.qmp", "aes128.qms", "hmac.qmh"};
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (!check(names[i], vk_delete_file(handle, names[i]))) {
            return 0;
        }
    }
    printf("files deleted\n");
    return list(handle);
}

/* Exactly three arguments are needed: key file, output directory and simulator directory. Anything
   else exits 2, which sets it apart from step failures, which exit 1. */
int main(int argc, char **argv) {
    uint32_t handle = 0;
    size_t i;
    int done;
    if (argc != 4) {
        fprintf(stderr, "usage: %s KEY.pem OUT_DIR SIMULATOR_DIR\n", argv[0]);
        return 2;
    }
    /* The message is a fixed byte pattern; for example, i = 40 gives 283, which wraps to 27. */
    for (i = 0; i < MESSAGE_SIZE; ++i) {
        message[i] = (uint8_t)(i * 7 + 3);
    }
    /* message.bin is written before the lock is opened, so it exists even if a later step fails. */
    if (!check("simulated locks", vk_use_simulated_locks(argv[3])) ||
        !write_out(argv[2], "message.bin", message, MESSAGE_SIZE) || !open_first_lock(&handle)) {
        return 1;
    }
    /* The steps run in order and stop at the first failure; the handle is closed whatever the
       outcome. */
    done = data_file(handle) && import_keys(handle, argv[1]) && list(handle) && symmetric(handle, argv[2]) &&
           rsa(handle, argv[2]) && signature(handle, argv[2]) && hmac(handle, argv[2]) && delete_all(handle);
    /* A failed close exits 1 even when every step succeeded. */
    if (!check("vk_close", vk_close(handle))) {
        return 1;
    }
    return done ? 0 : 1;
}
