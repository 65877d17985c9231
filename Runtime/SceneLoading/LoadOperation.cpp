/*
 * Reads a list of objects on the loading thread and makes them live on the main thread in slices
 * limited by time. During the read a per-object callback queues the classes that can be integrated
 * early; afterwards QueuePendingObjects adds whatever is still waiting. The main thread drains the
 * queue with IntegrateTimeSliced, and IntegrateMainThread then ends the hand-over by freeing it.
 */
#include "Runtime/SceneLoading/LoadOperation.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/SceneLoading/LoadingClock.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"

namespace
{
constexpr float kReadingProgressShare = 0.9f;
} // namespace

bool IntegratesWhileLoading(int classID)
{
    return IsDerivedFromClassID(classID, kClassTexture) || IsDerivedFromClassID(classID, kClassMesh) ||
           IsDerivedFromClassID(classID, kClassAnimationClip);
}

// Materials and sprites are not queued by the per-object callback; they reach the queue through
// QueuePendingObjects after a read.
bool IntegratesIndividually(int classID)
{
    return IntegratesWhileLoading(classID) || IsDerivedFromClassID(classID, kClassMaterial) ||
           IsDerivedFromClassID(classID, kClassSprite);
}

void PushLoadedObjectForIntegration(Object* object, void* queue)
{
    if (object != nullptr && IntegratesWhileLoading(object->GetClassIDVirtual()))
        static_cast<InstanceIDQueue*>(queue)->Push(object->GetInstanceID());
}

LoadOperation::LoadOperation(const dynamic_array<int32_t>& objectsToRead) : m_ObjectList(objectsToRead)
{
}

void LoadOperation::InitializeProgress(LoadProgress& progress, float totalObjects)
{
    progress.target = GetProgressTarget();
    progress.maximum = kReadingProgressShare;
    progress.totalObjects = totalObjects;
    progress.processedObjects = 0;
    // The record points into this operation, so it must not outlive it.
    progress.callbacks.push_back({&PushLoadedObjectForIntegration, &m_IntegrationQueue});
}

void LoadOperation::QueuePendingObjects()
{
    dynamic_array<int32_t> pending(kMemTempAlloc);
    GetPersistentManager().QueuePendingIDs(pending);
    for (int32_t instanceID : pending)
        m_IntegrationQueue.Push(instanceID);
}

void LoadOperation::Perform()
{
    CallSceneLoadingHook(GetSceneLoadingHooks().proceduralTexturesLoadStarted);
    LoadProgress progress;
    InitializeProgress(progress, float(m_ObjectList.size()));
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    manager.LoadObjectsForOperation(m_ObjectList.data(), int(m_ObjectList.size()), progress);
    QueuePendingObjects();
    manager.Unlock();
    m_ObjectList.ClearAndDeallocate();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateQueuedObjects(int budgetMilliseconds)
{
    if (m_IntegrationQueue.IsEmpty())
        return true;
    PersistentManager& manager = GetPersistentManager();
    const uint64_t start = LoadingClockNanoseconds();
    // The budget is checked between objects only, so one slow object can overrun it. A budget of 1
    // starts objects while the elapsed whole milliseconds are 0; a budget of 0 integrates nothing.
    while (ElapsedWholeMilliseconds(start) < budgetMilliseconds)
    {
        int32_t instanceID;
        if (!m_IntegrationQueue.Peek(instanceID))
            break;
        // The loading thread holds the pending mutex for whole reads; the frame does not wait for it.
        if (!manager.GetPendingMutex().TryLock())
            return false;
        manager.IntegrateReadObject(instanceID); // releases the pending mutex
        // Removed only after its integration, so an ID whose try-lock failed is still the oldest
        // at the next call.
        m_IntegrationQueue.Pop();
    }
    return m_IntegrationQueue.IsEmpty();
}

bool LoadOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!IntegrateQueuedObjects(budgetMilliseconds))
        return false;
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // Asked only once the queue is drained; a hook that is not set counts as having nothing left.
    return hooks.proceduralTexturesProcessing == nullptr || !hooks.proceduralTexturesProcessing();
}

void LoadOperation::IntegrateMainThread()
{
    CallSceneLoadingHook(GetSceneLoadingHooks().uploadPendingTextures);
    m_IntegrationQueue.FreeChunks();
}
