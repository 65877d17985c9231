#pragma once
// The process-wide manager of procedural materials. The main thread queues fixed-size commands into a
// request list; when the worker is idle the list is handed to it whole. The worker links batches of
// materials and computes them with the procedural-texture kit, and posts what the main thread must do
// (apply a link or a computation back, log an error, integrate outputs) into a main list guarded by
// the integration lock. The main thread runs that list in Update, uploads at most kIntegrationLimit
// materials' outputs per call, and never blocks on the worker: it tries the lock once per update.
//
// The player creates no system; GetSubstanceSystem may be null and callers check.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Textures/SubstanceComputation.h"

class ProceduralMaterial;
class ImageView;
class BundleCache;

// Handle users are added on the main thread when a linked copy is applied, and the system is enabled
// when its worker starts, so opcodes 0 and 5 are not used.
enum SubstanceOpcode : int32_t
{
    kSubstanceSetIdleBudget = 1,
    kSubstanceLogError = 2,
    kSubstanceLinkBatch = 3,
    kSubstanceNothing = 4,
    kSubstanceCompute = 6,
    kSubstanceQueueReleasing = 7,
    kSubstanceAddToLinkBatch = 8,
    kSubstanceApplyAndCompute = 9,
    kSubstanceReleaseKitHandle = 10,
    kSubstanceApply = 11,
    kSubstanceOutputReady = 12,
    kSubstanceWaitFence = 13,
    kSubstanceComputationDropped = 14,
};

// One unit of work between the threads. Only the operands of its opcode are used; a copy is owned by
// the command until it runs.
struct SubstanceCommand
{
    int32_t op = kSubstanceNothing;
    int32_t materialID = 0;
    int32_t textureID = 0;
    uint32_t code = 0; // error code, or fence
    ProceduralMaterialData* copy = nullptr;
    SubstanceHandle* handle = nullptr;
    const char* message = nullptr; // static text
    SubstanceOutputResult result{};
};

struct SubstanceProgress
{
    float* output = nullptr;
    float scale = 1;
    float total = 0;
    float done = 0;
};

class SubstanceSystem : public SubstanceComputationHost
{
public:
    static constexpr size_t kKeptListCapacity = 32;

    // cache: where caching materials keep their outputs (null: no cache).
    explicit SubstanceSystem(BundleCache* cache);
    // Stops the worker after the work handed to it; commands still queued are dropped.
    ~SubstanceSystem() override;
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // Starts the worker thread and enables computations; false when the thread cannot start.
    bool Start();

    // Main thread, once per frame; bit 0 of flags: called by loading, no animation.
    void Update(uint32_t flags);
    bool IsProcessing() const;
    // Blocks until nothing is processing, reporting progress when asked.
    void WaitForAll(SubstanceProgress* progress = nullptr);

    // Main thread.
    void QueueComputation(ProceduralMaterial& material, bool releaseMark);
    void QueueLink(ProceduralMaterial& material);
    void RegisterAnimated(ProceduralMaterial& material);
    void AddHandleUser(SubstanceHandle* handle, int32_t materialID);
    void RemoveHandleUser(SubstanceHandle* handle, int32_t materialID);

    // Worker.
    void PostToMainThread(const SubstanceCommand& command, bool takeLock);
    void PostError(const char* message, int32_t materialID, uint32_t code) override;
    void SetActiveHandle(LinkedSubstanceData* linked) override;
    // Asks the main thread to fill image with the pixels of a texture input and waits for it.
    void RequestTextureInput(int32_t materialID, int32_t textureID, const ImageView& image);

    void ForgetHandle(LinkedSubstanceData& linked);
    void ReleaseKitHandle(SubstanceHandle* handle);

    const SubstanceEngineContext& GetEngineContext() const { return m_EngineContext; }
    void SetProcessorUsage(int32_t usage) { m_ProcessorUsage = usage; }
    size_t GetAnimatedCount() const { return m_Animated.size(); }
    int GetReadyCount() const { return m_ReadyCount.load(); }
    size_t GetRequestCount() const { return m_RequestList.size(); }

private:
    typedef std::vector<SubstanceCommand> CommandList;

    static void* WorkerMain(void* system);
    // What the last reference to linked data does with its kit handle while a system exists.
    static void ReleaseLinkedData(LinkedSubstanceData& linked);
    static void OnOutputCompleted(SubstanceHandle* handle, uint32_t identifier, const SubstanceOutputResult& result,
                                  void* user);

    void QueueRequest(const SubstanceCommand& command);
    bool RequestListHolds(int32_t op, int32_t materialID, const LinkedSubstanceData* linked) const;
    void ProcessCommands(CommandList& list);
    void RunCommand(SubstanceCommand& command);
    void LockIntegration();
    void UnlockIntegration();
    void LinkBatch();
    void ComputeRequest(ProceduralMaterialData* copy);
    // Takes the pixels of image inputs that have none yet from the main thread (rows top first).
    void FillTextureInputs(ProceduralMaterialData& copy);
    void ApplyResult(ProceduralMaterialData* copy);
    void ServiceTextureInputRequest();
    void UpdateAnimations();
    int Integrate();
    void ReleaseInputImagesOfHandleUsers(SubstanceHandle* handle);
    void FreePixels(SubstanceOutputResult& result);

    SubstanceEngineContext m_EngineContext;
    BundleCache* m_Cache;
    Semaphore m_WorkerSemaphore;
    Semaphore m_WaiterSemaphore;
    std::atomic<int> m_CommandsInFlight{0};
    std::atomic<int> m_WorkerBusy{0};
    CommandList m_RequestList;
    CommandList m_WorkerList;
    CommandList m_MainList;
    std::atomic<int> m_IntegrationLock{0};
    std::atomic<int> m_WaiterFlag{0};
    std::atomic<int> m_PendingLinks{0};
    std::vector<ProceduralMaterialData> m_LinkBatch;
    std::atomic<int> m_LinkBatchSize{0};
    std::map<int32_t, std::vector<std::pair<int32_t, SubstanceOutputResult>>> m_ReadyOutputs;
    std::atomic<int> m_ReadyCount{0};
    std::atomic<int> m_FencesPending{0};
    std::atomic<int> m_Enabled{0};

    struct TextureInputRequest
    {
        int32_t materialID = 0;
        int32_t textureID = 0;
        const ImageView* image = nullptr;
        std::atomic<int> pending{0};
    } m_TextureInput;

    std::vector<int32_t> m_Animated;
    std::atomic<LinkedSubstanceData*> m_ActiveHandle{nullptr};
    int32_t m_ProcessorUsage = 3;
    bool m_Waiting = false;
    Mutex m_HandleUsersMutex;
    std::map<SubstanceHandle*, std::set<int32_t>> m_HandleUsers;
    Thread m_Worker;
    std::atomic<bool> m_Quit{false};
};

// The system or null.
SubstanceSystem* GetSubstanceSystem();
// Tests and tools that compute procedural materials create the one system (null with the thread
// refused) and destroy it.
SubstanceSystem* CreateSubstanceSystem(BundleCache* cache);
void DestroySubstanceSystem();

// Materials integrated per update.
extern int g_SubstanceIntegrationLimit;
