#ifndef VELKOR_CLI_KEY_FORM_H
#define VELKOR_CLI_KEY_FORM_H

#include "secret.h"

#include <optional>
#include <string>

// Key files are small: a PEM RSA-2048 key has under 2 KiB.
constexpr size_t kMaxKeyFileBytes = 65536;

// What is wrong with a key file's bytes for the key file `name` on a lock, so that nothing is sent
// that the lock would refuse half-way; nothing when they will do. The name's ending says what the
// lock expects: ".qms" an AES key of 16, 24 or 32 raw bytes, ".qmh" an HMAC key of raw bytes,
// ".qmp" a private and ".qmv" a public RSA (1024 or 2048 bits) or EC P-256 key in PEM or DER, not
// encrypted; any other name a private key, a public key or an AES key. `path` names the bytes in
// the text.
std::optional<std::string> keyFormProblem(const std::string &name, const Secret &key,
                                          const std::string &path);

#endif
