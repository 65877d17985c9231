/*
 * Supplies the fixture, renderers, device and lighting hooks with which the path loop tests turn a
 * whole camera render into a list of strings. A test builds shaders, then materials, then
 * renderers, and calls Render, after which the log holds draws, light setups and camera events in
 * order. NewMaterial records which channel bindings belong to which light mode, and the renderers
 * use that table to name the pass they are drawn with. The hooks are plain functions without
 * access to the fixture, so they share file-level state that SetUp prepares and TearDown resets.
 */
#include "Tests/Runtime/Camera/RenderPathLoopTestSupport.h"

#include <cstring>

#include "Runtime/Camera/RenderEventCommandBufferLists.h"
#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Camera/RenderPathLoops.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RenderStateCache.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Camera/CommandBufferRecorder.h"

namespace
{
// Keyed by the address of the bindings, so an entry means something only while the shader that
// owns them lives.
std::map<const VertexChannelBindings*, std::string> s_PassNames;
// Points at the running fixture's log between SetUp and TearDown. The hooks use it without a null
// check, so they must not run outside that span.
std::vector<std::string>* s_HookLog = nullptr;
// A renderer's pixelLights indexes this array from the start, so a test may ask for at most four.
CulledLight s_FakeLights[4];

// Appends one list to the buffer: the header, directly followed by one pointer per pixel light.
// With pixelLights at 2 the pointers to lights 0 and 1 follow the header. The count is set before
// GetByteSize is asked, because the reserved room has to cover the pointers too.
void FakeBuildObjectLightList(dynamic_array<uint8_t>& buffer, const ObjectLightPair*, size_t, const CulledLightSet&,
                              const VisibleNode& node, const ObjectLightListParams& params)
{
    ObjectLightList header{};
    header.sh = params.ambient;
    header.pixelLightCount = static_cast<LoggingRenderer*>(node.renderer)->pixelLights;
    header.pixelFade = header.vertexFade = 1.0f;
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + header.GetByteSize(), true);
    std::memcpy(buffer.data() + offset, &header, sizeof(header));
    for (int i = 0; i < header.pixelLightCount; ++i)
    {
        const CulledLight* light = &s_FakeLights[i];
        std::memcpy(buffer.data() + offset + sizeof(header) + i * sizeof(light), &light, sizeof(light));
    }
}

void FakeSetupLightForDrawing(const CulledLight& light, float, ShaderGlobalState&)
{
    // The light's number is its distance from the start of the fake array, so the third light logs
    // "light 2". This works only for lights that are elements of that array.
    s_HookLog->push_back("light " + std::to_string(&light - s_FakeLights));
}

void FakeSetupForwardBaseLights(const ObjectLightList&, ShaderGlobalState&)
{
    s_HookLog->push_back("base lights");
}

void FakeSetupVertexLights(int count, const CulledLight* const*, ShaderGlobalState&)
{
    s_HookLog->push_back("vertex lights " + std::to_string(count));
}

// The entries are matched by position, so their order must follow the fields of
// ForwardLightingHooks.
const ForwardLightingHooks kFakeLighting = {&FakeBuildObjectLightList, nullptr, &FakeSetupForwardBaseLights,
                                            &FakeSetupVertexLights, &FakeSetupLightForDrawing, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr};

// Mode "ForwardAdd" with serial 3 gives a pass tagged with that light mode and the programs
// "!!GLES3 v3" and "!!GLES3 f3". An empty mode leaves out the Tags line altogether.
std::string PassText(const std::string& mode, int serial)
{
    // A distinct program per pass, so each pass has bindings of its own.
    const std::string tags = mode.empty() ? "" : "Tags { \"LightMode\"=\"" + mode + "\" }\n";
    const std::string id = std::to_string(serial);
    return "Pass {\n" + tags + "Program \"vp\" { SubProgram \"gles3 gles \" { Bind \"vertex\" Vertex \"!!GLES3 v" + id +
           "\" } }\nProgram \"fp\" { SubProgram \"gles3 gles \" { \"!!GLES3 f" + id + "\" } }\n}\n";
}
} // namespace

