/*
 * Links and computes procedural materials on one worker thread and brings the results back to the
 * main thread. QueueLink and QueueComputation put commands with copies of material data into the
 * request list, Update hands that list over when the worker is idle, and RunCommand carries out
 * the commands of both threads. The worker's answers go into the main list under the integration
 * lock; running it fills m_ReadyOutputs, which Integrate uploads. Update has to keep being called,
 * since a worker waiting for a texture input is served only from there or from the destructor.
 */
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

#include <algorithm>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/SubstanceResources.h"
#include "Runtime/Textures/Texture2D.h"

// Counts materials, not textures: with 50 ready, one update uploads 40 and the next the other 10.
// Keep it at 1 or more, because at 0 ready outputs are not taken and WaitForAll does not return.
int g_SubstanceIntegrationLimit = 40;

namespace
{
SubstanceSystem* s_SubstanceSystem = nullptr;

// Commands carry instance IDs instead of pointers because a material can be destroyed while its
// command waits, so callers check for null.
ProceduralMaterial* FindMaterial(int32_t instanceID)
{
    return dynamic_cast<ProceduralMaterial*>(FindObjectInMap(instanceID));
}

// During play a material with one of these behaviors is linked but not computed until
// QueueComputation has marked it with kSubstanceComputeAsked.
bool ComputesWhenAsked(const ProceduralMaterialData& data)
{
    return data.m_LoadingBehavior == kProceduralLoadingNothing ||
           data.m_LoadingBehavior == kProceduralLoadingDoNothingAndCache;
}

ProceduralMaterialData* NewCopy(const ProceduralMaterialData& data)
{
    return new ProceduralMaterialData(data);
}
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return s_SubstanceSystem;
}

// A second call returns the existing system and ignores its cache argument.
SubstanceSystem* CreateSubstanceSystem(BundleCache* cache)
{
    if (s_SubstanceSystem != nullptr)
        return s_SubstanceSystem;
    auto* system = new SubstanceSystem(cache);
    if (!system->Start())
    {
        delete system;
        return nullptr;
    }
    s_SubstanceSystem = system;
    return system;
}

void DestroySubstanceSystem()
{
    delete s_SubstanceSystem;
    s_SubstanceSystem = nullptr;
}

SubstanceSystem::SubstanceSystem(BundleCache* cache)
    : m_EngineContext{&OnOutputCompleted, &SubstanceOnMalloc, &SubstanceOnFree, this}, m_Cache(cache)
{
}

SubstanceSystem::~SubstanceSystem()
{
    // The releaser goes first, since it would lead back into this object while its lists are torn
    // down.
    SetLinkedSubstanceDataReleaser(nullptr);
    if (m_Worker.IsRunning())
    {
        // The worker may be waiting for a texture input; it is served until the handed-over list is done.
        while (m_WorkerBusy != 0)
        {
            ServiceTextureInputRequest();
            Thread::Sleep(0.001);
        }
        // Set before the signal because the worker tests it right after waking; the other way
        // round it could run an empty list and go back to sleep for good.
        m_Quit = true;
        m_WorkerSemaphore.Signal();
        m_Worker.WaitForExit(false);
    }
    ReleaseLinkedSubstanceData(m_ActiveHandle.exchange(nullptr));
    for (CommandList* list : {&m_RequestList, &m_WorkerList, &m_MainList})
    {
        for (SubstanceCommand& command : *list)
        {
            delete command.copy;
            FreePixels(command.result);
        }
    }
    for (auto& [material, outputs] : m_ReadyOutputs)
        for (auto& [texture, result] : outputs)
            FreePixels(result);
}

bool SubstanceSystem::Start()
{
    m_Worker.SetName("SubstanceWorker");
    if (!m_Worker.Run(&WorkerMain, this))
        return false;
    m_Enabled = 1;
    SetLinkedSubstanceDataReleaser(&ReleaseLinkedData);
    return true;
}

void SubstanceSystem::ReleaseLinkedData(LinkedSubstanceData& linked)
{
    if (s_SubstanceSystem == nullptr)
    {
        HandleRelease(linked.handle);
        return;
    }
    // Forgetting comes first so that neither the user map nor the active slot still names the
    // handle when it is released.
    s_SubstanceSystem->ForgetHandle(linked);
    s_SubstanceSystem->ReleaseKitHandle(linked.handle);
}

