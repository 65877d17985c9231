#pragma once
// The kit's update manager: the program queues commands (systems, probe sets, cube maps, lights,
// environments, parameters, updates) from its thread; the manager's own update thread drains the
// queue in order and runs each update as three phases ("Enlighten Input Lighting", "Enlighten
// Solvers", "Enlighten Dynamic Object Interpolation") on the program's thread group, or on itself
// without a group. The update thread starts the group when its loop begins and stops it when the
// loop ends.
//
// Results are deterministic: each system, cube map and probe set is one piece of work written by one
// thread, lights and systems are visited in identifier order, and nothing is summed across threads.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenCubeMap.h"
#include "Platform/GlobalIllumination/EnlightenGpuTexture.h"
#include "Platform/GlobalIllumination/EnlightenSystem.h"
#include "Platform/GlobalIllumination/EnlightenThreading.h"

namespace Enlighten
{
struct UpdateManagerProperties
{
    IGpuTextureAllocator* m_GpuTextureAllocator = nullptr;
    int32_t m_IrradianceOutputFormat = 6;
    int32_t m_CubemapOutputFormat = 6;
    int32_t m_OutputFormatByteOrder = 1;
    int32_t m_SolveType = 1;
    int32_t m_ProbeSolveType = 4;
    int32_t m_FixedInputLightingWorkspaceSize = 0;
    IThreadGroup* m_ThreadGroup = nullptr;
    int32_t m_WorkerThreadAffinity = -1;
    void* m_StatsProfile = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    ILimiter* m_Limiter = nullptr;
};

// Environments are N x N x 6 RGBA float texels, faces +x, -x, +y, -y, +z, -z.
constexpr int32_t kEnvironmentResolution = 8;

class IUpdateManager : public Geo::IGeoReleasable
{
public:
    // Queues one update and returns; the solve runs on the update thread.
    virtual void UpdateRadiosity() = 0;
    // Returns once every command queued before the call ran.
    virtual void FlushCommands() = 0;
    virtual void StopWorkerThread() = 0;
    virtual void GetWorkerProperties(UpdateManagerProperties& out) const = 0;

    // Null when the data disagree (sizes, counts) or allocation fails. The data must outlive the system.
    virtual CpuSystem* AllocateSystem(const RadSystemCore& core, const InputWorkspace& workspace,
                                      const VisibilityData& visibility) = 0;
    virtual bool EnqueueAddSystem(CpuSystem* system) = 0;
    virtual void EnqueueRemoveSystem(const Geo::GeoGuid& guid) = 0;
    virtual ProbeSet* AllocateProbeSet(const RadProbeSetCore& core, ProbeSH* output) = 0;
    virtual bool EnqueueAddProbeSet(ProbeSet* set) = 0;
    virtual void EnqueueRemoveProbeSet(const Geo::GeoGuid& guid) = 0;
    // Program's thread: asks the properties' texture allocator for a cube map of faceSize; null without
    // an allocator, for a size below 1, or when the allocator answers null. The program releases a cube
    // map it never added; once added the manager owns it.
    virtual DynamicCubeMap* AllocateCubeMap(const Geo::GeoGuid& guid, const float position[3], int32_t faceSize) = 0;
    virtual bool EnqueueAddCubeMap(DynamicCubeMap* cube) = 0;
    // The cube map is solved no more and released at the next UpdateCubeMapTextures.
    virtual void EnqueueRemoveCubeMap(const Geo::GeoGuid& guid) = 0;
    // Program's thread, once per frame: commits every cube map solved since the last call into its
    // texture and releases the removed ones. Answers the number committed.
    virtual int UpdateCubeMapTextures() = 0;

