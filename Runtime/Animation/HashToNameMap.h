#pragma once
// HashToNameMap: an animator controller's table of strings, from the 32-bit CRC-32 name hash to the
// name. One name per hash: a later name with a hash already present is dropped, also when a stream
// repeats a hash (the first name read stands). Stored as "map" of "pair" (first "unsigned int",
// second "string"), the pairs written in ascending hash order; every streamed read empties the map
// first.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Serialization/SerializeTraits.h"

class HashToNameMap
{
public:
    typedef std::map<uint32_t, EngineString, std::less<uint32_t>,
                     stl_allocator<std::pair<const uint32_t, EngineString>, kMemAnimation>>
        Map;

    Map::const_iterator Find(uint32_t hash) const { return m_Map.find(hash); }
    Map::const_iterator begin() const { return m_Map.begin(); }
    Map::const_iterator end() const { return m_Map.end(); }
    size_t size() const { return m_Map.size(); }
    // False (and the stored name kept) when the hash is present.
    bool Insert(uint32_t hash, const EngineString& name) { return m_Map.emplace(hash, name).second; }

    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(m_Map);
    }

private:
    Map m_Map;
};

template <> struct MinimumStreamedSize<HashToNameMap>
{
    static constexpr size_t kValue = 4;
};