void* SubstanceSystem::WorkerMain(void* user)
{
    auto& system = *static_cast<SubstanceSystem*>(user);
    for (;;)
    {
        system.m_WorkerSemaphore.WaitForSignal();
        if (system.m_Quit)
            break;
        system.ProcessCommands(system.m_WorkerList);
        // Cleared only after the list has run and been emptied, because from here on Update may
        // swap a new one in.
        system.m_WorkerBusy = 0;
    }
    return nullptr;
}

void SubstanceSystem::OnOutputCompleted(SubstanceHandle*, uint32_t identifier, const SubstanceOutputResult& result,
                                        void* user)
{
    auto& system = *static_cast<SubstanceSystem*>(user);
    ReportSubstanceOutput(system, identifier, result, system.m_EngineContext);
}

void SubstanceSystem::FreePixels(SubstanceOutputResult& result)
{
    if (result.pixels != nullptr)
        SubstanceOnFree(result.pixels, nullptr);
    result.pixels = nullptr;
}

// ---- Queues ----------------------------------------------------------------------------------------------

void SubstanceSystem::QueueRequest(const SubstanceCommand& command)
{
    // The request list has no lock, so queuing belongs to the main thread.
    ++m_CommandsInFlight;
    m_RequestList.push_back(command);
}

// Looks only at commands not yet handed over, since one the worker already has may have begun with
// older data. With linked given, the match is by linked data and materialID is ignored.
bool SubstanceSystem::RequestListHolds(int32_t op, int32_t materialID, const LinkedSubstanceData* linked) const
{
    return std::any_of(m_RequestList.begin(), m_RequestList.end(), [&](const SubstanceCommand& command) {
        if (command.op != op || command.copy == nullptr)
            return false;
        return linked != nullptr ? command.copy->linkedData == linked : command.copy->materialInstanceID == materialID;
    });
}

// Pass false for takeLock only while holding the integration lock: it is not recursive, so taking
// it twice on one thread would wait forever. Update holds it while the main list runs, so those
// commands must not post with true.
void SubstanceSystem::PostToMainThread(const SubstanceCommand& command, bool takeLock)
{
    if (takeLock)
        LockIntegration();
    ++m_CommandsInFlight;
    m_MainList.push_back(command);
    if (takeLock)
        UnlockIntegration();
}

void SubstanceSystem::PostError(const char* message, int32_t materialID, uint32_t code)
{
    SubstanceCommand command;
    command.op = kSubstanceLogError;
    command.materialID = materialID;
    command.code = code;
    command.message = message;
    PostToMainThread(command, true);
}

// The waiter semaphore also signals served texture inputs, so waking up does not mean owning the
// lock and the exchange is tried again.
void SubstanceSystem::LockIntegration()
{
    for (;;)
    {
        int expected = 0;
        if (m_IntegrationLock.compare_exchange_strong(expected, 1))
            return;
        m_WaiterFlag = 1;
        m_WaiterSemaphore.WaitForSignal();
    }
}

void SubstanceSystem::UnlockIntegration()
{
    m_IntegrationLock = 0;
    int expected = 1;
    if (m_WaiterFlag.compare_exchange_strong(expected, 0))
        m_WaiterSemaphore.Signal();
}

// A command must not append to the list being walked, as that could invalidate the loop. The
// worker's commands post to the main list, and the main thread's queue into the request list.
void SubstanceSystem::ProcessCommands(CommandList& list)
{
    for (SubstanceCommand& command : list)
    {
        RunCommand(command);
        // Lowered after the command has run, so work it caused is already counted and IsProcessing
        // does not turn false in between.
        --m_CommandsInFlight;
    }
    // A list of 33 or more commands gives its memory back through the swap; a shorter one keeps
    // its storage for reuse.
    if (list.size() > kKeptListCapacity)
        CommandList().swap(list);
    else
        list.clear();
}

