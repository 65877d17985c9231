/*
 * Runs the solver on a thread of its own. Changes to systems, lights, probe sets, cube maps and
 * environments become commands in one queue, and the update thread executes them in order, so the
 * maps need no lock. An update is a command too: RunUpdate takes the state that earlier commands
 * left and works through three phases, each spread over the thread group if there is one. m_Mutex
 * guards the queue, its counters and the two cube map lists shared with the program's thread. Once
 * the update thread has stopped, commands run directly in the caller.
 */
#include "Platform/GlobalIllumination/EnlightenUpdateManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Enlighten
{
namespace
{
const char kInputLightingPhase[] = "Enlighten Input Lighting";
const char kSolverPhase[] = "Enlighten Solvers";
const char kInterpolationPhase[] = "Enlighten Dynamic Object Interpolation";
} // namespace

// The atomic counter hands every piece to exactly one thread. With 3 pieces and 2 threads, tickets
// 0 to 2 run and tickets 3 and 4 answer false. The counter is not set back, so a phase object
// serves one run.
bool ExecuteTaskStep(void* worker, int32_t threadIndex)
{
    if (worker == nullptr)
        return false;
    TaskPhase& phase = *static_cast<TaskPhase*>(worker);
    const size_t piece = phase.next.fetch_add(1);
    if (piece >= phase.count)
        return false;
    phase.run(phase.context, piece, threadIndex);
    return true;
}

ProbeSH ProjectEnvironment(int32_t resolution, const float* texels)
{
    ProbeSH sh = {};
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < resolution; ++y)
            for (int x = 0; x < resolution; ++x)
            {
                // Samples sit at texel centres: a resolution of 4 gives u = -0.75, -0.25, 0.25 and
                // 0.75.
                const float u = 2.0f * (float(x) + 0.5f) / float(resolution) - 1.0f;
                const float v = 2.0f * (float(y) + 0.5f) / float(resolution) - 1.0f;
                float d[3];
                CubeFaceDirection(face, u, v, d);
                const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                const float length = std::sqrt(lengthSquared);
                // A texel covers (2 / resolution) squared of its face, and the cubed length
                // accounts for both distance and slant, so texels near the cube's corners weigh
                // less. Over all six faces the weights add up to about 4pi.
                const float solidAngle = 4.0f / (float(resolution) * float(resolution) * lengthSquared * length);
                const float basis[4] = {0.282095f, 0.488603f * d[1] / length, 0.488603f * d[2] / length,
                                        0.488603f * d[0] / length};
                // Faces follow one another, each stored row by row with four floats per texel; the
                // fourth is not used.
                const float* texel = texels + ((size_t(face) * resolution + y) * resolution + x) * 4;
                for (int c = 0; c < 3; ++c)
                    for (int b = 0; b < 4; ++b)
                        sh.coefficient[c][b] += texel[c] * basis[b] * solidAngle;
            }
    return sh;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties)
{
    // Set before the thread starts, so that commands are queued from the beginning.
    m_Running = true;
    m_UpdateThread = std::thread(&MultithreadCpuUpdateManager::UpdateThreadMain, this);
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    // The thread must be gone before the maps are emptied. It finishes its queue first, so objects
    // whose add was still waiting reach the maps and are released with the rest.
    StopWorkerThread();
    ReleaseAll();
}

void MultithreadCpuUpdateManager::Release()
{
    Geo::GeoDelete(this, "UpdateManager");
}

void MultithreadCpuUpdateManager::ReleaseAll()
{
    for (auto& entry : m_Systems)
        entry.second->Release();
    m_Systems.clear();
    for (auto& entry : m_ProbeSets)
        entry.second->Release();
    m_ProbeSets.clear();
    for (auto& entry : m_CubeMaps)
        entry.second->Release();
    m_CubeMaps.clear();
    for (DynamicCubeMap* cube : m_RemovedCubeMaps)
        cube->Release();
    m_RemovedCubeMaps.clear();
    // This list only repeats cube maps released above, so it is cleared without releasing them
    // again.
    m_SolvedCubeMaps.clear();
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

void MultithreadCpuUpdateManager::Enqueue(Command command)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Running)
    {
        // Without the update thread the caller's thread owns the state.
        lock.unlock();
        // The mutex must be free here: RetireCubeMap and RunUpdate lock it themselves, and
        // std::mutex cannot be locked twice by one thread.
        command();
        return;
    }
    m_Queue.push_back(std::move(command));
    ++m_Queued;
    m_Wake.notify_one();
}

