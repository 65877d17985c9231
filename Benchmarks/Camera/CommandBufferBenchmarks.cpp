// A DrawMesh command executed from a command buffer beside the same draw issued directly, per
// command: a buffer of 100 DrawMesh commands (one material pass, one mesh, a world matrix each)
// against a loop that sets the same matrix, applies the same pass and calls DrawMeshSubset on the same
// mesh. The difference is what the command costs: reading the stream, the instance-ID lookups of mesh
// and material, the pass check, and per execution the saved matrices, targets and stencil switch.
// The device has no backend; it builds every program and counts the draws it is given, so both sides
// reach the device's draw call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Camera/CommandBufferRecorder.h"

namespace
{
constexpr int kCommands = 100;
constexpr int kMeshID = 777777;

class CountingDevice : public GfxDevice
{
public:
    CountingDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    int GetRendererLevel() const override { return 2; }
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput&) override
    {
        return ZentuNew<GpuProgram>(kMemGfxDevice);
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*, const VertexChannelBindings&) override
    {
        indices += ranges->indexCount;
    }
    uint64_t indices = 0;
};

// One sub-mesh of two triangles; its buffers are already on the device.
class ReadyMesh : public DrawableMesh
{
public:
    int GetSubMeshCount() const override { return 1; }
    uint32_t GetVertexCount() const override { return 4; }
    DrawBuffersRange GetSubMeshRange(int, bool) const override
    {
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        return range;
    }
    bool PrepareBuffers(GfxDevice&, uint32_t, MeshBuffers& out) override
    {
        out = MeshBuffers{};
        out.streamCount = 1;
        return true;
    }
    uint32_t GetChannelFlags() const override { return 0; }
    bool GetBatchingData(int, uint32_t, MeshBatchingData&) override { return false; }
};

struct DrawWorld
{
    CountingDevice* device = nullptr;
    Material* material = nullptr;
    ReadyMesh mesh;
    RenderingCommandBuffer* buffer = nullptr;
};

DrawWorld* s_World = nullptr;

DrawableMesh* ResolveMesh(int instanceID)
{
    return instanceID == kMeshID ? &s_World->mesh : nullptr;
}

Matrix4x4f MatrixOfCommand(int i)
{
    Matrix4x4f matrix(Matrix4x4f::IdentityTag{});
    matrix.SetTranslate(Vector3f(float(i), 0.0f, 5.0f));
    return matrix;
}

DrawWorld& World()
{
    static DrawWorld* world = []
    {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses});
        s_World = new DrawWorld;
        s_World->device = ZentuNew<CountingDevice>(kMemGfxDevice);
        SetGfxDevice(s_World->device);
        const std::string text = "Shader \"Bench/Plain\" { SubShader { Pass {\nProgram \"vp\" { SubProgram "
                                 "\"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3 vertex\" } }\nProgram \"fp\" { "
                                 "SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n} } }";
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        Shader::SetErrorShader(*shader);
        s_World->material = Material::CreateWithShader(shader, 0);
        SetCommandBufferMeshResolver(&ResolveMesh);

        s_World->buffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Bench");
        CommandBufferRecorder recorder(*s_World->buffer);
        for (int i = 0; i < kCommands; ++i)
        {
            DrawMeshCommand command = {};
            std::memcpy(command.matrix, MatrixOfCommand(i).GetPtr(), sizeof(command.matrix));
            command.meshID = kMeshID;
            command.materialID = s_World->material->GetInstanceID();
            command.pass = 0;
            recorder.AddDraw(kRenderCommandDrawMesh, command, nullptr);
        }
        return s_World;
    }();
    return *world;
}

void ReportPerCommand(benchmark::State& state, const DrawWorld& world, uint64_t startIndices)
{
    const uint64_t drawn = (world.device->indices - startIndices) / 6;
    state.counters["draws_per_iteration"] = double(drawn) / double(state.iterations());
    state.counters["s_per_command"] = benchmark::Counter(double(state.iterations()) * kCommands,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DrawMeshCommand(benchmark::State& state)
{
    DrawWorld& world = World();
    ShaderGlobalState& global = GetShaderGlobalState();
    const uint64_t start = world.device->indices;
    for (auto _ : state)
    {
        ExecuteCommandBuffer(*world.buffer, global);
        benchmark::ClobberMemory();
    }
    ReportPerCommand(state, world, start);
}
BENCHMARK(BM_DrawMeshCommand)->Unit(benchmark::kMicrosecond);

// The peer: the same matrices, pass and sub-mesh draws without the command stream.
void BM_DrawMeshSubsetDirect(benchmark::State& state)
{
    DrawWorld& world = World();
    ShaderGlobalState& global = GetShaderGlobalState();
    GfxDevice& device = *world.device;
    const int subShader = world.material->GetShader()->GetActiveSubShaderIndex();
    const uint64_t start = world.device->indices;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
        {
            device.SetWorldMatrixAndType(MatrixOfCommand(i), 1);
            if (const VertexChannelBindings* bindings = world.material->ApplyPass(0, global, subShader))
            {
                device.SetShaderPropertyBlock(nullptr);
                DrawMeshSubset(device, *bindings, world.mesh, 0);
            }
        }
        benchmark::ClobberMemory();
    }
    ReportPerCommand(state, world, start);
}
BENCHMARK(BM_DrawMeshSubsetDirect)->Unit(benchmark::kMicrosecond);
} // namespace