void SubstanceSystem::RunCommand(SubstanceCommand& command)
{
    switch (command.op)
    {
        case kSubstanceSetIdleBudget:
            if (command.copy->linkedData != nullptr && command.copy->linkedData->handle != nullptr)
                SetMemoryBudget(*command.copy->linkedData, false, m_ProcessorUsage);
            delete command.copy;
            break;
        case kSubstanceLogError:
        {
            const ProceduralMaterial* material = FindMaterial(command.materialID);
            const EngineString text = FormatString("%s Material(%s) Error Code (%u)", command.message,
                                                   material != nullptr ? material->GetName() : "INVALID", command.code);
            ErrorString(text.c_str(), material != nullptr ? command.materialID : 0);
            break;
        }
        case kSubstanceLinkBatch: LinkBatch(); break;
        case kSubstanceNothing: break;
        case kSubstanceCompute: ComputeRequest(command.copy); break;
        case kSubstanceQueueReleasing:
            if (ProceduralMaterial* material = FindMaterial(command.materialID))
                QueueComputation(*material, true);
            break;
        case kSubstanceAddToLinkBatch:
            // The batch grows over such commands, even across several lists, until a
            // kSubstanceLinkBatch arrives.
            m_LinkBatch.push_back(*command.copy);
            m_LinkBatchSize = int(m_LinkBatch.size());
            delete command.copy;
            break;
        case kSubstanceApplyAndCompute:
        {
            // Read first, because ApplyResult deletes the copy.
            const int32_t materialID = command.copy->materialInstanceID;
            ApplyResult(command.copy);
            if (ProceduralMaterial* material = FindMaterial(materialID))
                QueueComputation(*material, false);
            break;
        }
        case kSubstanceReleaseKitHandle: HandleRelease(command.handle); break;
        case kSubstanceApply: ApplyResult(command.copy); break;
        case kSubstanceOutputReady:
            // The pixels now belong to m_ReadyOutputs, where a material's outputs gather under one
            // key so that Integrate takes them together.
            m_ReadyOutputs[command.materialID].push_back({command.textureID, command.result});
            ++m_ReadyCount;
            break;
        case kSubstanceWaitFence:
            if (GfxDeviceExists())
                GetGfxDevice()->WaitOnCPUFence(command.code);
            --m_FencesPending;
            break;
        case kSubstanceComputationDropped:
            if (ProceduralMaterial* material = FindMaterial(command.materialID))
                material->LowerPendingComputations();
            break;
    }
    command.copy = nullptr;
}

// ---- Main thread -----------------------------------------------------------------------------------------

void SubstanceSystem::Update(uint32_t flags)
{
    // One link command goes in behind the additions counted so far: three materials queued by
    // QueueLink give three additions and then a single kSubstanceLinkBatch, so they are packed
    // together.
    if (m_PendingLinks.exchange(0) >= 1)
    {
        SubstanceCommand link;
        link.op = kSubstanceLinkBatch;
        QueueRequest(link);
    }
    int unlocked = 0;
    // When the worker holds the lock, its commands simply stay for a later update.
    if (m_IntegrationLock.compare_exchange_strong(unlocked, 1))
    {
        ProcessCommands(m_MainList);
        UnlockIntegration();
    }
    int idle = 0;
    // Going from 0 to 1 claims the worker list, which the worker left empty, so the swap also
    // leaves the main thread an empty request list. The claim comes before the signal because the
    // worker resets the flag when it is done.
    if (!m_RequestList.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_RequestList.swap(m_WorkerList);
        m_WorkerSemaphore.Signal();
    }
    ServiceTextureInputRequest();
    if (!m_Waiting && (flags & 1) == 0 && ApplicationIsPlaying())
        UpdateAnimations();
    // The fence goes in only when the last ready output has been uploaded. With 50 materials ready
    // and a limit of 40, the first update adds none and the second adds one. The worker waits on
    // it before running later commands, and m_FencesPending keeps IsProcessing true until then.
    if (Integrate() >= 1 && m_ReadyCount == 0)
    {
        ++m_FencesPending;
        SubstanceCommand fence;
        fence.op = kSubstanceWaitFence;
        fence.code = GfxDeviceExists() ? GetGfxDevice()->InsertCPUFence() : 0;
        QueueRequest(fence);
    }
}

void SubstanceSystem::UpdateAnimations()
{
    auto* timeManager = static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    const float time = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    // Materials that are gone drop out here; without a time manager the others stay but do not
    // advance. UpdateAnimation must not call RegisterAnimated, since that could grow the vector
    // while erase_if walks it.
    std::erase_if(m_Animated, [&](int32_t materialID) {
        ProceduralMaterial* material = FindMaterial(materialID);
        if (material != nullptr && timeManager != nullptr)
            material->UpdateAnimation(time);
        return material == nullptr;
    });
}

