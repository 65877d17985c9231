/*
 * Checks when a render target is cleared by the device itself and when by a drawn quad, and also
 * the blit quad and the binding of surfaces. A recording device takes the place of a real one and
 * keeps the clear flags, quads and bindings, so results are checked without drawing anything. The
 * fixture installs it globally and turns off clearHonoursViewport, which makes the viewport decide
 * the path. Tests set up state, call the function under test and then look at the records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/RenderTargetClears/RenderTargetClears.h"

namespace
{
struct QuadVertex
{
    // The order matters: the recorder and the expected corners fill these by position, texture
    // coordinates first.
    float u, v, x, y, z;
};

// Records clears, immediate-mode quads and bindings.
class ClearRecordingDevice : public GfxDevice
{
public:
    void Clear(uint32_t flags, const ColorRGBA&, float, int) override { clears.push_back(flags); }
    void ImmediateBegin(GfxPrimitiveType type, const VertexChannelBindings*) override
    {
        begins.push_back(type);
        // Sampled while the quad starts, because the setting is put back before a test can look at
        // it.
        wireframeAtBegin = GetWireframe();
        // Only the latest quad's corners are kept, while the begins and ends add up over the
        // device's whole life.
        vertices.clear();
    }
    // In immediate mode a texture coordinate holds for the vertices that follow, so it is
    // remembered until ImmediateVertex stores it with a position.
    void ImmediateTexCoordAll(float u, float v, float) override
    {
        currentU = u;
        currentV = v;
    }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({currentU, currentV, x, y, z}); }
    void ImmediateEnd() override { ++ends; }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        bound = setup;
        // The base class still gets the call; the recording only comes on top.
        GfxDevice::SetRenderTargets(setup);
    }
    // With these fixed sizes a viewport of {0, 0, 64, 32} is the whole target, and a smaller one
    // is partial.
    int GetCurrentTargetWidth() override { return 64; }
    int GetCurrentTargetHeight() override { return 32; }

    std::vector<uint32_t> clears;
    std::vector<int> begins;
    std::vector<QuadVertex> vertices;
    int ends = 0;
    bool wireframeAtBegin = false;
    // No test uses negative coordinates, so a vertex sent before its texture coordinate would
    // stand out.
    float currentU = -1, currentV = -1;
    RenderTargetSetup bound = {};
};

class RenderTargetClearsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = ZentuNew<ClearRecordingDevice>(kMemGfxDevice);
        SetGfxDevice(m_Device);
        // The capabilities are global, so the old value is kept and put back in TearDown;
        // otherwise the change would leak into other tests.
        m_SavedHonours = GetGraphicsCaps().clearHonoursViewport;
        GetGraphicsCaps().clearHonoursViewport = false;
    }
    void TearDown() override
    {
        GetGraphicsCaps().clearHonoursViewport = m_SavedHonours;
        SetGfxDevice(nullptr);
    }
    ClearRecordingDevice& Device() { return *m_Device; }

    ShaderGlobalState global;

private:
    ClearRecordingDevice* m_Device = nullptr;
    bool m_SavedHonours = true;
};

TEST_F(RenderTargetClearsTest, WholeTargetViewportClearsThroughTheDeviceEvenForDepthOnly)
{
    // Covers the target exactly, so a clear that ignores the viewport still touches just the right
    // pixels.
    Device().SetViewport({0, 0, 64, 32});
    ClearRenderTarget(kGfxClearDepth, ColorRGBA{0, 0, 0, 0}, 1.0f, 0, global);
    EXPECT_EQ(std::vector<uint32_t>{kGfxClearDepth}, Device().clears);
    EXPECT_TRUE(Device().begins.empty());
}

TEST_F(RenderTargetClearsTest, PartialViewportDrawsNoDeviceClearAndAMissingClearShaderDrawsNothing)
{
    // Offset by one pixel: the device's clear would spill outside the viewport.
    Device().SetViewport({1, 0, 63, 32});
    ClearRenderTarget(kGfxClearAll, ColorRGBA{1, 0, 0, 1}, 1.0f, 0, global);
    EXPECT_TRUE(Device().clears.empty());
    // No built-in resources here, so no clear shader: the partial clear is skipped, not misdrawn.
    EXPECT_TRUE(Device().begins.empty());
}

TEST_F(RenderTargetClearsTest, DevicesThatHonourViewportsAlwaysClearThemselves)
{
    // The viewport is the same partial one as in the test before; only this switch sends the clear
    // to the device.
    GetGraphicsCaps().clearHonoursViewport = true;
    Device().SetViewport({1, 0, 63, 32});
    ClearRenderTarget(kGfxClearColor, ColorRGBA{0, 0, 0, 0}, 1.0f, 0, global);
    EXPECT_EQ(std::vector<uint32_t>{kGfxClearColor}, Device().clears);
}

TEST_F(RenderTargetClearsTest, BlitQuadMapsTexCoordsToTheCornersAndFlipsOnRequest)
{
    struct Case
    {
        bool flip;
        float vAtBottom, vAtTop;
    };
    // Without the flip, v runs from 0 at the bottom to 0.75 at the top. With it the two ends swap,
    // while u and the positions stay the same.
    for (const Case& c : {Case{false, 0.0f, 0.75f}, Case{true, 0.75f, 0.0f}})
    {
        SCOPED_TRACE(c.flip);
        DrawTexturedQuadForBlit(Device(), nullptr, c.flip, 0.5f, 0.75f);
        ASSERT_EQ(4u, Device().vertices.size());
        // The corners go round the quad from the bottom left: up, right, then down. Any other
        // order would make the two sides cross or turn the other way.
        const QuadVertex expected[4] = {{0.0f, c.vAtBottom, 0, 0, 0.1f},
                                        {0.0f, c.vAtTop, 0, 1, 0.1f},
                                        {0.5f, c.vAtTop, 1, 1, 0.1f},
                                        {0.5f, c.vAtBottom, 1, 0, 0.1f}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(expected[i].u, Device().vertices[i].u) << i;
            EXPECT_EQ(expected[i].v, Device().vertices[i].v) << i;
            EXPECT_EQ(expected[i].x, Device().vertices[i].x) << i;
            EXPECT_EQ(expected[i].y, Device().vertices[i].y) << i;
            EXPECT_EQ(expected[i].z, Device().vertices[i].z) << i;
        }
        EXPECT_EQ(int(kPrimitiveQuads), Device().begins.back());
    }
    // Counted over both cases, one for each quad.
    EXPECT_EQ(2, Device().ends);
}

TEST_F(RenderTargetClearsTest, BindingTakesOverAndClearsTheSurfacesLoadStoreBytes)
{
    RenderSurfaceBase colors[2] = {};
    RenderSurfaceBase depth = {};
    // Load and store get different values, so mixing them up would show in the recorded setup.
    colors[0].loadHint = 2;
    colors[0].storeHint = 1;
    colors[1].loadHint = 1;
    depth.loadHint = 2;
    depth.storeHint = 1;
    RenderSurfaceBase* list[2] = {&colors[0], &colors[1]};
    // The last three numbers are the mip level, the cube face and the flags, all different so that
    // none can be taken for another.
    SetRenderTargetsOnDevice(Device(), 2, list, &depth, 3, 5, 16);
    const RenderTargetSetup& setup = Device().bound;
    EXPECT_EQ(2, setup.colorCount);
    EXPECT_EQ(2, setup.colorLoad[0]);
    EXPECT_EQ(1, setup.colorStore[0]);
    EXPECT_EQ(1, setup.colorLoad[1]);
    EXPECT_EQ(2, setup.depthLoad);
    EXPECT_EQ(1, setup.depthStore);
    EXPECT_EQ(3, setup.mipLevel);
    EXPECT_EQ(5, setup.cubeFace);
    EXPECT_EQ(16u, setup.flags);
    // The hints count for a single binding: they move into the setup and go back to 0, so a later
    // binding does not apply them again.
    for (const RenderSurfaceBase* surface : {&colors[0], &colors[1], &depth})
    {
        EXPECT_EQ(0, surface->loadHint);
        EXPECT_EQ(0, surface->storeHint);
    }
}

// Returns null when no built-in text has that name. The error list is dropped on return, so
// callers have to assert on the result.
std::unique_ptr<Fragscape::RuntimeShader> BuildBuiltinForClearTest(const char* fileName)
{
    const char* text = FindBuiltinShaderText(fileName);
    if (text == nullptr)
        return nullptr;
    ShaderErrors errors;
    std::unique_ptr<Fragscape::ParserShader> parsed;
    return Fragscape::ParseAndBuildShader(text, std::strlen(text), ShaderParseTarget(), Fragscape::ShaderBuildContext(),
                                          errors, parsed);
}

TEST_F(RenderTargetClearsTest, ClearQuadLiesOnTheFarPlaneAndRestoresWireframeAndMatrices)
{
    std::unique_ptr<Fragscape::RuntimeShader> clear = BuildBuiltinForClearTest("Internal-Clear.shader");
    ASSERT_NE(nullptr, clear);
    Matrix4x4f projection;
    projection.SetIdentity();
    // Marks the projection as something other than identity, so a clear that left its own matrix
    // behind would be noticed at the end of the loop.
    projection.Get(0, 0) = 3.0f;
    Device().SetProjectionMatrix(projection);
    Device().SetWireframe(true);
    // State is checked after every mask, as the next round starts from what this one put back.
    for (uint32_t flags : {1u, 6u, 7u})
    {
        SCOPED_TRACE(flags);
        ClearWithQuadOfShader(clear.get(), flags, ColorRGBA{0, 1, 0, 1}, global);
        ASSERT_EQ(4u, Device().vertices.size());
        // Wireframe would draw only the quad's edges and leave the inside uncleared, so it has to
        // be off during the draw even though the test turned it on.
        EXPECT_FALSE(Device().wireframeAtBegin);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(corners[i][0], Device().vertices[i].x);
            EXPECT_EQ(corners[i][1], Device().vertices[i].y);
            EXPECT_EQ(-100.0f, Device().vertices[i].z);
        }
        EXPECT_TRUE(Device().GetWireframe());
        EXPECT_EQ(3.0f, Device().GetProjectionMatrix().Get(0, 0));
    }
    // The quad does the whole job; a device clear on top would reach beyond the viewport.
    EXPECT_TRUE(Device().clears.empty());
}

TEST_F(RenderTargetClearsTest, ClearShaderWithoutEightPassesDrawsNothing)
{
    // This shader builds properly but has too few passes, so it is the pass count and not a failed
    // build that stops the drawing. A null shader has to end the same way.
    std::unique_ptr<Fragscape::RuntimeShader> onePass = BuildBuiltinForClearTest("Internal-ErrorShader.shader");
    ASSERT_NE(nullptr, onePass);
    ClearWithQuadOfShader(onePass.get(), 7, ColorRGBA{0, 0, 0, 0}, global);
    ClearWithQuadOfShader(nullptr, 7, ColorRGBA{0, 0, 0, 0}, global);
    EXPECT_TRUE(Device().begins.empty());
}
} // namespace
