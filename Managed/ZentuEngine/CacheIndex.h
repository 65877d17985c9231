#pragma once
// ZentuEngine.CacheIndex: one entry of the download cache's index as scripts see it, a folder name and
// two counters. Natives never see the managed string: the name crosses as a UTF-8 copy that lives for
// one call (CacheIndexCrossing) and comes back as a new managed string (ManagedCacheIndex).
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
struct CacheIndex
{
    ZM_VALUE_TYPE(CacheIndex, false)
    System::String* name;
    int32_t bytesUsed;
    int32_t expires;
};

// The native side of a CacheIndex: name is UTF-8 (null for a null managed name).
struct CacheIndexNative
{
    const char* name;
    int32_t bytesUsed;
    int32_t expires;
};

// The native form of one managed entry for the length of a call; the UTF-8 name is freed with it.
class CacheIndexCrossing
{
public:
    explicit CacheIndexCrossing(const CacheIndex& index);
    CacheIndexCrossing(const CacheIndexCrossing&) = delete;
    CacheIndexCrossing& operator=(const CacheIndexCrossing&) = delete;
    CacheIndexNative& Native() { return m_Native; }

private:
    std::string m_Name;
    CacheIndexNative m_Native;
};

// A new managed entry from a native one; a null name stays null.
CacheIndex ManagedCacheIndex(const CacheIndexNative& native);
} // namespace ZentuEngine
