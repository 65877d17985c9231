/*
 * Checks what the blit functions draw, bind and report, by counting the quads and screen grabs
 * that the fixture's Effects() records. BlitWithMaterial is tested with materials built from small
 * test shaders. Plain Blit depends on a shader named Hidden/BlitCopy, which a test must create
 * first if it wants the copy to work. Messages are compared through LogCapture, which has to exist
 * before the call whose output matters.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Blit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

namespace
{
using BlitTest = ImageEffectTest;

// Pass -1 draws all three passes, and a valid number draws that pass alone. Both 3, one past the
// last pass, and -2 are refused with an error that names the material.
TEST_F(BlitTest, PassMinusOneDrawsEveryPassAndAnOutOfRangePassDrawsNothing)
{
    Material* material = NewMaterial(NewShader("Test/ThreePasses", 3));
    material->SetName("Three");
    RenderTexture* destination = NewTexture(64, 32);
    struct Case
    {
        int pass, quads;
        const char* error;
    };
    for (const Case& c : {Case{-1, 3, nullptr}, Case{1, 1, nullptr},
                          Case{3, 0, "Invalid pass number (3) for Graphics.Blit. Material=Three, npasses=3"},
                          Case{-2, 0, "Invalid pass number (-2) for Graphics.Blit. Material=Three, npasses=3"}})
    {
        SCOPED_TRACE(c.pass);
        // Active target and quad count are reset for each case, so the checks below see the effect
        // of this blit alone.
        RenderTexture::SetActive(nullptr);
        Effects().quads = 0;
        LogCapture log;
        BlitWithMaterial(nullptr, destination, *material, c.pass, true, -1);
        EXPECT_EQ(c.quads, Effects().quads);
        // The whole message list is compared, so a valid pass must log nothing and an invalid one
        // exactly one error.
        EXPECT_EQ(c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}, log.Messages());
        // The destination is the target even when nothing could be drawn.
        EXPECT_EQ(destination, RenderTexture::GetActive());
    }
}

TEST_F(BlitTest, TheSourceIsBoundAsMainTexOnlyWhileDrawing)
{
    Material* material = NewMaterial(NewShader("Test/One", 1));
    RenderTexture* source = NewTexture(16, 16);
    RenderTexture* destination = NewTexture(16, 16);
    BlitWithMaterial(source, destination, *material, 0, true, -1);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    // The texture is read back after the blit and must be gone; the quad count below shows that a
    // draw really took place in between.
    EXPECT_EQ(nullptr, material->GetTexture(mainTex));
    EXPECT_EQ(1, Effects().quads);
}

// No test shader is created here, so the copy material cannot be made. Two calls give two
// identical messages, which shows that the error is not limited to the first failure.
TEST_F(BlitTest, WithoutTheCopyShaderEveryAttemptFailsLoudly)
{
    LogCapture log;
    Blit(NewTexture(16, 16), NewTexture(16, 16));
    Blit(NewTexture(16, 16), nullptr);
    EXPECT_EQ((std::vector<std::string>{"Unable to use Blit. Shader is not yet initialized!",
                                        "Unable to use Blit. Shader is not yet initialized!"}),
              log.Messages());
    EXPECT_EQ(0, Effects().quads);
}

TEST_F(BlitTest, CopiesWithEveryPassOfTheCopyMaterialMadeOnce)
{
    NewShader("Hidden/BlitCopy", 2);
    Blit(NewTexture(16, 16), NewTexture(16, 16));
    Material* first = GetBlitCopyMaterial();
    Blit(NewTexture(16, 16), nullptr);
    EXPECT_EQ(first, GetBlitCopyMaterial());
    EXPECT_EQ(61, first->GetHideFlags());
    // Two blits with two passes each make four quads; the blit to the null destination counts as
    // well.
    EXPECT_EQ(4, Effects().quads);
}

TEST_F(BlitTest, WithoutASourceTheScreenUnderTheCurrentCameraIsCopied)
{
    NewShader("Hidden/BlitCopy", 1);
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.05f, 0.05f));
    RenderTexture* destination = NewTexture(128, 64);
    Blit(nullptr, destination);
    EXPECT_EQ(0, Effects().quads);
    ASSERT_EQ(1u, Effects().grabs.size());
    const RectInt grab = Effects().grabs[0];
    // The grabbed area follows the camera's viewport, not the 128 by 64 destination: 0.05 of a
    // 1280 by 720 screen is 64 by 36.
    EXPECT_EQ((std::vector<int>{0, 0, 64, 36}), (std::vector<int>{grab.x, grab.y, grab.width, grab.height}));
}

TEST_F(BlitTest, ADestinationThatCannotBeMadeIsNotDrawnOverTheScreen)
{
    Material* material = NewMaterial(NewShader("Test/One", 1));
    RenderTexture* broken = NewTexture(64, 32);
    broken->SetDimension(RenderTexture::kDimensionCube); // a cube must be square
    LogCapture log;
    BlitWithMaterial(nullptr, broken, *material, -1, true, -1);
    // The same blit is repeated to show that the warning appears once rather than on every call.
    BlitWithMaterial(nullptr, broken, *material, -1, true, -1);
    EXPECT_EQ(0, Effects().quads);
    int warnings = 0;
    // Counts only messages that mention Graphics.Blit, so other output about the failed texture
    // does not disturb the result.
    for (const std::string& message : log.Messages())
        warnings += message.find("Graphics.Blit") != std::string::npos;
    EXPECT_EQ(1, warnings);
}
} // namespace
