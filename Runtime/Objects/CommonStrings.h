#pragma once
// The hashed lookup into the common-strings block (Runtime/Serialization/CommonStrings.h): the 100
// type and field names that type trees refer to by offset. Object names equal to an entry point into
// the block, so they cost no memory and no counting (InternedName.h); interning a name looks it up
// here once per name, with one hash and a scan of one bucket of at most a few entries.
//
// The lookup table is built by CreateCommonStringLookup at start-up, before other threads run, and
// only read afterwards.
#include <cstdint>

#include "Runtime/Serialization/CommonStrings.h"

void CreateCommonStringLookup();
void DestroyCommonStringLookup();

// The block's copy of text, or null. Null gives null; a pointer already inside the block is returned
// as it is. Any thread once built.
const char* CommonStringLookup(const char* text);

// The block's empty string, the last entry.
inline const char* CommonEmptyString()
{
    return GetCommonStringTable() + kCommonStringTableSize - 1;
}

// The ELF hash over signed characters that the lookup's 19 buckets use.
uint32_t CommonStringHash(const char* text);
