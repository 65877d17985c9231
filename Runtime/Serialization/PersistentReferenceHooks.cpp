/*
 * Keeps one process-wide set of hooks and converts references through it, giving zeros while a
 * conversion hook is not installed.
 */
#include "Runtime/Serialization/PersistentReferenceHooks.h"

namespace
{
PersistentReferenceHooks gHooks;
}

void SetPersistentReferenceHooks(const PersistentReferenceHooks& hooks)
{
    gHooks = hooks;
}

const PersistentReferenceHooks& GetPersistentReferenceHooks()
{
    return gHooks;
}

int32_t FileIDAndPathIDToInstanceID(int32_t fileID, int64_t pathID)
{
    if (gHooks.fileIDAndPathIDToInstanceID == nullptr)
        return 0;
    return gHooks.fileIDAndPathIDToInstanceID(fileID, pathID);
}

void InstanceIDToFileIDAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    // Cleared first, so the results are defined even when no hook runs.
    fileID = 0;
    pathID = 0;
    if (gHooks.instanceIDToFileIDAndPathID != nullptr)
        gHooks.instanceIDToFileIDAndPathID(instanceID, fileID, pathID);
}