void LoggingRenderer::Render(int, const VertexChannelBindings& channels)
{
    m_Log.push_back("draw " + m_Name + " " + PassNameOfChannels(channels));
}

// Logs the nodes in batch order and the pass last, such as "batch a b ForwardBase". The cast
// relies on every batched renderer being a LoggingRenderer.
void LoggingRenderer::RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels)
{
    std::string line = "batch";
    for (uint32_t i = 0; i < batch.count; ++i)
        line += " " + static_cast<LoggingRenderer*>(batch.nodes[i].renderer)->m_Name;
    m_Log.push_back(line + " " + PassNameOfChannels(channels));
}

std::vector<std::string>& EqualStencilTests()
{
    static std::vector<std::string> s_Tests;
    return s_Tests;
}

std::string PassNameOfChannels(const VertexChannelBindings& channels)
{
    // Bindings that NewMaterial never saw are reported as "?" and do not fail the lookup.
    const auto found = s_PassNames.find(&channels);
    return found != s_PassNames.end() ? found->second : "?";
}

// Builds a program for every text, so that passes apply and renderers are reached.
class ProgramRecordingDevice : public RecordingDevice
{
public:
    explicit ProgramRecordingDevice(GfxRenderer renderer) : RecordingDevice(renderer) {}
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput&) override
    {
        return ZentuNew<GpuProgram>(kMemGfxDevice);
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        // Null states and other comparisons go unrecorded but are still passed on to the base
        // device. A read mask of 15 with reference 8 is noted as "15/8".
        if (state != nullptr && state->sourceState.stencilEnable && state->sourceState.stencilFuncFront == kFuncEqual)
            EqualStencilTests().push_back(std::to_string(state->sourceState.readMask) + "/" + std::to_string(reference));
        RecordingDevice::SetStencilState(state, reference);
    }
};

void RenderPathLoopTest::SetUp()
{
    CameraTest::SetUp();
    // The device is swapped before any shader text is processed, so the error shader and the
    // test's shaders meet the device that returns a program for every source.
    m_Device = ZentuNew<ProgramRecordingDevice>(kMemGfxDevice, m_DeviceRenderer);
    SetGfxDevice(m_Device);
    s_HookLog = &log;
    const char* errorText = FindBuiltinShaderText("Internal-ErrorShader.shader");
    m_Error = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    m_Error->SetTextAndProcess(EngineString(errorText, std::strlen(errorText)));
    Shader::SetErrorShader(*m_Error);
    SetForwardLightingHooks(&kFakeLighting);
    InstallRenderPathLoops();
    GetRenderLoopHooks().runCameraEvent = [](Camera&, int event) { s_HookLog->push_back("event " + std::to_string(event)); };
    m_Camera = &NewCamera("Main");
    // The array outlives each test, so every light is put back to a plain point light here.
    for (CulledLight& light : s_FakeLights)
    {
        light = CulledLight{};
        light.type = kCulledLightPoint;
    }
}

void RenderPathLoopTest::TearDown()
{
    GetRenderLoopHooks() = RenderLoopHooks{};
    SetForwardLightingHooks(nullptr);
    // Going backwards takes the latest handle first. Removing a node from the middle moves the
    // last one into its place, which would make the handles still stored here stale.
    for (auto it = m_Handles.rbegin(); it != m_Handles.rend(); ++it)
        GetRendererScene().RemoveRenderer(*it);
    for (LoggingRenderer* renderer : m_Renderers)
        delete renderer;
    // NewMaterial inserts at the front and NewShader appends, so materials are deleted before the
    // shaders they use.
    for (Object* object : m_Made)
        DeleteObject(object);
    Shader::ReleasePlaceholder();
    DeleteObject(m_Error);
    // The keys refer to shaders that are now deleted, and a later shader could get the same
    // address and inherit a wrong name.
    s_PassNames.clear();
    EqualStencilTests().clear();
    s_HookLog = nullptr;
    GetShaderGlobalState().keywords.Reset();
    CameraTest::TearDown();
}

