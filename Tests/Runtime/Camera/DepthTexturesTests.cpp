/*
 * Checks how a camera's depth textures are prepared, from sort key to released texture. The first
 * fixture builds visible nodes by hand and runs the two collectors on them, so it shows which
 * renderers each pass picks without drawing anything. The second drives a real camera through
 * UpdateDepthTextures and then a release, looking at the keyword, the built-in targets and the
 * pool count in between. Every update there has to be paired with ReleaseDepthTextures or the
 * camera's CleanupAfterRender, since the tests expect the pool to be back at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/DepthTextures.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Fragscape/ShaderTags.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Camera/CommandBufferRecorder.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"
#include "Tests/Runtime/Camera/RenderPathLoopTestSupport.h"

namespace
{
TEST(DepthPassSortKey, PacksSubshaderCoarseDepthAndMaterialBits)
{
    struct Case
    {
        int subshader, staticBatchKey;
        float depth;
        int materialID;
        uint32_t key;
    };
    // Going from subshader 1 and material 6 to zero for both takes 0x08000030 off the key, which
    // is 1 << 27 plus 6 << 3. Doubling the distance from 10 to 20 adds 0x400. Subshader 33 gives
    // the same key as 1, so the index wraps at 32 instead of spilling into other bits.
    for (const Case& c : {Case{1, 0, -10.0f, 6, 0x08060830u}, Case{1, 0, -20.0f, 6, 0x08060C30u},
                          Case{0, 0, -10.0f, 0, 0x00060800u}, Case{33, 0, -10.0f, 6, 0x08060830u}})
    {
        SCOPED_TRACE(c.subshader);
        EXPECT_EQ(c.key, DepthPassSortKey(c.subshader, c.staticBatchKey, c.depth, c.materialID));
    }
    // Nearer objects sort first.
    EXPECT_LT(DepthPassSortKey(0, 0, -5.0f, 2), DepthPassSortKey(0, 0, -50.0f, 2));
}

// The serial goes into both program texts, so no two shaders built here share one: serial 7 gives
// "!!GLES3 dv7" and "!!GLES3 df7".
std::string PassWithMode(const char* mode, int serial)
{
    const std::string id = std::to_string(serial);
    return std::string("Pass { Tags { \"LightMode\"=\"") + mode +
           "\" } Program \"vp\" { SubProgram \"gles3 \" { Bind " + "\"vertex\" Vertex \"!!GLES3 dv" + id +
           "\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 df" + id + "\" } } }\n";
}

class DepthTexturesTest : public RenderPathLoopTest
{
protected:
    Shader* NewTaggedShader(const char* name, const char* mode)
    {
        // Shared by all tests of the process, so a number is not used again when the fixture is
        // rebuilt.
        static int s_Serial = 0;
        // Every shader made here carries RenderType Opaque, whatever its material's queue, so the
        // replacement shader's subshader matches all of them in the depth-normals pass.
        const std::string text = std::string("Shader \"") + name +
                                 "\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                 PassWithMode(mode, ++s_Serial) + "} }";
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        m_Made.push_back(shader);
        return shader;
    }
    // The items point back into the visible nodes, so the node array must still be alive and
    // unchanged. The cast holds because the tests put only LoggingRenderers into the nodes.
    std::vector<std::string> Names(const dynamic_array<DepthPassItem>& items)
    {
        std::vector<std::string> names;
        for (const DepthPassItem& item : items)
            names.push_back(static_cast<LoggingRenderer*>(item.visibleNode->renderer)->GetName());
        return names;
    }
};

// Each renderer but the first misses one condition of the depth pass: the queue is 3000, the
// shader has no ShadowCaster pass, or the renderer only casts shadows. The depth-normals pass
// draws with the replacement shader and takes all four.
TEST_F(DepthTexturesTest, TheDepthPassTakesOpaqueCastersAndTheDepthNormalsPassEveryRenderer)
{
    Shader* caster = NewTaggedShader("Test/Caster", "ShadowCaster");
    Shader* noCaster = NewTaggedShader("Test/NoCaster", "ForwardBase");
    Shader* depthNormals = NewTaggedShader("Hidden/Camera-DepthNormalTexture", "");
    std::vector<std::string> unused;
    LoggingRenderer opaque(unused, "opaque", {NewMaterial(caster, 2000)->GetInstanceID()}, 10.0f);
    LoggingRenderer transparent(unused, "transparent", {NewMaterial(caster, 3000)->GetInstanceID()}, 11.0f);
    LoggingRenderer uncast(unused, "no caster", {NewMaterial(noCaster, 2000)->GetInstanceID()}, 12.0f);
    LoggingRenderer shadowsOnly(unused, "shadows only", {NewMaterial(caster, 2000)->GetInstanceID()}, 13.0f);
    shadowsOnly.SetShadowCastingMode(3);
    dynamic_array<VisibleNode> nodes;
    for (LoggingRenderer* renderer : {&opaque, &transparent, &uncast, &shadowsOnly})
    {
        // Has to come before the node is filled, which takes the transform info as it stands.
        renderer->UpdateTransformInfo();
        VisibleNode node{};
        node.transformInfo = renderer->GetTransformInfo();
        node.renderer = renderer;
        nodes.push_back(node);
    }
    Matrix4x4f worldToCamera(Matrix4x4f::IdentityTag{});
    worldToCamera.Get(2, 2) = -1.0f; // looking down +z: further objects have more negative depth

    dynamic_array<DepthPassItem> items;
    CollectDepthPassItems(nodes, worldToCamera, nullptr, -1, items);
    EXPECT_EQ(std::vector<std::string>{"opaque"}, Names(items));

    // The list still holds the first pass's item. "opaque" is expected once, not twice, so the
    // collector must start the list afresh.
    CollectDepthNormalsPassItems(nodes, worldToCamera, *depthNormals, ShaderTagNameToID("RenderType"), items);
    std::vector<std::string> names = Names(items);
    // Sorted by name because the test is about which renderers are taken, not their draw order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"no caster", "opaque", "shadows only", "transparent"}), names);
    // The item carries the replacement shader, not the one of the renderer's material.
    EXPECT_EQ(depthNormals, items[0].shader);
}

class DepthTextureRenderTest : public ImageEffectTest
{
protected:
    void SetUp() override
    {
        ImageEffectTest::SetUp();
        auto* quality = static_cast<QualitySettings*>(
            ProduceObject(kClassQualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
        // The quality levels must be filled in before SetSoftParticles can index the current one.
        quality->Reset();
        SetManagerInSlot(kQualitySettingsSlot, quality);
        m_Quality = quality;
        GetGraphicsCaps().hasDepthTextures = true;
    }
    void TearDown() override
    {
        // The slot is emptied first so that it does not point at a deleted object.
        SetManagerInSlot(kQualitySettingsSlot, nullptr);
        DeleteObject(m_Quality);
        ImageEffectTest::TearDown();
    }
    // Reads the keyword between the update and the release, while the textures are still held, and
    // leaves nothing in the pool for the next case.
    bool SoftParticlesAfterUpdate()
    {
        CullResults results;
        UpdateDepthTextures(*m_Camera, results);
        const bool on =
            GetShaderGlobalState().keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate("SOFTPARTICLES_ON"));
        ReleaseDepthTextures(*m_Camera);
        return on;
    }
    void SetSoftParticles(bool on)
    {
        m_Quality->GetQualitySettingsForEditing()[size_t(m_Quality->GetCurrentIndex())].softParticles = on;
    }

    QualitySettings* m_Quality = nullptr;
};

// The keyword needs all three at once: mode 1, the quality setting and a perspective camera. Mode
// 2 alone does not count as a depth texture here. The cases share one camera, so the third also
// shows that the keyword set by the second goes off again.
TEST_F(DepthTextureRenderTest, SoftParticlesNeedADepthTextureAndAPerspectiveCamera)
{
    struct Case
    {
        uint32_t mode;
        bool soft, orthographic, keyword;
    };
    for (const Case& c : {Case{0, true, false, false}, Case{1, true, false, true}, Case{1, false, false, false},
                          Case{1, true, true, false}, Case{2, true, false, false}})
    {
        SCOPED_TRACE(testing::Message() << c.mode << c.soft << c.orthographic);
        m_Camera->SetDepthTextureMode(c.mode);
        m_Camera->SetOrthographic(c.orthographic);
        SetSoftParticles(c.soft);
        EXPECT_EQ(c.keyword, SoftParticlesAfterUpdate());
        EXPECT_EQ(0, PoolInUse());
    }
}

TEST_F(DepthTextureRenderTest, TheDepthTextureIsANamedPointSampledPoolTextureUntilCleanUp)
{
    m_Camera->SetDepthTextureMode(1);
    CullResults results;
    UpdateDepthTextures(*m_Camera, results);
    RenderTexture* depth = static_cast<RenderTexture*>(m_Camera->GetBuiltinRenderTarget(kBuiltinTargetDepth));
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, depth);
    EXPECT_STREQ("Camera DepthTexture", depth->GetName());
    EXPECT_EQ(RenderTexture::kColorFormatDepth, depth->GetColorFormat());
    EXPECT_EQ(0, depth->GetSettings().m_FilterMode);
    EXPECT_EQ(1, PoolInUse());
    // Ends the texture's life through the camera's own clean-up instead of ReleaseDepthTextures;
    // the pool count falls from 1 to 0.
    m_Camera->CleanupAfterRender(results);
    EXPECT_EQ(0, PoolInUse());
}

TEST_F(DepthTextureRenderTest, DepthNormalsNeedTheirHiddenShader)
{
    m_Camera->SetDepthTextureMode(2);
    CullResults results;
    UpdateDepthTextures(*m_Camera, results);
    EXPECT_EQ(nullptr, m_Camera->GetBuiltinRenderTarget(kBuiltinTargetDepthNormals));
    // The shader appears only after a first update without it, so the second update shows that a
    // failed lookup is not remembered.
    NewShader("Hidden/Camera-DepthNormalTexture", 1);
    UpdateDepthTextures(*m_Camera, results);
    RenderTexture* texture = static_cast<RenderTexture*>(m_Camera->GetBuiltinRenderTarget(kBuiltinTargetDepthNormals));
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("Camera DepthNormalsTexture", texture->GetName());
    ReleaseDepthTextures(*m_Camera);
    EXPECT_EQ(0, PoolInUse());
}
// The camera's command buffers of events 0 to 3 run around the two depth passes: "event N into
// <the active render texture>".
std::vector<std::string>* s_DepthEvents = nullptr;

// The callback receives only the device and the event number, so the log is reached through
// s_DepthEvents, which must be set while the buffers run.
void LogDepthEvent(GfxDevice*, int event)
{
    const RenderTexture* active = RenderTexture::GetActive();
    s_DepthEvents->push_back("event " + std::to_string(event) + " into " + (active ? active->GetName() : "the screen"));
}

TEST_F(DepthTextureRenderTest, TheCamerasCommandBuffersRunAroundTheDepthPasses)
{
    NewShader("Hidden/Camera-DepthNormalTexture", 1);
    std::vector<std::string> events;
    s_DepthEvents = &events;
    for (int event = 0; event < 4; ++event)
    {
        RenderingCommandBuffer* buffer = ZentuNew<RenderingCommandBuffer>(kMemRenderer, "Depth events");
        // The same number serves as the camera event and as the plugin event's payload, so a
        // logged number tells which slot the buffer ran from.
        CommandBufferRecorder(*buffer).Add(kRenderCommandIssuePluginEvent,
                                           IssuePluginEventCommand{&LogDepthEvent, event, 0});
        m_Camera->GetCommandBuffers().AddCommandBuffer(event, *buffer);
        // Gives up the test's reference; the camera's own keeps the buffer alive until
        // UpdateDepthTextures runs it.
        buffer->Release();
    }
    // Both bits, 1 | 2, so that both passes run: events 0 and 1 enclose the depth pass, 2 and 3
    // the depth-normals pass.
    m_Camera->SetDepthTextureMode(3);
    CullResults results;
    UpdateDepthTextures(*m_Camera, results);
    ReleaseDepthTextures(*m_Camera);
    // Cleared before the local vector it points to goes out of scope.
    s_DepthEvents = nullptr;
    EXPECT_EQ((std::vector<std::string>{"event 0 into Camera DepthTexture", "event 1 into Camera DepthTexture",
                                        "event 2 into Camera DepthNormalsTexture",
                                        "event 3 into Camera DepthNormalsTexture"}),
              events);
}
} // namespace
