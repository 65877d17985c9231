#pragma once
// The seam through which the transfers reach the object model and the persistent manager, which sit
// above them: converting a reference between its file form (m_FileID, m_PathID) and an instance ID,
// and visiting the references of a loaded object for dependency collection. The persistent manager
// and the object model install the hooks at start-up; until then references in file form convert to
// and from nothing (instance ID 0, file ID 0 and path ID 0) and no object can be visited.
// Installed once on the main thread before any transfer runs; read from any thread.
#include <cstdint>

class PPtrRemapper;

struct PersistentReferenceHooks
{
    // (m_FileID, m_PathID) read from the file being read -> instance ID (0 for none).
    int32_t (*fileIDAndPathIDToInstanceID)(int32_t fileID, int64_t pathID) = nullptr;
    // Instance ID -> (m_FileID, m_PathID) relative to the file being written; zeros when unknown.
    void (*instanceIDToFileIDAndPathID)(int32_t instanceID, int32_t& fileID, int64_t& pathID) = nullptr;
    // Whether an object has the instance ID, loading it from its file when needed.
    bool (*objectExists)(int32_t instanceID) = nullptr;
    // Runs the reference transfer of the object with the instance ID (one that objectExists found).
    void (*transferReferencesOfObject)(int32_t instanceID, PPtrRemapper& remapper) = nullptr;
};

void SetPersistentReferenceHooks(const PersistentReferenceHooks& hooks);
const PersistentReferenceHooks& GetPersistentReferenceHooks();

int32_t FileIDAndPathIDToInstanceID(int32_t fileID, int64_t pathID);
void InstanceIDToFileIDAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID);
