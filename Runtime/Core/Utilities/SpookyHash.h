#pragma once
// SpookyHash V2, 128-bit form: the two words are the seeds on entry and the hash on return, so
// several fields chain into one hash by calling it repeatedly with the same two words (the
// global-illumination integration does this, starting from 0 and 0). Messages under 192 bytes take
// a short path; longer ones are consumed in 96-byte blocks. Blocks are read as little-endian words
// on every machine. Pure; callable from any thread. Not resistant to deliberate collisions.
#include <cstddef>
#include <cstdint>

void SpookyHash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2);