Shader* RenderPathLoopTest::NewShader(const std::vector<std::vector<std::string>>& subshaders, const char* name)
{
    // Counts on across shaders and tests, so no two passes built here share program text.
    static int s_Serial = 0;
    std::string text = std::string("Shader \"") + name + "\" {\n";
    for (const std::vector<std::string>& passes : subshaders)
    {
        text += "SubShader {\n";
        for (const std::string& mode : passes)
            text += PassText(mode, ++s_Serial);
        text += "}\n";
    }
    text += "}\n";
    auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
    m_Made.push_back(shader);
    return shader;
}

Material* RenderPathLoopTest::NewMaterial(Shader* shader, int queue)
{
    Material* material = Material::CreateWithShader(shader, 0);
    material->SetCustomRenderQueue(queue);
    m_Made.insert(m_Made.begin(), material);
    // Learn each pass's bindings by name.
    Fragscape::RuntimeShader* runtime = shader->GetRuntimeShader();
    // Without a runtime shader the loop does not run and the passes stay unnamed.
    for (size_t s = 0; runtime != nullptr && s < runtime->SubShaderCount(); ++s)
    {
        Fragscape::RuntimeSubShader& sub = runtime->GetSubShader(s);
        for (size_t p = 0; p < sub.PassCount(); ++p)
        {
            // Applying the pass is the way to get at its bindings; a pass that yields null is
            // skipped.
            const VertexChannelBindings* channels = material->ApplyPass(int(p), GetShaderGlobalState(), int(s));
            if (channels != nullptr)
            {
                const auto mode = sub.GetPass(p)->GetLightMode();
                // Indexed by the light mode value, so the order of the names must match that
                // enumeration.
                static const char* const kNames[] = {"Always", "Vertex", "VertexLM", "VertexLMRGBM", "ForwardBase",
                                                     "ForwardAdd", "PrePassBase", "PrePassFinal", "ShadowCaster",
                                                     "ShadowCollector", "Deferred", "Meta"};
                s_PassNames[channels] = kNames[mode];
            }
        }
    }
    return material;
}

// The renderer stores instance IDs, one per slot in the given order, so no material may be null.
// The fixture owns the renderer and deletes it in TearDown, after taking it out of the scene.
LoggingRenderer& RenderPathLoopTest::AddRenderer(const char* name, std::vector<Material*> materials, float z)
{
    std::vector<int> ids;
    for (Material* material : materials)
        ids.push_back(material->GetInstanceID());
    auto* renderer = new LoggingRenderer(log, name, ids, z);
    m_Handles.push_back(GetRendererScene().AddRenderer(*renderer));
    m_Renderers.push_back(renderer);
    return *renderer;
}

void RenderPathLoopTest::LogEventsThroughCommandBuffers()
{
    // The fixture's hook goes first, otherwise an event could be logged by both routes.
    GetRenderLoopHooks().runCameraEvent = nullptr;
    RenderEventCommandBufferLists& lists = m_Camera->GetCommandBuffers();
    for (int event = 0; event < lists.GetEventCount(); ++event)
    {
        RenderingCommandBuffer* buffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Event log");
        CommandBufferRecorder(*buffer).Add(
            kRenderCommandIssuePluginEvent,
            IssuePluginEventCommand{[](GfxDevice*, int id) { s_HookLog->push_back("event " + std::to_string(id)); },
                                    event, 0});
        lists.AddCommandBuffer(event, *buffer);
        buffer->Release(); // the camera's list keeps it until the camera goes
    }
}

void RenderPathLoopTest::Render(int path)
{
    m_Camera->SetRenderingPath(path);
    // Each call starts with an empty log, so a test sees only its latest render. EqualStencilTests
    // is not emptied here and adds up over several renders.
    log.clear();
    CullResults results;
    m_Camera->Cull(results);
    m_Camera->RenderAfterCull(results, GetShaderGlobalState(), Camera::kRenderFlagSetRenderTargets);
    results.SyncFences();
}
