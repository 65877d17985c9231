// Mesh.vertices read by script beside its peers, in one run: the native (receiver conversion,
// readability check, a new managed array, the copy) on a mesh of 65,535 positions (the most a mesh
// holds) in a stream of their own, and on positions interleaved with normals and UVs; beside memcpy of
// the same bytes into a buffer that exists, and beside a new managed array filled by memcpy.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshInternalCalls.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"

namespace
{
// Sets up each mesh behind a managed object and times ways of getting its positions out.
// NewBenchmarkMesh brings the object model, device and scripting runtime up on its first call,
// then fills the native mesh inside the wrapper. The benchmarks take that mesh before their loops,
// so setup stays outside the timing. All three report kMeshVertices * sizeof(Vector3f) bytes per
// iteration, so their throughputs compare directly.
constexpr uint32_t kMeshVertices = Mesh::kMaxVertexCount;

// Its declarations are counter values cast to pointers, fit only for comparing and storing;
// dereferencing one is invalid.
class MeshBenchmarkDevice : public GfxDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout&) override
    {
        // The increment comes first, so the handles run 1, 2, 3 and the first one is not null.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(++m_Count));
    }

private:
    uint32_t m_Count = 0;
};

// Runs its body once per process and leaves everything up afterwards. The flag has no lock, so
// calls must not overlap on several threads.
void EnsureMeshBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    // Classes are registered first because ProduceObject below makes the manager from its class
    // ID.
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses, &RegisterMeshesModuleClasses});
    SetGfxDevice(ZentuNew<MeshBenchmarkDevice>(kMemGfxDevice));
    const char* arguments[] = {""};
    InitializeScriptingRuntime("", "", 1, arguments);
    auto* manager =
        static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The slot is filled before Awake, so a lookup through it during Awake would find this
    // manager.
    SetManagerInSlot(kMonoManagerSlot, manager);
    // Awake must see this name in the list, so it is added before that call.
    manager->m_AssemblyNames.push_back("ZentuEngine.dll");
    manager->Awake(kAwakeFromLoad);
}

// A script's mesh of kMeshVertices positions; interleaved adds normals and UVs to the same stream.
System::Object* NewBenchmarkMesh(bool interleaved)
{
    EnsureMeshBridge();
    System::Object* managed = zm::New<ZentuEngine::Object>();
    // Attaches the native mesh that the next line fetches from the wrapper and dereferences
    // without a null test.
    Mesh_Internal_Create(managed);
    Mesh& mesh = *static_cast<Mesh*>(GetNativeObjectFromWrapper(managed));
    std::vector<Vector3f> positions(kMeshVertices);
    // Vertex 20, for example, becomes (20, 6, 7).
    for (uint32_t i = 0; i < kMeshVertices; ++i)
        positions[i] = Vector3f(float(i), float(i % 7), float(i % 13));
    mesh.SetVertices(positions.data(), kMeshVertices);
    if (interleaved)
    {
        std::vector<Vector3f> normals(kMeshVertices, Vector3f(0, 1, 0));
        // Two floats per vertex make 131,070 values, while SetUV is given the vertex count.
        std::vector<float> uvs(kMeshVertices * 2, 0.5f);
        mesh.SetNormals(normals.data(), kMeshVertices);
        mesh.SetUV(0, uvs.data(), kMeshVertices);
    }
    return managed;
}

void BM_MeshVerticesThroughNative(benchmark::State& state)
{
    System::Object* managed = NewBenchmarkMesh(state.range(0) != 0);
    for (auto _ : state)
    {
        // Every pass drops the array of the pass before, so collections this brings on count
        // towards the time.
        System::Array* vertices = Mesh_get_vertices(managed);
        benchmark::DoNotOptimize(vertices);
        benchmark::ClobberMemory();
    }
    // Widening first keeps the product in 64 bits: 10,000 iterations of 786,420 bytes already pass
    // the 32-bit range.
    state.SetBytesProcessed(int64_t(state.iterations()) * kMeshVertices * int64_t(sizeof(Vector3f)));
    state.SetLabel(state.range(0) ? "interleaved stream" : "positions stream");
}
BENCHMARK(BM_MeshVerticesThroughNative)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MeshVerticesMemcpyPeer(benchmark::State& state)
{
    // Positions must be alone in their stream here, since one memcpy over an interleaved stream
    // would pick up normals and UVs.
    System::Object* managed = NewBenchmarkMesh(false);
    const Mesh& mesh = *static_cast<Mesh*>(GetNativeObjectFromWrapper(managed));
    const uint8_t* source = mesh.GetVertexData().GetChannelPointer(kShaderChannelVertex);
    std::vector<Vector3f> destination(kMeshVertices);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source, kMeshVertices * sizeof(Vector3f));
        // Exposing the pointer and then clobbering memory makes the copied bytes count as
        // observed; otherwise the compiler could drop the memcpy.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMeshVertices * int64_t(sizeof(Vector3f)));
}
BENCHMARK(BM_MeshVerticesMemcpyPeer)->Unit(benchmark::kMicrosecond);

void BM_MeshVerticesNewArrayMemcpyPeer(benchmark::State& state)
{
    System::Object* managed = NewBenchmarkMesh(false);
    const Mesh& mesh = *static_cast<Mesh*>(GetNativeObjectFromWrapper(managed));
    const uint8_t* source = mesh.GetVertexData().GetChannelPointer(kShaderChannelVertex);
    for (auto _ : state)
    {
        System::Array* array = CreateScriptingArray(zm::ClassOf<ZentuEngine::Vector3>(), int(kMeshVertices));
        // A raw copy works only while the managed Vector3 element has the size and layout of
        // Vector3f.
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Vector3f)), source, kMeshVertices * sizeof(Vector3f));
        benchmark::DoNotOptimize(array);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMeshVertices * int64_t(sizeof(Vector3f)));
}
BENCHMARK(BM_MeshVerticesNewArrayMemcpyPeer)->Unit(benchmark::kMicrosecond);
} // namespace
