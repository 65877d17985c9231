/*
 * Renders small scenes through the legacy deferred path and checks which passes are drawn, in what
 * order, and what the light buffer slot holds when the final pass begins. The fixture's camera
 * event hook writes into the same log as the draws, and each test filters that log by line prefix.
 * The hook captures nothing, so it reaches the test through file-level variables that SetUp fills
 * before anything renders. Graphics caps, the settings slot and the texture pool are shared with
 * other tests, so TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightPrePass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Camera/RenderPathLoopTestSupport.h"

namespace
{
// Keeps the log's order. The match is on raw text, so "event 1" would also take "event 12".
std::vector<std::string> PrePassLogLines(const std::vector<std::string>& log, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> found;
    for (const std::string& line : log)
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
            {
                found.push_back(line);
                // Without this a line that matches two prefixes would be listed twice.
                break;
            }
    return found;
}

// What the light buffer slot held when the final pass began.
std::string s_LightBufferAtFinal;
// The event hook dereferences this unchecked, so it must be set before any render.
std::vector<std::string>* s_PrePassLog = nullptr;

class LightPrePassTest : public RenderPathLoopTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().supportsLegacyDeferred = true;
        GetGraphicsCaps().hasRenderTextures = true;
        RenderPathLoopTest::SetUp();
        // The pool may exist already; m_MadePool makes TearDown destroy it only if this fixture
        // made it.
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            m_MadePool = true;
        }
        m_Settings = static_cast<GraphicsSettings*>(
            ProduceObject(kClassGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInSlot(kGraphicsSettingsSlot, m_Settings);
        m_Settings->m_LegacyDeferred.m_Shader.instanceID =
            NewShader({{"", ""}}, "Hidden/Test-LegacyDeferred")->GetInstanceID();
        s_PrePassLog = &log;
        s_LightBufferAtFinal.clear();
        GetRenderLoopHooks().runCameraEvent = [](Camera& camera, int event)
        {
            s_PrePassLog->push_back("event " + std::to_string(event));
            if (event != 8)
                return;
            // An empty slot, or a target that is not a RenderTexture, casts to null and is noted
            // as "none".
            auto* buffer =
                dynamic_cast<RenderTexture*>(camera.GetRenderLoop().GetBuiltinRenderTarget(kBuiltinTargetPrepassLight));
            s_LightBufferAtFinal = buffer == nullptr ? "none"
                                                     : std::string(buffer->GetName()) + " " +
                                                           std::to_string(buffer->GetWidth()) + "x" +
                                                           std::to_string(buffer->GetHeight());
        };
    }
    void TearDown() override
    {
        CleanupDeferredMaterials();
        // The slot is emptied before the settings are deleted, so it never points at a freed
        // object.
        SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
        DeleteObject(m_Settings);
        if (m_MadePool)
            DestroyTempRenderTexturePool();
        s_PrePassLog = nullptr;
        RenderPathLoopTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    std::vector<std::string> Draws() const { return PrePassLogLines(log, {"draw ", "batch "}); }

    GraphicsCaps m_SavedCaps;
    GraphicsSettings* m_Settings = nullptr;
    bool m_MadePool = false;
};

TEST_F(LightPrePassTest, ObjectsAreDrawnTwiceAroundTheLightsAndTheRestForward)
{
    Material* prePass = NewMaterial(NewShader({{"PrePassBase", "PrePassFinal"}, {"ForwardBase"}}));
    Material* forwardOnly = NewMaterial(NewShader({{"ForwardBase"}}));
    AddRenderer("a", {prePass}, 5.0f);
    AddRenderer("b", {prePass}, 6.0f);
    AddRenderer("c", {forwardOnly}, 7.0f);
    Render(Camera::kRenderPathLegacyDeferred);
    // a and b share a material, so each pass draws them as one batch; c's shader has neither
    // pre-pass pass and follows with its forward one.
    EXPECT_EQ((std::vector<std::string>{"batch a b PrePassBase", "batch a b PrePassFinal", "draw c ForwardBase"}),
              Draws());
    const std::vector<std::string> expected = {"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"};
    EXPECT_EQ(expected, PrePassLogLines(log, {"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"}));
}

TEST_F(LightPrePassTest, WithoutLightsTheFinalPassReadsTheFakeLightBufferWhiteOrBlackInHDR)
{
    // With every format supported, a missing format cannot be what turns the HDR request down.
    for (bool& supported : GetGraphicsCaps().renderTextureFormatSupported)
        supported = true;
    Material* prePass = NewMaterial(NewShader({{"PrePassBase", "PrePassFinal"}}));
    AddRenderer("a", {prePass}, 5.0f);
    for (const bool hdr : {false, true})
    {
        m_Camera->SetHDR(hdr);
        // Dropped for each round, so a clear from the first cannot satisfy the second.
        Device().calls.clear();
        Render(Camera::kRenderPathLegacyDeferred);
        ASSERT_EQ(hdr, m_Camera->GetUsingHDR());
        EXPECT_EQ("Fake Light Buffer 16x16", s_LightBufferAtFinal);
        // The four numbers after the flags are the colour: 0 0 0 0 with HDR, 1 1 1 1 without.
        const char* clear = hdr ? "Clear 1 0 0 0 0 1 0" : "Clear 1 1 1 1 1 1 0";
        EXPECT_FALSE(Device().CallsStartingWith(clear).empty()) << hdr;
    }
}

class LightPrePassGLES2Test : public LightPrePassTest
{
protected:
    void SetUp() override
    {
        // Set before the parent SetUp, so that all it builds sees this renderer.
        m_DeviceRenderer = kGfxRendererOpenGLES2;
        LightPrePassTest::SetUp();
        // The fixture's shaders carry "!!GLES3" programs.
        GetGraphicsCaps().allowsGLES3Programs = true;
    }
};

TEST_F(LightPrePassGLES2Test, TheBasePassesAreDrawnAgainIntoTheBasePassDepthUnbatched)
{
    Material* prePass = NewMaterial(NewShader({{"PrePassBase", "PrePassFinal"}}));
    AddRenderer("a", {prePass}, 5.0f);
    AddRenderer("b", {prePass}, 6.0f);
    Render(Camera::kRenderPathLegacyDeferred);
    // Two objects give four lines: the base pass as one batch, the base pass again one object at a
    // time, then the final pass as one batch.
    EXPECT_EQ((std::vector<std::string>{"batch a b PrePassBase", "draw a PrePassBase", "draw b PrePassBase",
                                        "batch a b PrePassFinal"}),
              Draws());
}
} // namespace
