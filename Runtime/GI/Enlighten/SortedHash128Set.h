#pragma once
// A set of entries keyed by a 128-bit value, the way the GI runtime tracks its systems, probe sets and
// lights: appends are cheap, the first read after a change sorts (first word, then second, unsigned)
// and drops repeated keys (the first one stays), and a content hash over the sorted keys lets two sets
// be compared without a walk. Main thread.
#include <algorithm>
#include <vector>

#include "Platform/GlobalIllumination/GeoBase.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

// The engine's and the kit's identifiers carry the same 16 bytes.
inline Geo::GeoGuid ToGeoGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.u64[0], hash.u64[1]};
}
inline Hash128 ToHash128(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    hash.u64[0] = guid.A;
    hash.u64[1] = guid.B;
    return hash;
}

inline bool Hash128Less(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

struct Hash128Order
{
    bool operator()(const Hash128& a, const Hash128& b) const { return Hash128Less(a, b); }
};

struct Hash128Key
{
    Hash128 key;
};

// Entry: any record whose first member is Hash128 key.
template <class Entry> class SortedHash128Set
{
public:
    void Append(const Entry& entry)
    {
        m_Entries.push_back(entry);
        m_NeedsSort = true;
        m_HashDirty = true;
    }
    void Clear()
    {
        m_Entries.clear();
        m_NeedsSort = false;
        m_HashDirty = true;
    }

    const std::vector<Entry>& Entries()
    {
        Sort();
        return m_Entries;
    }
    size_t Size() { return Entries().size(); }
    const Entry* Find(const Hash128& key)
    {
        Sort();
        auto at = LowerBound(key);
        return at != m_Entries.end() && at->key == key ? &*at : nullptr;
    }

    // The removed place is filled by the last entry, so the set sorts again on the next read.
    bool Remove(const Hash128& key)
    {
        Sort();
        auto at = LowerBound(key);
        if (at == m_Entries.end() || !(at->key == key))
            return false;
        *at = m_Entries.back();
        m_Entries.pop_back();
        m_NeedsSort = true;
        m_HashDirty = true;
        return true;
    }

    Hash128 GetContentHash()
    {
        Sort();
        if (m_HashDirty)
        {
            m_Hash = Hash128();
            for (const Entry& entry : m_Entries)
                SpookyHash128(&entry.key, sizeof(Hash128), &m_Hash.u64[0], &m_Hash.u64[1]);
            m_HashDirty = false;
        }
        return m_Hash;
    }

    // False when both sets hold the same keys by content hash. Otherwise the keys of target this set
    // lacks go to added, the entries target lacks to removed; the caller applies them.
    template <class TargetEntry>
    bool Difference(SortedHash128Set<TargetEntry>& target, std::vector<Hash128>& added, std::vector<Entry>& removed)
    {
        if (GetContentHash() == target.GetContentHash())
            return false;
        const std::vector<TargetEntry>& other = target.Entries();
        size_t i = 0, j = 0;
        while (i < m_Entries.size() || j < other.size())
        {
            if (j == other.size() || (i < m_Entries.size() && Hash128Less(m_Entries[i].key, other[j].key)))
                removed.push_back(m_Entries[i++]);
            else if (i == m_Entries.size() || Hash128Less(other[j].key, m_Entries[i].key))
                added.push_back(other[j++].key);
            else
                ++i, ++j;
        }
        return true;
    }

private:
    typename std::vector<Entry>::iterator LowerBound(const Hash128& key)
    {
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                [](const Entry& entry, const Hash128& k) { return Hash128Less(entry.key, k); });
    }
    void Sort()
    {
        if (!m_NeedsSort)
            return;
        std::stable_sort(m_Entries.begin(), m_Entries.end(),
                         [](const Entry& a, const Entry& b) { return Hash128Less(a.key, b.key); });
        m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(),
                                    [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                        m_Entries.end());
        m_NeedsSort = false;
    }

    std::vector<Entry> m_Entries;
    Hash128 m_Hash;
    bool m_NeedsSort = false;
    bool m_HashDirty = true;
};
