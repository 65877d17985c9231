/*
 * Finds the common-strings block's own copy of a text through a small hash table. Creation walks
 * the block once and files its entries by hash modulo 19; a lookup hashes the text the same way
 * and scans that one bucket. Creation must finish before other threads look anything up, because
 * the shared table pointer is read without a lock.
 */
#include "Runtime/Objects/CommonStrings.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/dynamic_array.h"

namespace
{
constexpr uint32_t kBucketCount = 19;

struct CommonStringEntry
{
    uint32_t hash;
    const char* text;
};

struct CommonStringTable
{
    dynamic_array<CommonStringEntry> buckets[kBucketCount];
    CommonStringTable()
    {
        for (dynamic_array<CommonStringEntry>& bucket : buckets)
            bucket = dynamic_array<CommonStringEntry>(kMemString);
    }
};

CommonStringTable* s_Table = nullptr;
} // namespace

uint32_t CommonStringHash(const char* text)
{
    uint32_t h = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c; ++c)
    {
        // For "int" the steps give 0x69, 0x6FE and 0x7054, which is 28756 and falls in bucket 9.
        // Once the top four bits fill, they are folded into bits 4 to 7 and cleared.
        h = (h << 4) + uint32_t(int32_t(*c));
        uint32_t g = h & 0xF0000000u;
        h = h ^ g ^ (g >> 24);
    }
    return h;
}

void CreateCommonStringLookup()
{
    if (s_Table)
        return;
    s_Table = ZentuNew<CommonStringTable>(kMemString);
    const char* block = GetCommonStringTable();
    for (const char* text = block; text < block + kCommonStringTableSize; text += std::strlen(text) + 1)
    {
        uint32_t hash = CommonStringHash(text);
        s_Table->buckets[hash % kBucketCount].push_back(CommonStringEntry{hash, text});
    }
    // Trim every bucket to its size: the table never changes again.
    for (dynamic_array<CommonStringEntry>& bucket : s_Table->buckets)
    {
        dynamic_array<CommonStringEntry> trimmed(kMemString);
        trimmed.Reserve(bucket.size());
        trimmed.AssignRange(bucket.begin(), bucket.end());
        bucket = static_cast<dynamic_array<CommonStringEntry>&&>(trimmed);
    }
}

void DestroyCommonStringLookup()
{
    // Strings already handed out stay valid, since they point into the block and not into this
    // table.
    ZentuDelete(s_Table, kMemString);
    s_Table = nullptr;
}

const char* CommonStringLookup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (IsInCommonStringTable(text))
        return text;
    // Without a table only pointers into the block resolve.
    if (s_Table == nullptr)
        return nullptr;
    uint32_t hash = CommonStringHash(text);
    for (const CommonStringEntry& entry : s_Table->buckets[hash % kBucketCount])
    {
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}
