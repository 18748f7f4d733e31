// The lock API's operations over a scripted core whose replies come from the
// fuzzer's input: each request to the resident program takes the next reply,
// a record or a failure of the core, until the input runs out (then every
// request fails as a lock gone silent would).
#ifndef VELKOR_FUZZ_LOCKAPI_FUZZ_H
#define VELKOR_FUZZ_LOCKAPI_FUZZ_H

#include "input_reader.h"

#include <cstdint>

// A lock API handle on a made-up lock over the scripted core, opened once per
// process (its login-mode markers in a directory of the process's own).
uint32_t fuzzedLockHandle();

// From now on requests are answered from `input`, which must outlive them.
// One reply: a byte whose low bit says what follows, a little-endian word of
// status (the core fails with it) or of length, then that many record bytes.
void answerFrom(InputReader &input);

#endif