int SubstanceSystem::Integrate()
{
    const int count = std::min(int(m_ReadyOutputs.size()), g_SubstanceIntegrationLimit);
    for (int i = 0; i < count; ++i)
    {
        auto entry = m_ReadyOutputs.begin();
        ProceduralMaterial* material = FindMaterial(entry->first);
        for (auto& [textureID, result] : entry->second)
        {
            // Pixels are freed right after upload; a texture or material that went away drops its own.
            if (material != nullptr)
            {
                if (auto* texture = dynamic_cast<ProceduralTexture*>(FindObjectInMap(textureID)))
                    texture->UploadOutput(result);
            }
            FreePixels(result);
            --m_ReadyCount;
        }
        if (material != nullptr)
            material->LowerPendingComputations();
        m_ReadyOutputs.erase(entry);
    }
    return count;
}

bool SubstanceSystem::IsProcessing() const
{
    return m_CommandsInFlight > 0 || m_ReadyCount > 0 || m_FencesPending > 0;
}

// On another thread this only sleeps and reports, so the main thread has to keep calling Update
// meanwhile. Animations are held back for the duration.
void SubstanceSystem::WaitForAll(SubstanceProgress* progress)
{
    m_Waiting = true;
    int batch = m_LinkBatchSize;
    if (progress != nullptr)
        progress->total += float(batch);
    while (IsProcessing())
    {
        if (CurrentThreadIsMainThread())
            Update(0);
        if (progress != nullptr)
        {
            const int now = m_LinkBatchSize;
            // The drop in batch size counts as work done. Going from 8 to 0 with a scale of 0.5
            // adds 8 to done, and the output becomes 8 * 0.5 / 8 = 0.5.
            progress->done = std::min(progress->done + float(batch - now), progress->total);
            if (progress->output != nullptr)
                *progress->output = progress->total == 0 ? 1.0f : progress->done * progress->scale / progress->total;
            batch = now;
        }
        Thread::Sleep(0.001);
    }
    // With nothing left the work is all done, whatever was counted.
    if (progress != nullptr && progress->output != nullptr && progress->total == 0)
        *progress->output = 1.0f;
    m_Waiting = false;
}

void SubstanceSystem::QueueComputation(ProceduralMaterial& material, bool releaseMark)
{
    ProceduralMaterialData& data = material.GetData();
    if (data.m_Flags & kSubstanceBroken)
        return;
    if (data.linkedData == nullptr)
    {
        // Marked before QueueLink takes its copy, so that LinkBatch on the worker sees that a
        // computation was asked for and does more than apply the link.
        if (ApplicationIsPlaying() && ComputesWhenAsked(data))
            data.m_Flags |= kSubstanceComputeAsked;
        QueueLink(material);
        return;
    }
    SubstanceCommand command;
    command.materialID = data.materialInstanceID;
    if (releaseMark)
    {
        // Done even when the budget command turns out to be queued already and no new one is
        // added.
        ReleaseInputImagesOfHandleUsers(data.linkedData->handle);
        if (RequestListHolds(kSubstanceSetIdleBudget, 0, data.linkedData))
            return;
        command.op = kSubstanceSetIdleBudget;
    }
    else
    {
        if (RequestListHolds(kSubstanceCompute, data.materialInstanceID, nullptr))
        {
            // The queued command already stands for this material and no second one will follow,
            // so the pending count is lowered here.
            material.LowerPendingComputations();
            return;
        }
        command.op = kSubstanceCompute;
    }
    command.copy = NewCopy(data);
    QueueRequest(command);
}

void SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    const ProceduralMaterialData& data = material.GetData();
    if ((data.m_Flags & kSubstanceBroken) || data.linkedData != nullptr ||
        RequestListHolds(kSubstanceAddToLinkBatch, data.materialInstanceID, nullptr))
        return;
    SubstanceCommand command;
    command.op = kSubstanceAddToLinkBatch;
    command.copy = NewCopy(data);
    QueueRequest(command);
    ++m_PendingLinks;
}

void SubstanceSystem::RegisterAnimated(ProceduralMaterial& material)
{
    const int32_t id = material.GetInstanceID();
    if ((material.GetData().m_Flags & kSubstanceAnimated) && std::find(m_Animated.begin(), m_Animated.end(), id) == m_Animated.end())
        m_Animated.push_back(id);
}

// The mutex is needed because the last reference to linked data may be dropped on the worker,
// which then erases from this map. The IDs form a set, so adding one twice still takes a single
// removal.
void SubstanceSystem::AddHandleUser(SubstanceHandle* handle, int32_t materialID)
{
    ScopedMutexLock lock(m_HandleUsersMutex);
    m_HandleUsers[handle].insert(materialID);
}

