/*
 * Refuses meshes that 16-bit indices cannot describe, then finds exact duplicate positions through
 * a chained hash table and squeezes them out in place. The table holds only kept vertices, so each
 * lookup compares against the already compacted front of the same array. The remap table filled in
 * that pass then rewrites the index list. Validation has to run first, because the later narrowing
 * to uint16_t and the remap[index] lookup check nothing.
 */
#include "Runtime/Core/Math/VertexWeld.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

uint32_t PositionBucket(const Vector3f& p, uint32_t bucketMask)
{
    uint32_t h = FloatBits(p.x) + FloatBits(p.y) * 11u - FloatBits(p.z) * 17u;
    // -0 and +0 compare equal, so they must share a bucket. The multipliers are odd, so a sign bit
    // of 0x80000000 still changes only bit 31 after the wrapping arithmetic, and this mask drops
    // it.
    h &= 0x7FFFFFFFu;
    return (h ^ (h >> 12) ^ (h >> 22)) & bucketMask;
}

// Compacts positions in place (each kept vertex moves to the front, first occurrences in order) and
// fills remap. Returns the number of kept vertices.
size_t WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& remap)
{
    const size_t count = positions.size();
    // A power of two lets bucketCount - 1 act as the mask: 5 vertices give 8 buckets and mask 7,
    // and no vertices give 1 bucket.
    size_t bucketCount = 1;
    while (bucketCount < count)
        bucketCount *= 2;

    // One block: the bucket heads, then one chain link per kept vertex.
    int32_t* heads = static_cast<int32_t*>(ZENTU_MALLOC(kMemTempAlloc, (bucketCount + count) * sizeof(int32_t)));
    remap.resize_uninitialized(count);
    if (heads == nullptr)
    {
        // Out of memory (already reported): weld nothing.
        for (size_t j = 0; j < count; ++j)
            remap[j] = uint16_t(j);
        return count;
    }
    int32_t* links = heads + bucketCount;
    for (size_t i = 0; i < bucketCount; ++i)
        heads[i] = -1;

    Vector3f* p = positions.data();
    size_t kept = 0;
    for (size_t j = 0; j < count; ++j)
    {
        const Vector3f position = p[j];
        uint32_t bucket = PositionBucket(position, uint32_t(bucketCount - 1));
        int32_t match = heads[bucket];
        // A NaN coordinate fails the comparison even with itself, so such a vertex runs to the end
        // of the chain and is kept.
        while (match != -1 && !(p[match].x == position.x && p[match].y == position.y && p[match].z == position.z))
            match = links[match];
        if (match != -1)
        {
            remap[j] = uint16_t(match);
            continue;
        }
        // kept never exceeds j, so the compaction can run in place.
        remap[j] = uint16_t(kept);
        // For positions A, B, A, C the remap becomes 0, 1, 0, 2, and C moves from slot 3 to slot
        // 2.
        p[kept] = position;
        links[kept] = heads[bucket];
        heads[bucket] = int32_t(kept);
        ++kept;
    }
    ZENTU_FREE(kMemTempAlloc, heads);
    return kept;
}
} // namespace

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t count = positions.size();
    char message[160];
    if (count > kMaxWeldVertices)
    {
        std::snprintf(message, sizeof(message), "Cannot weld a mesh of %zu vertices: 16-bit indices address at most %d.",
                      count, int(kMaxWeldVertices));
        ErrorString(message);
        return false;
    }
    // The whole list is checked before anything is written, so a refusal leaves all three arrays
    // as they were.
    for (uint16_t index : indices)
    {
        if (index >= count)
        {
            std::snprintf(message, sizeof(message), "Cannot weld a mesh whose index %u is past its %zu vertices.",
                          unsigned(index), count);
            ErrorString(message);
            return false;
        }
    }

    size_t kept = WeldVertices(positions, remap);
    if (kept == count)
        return false;

    positions.resize_uninitialized(kept);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}
