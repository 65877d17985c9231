#include "Runtime/Serialization/GenerateIDFunctor.h"

#include <algorithm>

#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"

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
    if (hooks.transferReferencesOfObject != nullptr)
    {
        PPtrRemapper remapper(kNoTransferFlags, false);
        remapper.SetGenerateIDFunctor(this);
        hooks.transferReferencesOfObject(instanceID, remapper);
    }
    return instanceID;
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    const InstanceIDRemapPair* begin = m_Table->begin();
    const InstanceIDRemapPair* end = m_Table->end();
    const InstanceIDRemapPair* found = std::lower_bound(
        begin, end, instanceID, [](const InstanceIDRemapPair& pair, int32_t id) { return pair.oldID < id; });
    return found != end && found->oldID == instanceID ? found->newID : instanceID;
}

void CollectDependencies(int32_t instanceID, InstanceIDSet& collected)
{
    IDCollectorFunctor collector(collected);
    collector.GenerateInstanceID(instanceID, kMetaCollectReference);
}
