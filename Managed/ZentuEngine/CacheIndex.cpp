/*
 * Converts cache index entries between managed and native form, copying the counters unchanged and
 * re-encoding the name.
 */
#include "Managed/ZentuEngine/CacheIndex.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
// m_Native.name points into m_Name, so m_Name must stay declared first in the class. An empty name
// crosses as a pointer to an empty string, distinct from null.
CacheIndexCrossing::CacheIndexCrossing(const CacheIndex& index)
    : m_Name(index.name != nullptr ? zm::ToUTF8(index.name) : std::string()),
      m_Native{index.name != nullptr ? m_Name.c_str() : nullptr, index.bytesUsed, index.expires}
{
}

CacheIndex ManagedCacheIndex(const CacheIndexNative& native)
{
    return CacheIndex{native.name != nullptr ? zm::NewString(native.name) : nullptr, native.bytesUsed, native.expires};
}

ZM_BEGIN_VALUE_TYPE(CacheIndex, ZentuEngineImage, "ZentuEngine", "CacheIndex")
    ZM_FIELD(name, zm::FieldAttr::Public)
    ZM_FIELD(bytesUsed, zm::FieldAttr::Public)
    ZM_FIELD(expires, zm::FieldAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
