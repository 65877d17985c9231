/*
 * Maps instance IDs met while an object's references are transferred. IDCollectorFunctor hands
 * itself to a PPtrRemapper, which calls back into GenerateInstanceID for the references it meets;
 * these nested calls only queue objects, and the outermost call works the queue off.
 * RemapFunctorTempRemapTable merely looks IDs up in a sorted table.
 */
#include "Runtime/Serialization/GenerateIDFunctor.h"

#include <algorithm>

#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"

// Returns the ID unchanged in every case; the result is what lands in the set. An ID the caller
// put there beforehand counts as visited, so its references are not followed.
int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kMetaCollectReference) == 0)
        return instanceID;
    const PersistentReferenceHooks& hooks = GetPersistentReferenceHooks();
    if (hooks.objectExists == nullptr || !hooks.objectExists(instanceID))
        return instanceID;
    // The set stops cycles: an object already collected is not visited again.
    if (!m_Collected->insert(instanceID).second)
        return instanceID;
    m_Pending.push_back(instanceID);
    if (m_Visiting || hooks.transferReferencesOfObject == nullptr)
        return instanceID;

    // The outermost call visits every object found, including those found while visiting.
    m_Visiting = true;
    while (!m_Pending.empty())
    {
        int32_t next = m_Pending.back();
        m_Pending.pop_back();
        PPtrRemapper remapper(kNoTransferFlags, false);
        remapper.SetGenerateIDFunctor(this);
        hooks.transferReferencesOfObject(next, remapper);
    }
    m_Visiting = false;
    return instanceID;
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    const InstanceIDRemapPair* begin = m_Table->begin();
    const InstanceIDRemapPair* end = m_Table->end();
    // Needs the table sorted by oldID. With pairs 10 to 50 and 20 to 60, ID 20 becomes 60, while
    // 15 lands on the pair for 20, does not match and stays 15.
    const InstanceIDRemapPair* found = std::lower_bound(
        begin, end, instanceID, [](const InstanceIDRemapPair& pair, int32_t id) { return pair.oldID < id; });
    return found != end && found->oldID == instanceID ? found->newID : instanceID;
}

void CollectDependencies(int32_t instanceID, InstanceIDSet& collected)
{
    IDCollectorFunctor collector(collected);
    // The flag is passed for the root itself, which would otherwise be returned without being
    // collected.
    collector.GenerateInstanceID(instanceID, kMetaCollectReference);
}
