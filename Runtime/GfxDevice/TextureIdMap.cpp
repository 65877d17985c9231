#include "Runtime/GfxDevice/TextureIdMap.h"

#include <sys/mman.h>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
TextureIdMap* s_TextureIdMap;

// Texture ids come from one counter, so the table keeps consecutive ids in consecutive buckets:
// inserting a run of new ids writes memory front to back, and so does a rebuild. The high half
// folded into the low one breaks up ids that differ only above bit 16.
inline size_t HashIndex(int32_t key, size_t mask)
{
    const uint32_t bits = uint32_t(key);
    return size_t(bits ^ (bits >> 16)) & mask;
}

// A table of megabytes is written across every page as soon as it is built; on huge pages that is a
// few faults instead of thousands. Such a table is placed on a huge-page boundary inside a block one
// huge page larger (the slack is never touched) and asks for them; the advice may be refused, and
// then nothing changes.
const size_t kHugePage = size_t(2) << 20;

void* PlaceBuckets(void* block, size_t bytes)
{
    if (block == nullptr || bytes < kHugePage)
        return block;
    void* aligned = reinterpret_cast<void*>((uintptr_t(block) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
    madvise(aligned, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    return aligned;
}

size_t BlockBytes(size_t bytes)
{
    return bytes < kHugePage ? bytes : bytes + kHugePage;
}
} // namespace

TextureIdMap::TextureIdMap(MemoryLabel label)
    : m_Label(label), m_Block(nullptr), m_Buckets(nullptr), m_BucketCount(0), m_Live(0), m_Deleted(0),
      m_ShrinkPending(false)
{
    Rehash(kMinBuckets);
}

TextureIdMap::~TextureIdMap()
{
    ZENTU_FREE(m_Label, m_Block);
}

size_t TextureIdMap::BucketsFor(size_t entries)
{
    size_t count = kMinBuckets;
    while (count < entries * 2 + 1)
        count *= 2;
    return count;
}

size_t TextureIdMap::FindBucket(int32_t key) const
{
    if (m_Live == 0) // all erased: no probe through the markers
        return m_BucketCount;
    const size_t mask = m_BucketCount - 1;
    size_t index = HashIndex(key, mask);
    for (size_t step = 1; step <= m_BucketCount; ++step)
    {
        const int32_t stored = m_Buckets[index].key;
        if (stored == key)
            return index;
        if (stored == kEmptyKey)
            return m_BucketCount;
        index = (index + step) & mask;
    }
    return m_BucketCount;
}

void* TextureIdMap::Find(int32_t key) const
{
    if (key == kEmptyKey || key == kDeletedKey)
        return nullptr;
    const size_t index = FindBucket(key);
    return index == m_BucketCount ? nullptr : m_Buckets[index].value;
}

bool TextureIdMap::Contains(int32_t key) const
{
    return key != kEmptyKey && key != kDeletedKey && FindBucket(key) != m_BucketCount;
}

bool TextureIdMap::Set(int32_t key, void* value)
{
    if (key == kEmptyKey || key == kDeletedKey)
        return false;
    const size_t index = FindBucket(key);
    if (index != m_BucketCount)
    {
        m_Buckets[index].value = value;
        return true;
    }
    return InsertUnique(key, value);
}

bool TextureIdMap::InsertUnique(int32_t key, void* value)
{
    if (key == kEmptyKey || key == kDeletedKey)
        return false;
    ResizeForInsert(1);
    const size_t mask = m_BucketCount - 1;
    size_t index = HashIndex(key, mask);
    size_t firstDeleted = m_BucketCount;
    for (size_t step = 1;; ++step)
    {
        const int32_t stored = m_Buckets[index].key;
        if (stored == key)
            return false;
        if (stored == kDeletedKey && firstDeleted == m_BucketCount)
            firstDeleted = index;
        if (stored == kEmptyKey)
            break;
        index = (index + step) & mask;
    }
    // An erased bucket on the way is reused; the probe went on to the empty one only to be sure the
    // key is not stored further along.
    if (firstDeleted != m_BucketCount)
    {
        index = firstDeleted;
        --m_Deleted;
    }
    m_Buckets[index].key = key;
    m_Buckets[index].value = value;
    ++m_Live;
    return true;
}

bool TextureIdMap::Erase(int32_t key)
{
    if (key == kEmptyKey || key == kDeletedKey)
        return false;
    const size_t index = FindBucket(key);
    if (index == m_BucketCount)
        return false;
    m_Buckets[index].key = kDeletedKey;
    m_Buckets[index].value = nullptr;
    --m_Live;
    ++m_Deleted;
    m_ShrinkPending = true;
    return true;
}

void TextureIdMap::ResizeForInsert(size_t adding)
{
    if (m_ShrinkPending)
        MaybeShrink();
    // Growth counts the deleted markers (they lengthen probes); the rebuilt size only the live entries,
    // since the rebuild drops the markers.
    if ((m_Live + m_Deleted + adding) * 2 > m_BucketCount)
        Rehash(BucketsFor(m_Live + adding));
}

void TextureIdMap::MaybeShrink()
{
    m_ShrinkPending = false;
    // Thresholds are a fifth of the bucket count, truncated like the growth threshold is halved.
    const auto fifth = [](size_t buckets) { return size_t(float(buckets) * 0.2f); };
    if (m_BucketCount <= kMinBuckets || m_Live >= fifth(m_BucketCount))
        return;
    size_t size = m_BucketCount / 2;
    while (size > kMinBuckets && float(m_Live) < float(size) * 0.2f)
        size /= 2;
    Rehash(size);
}

void TextureIdMap::ShrinkToFit()
{
    m_ShrinkPending = false;
    if (m_Deleted != 0)
        Rehash(BucketsFor(m_Live));
}

void TextureIdMap::Rehash(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    void* oldBlock = m_Block;
    m_Block = ZENTU_MALLOC(m_Label, BlockBytes(bucketCount * sizeof(Bucket)));
    m_Buckets = static_cast<Bucket*>(PlaceBuckets(m_Block, bucketCount * sizeof(Bucket)));
    m_BucketCount = bucketCount;
    for (size_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyKey, nullptr};
    const size_t mask = bucketCount - 1;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key == kEmptyKey || old[i].key == kDeletedKey)
            continue;
        size_t index = HashIndex(old[i].key, mask);
        for (size_t step = 1; m_Buckets[index].key != kEmptyKey; ++step)
            index = (index + step) & mask;
        m_Buckets[index] = old[i];
    }
    m_Deleted = 0;
    m_ShrinkPending = false;
    ZENTU_FREE(m_Label, oldBlock);
}

TextureIdMap* GetTextureIdMap()
{
    return s_TextureIdMap;
}

void CreateTextureIdMap()
{
    DestroyTextureIdMap();
    s_TextureIdMap = ZentuNew<TextureIdMap>(kMemGfxDevice, kMemGfxDevice);
}

void DestroyTextureIdMap()
{
    ZentuDelete(s_TextureIdMap, kMemGfxDevice);
    s_TextureIdMap = nullptr;
}
