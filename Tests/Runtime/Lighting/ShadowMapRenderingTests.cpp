/*
 * Drives shadow maps from scheduling through drawing to release on a recording device, with
 * casters that log the device state they meet instead of drawing. The fixture makes shaders and
 * materials from text and gathers casters into parallel arrays; Link points the cull results and a
 * light's shadow link at those arrays, Schedule turns that into a job header, and RenderAndRelease
 * consumes the header. Casters must therefore be added before Link, and a header must not be read
 * after RenderAndRelease. Later tests go through the forward loop, the screen-space collection and
 * the light's command buffers, using global keywords, manager slots and the texture pool, which
 * they put back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/ForwardShadows.h"
#include "Runtime/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/RenderTextureTarget.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Camera/CommandBufferRecorder.h"
#include "Tests/Runtime/Lighting/LightingDrawTestSupport.h"
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"

namespace
{
constexpr int kShadowBiasVector = 50; // "zentu_LightShadowBias"

// Answers each program request with a bare program and ignores the source, so shaders made from
// text load without anything being compiled.
class ShadowMapTestDevice : public RenderTargetRecordingDevice
{
public:
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput&) override { return new GpuProgram(); }
};

// The state one caster met when it was drawn. It is copied by value because the device is expected
// to be back at its defaults once the map is done, too late for a test to look.
struct CasterDraw
{
    std::string name;
    int forcedCull;
    float depthBias;
    Vector4f shadowBias;
    RectInt viewport;
    bool revertBackfacing;
    // Element 10 lies on the diagonal of the 4x4 matrix: the factor the device projection applies
    // to depth.
    float deviceDepthScale;
    bool depthKeyword, cubeKeyword; // the casters' variant
};

// A renderer that submits no geometry: Render only appends a CasterDraw. All casters write to the
// one log they are given by reference, so the log shows the order across casters and has to
// outlive them.
class LoggingCaster : public BaseRenderer
{
public:
    LoggingCaster(std::string name, const Vector3f& position, int material, std::vector<CasterDraw>& log)
        : BaseRenderer(kRendererTypeMesh), m_Name(std::move(name)), m_Position(position), m_Material(material), m_Log(log)
    {
        // Runs after m_Position is set, because the world matrix and bounds come from it.
        // AddCaster reads those bounds as soon as the caster is constructed.
        UpdateTransformInfo();
    }
    void Render(int, const VertexChannelBindings&) override
    {
        GfxDevice& device = *GetGfxDevice();
        m_Log.push_back(CasterDraw{m_Name, device.GetForceCullMode(), device.GetGlobalDepthBias(),
                                   device.GetBuiltinParamValues().GetVector(kShadowBiasVector), device.GetViewport(),
                                   device.GetRevertBackfacing(), device.GetDeviceProjectionMatrix().m_Data[10],
                                   GetShaderGlobalState().keywords.IsEnabled(kKeywordShadowsDepth),
                                   GetShaderGlobalState().keywords.IsEnabled(kKeywordShadowsCube)});
    }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix.SetTranslate(m_Position);
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
        m_TransformInfo.transformType = 0;
    }

private:
    std::string m_Name;
    Vector3f m_Position;
    int m_Material;
    std::vector<CasterDraw>& m_Log;
};

// Shaders and materials made from text on a device that also creates render surfaces.
class ShadowMapRenderingTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // A full copy, because both SetUp and single tests change the global caps; TearDown writes
        // it back so that nothing leaks into the next test.
        m_SavedCaps = GetGraphicsCaps();
        m_Recorder = ZentuNew<ShadowMapTestDevice>(kMemGfxDevice);
        SetGfxDevice(m_Recorder); // deletes the fixture's device
        m_Device = nullptr;       // the fixture must not reach it
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.allowsGLES3Programs = true;
        caps.hasRenderTextures = caps.hasRenderToCubemap = caps.hasDepthTextures = true;
        caps.hasNativeShadowMaps = true;
        caps.maxRenderTextureSize = caps.maxCubeMapSize = 4096;
        caps.npotRenderTextureLevel = 2;
        caps.videoMemoryMB = 1024.0f;
        // Every format starts out as supported, so a test that needs a missing format switches off
        // just the ones it means.
        for (bool& supported : caps.renderTextureFormatSupported)
            supported = true;
        caps.usesOpenGLConventions = true;
        // Comes after the fields above are filled in, so that whatever is derived from the caps
        // sees this device and not the previous one.
        DeriveShadowCapabilities(caps);
        CreateTempRenderTexturePool();
        RenderTexture::SetTemporarilyEnabled(true);
        // The error shader is made first and registered before any material, so the materials
        // below are created with it in place.
        m_Error = NewShader(FindBuiltinShaderText("Internal-ErrorShader.shader"));
        Shader::SetErrorShader(*m_Error);
        m_Caster = NewMaterial("\"LightMode\"=\"ShadowCaster\"");
        m_Plain = NewMaterial("");
        m_Camera = &NewCamera("Main");
    }
    void TearDown() override
    {
        // The casters go first and the materials after them, since a caster refers to its material
        // by instance ID. The pool is destroyed while the device that made its surfaces is still
        // set.
        for (LoggingCaster* caster : m_Renderers)
            delete caster;
        DestroyTempRenderTexturePool();
        RenderTexture::SetTemporarilyEnabled(false);
        // Deletes from front to back, which is what puts materials ahead of the shaders they use.
        for (Object* object : m_Made)
            DeleteObject(object);
        Shader::ReleasePlaceholder();
        DeleteObject(m_Error);
        GetGraphicsCaps() = m_SavedCaps;
        LightTest::TearDown();
    }
    Shader* NewShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        // m_Error is still null while the error shader itself is being made, so that shader stays
        // out of m_Made and TearDown deletes it separately, after all the others.
        if (m_Error != nullptr)
            m_Made.push_back(shader);
        return shader;
    }
    // A material of a one-pass shader with the pass tags given; materials go before their shaders.
    Material* NewMaterial(const std::string& passTags)
    {
        // The size of m_Made serves as a unique suffix, as the list only grows during a test: the
        // first material's shader is Test/Shadow0 and, with one shader and one material then in
        // the list, the second is Test/Shadow2.
        const std::string text =
            "Shader \"Test/Shadow" + std::to_string(m_Made.size()) + "\" { SubShader { " + LightingTestPass(passTags) + "} }";
        Material* material = Material::CreateWithShader(NewShader(text), 0);
        // NewShader appends and this inserts at the front, so materials stay ahead of shaders.
        // After two calls the list reads material 2, material 1, shader 1, shader 2.
        m_Made.insert(m_Made.begin(), material);
        return material;
    }

    void AddCaster(const char* name, const Vector3f& position, Material* material, uint8_t mode = 1)
    {
        // The arrays stay parallel: entry i of the renderers, nodes and bounds is the same caster.
        // m_Indices lists every entry, so three casters give 0, 1, 2.
        m_Renderers.push_back(new LoggingCaster(name, position, material->GetInstanceID(), m_Log));
        m_Renderers.back()->SetShadowCastingMode(mode);
        SceneNode node{};
        node.renderer = m_Renderers.back();
        node.scratchIndex = -1;
        m_Nodes.push_back(node);
        // A copy of the bounds taken now; moving the caster later would not reach the culling
        // data.
        m_Bounds.push_back(m_Renderers.back()->GetTransformInfo().worldAABB);
        m_Indices.push_back(int32_t(m_Indices.size()));
    }
    // The shadow link of a light whose casters are every node added.
    CulledLight Link(Light& light, int type)
    {
        m_Results.sceneCullParameters = LightTestCamera();
        m_Results.sceneCullParameters.lodParameters.fieldOfView = 60.0f;
        // These are raw pointers into the fixture's vectors. Another AddCaster may reallocate them
        // and leaves the count here out of date, so Link has to be called again after casters are
        // added.
        m_Results.sceneCullParameters.renderers[kCullSourceDynamicScene] =
            RendererCullData{m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
        // There is one shadow link for the whole fixture. A new Link overwrites it, and lights
        // linked earlier then see the new caster list too.
        m_Shadowed = ShadowedLight{};
        m_Shadowed.casterLists[kCullSourceDynamicScene] =
            IndexList{m_Indices.data(), int32_t(m_Indices.size()), int32_t(m_Indices.size())};
        CulledLight culled{};
        culled.light = &light;
        culled.shadowedLight = &m_Shadowed;
        culled.type = uint8_t(type);
        culled.screenRect = Vector4f(0.4f, 0.4f, 0.2f, 0.2f);
        return culled;
    }
    ShadowMapJobHeader* Schedule(const CulledLight& culled)
    {
        // The receivers form a flat slab whose top is at height 0, below the casters and the
        // light, so what the casters shade falls inside it.
        return ScheduleShadowMapRendering(*m_Camera, m_Results, culled,
                                          MinMaxAABB(Vector3f(-20, -1, -5), Vector3f(20, 0, 40)));
    }
    // Renders the map, checks the state the drawing must leave behind, and releases everything.
    void RenderAndRelease(ShadowMapJobHeader* header)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own clean-up still runs.
        ASSERT_NE(nullptr, header);
        // Both counts are compared as differences, because the device's counter keeps running when
        // a test renders several maps or clears the log between them.
        const size_t drawsBefore = m_Log.size();
        const uint32_t castersBefore = m_Recorder->GetFrameStats().GetCounters().shadowCasters;
        RenderTexture* map = RenderShadowMap(*header, GetShaderGlobalState());
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(m_Log.size() - drawsBefore, m_Recorder->GetFrameStats().GetCounters().shadowCasters - castersBefore)
            << "every caster drawn is counted";
        // The camera's depth texture draws the same caster passes after the map: without this light's bias.
        EXPECT_EQ(Vector4f(0, 0, 0, 0), m_Recorder->GetBuiltinParamValues().GetVector(50));
        EXPECT_STREQ("Shadowmap", map->GetName());
        // The map is the only temporary texture left in use, so any helper texture taken during
        // rendering must have been given back by now.
        EXPECT_EQ(1, GetTempRenderTexturePool()->GetInUseCount());
        EXPECT_EQ(kCullUnknown, m_Recorder->GetForceCullMode());
        EXPECT_EQ(0.0f, m_Recorder->GetGlobalDepthBias());
        EXPECT_FALSE(m_Recorder->GetRevertBackfacing());
        ShadowMapResult result{};
        FillShadowMapResult(*header, result);
        EXPECT_EQ(map, result.shadowMap);
        // The target is unset before the map returns to the pool, so the device does not keep
        // rendering into a texture that the pool may hand out again.
        RenderTexture::SetActive(nullptr);
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        // Last, since FillShadowMapResult still reads the header. Callers that want its size or
        // format afterwards must copy them before calling this helper.
        ReleaseShadowMapJobHeader(header);
    }
    Light& SunOrSpot(int type)
    {
        // Used for point lights as well. A quarter turn about x makes the light look straight down
        // from height 5, so a caster at (0, 2, 10) is 3 units below it on its axis.
        Light& light = NewLight(type, Vector3f(0, 5, 10), EulerToQuaternion(Vector3f(float(M_PI / 2), 0, 0)), 20.0f);
        // Type 1 is hard shadows, so no soft filtering comes into any of the maps made here.
        light.SetShadowType(1);
        return light;
    }

    ShadowMapTestDevice* m_Recorder = nullptr;
    GraphicsCaps m_SavedCaps;
    Shader* m_Error = nullptr;
    // Owns the shaders and materials, kept in the order in which they must be deleted.
    std::vector<Object*> m_Made;
    // Has a ShadowCaster pass, while m_Plain has none and so must never show up in a shadow map.
    Material* m_Caster = nullptr;
    Material* m_Plain = nullptr;
    Camera* m_Camera = nullptr;
    // Owning pointers, deleted in TearDown; the scene nodes hold the same pointers without owning
    // them.
    std::vector<LoggingCaster*> m_Renderers;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<int32_t> m_Indices;
    std::vector<CasterDraw> m_Log;
    CullResults m_Results;
    ShadowedLight m_Shadowed{};
};

// Light events as the light's command buffers see them: "event N after D draws" (D caster draws so
// far), with "screen" when the screen-space shadow keyword is on.
std::vector<std::string>* s_LightEvents = nullptr;
// Statics, because the event callback is a plain function that receives only the device and the
// event number. A test points both at its own vectors and clears them before those go away.
const std::vector<CasterDraw>* s_CasterDraws = nullptr;

void LogLightEvent(GfxDevice*, int event)
{
    // An event 3 that runs with no casters drawn and the screen keyword on gives "event 3 after 0
    // draws screen". The number of draws places the event relative to the casters without any
    // timing.
    std::string line = "event " + std::to_string(event) + " after " + std::to_string(s_CasterDraws->size()) + " draws";
    if (GetShaderGlobalState().keywords.IsEnabled(kKeywordShadowsScreen))
        line += " screen";
    s_LightEvents->push_back(line);
}

// Every light event of the light logs through a command buffer the light keeps.
void LogEventsOf(Light& light)
{
    for (int event = 0; event < kLightEventCount; ++event)
    {
        RenderingCommandBuffer* buffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Light events");
        // The event's own number travels as the command's argument, so one callback can tell which
        // slot its buffer was attached to.
        CommandBufferRecorder(*buffer).Add(kRenderCommandIssuePluginEvent,
                                           IssuePluginEventCommand{&LogLightEvent, event, 0});
        light.GetCommandBuffers().AddCommandBuffer(event, *buffer);
        // Adding the buffer took a reference for the light, so this drops the one from creation
        // and leaves the light as the sole owner.
        buffer->Release();
    }
}
} // namespace

TEST_F(ShadowMapRenderingTest, ASpotMapDrawsCastersWithTheirPassesTwoSidedOnesLastWithCullingOff)
{
    Light& spot = SunOrSpot(kLightSpot);
    // The two-sided caster is added first but expected last, so the order in the log can only come
    // from the shadow map's own sorting.
    AddCaster("two-sided", Vector3f(0, 2, 10), m_Caster, 2);
    AddCaster("one-sided", Vector3f(0.5f, 2, 10), m_Caster, 1);
    // Its material lacks a caster pass, which is why three casters give two draws.
    AddCaster("no caster pass", Vector3f(0, 2, 10.5f), m_Plain, 1);
    const CulledLight culled = Link(spot, kCulledLightSpot);
    ShadowMapJobHeader* header = Schedule(culled);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(kShadowFormatNative, header->format);
    EXPECT_FALSE(header->isCube);
    EXPECT_EQ(header->width, header->height);
    EXPECT_GE(header->width, 16);
    // Clearing the lowest set bit leaves zero only for a power of two: 1024 & 1023 is 0, while
    // 1536 & 1535 is 1024.
    EXPECT_EQ(0, header->width & (header->width - 1)) << "a power of two";
    RenderAndRelease(header);

    ASSERT_EQ(2u, m_Log.size());
    EXPECT_EQ("one-sided", m_Log[0].name);
    EXPECT_EQ(kCullUnknown, m_Log[0].forcedCull);
    EXPECT_EQ("two-sided", m_Log[1].name);
    EXPECT_EQ(kCullOff, m_Log[1].forcedCull);
    for (const CasterDraw& draw : m_Log)
    {
        EXPECT_EQ(1.0f, draw.depthBias);
        // The range -1..1 is twice as long as 0..1, so the same share of the depth needs twice the
        // offset: 0.05 becomes 0.1.
        EXPECT_FLOAT_EQ(2.0f * 0.05f, draw.shadowBias.x) << "doubled where clip depth runs -1..1";
    }

    // Where clip depth runs 0..1 the bias is the light's own.
    m_Log.clear();
    // The same culled light can be scheduled again because no caster was added since Link.
    // TearDown restores the caps.
    GetGraphicsCaps().usesOpenGLConventions = false;
    RenderAndRelease(Schedule(culled));
    ASSERT_FALSE(m_Log.empty());
    EXPECT_FLOAT_EQ(0.05f, m_Log[0].shadowBias.x);
}

TEST_F(ShadowMapRenderingTest, APointMapRendersSixFacesOfAFloatCubeWithReversedBackfacing)
{
    Light& point = SunOrSpot(kLightPoint);
    // Seen from the light at (0, 5, 10) the casters lie at (0, -3, 0) and (3, 0, 0), each in the
    // middle of a different cube face. Culling per face thus gives 2 draws; without it there would
    // be 12.
    AddCaster("below", Vector3f(0, 2, 10), m_Caster);
    AddCaster("beside", Vector3f(3, 5, 10), m_Caster);
    ShadowMapJobHeader* header = Schedule(Link(point, kCulledLightPoint));
    ASSERT_NE(nullptr, header);
    EXPECT_TRUE(header->isCube);
    // The device does have native shadow maps, yet a cube stores its depth in a float colour
    // format; a spot light on the same device gets the native one.
    EXPECT_EQ(kShadowFormatRFloat, header->format);
    RenderAndRelease(header);
    ASSERT_EQ(2u, m_Log.size()) << "each caster in the one face that sees it";
    for (const CasterDraw& draw : m_Log)
    {
        EXPECT_TRUE(draw.revertBackfacing);
        EXPECT_EQ(Vector4f(0, 0, 0, 0), draw.shadowBias) << "point maps write no shadow bias";
    }
}

TEST_F(ShadowMapRenderingTest, ADirectionalMapInsetsItsSingleCascadeAndScalesTheBiasByTheDeviceDepth)
{
    Light& sun = SunOrSpot(kLightDirectional);
    AddCaster("near", Vector3f(0, 2, 10), m_Caster);
    AddCaster("far", Vector3f(2, 2, 30), m_Caster);
    ShadowMapJobHeader* header = Schedule(Link(sun, kCulledLightDirectional));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(1, header->splits.cascadeCount) << "no device here renders cascades";
    // Copied now, because RenderAndRelease frees the header and the viewport checks below still
    // need the size.
    const int width = header->width, height = header->height;
    RenderAndRelease(header);
    ASSERT_EQ(2u, m_Log.size());
    for (const CasterDraw& draw : m_Log)
    {
        EXPECT_EQ(1, draw.viewport.x);
        EXPECT_EQ(1, draw.viewport.y);
        // One texel stays free on each side: a map 1024 wide is drawn into a viewport that starts
        // at 1 and is 1022 wide.
        EXPECT_EQ(width - 2, draw.viewport.width);
        EXPECT_EQ(height - 2, draw.viewport.height);
        // The depth scale is taken from the same draw, so the check holds however far the fitted
        // projection reaches along the light.
        EXPECT_FLOAT_EQ(-0.05f * draw.deviceDepthScale, draw.shadowBias.x);
        EXPECT_EQ(1.0f, draw.shadowBias.y);
        EXPECT_GT(draw.shadowBias.z, 0.0f) << "normal bias times the texel size";
    }
}

namespace
{
// Statics again, since a registered callback is a bare function pointer with no room for a test's
// own data.
const ShadowedLight* s_CallbackLight = nullptr;
int s_CallbackCalls = 0;
void RecordCasterCallback(ShadowedLight& light, const CullResults&)
{
    s_CallbackLight = &light;
    ++s_CallbackCalls;
}
} // namespace

// Modules with casters of their own (the terrain) are asked once per map, with the light's shadow link.
TEST_F(ShadowMapRenderingTest, CasterCallbacksAreAskedForEveryMapWithTheLightsShadowLink)
{
    Light& spot = SunOrSpot(kLightSpot);
    AddCaster("caster", Vector3f(0, 2, 10), m_Caster);
    const CulledLight culled = Link(spot, kCulledLightSpot);
    // The counter outlives a single run of the test, so it is zeroed before the callback is
    // registered.
    s_CallbackCalls = 0;
    GetShadowCasterCallbacks().Register(&RecordCasterCallback);
    RenderAndRelease(Schedule(culled));
    // Unregistered before the checks, so that maps rendered by later tests do not call it.
    GetShadowCasterCallbacks().Unregister(&RecordCasterCallback);
    EXPECT_EQ(1, s_CallbackCalls);
    // Compares addresses: the callback must get the light's own link, where it can add to the
    // caster lists, and not a copy.
    EXPECT_EQ(culled.shadowedLight, s_CallbackLight);
}

TEST_F(ShadowMapRenderingTest, NoMapWithoutReceiversCastersOrARenderableCubeFormat)
{
    Light& point = SunOrSpot(kLightPoint);
    // Linked before any caster exists, so its caster list is empty. It is linked again once there
    // is one.
    const CulledLight none = Link(point, kCulledLightPoint);
    EXPECT_EQ(nullptr, Schedule(none)) << "no casters";
    AddCaster("caster", Vector3f(0, 2, 10), m_Caster);
    const CulledLight culled = Link(point, kCulledLightPoint);
    const float inf = std::numeric_limits<float>::infinity();
    // The minimum lies above the maximum on every axis, which is how bounds that enclose nothing
    // look. The light has a caster by now, so only the missing receivers can stop the map.
    EXPECT_EQ(nullptr, ScheduleShadowMapRendering(*m_Camera, m_Results, culled,
                                                  MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(1, 1, 1))));
    for (int format : {12, 14, 15})
        GetGraphicsCaps().renderTextureFormatSupported[format] = false;
    EXPECT_EQ(nullptr, Schedule(culled)) << "no float format renders and colour-encoded cubes are not asked for";
    // One of the formats is switched back on in the next line, so this time the refusal has to
    // come from the memory limit and not from the format.
    GetGraphicsCaps().videoMemoryMB = 0.0f;
    GetGraphicsCaps().renderTextureFormatSupported[14] = true;
    EXPECT_EQ(nullptr, Schedule(culled)) << "no memory left: the map shrinks below 5 texels";
    // A refused request must not have taken a texture from the pool, as the caller gets no header
    // through which to give it back.
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}

TEST_F(ShadowMapRenderingTest, TheForwardLoopRendersEachMapOncePerCameraSetsReceiverStateAndGivesMapsBack)
{
    QualitySettings* quality =
        static_cast<QualitySettings*>(ProduceClassInstance<QualitySettings>(kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    // A reference into the live settings, not a copy: setting level.shadows to 0 near the end
    // takes effect without installing the manager again.
    QualitySetting& level = quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())];
    level.shadows = 1;
    level.shadowDistance = 150.0f;
    SetManagerInSlot(kQualitySettingsSlot, quality);

    Light& spot = SunOrSpot(kLightSpot);
    AddCaster("caster", Vector3f(0, 2, 10), m_Caster);
    const CulledLight culled = Link(spot, kCulledLightSpot);
    const MinMaxAABB receivers(Vector3f(-20, -1, -5), Vector3f(20, 0, 40));
    RenderForwardShadowMap(*m_Camera, m_Results, culled, receivers);
    // Repeats the request with the same camera and light. Rendering again would log a second draw
    // and hold a second pool texture.
    RenderForwardShadowMap(*m_Camera, m_Results, culled, receivers);
    ASSERT_EQ(1u, m_Log.size()) << "the second request reuses the camera render's map";
    EXPECT_TRUE(m_Log[0].depthKeyword && !m_Log[0].cubeKeyword) << "a spot's casters write depth";
    EXPECT_EQ(nullptr, GetActiveRenderTexture()) << "the camera's target is back";
    EXPECT_EQ(1, GetTempRenderTexturePool()->GetInUseCount());

    ShaderGlobalState& global = GetShaderGlobalState();
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsOff)) << "the casters' keywords are reset afterwards";
    EXPECT_FALSE(global.keywords.IsEnabled(kKeywordShadowsDepth));
    // Only this step turns on the receivers' keywords. Rendering leaves shadows off, so an object
    // drawn between the two would not sample a map.
    SetupForwardLightShadows(*m_Camera, &culled, global);
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsNative));
    EXPECT_FALSE(global.keywords.IsEnabled(kKeywordShadowsOff));
    const Vector4f shadowData = m_Recorder->GetBuiltinParamValues().GetVector(49);
    EXPECT_FLOAT_EQ(0.0f, shadowData.x) << "full strength";
    const Matrix4x4f& worldToShadow = m_Recorder->GetBuiltinParamValues().GetMatrix(5);
    const Vector3f underLight = worldToShadow.MultiplyPoint3(Vector3f(0, 0, 10));
    EXPECT_FALSE(worldToShadow.IsIdentity());
    EXPECT_TRUE(std::isfinite(underLight.x));
    // Half a texel towards each corner of the square map, for receivers that filter it themselves.
    const BuiltinShaderValues& values = m_Recorder->GetBuiltinParamValues();
    // Half a texel in texture coordinates. For a map 1024 wide it is 0.5 / 1024, so 0.5 / e gives
    // back 1024; a wrong factor would usually not give a whole number.
    const float e = values.GetVector(46).x;
    EXPECT_GT(e, 0.0f);
    EXPECT_FLOAT_EQ(std::round(0.5f / e), 0.5f / e) << "half of one over a whole texel count";
    EXPECT_EQ(Vector4f(-e, -e, 0, 0), values.GetVector(45));
    EXPECT_EQ(Vector4f(-e, e, 0, 0), values.GetVector(47));
    EXPECT_EQ(Vector4f(e, e, 0, 0), values.GetVector(48));

    // A null light stands for drawing without shadows and has to undo the keywords the previous
    // light left on.
    SetupForwardLightShadows(*m_Camera, nullptr, global);
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsOff));
    EXPECT_FALSE(global.keywords.IsEnabled(kKeywordShadowsDepth));

    ReleaseForwardShadowMaps();
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    // The light and its casters are unchanged here; only the release makes the difference, so
    // receivers must not go on sampling a returned map.
    SetupForwardLightShadows(*m_Camera, &culled, global);
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsOff)) << "no map after the camera render";

    // Without shadows on the quality level nothing is rendered.
    level.shadows = 0;
    // The draw from the first part is still in the log and has to go, or the check for an empty
    // log would fail.
    m_Log.clear();
    RenderForwardShadowMap(*m_Camera, m_Results, culled, receivers);
    EXPECT_TRUE(m_Log.empty());
    ReleaseForwardShadowMaps();
    // The slot is emptied before the object is deleted, so nothing can reach freed settings
    // through it.
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    delete quality;
}

TEST_F(ShadowMapRenderingTest, TwoCascadesGiveAHalfHeightMapDrawnIntoItsLeftAndRightCells)
{
    QualitySettings* quality =
        static_cast<QualitySettings*>(ProduceClassInstance<QualitySettings>(kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    QualitySetting& level = quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())];
    level.shadowCascades = 2;
    level.shadowCascade2Split = 0.25f;
    SetManagerInSlot(kQualitySettingsSlot, quality);
    // Set after the fixture has derived its caps, so it overrides the result for this test only;
    // the other tests get a single cascade.
    GetGraphicsCaps().hasShadowCascades = true;

    Light& sun = SunOrSpot(kLightDirectional);
    // The casters stand far apart in depth, at z 10 and z 100, so that both cascades have
    // something to draw and both flags below can become true.
    AddCaster("near", Vector3f(0, 2, 10), m_Caster);
    AddCaster("far", Vector3f(2, 2, 100), m_Caster);
    ShadowMapJobHeader* header = Schedule(Link(sun, kCulledLightDirectional));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(2, header->splits.cascadeCount);
    // Two square cells lie side by side: a map 2048 wide is 1024 high, with cells starting at x 0
    // and x 1024.
    EXPECT_EQ(header->width / 2, header->height);
    const int cell = header->width / 2;
    RenderAndRelease(header);
    // The flags only collect which cells were drawn into, because a caster may appear in both and
    // the order of the draws does not matter here.
    bool left = false, right = false;
    for (const CasterDraw& draw : m_Log)
    {
        EXPECT_EQ(cell, draw.viewport.width) << "whole cells, no inset";
        left |= draw.viewport.x == 0;
        right |= draw.viewport.x == cell;
    }
    EXPECT_TRUE(left && right);
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    delete quality;
}

TEST_F(ShadowMapRenderingTest, ScreenSpaceShadowsCollectTheMapOrWithoutTheirShaderSampleItDirectly)
{
    // Taken straight from the pool with nothing drawn into it: these checks are about keywords and
    // who holds the texture, not its contents.
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(256, 256, 1, kShadowFormatNative, 0, 1, 1);
    ShaderGlobalState& global = GetShaderGlobalState();
    {
        // No shader mapper is installed yet, so the collecting shader cannot be found. The map
        // itself then comes back and stays in use, and the second call must fall back the same way
        // without logging again.
        LogCapture log;
        EXPECT_EQ(map, RenderScreenSpaceShadows(*m_Camera, map, 1, global));
        EXPECT_EQ(map, RenderScreenSpaceShadows(*m_Camera, map, 1, global));
        EXPECT_EQ(1u, log.Messages().size()) << "one error, once";
        EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsDepth));
        EXPECT_FALSE(global.keywords.IsEnabled(kKeywordShadowsScreen));
    }

    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(ProduceClassInstance<ScriptMapper>(kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kScriptMapperSlot, mapper);
    // The second subshader carries the tag for the soft filter. With both present, choosing index
    // 0 for hard shadows below is a real choice.
    Shader* collect = NewShader(
        "Shader \"Hidden/Internal-PrePassCollectShadows\" { SubShader { " + LightingTestPass() + "} "
        "SubShader { Tags { \"ShadowmapFilter\"=\"PCF_5x5\" } " + LightingTestPass() + "} }");
    mapper->AddShader(collect, "Hidden/Internal-PrePassCollectShadows");
    // Drops what the failed calls left behind, so that the next call looks for the shader that is
    // now registered.
    ReleaseScreenSpaceShadowMaterial();
    RenderTexture* collected = RenderScreenSpaceShadows(*m_Camera, map, 1, global);
    ASSERT_NE(nullptr, collected);
    EXPECT_NE(map, collected);
    EXPECT_STREQ("Screenspace ShadowMap", collected->GetName());
    // On success the call has taken over the map and returned it to the pool. Only the collected
    // texture is left for the caller to release; giving the map back too would release it twice.
    EXPECT_EQ(1, GetTempRenderTexturePool()->GetInUseCount()) << "the map went back to the pool";
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsScreen));
    EXPECT_TRUE(global.keywords.IsEnabled(kKeywordShadowsNative));
    EXPECT_EQ(0, ScreenSpaceShadowSubShader(*collect, 1)) << "hard shadows never take the soft filter";
    RenderTexture::SetActive(nullptr);
    GetTempRenderTexturePool()->ReleaseTempBuffer(collected);
    // The material is released while its shader still exists; the shader itself is deleted in
    // TearDown.
    ReleaseScreenSpaceShadowMaterial();
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    DeleteObject(mapper);
}

// On a device that collects directional shadows in screen space the forward loop's map of the sun is
// collected once, and receivers then sample the collected texture with the screen-space variant.
TEST_F(ShadowMapRenderingTest, TheForwardLoopCollectsTheSunsMapWhereTheDeviceCollectsInScreenSpace)
{
    QualitySettings* quality =
        static_cast<QualitySettings*>(ProduceClassInstance<QualitySettings>(kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    QualitySetting& level = quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())];
    level.shadows = 1;
    level.shadowDistance = 150.0f;
    SetManagerInSlot(kQualitySettingsSlot, quality);
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(ProduceClassInstance<ScriptMapper>(kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kScriptMapperSlot, mapper);
    mapper->AddShader(NewShader("Shader \"Hidden/Internal-PrePassCollectShadows\" { SubShader { " + LightingTestPass() +
                                "} }"),
                      "Hidden/Internal-PrePassCollectShadows");
    ReleaseScreenSpaceShadowMaterial();

    Light& sun = SunOrSpot(kLightDirectional);
    AddCaster("caster", Vector3f(0, 2, 10), m_Caster);
    const CulledLight culled = Link(sun, kCulledLightDirectional);
    const MinMaxAABB receivers(Vector3f(-20, -1, -5), Vector3f(20, 0, 40));
    ShaderGlobalState& global = GetShaderGlobalState();
    // Runs the same light both ways, first without collecting. Each pass ends with a release, so
    // the second starts with no cached map and has to render anew.
    for (bool collects : {false, true})
    {
        GetGraphicsCaps().collectsScreenSpaceShadows = collects;
        RenderForwardShadowMap(*m_Camera, m_Results, culled, receivers);
        // The repeated call must neither render nor collect a second time; either would leave the
        // count of textures in use above one.
        RenderForwardShadowMap(*m_Camera, m_Results, culled, receivers);
        EXPECT_EQ(1, GetTempRenderTexturePool()->GetInUseCount()) << "the map, or the texture it was collected into";
        EXPECT_EQ(nullptr, GetActiveRenderTexture()) << "the camera's target is back";
        SetupForwardLightShadows(*m_Camera, &culled, global);
        EXPECT_EQ(collects, global.keywords.IsEnabled(kKeywordShadowsScreen)) << collects;
        EXPECT_EQ(!collects, global.keywords.IsEnabled(kKeywordShadowsDepth)) << collects;
        FastPropertyName name;
        name.Init("_ShadowMapTexture");
        // Follows the binding the way a receiver would see it: property name to slot, slot to
        // texture ID, ID to the texture object, whose name tells the raw map from the collected
        // one.
        const int32_t slot = global.properties->FindTextureProperty(name);
        ASSERT_GE(slot, 0);
        const TextureObjectRegistry& registry = *GetTextureObjectRegistry();
        const auto bound = registry.find(global.properties->GetTextureEnv(slot)->textureID);
        ASSERT_NE(registry.end(), bound);
        EXPECT_STREQ(collects ? "Screenspace ShadowMap" : "Shadowmap", bound->second->GetName()) << collects;
        // Comes after the name check, which needs the bound texture to be still held by the
        // forward loop.
        ReleaseForwardShadowMaps();
        EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    }
    ReleaseScreenSpaceShadowMaterial();
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    DeleteObject(mapper);
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    delete quality;
}

TEST_F(ShadowMapRenderingTest, TheLightsCommandBuffersRunBeforeTheFirstCasterAndAfterTheLast)
{
    std::vector<std::string> events;
    s_LightEvents = &events;
    s_CasterDraws = &m_Log;
    // A screen keyword left on by earlier work would add " screen" to the logged lines and break
    // the exact comparison.
    GetShaderGlobalState().keywords.Reset();
    for (const int type : {kLightSpot, kLightPoint, kLightDirectional})
    {
        SCOPED_TRACE(type);
        events.clear();
        m_Log.clear();
        Light& light = SunOrSpot(type);
        LogEventsOf(light);
        // Renderers stay in the fixture across the loop, so they are added in the first pass only;
        // adding them each time would draw duplicates. The light is new in each pass.
        if (m_Renderers.empty())
        {
            AddCaster("below", Vector3f(0, 2, 10), m_Caster);
            AddCaster("beside", Vector3f(3, 5, 10), m_Caster);
        }
        const int culledType = type == kLightSpot ? kCulledLightSpot
                               : type == kLightPoint ? kCulledLightPoint : kCulledLightDirectional;
        RenderAndRelease(Schedule(Link(light, culledType)));
        ASSERT_FALSE(m_Log.empty());
        // A cube map runs the first event before its first face only.
        EXPECT_EQ((std::vector<std::string>{"event 0 after 0 draws",
                                            "event 1 after " + std::to_string(m_Log.size()) + " draws"}),
                  events);
    }
    s_LightEvents = nullptr;
    s_CasterDraws = nullptr;
}

TEST_F(ShadowMapRenderingTest, TheScreenSpaceMaskRunsTheLightsEventsAroundTheCollection)
{
    Light& sun = SunOrSpot(kLightDirectional);
    LogEventsOf(sun);
    GetShaderGlobalState().keywords.Reset();
    std::vector<std::string> events;
    s_LightEvents = &events;
    s_CasterDraws = &m_Log;
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(ProduceClassInstance<ScriptMapper>(kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kScriptMapperSlot, mapper);
    Shader* collect = NewShader("Shader \"Hidden/Internal-PrePassCollectShadows\" { SubShader { " +
                                LightingTestPass() + "} }");
    mapper->AddShader(collect, "Hidden/Internal-PrePassCollectShadows");
    ReleaseScreenSpaceShadowMaterial();
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(256, 256, 1, kShadowFormatNative, 0, 1, 1);
    // Passing the light is what lets its events run; the last parameter is optional, and the
    // earlier collection test leaves it out.
    RenderTexture* collected = RenderScreenSpaceShadows(*m_Camera, map, 1, GetShaderGlobalState(), &sun);
    ASSERT_NE(nullptr, collected);
    // Event 2 runs before the receivers' screen keyword is on and event 3 after it, so a buffer at
    // event 3 sees the finished state. No casters exist here, hence 0 draws.
    EXPECT_EQ((std::vector<std::string>{"event 2 after 0 draws", "event 3 after 0 draws screen"}), events);
    RenderTexture::SetActive(nullptr);
    GetTempRenderTexturePool()->ReleaseTempBuffer(collected);
    ReleaseScreenSpaceShadowMaterial();
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    DeleteObject(mapper);
    s_LightEvents = nullptr;
    s_CasterDraws = nullptr;
}

TEST_F(ShadowMapRenderingTest, ALightDropsItsCommandBuffersWhenItGoes)
{
    Light& light = NewDetachedLight();
    RenderingCommandBuffer* buffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Kept");
    light.GetCommandBuffers().AddCommandBuffer(kLightEventAfterShadowMap, *buffer);
    // One reference is the test's from creation and one is the light's. Cleaning up the light must
    // drop its own only, which takes the count from 2 to 1.
    EXPECT_EQ(2, buffer->GetReferenceCount());
    light.CleanupBeforeDelete();
    EXPECT_EQ(1, buffer->GetReferenceCount());
    EXPECT_TRUE(light.GetCommandBuffers().GetBuffers(kLightEventAfterShadowMap).empty());
    // Gives up the test's reference, which was kept until now so that the count could still be
    // read after the light let go.
    buffer->Release();
}
