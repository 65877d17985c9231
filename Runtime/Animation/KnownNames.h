#pragma once
// Name hashes of the kinemot runtime. Value names, paths and attributes are identified by the standard
// CRC-32 of their characters (no terminating zero). The runtime's 103 well-known value names (blend
// tree ports, state machine values, root motion and the transform components "PositionX" to "ScaleZ"
// at 92-101) have their hashes in one table, built once on first use under a thread-safe guard and
// read-only afterwards.
#include <cstddef>
#include <cstdint>

namespace kinemot
{
inline constexpr uint32_t kKnownNameCount = 103;

enum KnownName : uint32_t
{
    kKnownNameGravityWeight = 43,
    kKnownNamePositionX = 92,
    kKnownNamePositionY,
    kKnownNamePositionZ,
    kKnownNameQuaternionX,
    kKnownNameQuaternionY,
    kKnownNameQuaternionZ,
    kKnownNameQuaternionW,
    kKnownNameScaleX,
    kKnownNameScaleY,
    kKnownNameScaleZ,
};

struct KnownNameEntry
{
    uint32_t id;
    const char* name;
};

// The 103 entries, in index order.
const KnownNameEntry* GetKnownNameTable();
// The hash of entry index (below kKnownNameCount).
uint32_t KnownNameHash(uint32_t index);

// CRC-32 of a name's characters.
uint32_t HashName(const char* name);
uint32_t HashName(const char* name, size_t length);
// A running path hash continued with "/" (left out while state is the preset 0xFFFFFFFF) and the name;
// finish with Crc32Finish.
uint32_t AppendPathToCRC32(uint32_t state, const char* name);
} // namespace kinemot
