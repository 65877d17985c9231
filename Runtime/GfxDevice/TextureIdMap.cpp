#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Memory/Memory.h"

namespace
{
TextureIdMap* s_TextureIdMap;

// Fibonacci hashing: the ids are mostly consecutive, and the multiply spreads them over the top
// bits of the product, which the shift keeps. Taking the top bits also keeps a rebuild local: the
// entries of old bucket i land near bucket 2i of a table twice the size, so the copy walks both
// tables front to back instead of scattering writes over the new one.
inline size_t HashIndex(int32_t key, uint32_t shift)
{
    return size_t((uint64_t(uint32_t(key)) * 11400714819323198485ull) >> shift);
}

inline uint32_t ShiftFor(size_t bucketCount)
{
    return uint32_t(64 - __builtin_ctzll(bucketCount));
}
} // namespace

TextureIdMap::TextureIdMap(MemoryLabel label)
    : m_Label(label), m_Buckets(nullptr), m_BucketCount(0), m_HashShift(0), m_Live(0), m_Deleted(0)
{
    Rehash(kMinBuckets);
}

TextureIdMap::~TextureIdMap()
{
    ZENTU_FREE(m_Label, m_Buckets);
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
    const size_t mask = m_BucketCount - 1;
    size_t index = HashIndex(key, m_HashShift);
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
    ResizeForInsert();
    const size_t mask = m_BucketCount - 1;
    size_t index = HashIndex(key, m_HashShift);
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
    return true;
}

void TextureIdMap::ResizeForInsert()
{
    // Room for one more without passing one half; shrink when the live entries would fill less than
    // a fifth (many erasures), which also drops the deleted markers.
    const size_t taken = m_Live + m_Deleted + 1;
    if (taken * 2 > m_BucketCount)
        Rehash(BucketsFor(m_Live + 1));
    else if (m_BucketCount > kMinBuckets && (m_Live + 1) * 5 < m_BucketCount)
        Rehash(BucketsFor(m_Live + 1));
}

void TextureIdMap::ShrinkToFit()
{
    if (m_Deleted != 0 || m_BucketCount != BucketsFor(m_Live))
        Rehash(BucketsFor(m_Live));
}

void TextureIdMap::Rehash(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    m_Buckets = static_cast<Bucket*>(ZENTU_MALLOC(m_Label, bucketCount * sizeof(Bucket)));
    m_BucketCount = bucketCount;
    m_HashShift = ShiftFor(bucketCount);
    for (size_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyKey, nullptr};
    const size_t mask = bucketCount - 1;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key == kEmptyKey || old[i].key == kDeletedKey)
            continue;
        size_t index = HashIndex(old[i].key, m_HashShift);
        for (size_t step = 1; m_Buckets[index].key != kEmptyKey; ++step)
            index = (index + step) & mask;
        m_Buckets[index] = old[i];
    }
    m_Deleted = 0;
    ZENTU_FREE(m_Label, old);
}

TextureIdMap* GetTextureIdMap()
{
    return s_TextureIdMap;
}

void CreateTextureIdMap()
{
    DestroyTextureIdMap();
    s_TextureIdMap = ZentuNew<TextureIdMap>(kMemGfxDevice, kMemGfxDevice);
    s_TextureIdMap->ShrinkToFit();
}

void DestroyTextureIdMap()
{
    ZentuDelete(s_TextureIdMap, kMemGfxDevice);
    s_TextureIdMap = nullptr;
}