    virtual void EnqueueAddOrUpdateLight(const Geo::GeoGuid& guid, const InputLight& light) = 0;
    virtual void EnqueueRemoveLight(const Geo::GeoGuid& guid) = 0;
    // texels: resolution x resolution x 6 RGBA floats, copied at the call.
    virtual void EnqueueUpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels) = 0;
    virtual void EnqueueClearEnvironment(const Geo::GeoGuid& guid) = 0;
    // -1 re-solves every system at the next update.
    virtual void EnqueueRefreshSystems(int32_t count) = 0;
    // Runs member(value) on the system with the identifier: at once while no update thread runs, else
    // on the update thread in queue order. An unknown identifier does nothing.
    template <class Value>
    void EnqueueSetParameter(const Geo::GeoGuid& guid, void (CpuSystem::*member)(const Value&), const Value& value)
    {
        EnqueueSystemCommand(guid, [member, value](CpuSystem& system) { (system.*member)(value); });
    }

protected:
    virtual void EnqueueSystemCommand(const Geo::GeoGuid& guid, std::function<void(CpuSystem&)> command) = 0;
};

class MultithreadCpuUpdateManager : public IUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    ~MultithreadCpuUpdateManager() override;

    // Stops the update thread, releases every system, probe set and the thread group, frees the manager.
    void Release() override;
    void UpdateRadiosity() override;
    void FlushCommands() override;
    void StopWorkerThread() override;
    void GetWorkerProperties(UpdateManagerProperties& out) const override { out = m_Properties; }

    CpuSystem* AllocateSystem(const RadSystemCore& core, const InputWorkspace& workspace,
                              const VisibilityData& visibility) override;
    bool EnqueueAddSystem(CpuSystem* system) override;
    void EnqueueRemoveSystem(const Geo::GeoGuid& guid) override;
    ProbeSet* AllocateProbeSet(const RadProbeSetCore& core, ProbeSH* output) override;
    bool EnqueueAddProbeSet(ProbeSet* set) override;
    void EnqueueRemoveProbeSet(const Geo::GeoGuid& guid) override;
    DynamicCubeMap* AllocateCubeMap(const Geo::GeoGuid& guid, const float position[3], int32_t faceSize) override;
    bool EnqueueAddCubeMap(DynamicCubeMap* cube) override;
    void EnqueueRemoveCubeMap(const Geo::GeoGuid& guid) override;
    int UpdateCubeMapTextures() override;
    void EnqueueAddOrUpdateLight(const Geo::GeoGuid& guid, const InputLight& light) override;
    void EnqueueRemoveLight(const Geo::GeoGuid& guid) override;
    void EnqueueUpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels) override;
    void EnqueueClearEnvironment(const Geo::GeoGuid& guid) override;
    void EnqueueRefreshSystems(int32_t count) override;

    // Completed updates; read after FlushCommands.
    int GetUpdateCount() const { return m_UpdateCount; }

protected:
    // Creates the object for a new system; programs with a system class of their own override it.
    virtual CpuSystem* CreateSystemObject();
    void EnqueueSystemCommand(const Geo::GeoGuid& guid, std::function<void(CpuSystem&)> command) override;

private:
    typedef std::function<void()> Command;
    void Enqueue(Command command);
    void UpdateThreadMain();
    void RunUpdate();
    void RunPhase(const char* name, size_t pieces, const std::function<void(size_t)>& work);
    void ReleaseAll();
    void RetireCubeMap(DynamicCubeMap* cube);

    UpdateManagerProperties m_Properties;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Drained;
    std::deque<Command> m_Queue;
    uint64_t m_Queued = 0;
    uint64_t m_Executed = 0;
    bool m_Quit = false;
    bool m_Running = false; // the update thread owns the state below while this is set
    std::thread m_UpdateThread;
    // Handed from the update thread to the program's thread, under m_Mutex.
    std::vector<DynamicCubeMap*> m_SolvedCubeMaps;
    std::vector<DynamicCubeMap*> m_RemovedCubeMaps;
    int32_t m_NextCubeMapIdentifier = 1; // program's thread

    // Update-thread state.
    std::map<Geo::GeoGuid, CpuSystem*> m_Systems;
    std::map<Geo::GeoGuid, ProbeSet*> m_ProbeSets;
    std::map<Geo::GeoGuid, DynamicCubeMap*> m_CubeMaps;
    std::map<Geo::GeoGuid, InputLight> m_Lights;
    SceneLighting m_Lighting;
    int m_UpdateCount = 0;
};

// Projects an environment cube onto first-order harmonics (radiance).
ProbeSH ProjectEnvironment(int32_t resolution, const float* texels);
} // namespace Enlighten