void SubstanceSystem::RemoveHandleUser(SubstanceHandle* handle, int32_t materialID)
{
    ScopedMutexLock lock(m_HandleUsersMutex);
    auto users = m_HandleUsers.find(handle);
    if (users == m_HandleUsers.end())
        return;
    users->second.erase(materialID);
    if (users->second.empty())
        m_HandleUsers.erase(users);
}

void SubstanceSystem::ReleaseInputImagesOfHandleUsers(SubstanceHandle* handle)
{
    // Copied out so that the mutex is not held while materials are looked up and images released.
    std::set<int32_t> users;
    {
        ScopedMutexLock lock(m_HandleUsersMutex);
        auto found = m_HandleUsers.find(handle);
        if (found != m_HandleUsers.end())
            users = found->second;
    }
    for (int32_t materialID : users)
        if (ProceduralMaterial* material = FindMaterial(materialID))
            for (ProceduralTextureInput& input : material->GetData().textureInputs)
                input.ReleaseImage();
}

void SubstanceSystem::ServiceTextureInputRequest()
{
    int expected = 1;
    if (!m_TextureInput.pending.compare_exchange_strong(expected, 0))
        return;
    const ImageView& image = *m_TextureInput.image;
    auto* texture = dynamic_cast<Texture2D*>(FindObjectInMap(m_TextureInput.textureID));
    bool extracted = false;
    if (texture != nullptr)
    {
        extracted = texture->ExtractImage(image, 0);
        // The computation takes its input rows top first.
        if (extracted)
            image.FlipVertically();
        else
        {
            const ProceduralMaterial* material = FindMaterial(m_TextureInput.materialID);
            const char* name = material != nullptr ? material->GetName() : "";
            const char* format =
                texture->GetSharedTextureData() == nullptr
                    ? "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport"
                    : "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should "
                      "switch it to RAW, then reimport the material";
            ErrorString(FormatString(format, name).c_str(), texture->GetInstanceID());
        }
    }
    // Covers a texture that is gone as well as a failed extraction, but an error is logged only
    // for the latter. The computation goes on with a red input.
    if (!extracted)
    {
        const uint8_t red[4] = {255, 0, 0, 255};
        ClearImage(image, red, 3);
    }
    m_WaiterSemaphore.Signal();
}

// ---- Worker --------------------------------------------------------------------------------------------------

void SubstanceSystem::RequestTextureInput(int32_t materialID, int32_t textureID, const ImageView& image)
{
    // One slot is enough because the single worker waits here. The fields are written before
    // pending becomes 1, since the main thread reads them once it sees the flag, and image must
    // stay alive until this returns.
    m_TextureInput.materialID = materialID;
    m_TextureInput.textureID = textureID;
    m_TextureInput.image = &image;
    m_TextureInput.pending = 1;
    // Other signals of the waiter semaphore wake this wait too; only the cleared flag says it was served.
    while (m_TextureInput.pending != 0)
        m_WaiterSemaphore.WaitForSignal();
}

void SubstanceSystem::LinkBatch()
{
    PackSubstances(m_LinkBatch, m_EngineContext, *this);
    bool releaseAfter = false;
    int32_t lastMaterial = 0;
    for (ProceduralMaterialData& data : m_LinkBatch)
    {
        SubstanceCommand command;
        command.copy = NewCopy(data);
        // Outside play, materials that compute when asked are computed right after linking, marked
        // or not.
        const bool notAsked = (data.m_Flags & kSubstanceComputeAsked) == 0 && ApplicationIsPlaying() &&
                              ComputesWhenAsked(data);
        if ((data.m_Flags & kSubstanceBroken) || notAsked)
            command.op = kSubstanceApply;
        else
        {
            command.op = kSubstanceApplyAndCompute;
            releaseAfter = releaseAfter || !ComputesWhenAsked(data);
        }
        lastMaterial = data.materialInstanceID;
        PostToMainThread(command, true);
    }
    // Posted last so that the main thread queues the batch's computations before the idle budget
    // command, which then runs behind them on the worker.
    if (releaseAfter)
    {
        SubstanceCommand release;
        release.op = kSubstanceQueueReleasing;
        release.materialID = lastMaterial;
        PostToMainThread(release, true);
    }
    m_LinkBatch.clear();
    // WaitForAll takes this drop to 0 as the whole batch done.
    m_LinkBatchSize = 0;
}

