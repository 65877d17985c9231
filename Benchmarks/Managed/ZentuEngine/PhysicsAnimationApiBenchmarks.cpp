// The managed physics and animator members scripts call in bulk beside peers doing the same work
// without the managed layer, in one run:
// - Physics.Raycast(origin, direction, out hit): the overload's defaults, the frame marker and the
//   bound slot, beside the same query function called through a plain function pointer. The query is
//   a stand-in that intersects the ray with a plane and writes the hit, so both sides do real work.
// - Animator.StringToHash of a state name beside the same UTF-8 conversion and CRC-32 made directly.
// Each managed benchmark reports the managed bytes it allocated (none expected).
#include <cmath>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
#include "Managed/ZentuEngine/Animator.h"
#include "Managed/ZentuEngine/Physics.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/AnimatorInternalCalls.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kRays = 1024;

// The sea floor at y = -10: the hit of a ray going down, nothing otherwise.
int32_t SeaFloorRaycast(const Vector3f& origin, const Vector3f& direction, ScriptingRaycastHit& hit,
                        float maxDistance, int32_t layerMask, int32_t)
{
    hit.collider = nullptr;
    if (direction.y >= 0.0f || (layerMask & 1) == 0)
        return 0;
    const float distance = (origin.y + 10.0f) / -direction.y;
    if (distance > maxDistance)
        return 0;
    hit.point = Vector3f(origin.x + direction.x * distance, -10.0f, origin.z + direction.z * distance);
    hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
    hit.faceIndex = -1;
    hit.distance = distance;
    hit.u = hit.v = 0.0f;
    return 1;
}

using RaycastFunction = decltype(&SeaFloorRaycast);
RaycastFunction volatile s_PeerRaycast = &SeaFloorRaycast;

void EnsureBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                                   &RegisterMonoModuleClasses});
    zm::AddInternalCallWithoutParameters("ZentuEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                                         reinterpret_cast<const void*>(&SeaFloorRaycast));
    zm::AddInternalCallWithoutParameters("ZentuEngine.Animator::StringToHash",
                                         reinterpret_cast<const void*>(&Animator_StringToHash));
}

// Rays fanned out below the diver.
std::vector<Vector3f> Directions()
{
    std::vector<Vector3f> directions;
    for (int i = 0; i < kRays; ++i)
    {
        const float angle = float(i) * 0.0061359f;
        directions.push_back(Normalize(Vector3f(std::cos(angle), -1.0f, std::sin(angle))));
    }
    return directions;
}

void BM_RaycastManaged(benchmark::State& state)
{
    EnsureBridge();
    const std::vector<Vector3f> directions = Directions();
    const uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& d : directions)
        {
            ZentuEngine::RaycastHit hit{};
            if (ZentuEngine::Physics::Raycast(ZentuEngine::Vector3{0.0f, 2.0f, 0.0f},
                                              ZentuEngine::Vector3{d.x, d.y, d.z}, hit))
                sum += hit.get_distance();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_RaycastManaged);

void BM_RaycastNativePeer(benchmark::State& state)
{
    EnsureBridge();
    const std::vector<Vector3f> directions = Directions();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& d : directions)
        {
            ScriptingRaycastHit hit{};
            if (s_PeerRaycast(Vector3f(0.0f, 2.0f, 0.0f), d, hit, INFINITY, -5, 0))
                sum += hit.distance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_RaycastNativePeer);

constexpr const char* kStateNames[] = {"Base Layer.Idle", "Base Layer.Swim", "Base Layer.Dive", "Base Layer.Surface",
                                       "Upper Body.Aim", "Upper Body.Shoot", "Upper Body.Reload", "Base Layer.Hurt"};

zm::Array<System::String*>* StateNames()
{
    auto* names = zm::Array<System::String*>::New(int64_t(std::size(kStateNames)));
    for (size_t i = 0; i < std::size(kStateNames); ++i)
        names->Data()[i] = CreateScriptingString(kStateNames[i]);
    return names;
}

void BM_StringToHashManaged(benchmark::State& state)
{
    EnsureBridge();
    // A managed array on this frame keeps the names reachable.
    zm::Array<System::String*>* names = StateNames();
    const uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t i = 0; i < names->Length(); ++i)
            sum += ZentuEngine::Animator::StringToHash(names->Data()[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    state.SetItemsProcessed(state.iterations() * int64_t(names->Length()));
    benchmark::DoNotOptimize(names);
}
BENCHMARK(BM_StringToHashManaged);

void BM_StringToHashNativePeer(benchmark::State& state)
{
    EnsureBridge();
    // A managed array on this frame keeps the names reachable.
    zm::Array<System::String*>* names = StateNames();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t i = 0; i < names->Length(); ++i)
        {
            const EngineString text = ScriptingStringToUTF8(names->Data()[i]);
            sum += int32_t(Crc32Finish(Crc32Update(Crc32Begin(), text.c_str(), text.size())));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names->Length()));
    benchmark::DoNotOptimize(names);
}
BENCHMARK(BM_StringToHashNativePeer);
} // namespace
