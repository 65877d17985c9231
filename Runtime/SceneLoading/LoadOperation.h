#pragma once
// LoadOperation: reads a list of objects on the loading thread and hands every object that can be made
// live on its own to the main thread through an InstanceIDQueue, so that textures, meshes and animation
// clips are integrated in small slices while reading goes on. It is the base of LoadSceneOperation;
// the persistent manager does the reading (under its main mutex) and the integration (the main thread
// only try-locks its pending mutex, and gives up the slice when the loading thread holds it).
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/SceneLoading/InstanceIDQueue.h"
#include "Runtime/SceneLoading/PreloadManager.h"

class Object;
struct LoadProgress;

class LoadOperation : public PreloadManagerOperation
{
public:
    // objectsToRead: instance IDs to read; may be empty.
    explicit LoadOperation(const dynamic_array<int32_t>& objectsToRead = dynamic_array<int32_t>(kMemSerialization));

    void Perform() override;
    // Integrates queued objects within the budget; true when the queue is drained (and the procedural
    // texture system, when there is one, has nothing left to process).
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;

    // Main thread: registers and awakens queued objects one at a time until the budget (whole
    // milliseconds) is spent; true when the queue is empty. False also when the loading thread holds
    // the pending mutex: the same ID is tried again next time.
    bool IntegrateQueuedObjects(int budgetMilliseconds);

    InstanceIDQueue& GetIntegrationQueue() { return m_IntegrationQueue; }

protected:
    // Loading thread: a progress record that reports to this operation up to 0.9 and queues the read
    // objects that integrate while loading.
    void InitializeProgress(LoadProgress& progress, float totalObjects);
    // Loading thread, under the persistent manager's main mutex: every object still waiting for
    // integration goes into the queue (duplicates are harmless: integration skips IDs no longer pending).
    void QueuePendingObjects();

    dynamic_array<int32_t> m_ObjectList;
    InstanceIDQueue m_IntegrationQueue{kMemSerialization};
};

// The per-object callback of the reading: queues the object (userData: the InstanceIDQueue) when its
// class integrates while loading.
void PushLoadedObjectForIntegration(Object* object, void* queue);
// Textures, meshes and animation clips: integrated one at a time as soon as they are read.
bool IntegratesWhileLoading(int classID);
// Those, materials and sprites: integrated one at a time rather than awakened with the scene.
bool IntegratesIndividually(int classID);