void MultithreadCpuUpdateManager::UpdateThreadMain()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    if (group != nullptr)
        group->StartThreads();
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // The wait ends with the lock held. The queue can be empty here only when quitting was
        // asked for, so pending commands are drained before the loop ends.
        m_Wake.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
        if (m_Queue.empty())
            break;
        Command command = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        command();
        lock.lock();
        // Counted after the command has run, so that FlushCommands waits for its effects and not
        // just for its start.
        ++m_Executed;
        m_Drained.notify_all();
    }
    lock.unlock();
    if (group != nullptr)
        group->StopThreads();
}

void MultithreadCpuUpdateManager::FlushCommands()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Only commands queued up to now are waited for: with 5 queued and 3 executed the wait ends at
    // 5, even if others add more. A command must not call this on the update thread, because it is
    // itself counted only after it returns.
    const uint64_t target = m_Queued;
    m_Drained.wait(lock, [this, target] { return m_Executed >= target || !m_Running; });
}

void MultithreadCpuUpdateManager::StopWorkerThread()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Running)
            return;
        // Commands already queued still run before the thread leaves; later ones run at once.
        m_Quit = true;
        m_Wake.notify_one();
    }
    // Joined without the lock, which the thread needs to drain its queue. The call must not come
    // from the update thread, which cannot join itself.
    m_UpdateThread.join();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Running = false;
    m_Drained.notify_all();
}

void MultithreadCpuUpdateManager::UpdateRadiosity()
{
    Enqueue([this] { RunUpdate(); });
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystemObject()
{
    return Geo::GeoNew<CpuSystem>("CpuSystem");
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadSystemCore& core, const InputWorkspace& workspace,
                                                       const VisibilityData& visibility)
{
    // Point i takes albedo texel i and one visibility byte.
    const bool consistent = core.inputPointCount == workspace.pointCount &&
                            int64_t(core.albedoWidth) * core.albedoHeight >= workspace.pointCount &&
                            visibility.block.length == workspace.pointCount;
    // The solver indexes albedo and visibility by point without checks of its own, so a mismatch
    // is refused here. The product is taken in 64 bits because two large 32-bit sides could
    // overflow.
    if (!consistent)
        return nullptr;
    CpuSystem* system = CreateSystemObject();
    if (system != nullptr)
        system->Bind(core, workspace, visibility);
    return system;
}

bool MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
{
    // A system without a core was never bound and has no output size. On false the caller still
    // owns it; on true it belongs to the manager.
    if (system == nullptr || system->GetCore() == nullptr)
        return false;
    Enqueue([this, system] {
        CpuSystem*& slot = m_Systems[system->GetGuid()];
        // Replacing an entry releases the old system, but adding the same object twice must not
        // release the one being stored.
        if (slot != nullptr && slot != system)
            slot->Release();
        slot = system;
        system->AllocateOutput(kIrradianceOutput);
        system->AllocateOutput(kDirectionalOutput);
    });
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& guid)
{
    Enqueue([this, guid] {
        const auto found = m_Systems.find(guid);
        if (found == m_Systems.end())
            return;
        found->second->Release();
        m_Systems.erase(found);
    });
}

ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore& core, ProbeSH* output)
{
    // A set without probes writes nothing, so it may go without an output array.
    if (output == nullptr && core.probeCount > 0)
        return nullptr;
    return Geo::GeoNew<ProbeSet>("ProbeSet", core, output);
}

bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(ProbeSet* set)
{
    if (set == nullptr)
        return false;
    Enqueue([this, set] {
        ProbeSet*& slot = m_ProbeSets[set->GetGuid()];
        if (slot != nullptr && slot != set)
            slot->Release();
        slot = set;
    });
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& guid)
{
    Enqueue([this, guid] {
        const auto found = m_ProbeSets.find(guid);
        if (found == m_ProbeSets.end())
            return;
        found->second->Release();
        m_ProbeSets.erase(found);
    });
}

DynamicCubeMap* MultithreadCpuUpdateManager::AllocateCubeMap(const Geo::GeoGuid& guid, const float position[3],
                                                             int32_t faceSize)
{
    IGpuTextureAllocator* allocator = m_Properties.m_GpuTextureAllocator;
    if (allocator == nullptr || faceSize < 1)
        return nullptr;
    IGpuTexture* texture = allocator->CreateCubeMapTexture(faceSize, m_NextCubeMapIdentifier++);
    if (texture == nullptr)
        return nullptr;
    DynamicCubeMap* cube = Geo::GeoNew<DynamicCubeMap>("DynamicCubeMap", guid, position, faceSize, texture);
    // The texture has no cube map to hold it in this case, so it is released here.
    if (cube == nullptr)
        texture->Release();
    return cube;
}

void MultithreadCpuUpdateManager::RetireCubeMap(DynamicCubeMap* cube)
{
    // The release is put off until UpdateCubeMapTextures, because m_SolvedCubeMaps may still list
    // this cube map for a commit.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_RemovedCubeMaps.push_back(cube);
}

bool MultithreadCpuUpdateManager::EnqueueAddCubeMap(DynamicCubeMap* cube)
{
    if (cube == nullptr)
        return false;
    Enqueue([this, cube] {
        DynamicCubeMap*& slot = m_CubeMaps[cube->GetGuid()];
        if (slot != nullptr && slot != cube)
            RetireCubeMap(slot);
        slot = cube;
    });
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveCubeMap(const Geo::GeoGuid& guid)
{
    Enqueue([this, guid] {
        const auto found = m_CubeMaps.find(guid);
        if (found == m_CubeMaps.end())
            return;
        RetireCubeMap(found->second);
        m_CubeMaps.erase(found);
    });
}

int MultithreadCpuUpdateManager::UpdateCubeMapTextures()
{
    std::vector<DynamicCubeMap*> solved, removed;
    {
        // The lists are swapped out under the lock and worked through without it, so texture
        // commits do not hold up the update thread.
        std::lock_guard<std::mutex> lock(m_Mutex);
        solved.swap(m_SolvedCubeMaps);
        removed.swap(m_RemovedCubeMaps);
    }
    // A cube map removed after its solve is still alive here: commits come before releases.
    int committed = 0;
    for (DynamicCubeMap* cube : solved)
        committed += cube->CommitSolved() ? 1 : 0;
    for (DynamicCubeMap* cube : removed)
        cube->Release();
    return committed;
}

void MultithreadCpuUpdateManager::EnqueueAddOrUpdateLight(const Geo::GeoGuid& guid, const InputLight& light)
{
    Enqueue([this, guid, light] { m_Lights[guid] = light; });
}

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& guid)
{
    Enqueue([this, guid] { m_Lights.erase(guid); });
}

void MultithreadCpuUpdateManager::EnqueueUpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution,
                                                           const float* texels)
{
    if (resolution <= 0 || texels == nullptr)
        return EnqueueClearEnvironment(guid);
    // Projected in the calling thread, so texels need to stay valid only until this call returns;
    // the command carries just 12 floats.
    const ProbeSH sh = ProjectEnvironment(resolution, texels);
    Enqueue([this, guid, sh] { m_Lighting.environments[guid] = sh; });
}

void MultithreadCpuUpdateManager::EnqueueClearEnvironment(const Geo::GeoGuid& guid)
{
    // Stores black instead of erasing, so the identifier stays in the map and GatherLightingAt can
    // still pick it as the first entry.
    Enqueue([this, guid] { m_Lighting.environments[guid] = ProbeSH{}; });
}

void MultithreadCpuUpdateManager::EnqueueRefreshSystems(int32_t)
{
    // Every update solves every system, so a refresh needs only the next update.
    Enqueue([] {});
}