void SubstanceSystem::FillTextureInputs(ProceduralMaterialData& copy)
{
    for (ProceduralTextureInput& input : copy.textureInputs)
    {
        const uint32_t width = input.descriptor.width, height = input.descriptor.height;
        if (input.pixels != nullptr || input.textureInstanceID == 0 || width == 0 || height == 0)
            continue;
        // Four bytes per pixel: 256 by 128 gives rows of 1024 bytes and 131072 bytes in all.
        // Widening to size_t first keeps the product from wrapping at 32 bits.
        auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(width) * height * 4);
        const ImageView image(int(width), int(height), int(width * 4), kTexFormatRGBA32, pixels->data());
        RequestTextureInput(copy.materialInstanceID, input.textureInstanceID, image);
        input.descriptor.rowBytes = width * 4;
        input.descriptor.pixels = pixels->data();
        // Moving the shared pointer leaves the buffer in place, so descriptor.pixels stays valid
        // while the input holds it.
        input.pixels = std::move(pixels);
    }
}

void SubstanceSystem::ComputeRequest(ProceduralMaterialData* copy)
{
    if (m_Enabled < 1)
    {
        delete copy;
        return;
    }
    FillTextureInputs(*copy);
    // Clearing frees no pixels, so below each result is handed on in a command or freed before the
    // list is cleared again.
    results.clear();
    const bool started = StartSubstanceComputation(*copy, *this, m_Cache, m_EngineContext);
    const int32_t materialID = copy->materialInstanceID;
    // Held over the whole group so that one update finds the computed data and all its outputs
    // together, data first. PostError takes the same lock and must not be called before the
    // unlock.
    LockIntegration();
    SubstanceCommand apply;
    apply.op = kSubstanceApply;
    apply.copy = copy;
    PostToMainThread(apply, false);
    // A computation that brings nothing back (a broken copy) still ends the material's pending one.
    if (started && !results.empty())
    {
        for (auto& [textureID, result] : results)
        {
            SubstanceCommand ready;
            ready.op = kSubstanceOutputReady;
            ready.materialID = materialID;
            ready.textureID = textureID;
            ready.result = result;
            PostToMainThread(ready, false);
        }
    }
    else
    {
        SubstanceCommand dropped;
        dropped.op = kSubstanceComputationDropped;
        dropped.materialID = materialID;
        PostToMainThread(dropped, false);
        for (auto& [textureID, result] : results)
            FreePixels(result);
    }
    results.clear();
    UnlockIntegration();
}

void SubstanceSystem::ApplyResult(ProceduralMaterialData* copy)
{
    if (ProceduralMaterial* material = FindMaterial(copy->materialInstanceID))
        material->ApplyComputedData(*copy);
    delete copy;
}

void SubstanceSystem::SetActiveHandle(LinkedSubstanceData* linked)
{
    // The active data is held by a reference of its own: the main thread may drop the last reference
    // of its material's while the worker still switches it to its idle budget.
    RetainLinkedSubstanceData(linked);
    // The slot's reference passes to this method and is given up at the end. Because linked was
    // retained first, the count stays above zero even when both are the same data. A previous one
    // sharing the handle is not set idle, as that handle is about to become active.
    LinkedSubstanceData* previous = m_ActiveHandle.exchange(nullptr);
    if (previous != nullptr && previous->handle != linked->handle)
        SetMemoryBudget(*previous, false, m_ProcessorUsage);
    SetMemoryBudget(*linked, true, m_ProcessorUsage);
    m_ActiveHandle = linked;
    ReleaseLinkedSubstanceData(previous);
}

void SubstanceSystem::ForgetHandle(LinkedSubstanceData& linked)
{
    {
        ScopedMutexLock lock(m_HandleUsersMutex);
        m_HandleUsers.erase(linked.handle);
    }
    // Clears the slot only if it still names this data, so another active handle stays.
    LinkedSubstanceData* expected = &linked;
    m_ActiveHandle.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::ReleaseKitHandle(SubstanceHandle* handle)
{
    // A busy worker may be using the handle, so the main thread queues the release to run on the
    // worker after its current list.
    if (CurrentThreadIsMainThread() && m_WorkerBusy > 0)
    {
        SubstanceCommand command;
        command.op = kSubstanceReleaseKitHandle;
        command.handle = handle;
        QueueRequest(command);
        return;
    }
    HandleRelease(handle);
}
