#include "Runtime/Objects/InstanceIDToObjectMap.h"

// The table sizes itself for an expected item count at its maximum load of one half: one item fewer
// than half the buckets gives exactly kInitialBuckets.
InstanceIDToObjectMap::InstanceIDToObjectMap() : m_Table(kInitialBuckets / 2 - 1)
{
    m_Table.set_empty_key(kEmptyKey);
    m_Table.set_deleted_key(kDeletedKey);
    // Never shrink: the table would otherwise shrink at the first insert after objects were destroyed
    // and then grow again, table copy by table copy, while the next scene's objects are registered.
    m_Table.set_resizing_parameters(0.0f, 0.5f);
}

InstanceIDToObjectMap::const_iterator InstanceIDToObjectMap::Find(int32_t instanceID) const
{
    if (m_Table.empty() || instanceID == kEmptyKey || instanceID == kDeletedKey)
        return m_Table.end();
    return m_Table.find(instanceID);
}

Object* InstanceIDToObjectMap::FindObject(int32_t instanceID) const
{
    const_iterator it = Find(instanceID);
    return it == m_Table.end() ? nullptr : it->second;
}

bool InstanceIDToObjectMap::Insert(int32_t instanceID, Object* object)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return false;
    return m_Table.insert(std::make_pair(instanceID, object)).second;
}

bool InstanceIDToObjectMap::Erase(int32_t instanceID)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey || m_Table.empty())
        return false;
    return m_Table.erase(instanceID) != 0;
}