void MultithreadCpuUpdateManager::EnqueueSystemCommand(const Geo::GeoGuid& guid,
                                                       std::function<void(CpuSystem&)> command)
{
    Enqueue([this, guid, command = std::move(command)] {
        // Looked up when the command runs, not when it is queued. If an earlier command removed
        // the system, this one does nothing.
        const auto found = m_Systems.find(guid);
        if (found != m_Systems.end())
            command(*found->second);
    });
}

void MultithreadCpuUpdateManager::RunPhase(const char* name, size_t pieces, const std::function<void(size_t)>& work)
{
    // The phase lives on this stack frame and points at the caller's work object. That holds
    // because ExecuteOnAllThreads returns only after every thread has finished its entry.
    TaskPhase phase;
    phase.count = pieces;
    phase.context = const_cast<std::function<void(size_t)>*>(&work);
    phase.run = [](void* context, size_t piece, int32_t) {
        (*static_cast<const std::function<void(size_t)>*>(context))(piece);
    };
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    ILimiter* limiter = m_Properties.m_Limiter;
    if (group == nullptr)
    {
        // Without a group the pieces run here in index order, and the limiter is asked after each
        // one.
        while (ExecuteTaskStep(&phase, 0) && (limiter == nullptr || !limiter->ShouldStop()))
        {
        }
        return;
    }
    std::vector<TaskProcessor> entries(size_t(group->GetNumThreads()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].worker = &phase;
        entries[i].limiter = limiter;
        entries[i].threadIndex = int32_t(i);
    }
    group->ExecuteOnAllThreads(entries.data(), name);
}

void MultithreadCpuUpdateManager::RunUpdate()
{
    m_Lighting.lights.clear();
    // Lights of type none stay stored but take no part in the solve.
    for (const auto& entry : m_Lights)
        if (entry.second.type != kInputLightNone)
            m_Lighting.lights.push_back(entry.second);
    std::vector<CpuSystem*> systems;
    for (const auto& entry : m_Systems)
        systems.push_back(entry.second);
    std::vector<ProbeSet*> probeSets;
    for (const auto& entry : m_ProbeSets)
        probeSets.push_back(entry.second);
    std::vector<DynamicCubeMap*> cubeMaps;
    for (const auto& entry : m_CubeMaps)
        cubeMaps.push_back(entry.second);

    const std::function<void(size_t)> light = [&](size_t i) { systems[i]->LightInputPoints(m_Lighting); };
    // Cube maps follow the systems in the solver phase; each piece is one system or one cube map.
    const std::function<void(size_t)> solve = [&](size_t i) {
        // With 3 systems and 2 cube maps, pieces 0 to 2 are systems, and pieces 3 and 4 are cube
        // maps 0 and 1.
        if (i < systems.size())
            systems[i]->SolveOutputs(m_Lighting);
        else
            cubeMaps[i - systems.size()]->Solve(m_Lighting);
    };
    const std::function<void(size_t)> interpolate = [&](size_t i) { probeSets[i]->Interpolate(m_Lighting); };
    // The phases must not overlap or swap: SolveOutputs reads the point radiance that this one
    // writes. Each RunPhase returns before the next begins.
    RunPhase(kInputLightingPhase, systems.size(), light);
    RunPhase(kSolverPhase, systems.size() + cubeMaps.size(), solve);
    RunPhase(kInterpolationPhase, probeSets.size(), interpolate);
    // Committed on the update thread after all phases, when no worker is still writing an output.
    for (CpuSystem* system : systems)
        system->CommitUpdatedOutputs();
    if (!cubeMaps.empty())
    {
        // Listed once per cube map until the program's thread commits them.
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (DynamicCubeMap* cube : cubeMaps)
            if (std::find(m_SolvedCubeMaps.begin(), m_SolvedCubeMaps.end(), cube) == m_SolvedCubeMaps.end())
                m_SolvedCubeMaps.push_back(cube);
    }
    ++m_UpdateCount;
}
} // namespace Enlighten
