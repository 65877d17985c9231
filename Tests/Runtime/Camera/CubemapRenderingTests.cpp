/*
 * Checks Camera::RenderToCubemap: which targets it refuses, how it sets the camera up for each
 * face, and that the camera's own settings come back. The tests watch the renders from inside
 * through the camera message hook, or through a custom culling function, and compare the camera's
 * state once the call has returned. Temporary render textures are checked by the pool's in-use
 * count, which must end at zero.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Camera/RendererScene.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Runtime/Camera/ImageEffectTestSupport.h"

namespace
{
class CubemapRenderingTest : public ImageEffectTest
{
protected:
    void TearDown() override
    {
        // The tests install lambdas that capture their locals by reference, so the hook is dropped
        // before the base class tears anything down.
        CameraMessageHook() = nullptr;
        ImageEffectTest::TearDown();
    }
    Cubemap* NewCubemap(TextureFormat format, bool readable = true)
    {
        auto* cubemap = static_cast<Cubemap*>(ProduceObject(kClassCubemap, 0, kMemBaseObject, kCreateObjectDefault));
        cubemap->Reset();
        // Six images of 16 by 16, one for each face.
        EXPECT_TRUE(cubemap->InitTexture(16, 16, format, 0, 6, 1, nullptr));
        cubemap->SetIsReadable(readable);
        m_Made.insert(m_Made.begin(), cubemap);
        return cubemap;
    }
};

TEST_F(CubemapRenderingTest, TargetsThatCannotTakeTheFacesAreRefusedWithTheirMessages)
{
    RenderTexture* flat = NewTexture(16, 16);
    struct Case
    {
        Texture* target;
        const char* message;
    };
    for (const Case& c :
         {Case{NewCubemap(kTexFormatARGB32, false), "Unable to render to cubemap, make sure it's marked as'Readable'"},
          Case{NewCubemap(kTexFormatDXT1), "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
          Case{flat, "Render texture must be a cubemap"},
          Case{nullptr, "A valid Cubemap texture or render texture must be provided"}})
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(m_Camera->RenderToCubemap(c.target, 0x3F));
        // Exact equality: each refusal logs its own message once and nothing else. The field of
        // view checked next shows that a refusal leaves the camera as it was.
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(60.0f, m_Camera->GetFieldOfView());
    }
}

TEST_F(CubemapRenderingTest, AnEmptyFaceMaskRendersNothingYetSucceedsAndRestoresTheCamera)
{
    Cubemap* cubemap = NewCubemap(kTexFormatRGB24);
    // An aspect other than the square one of a cube face, so that a missing restore would be seen.
    m_Camera->SetAspect(2.0f);
    int renders = 0;
    // The comparison adds 1 for OnPreRender and 0 for other messages, which counts the renders.
    CameraMessageHook() = [&](Camera&, const char* message) { renders += std::string(message) == "OnPreRender"; };
    EXPECT_TRUE(m_Camera->RenderToCubemap(cubemap, 0));
    EXPECT_EQ(0, renders);
    EXPECT_EQ(60.0f, m_Camera->GetFieldOfView());
    EXPECT_EQ(2.0f, m_Camera->GetAspect());
    EXPECT_EQ(nullptr, m_Camera->GetTargetTexture());
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    EXPECT_EQ(1, cubemap->GetColorSpace());
}

TEST_F(CubemapRenderingTest, ADeferredCameraRendersItsFacesForwardAndKeepsItsPath)
{
    GetGraphicsCaps().supportsDeferredShading = true;
    m_Camera->SetRenderingPath(Camera::kRenderPathDeferredShading);
    // Confirms that deferred is really in effect here; otherwise the forward path seen in the hook
    // would prove nothing.
    ASSERT_EQ(Camera::kRenderPathDeferredShading, m_Camera->GetRenderingPath());
    std::vector<int> paths;
    std::vector<float> fieldsOfView;
    CameraMessageHook() = [&](Camera& camera, const char* message)
    {
        if (std::string(message) != "OnPreRender")
            return;
        // Sampled during each render, because the overrides are gone by the time RenderToCubemap
        // returns.
        paths.push_back(camera.GetRenderingPath());
        fieldsOfView.push_back(camera.GetFieldOfView());
    };
    // Bits 0 and 4 select two faces, so two entries are expected in each list. The field of view
    // is 90 degrees because six such square views together cover every direction.
    EXPECT_TRUE(m_Camera->RenderToCubemap(NewCubemap(kTexFormatARGB32), (1 << 0) | (1 << 4)));
    EXPECT_EQ((std::vector<int>{Camera::kRenderPathForward, Camera::kRenderPathForward}), paths);
    EXPECT_EQ((std::vector<float>{90.0f, 90.0f}), fieldsOfView);
    EXPECT_EQ(Camera::kRenderPathDeferredShading, m_Camera->GetStoredRenderingPath());
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}
// Counts its calls and removes every renderer from the cull it is handed.
void CountAndCullEverything(const SceneNode*, const AABB*, IndexList& list, void* calls)
{
    // The user pointer carries the test's counter. Setting the size to 0 empties the list in
    // place, so nothing is left for the camera to draw.
    ++*static_cast<int*>(calls);
    list.size = 0;
}

TEST_F(CubemapRenderingTest, TheCustomCullingFunctionIsHandedToTheCullOfEveryFace)
{
    InstallFakeRendererHandles();
    FakeRenderer renderer(Vector3f(0, 0, 5));
    AddFake(GetRendererScene(), renderer);
    int calls = 0;
    EXPECT_TRUE(m_Camera->RenderToCubemap(NewCubemap(kTexFormatARGB32), (1 << 0) | (1 << 4), &CountAndCullEverything,
                                          &calls));
    // The renderer is a local, so it has to leave the scene before it goes out of scope.
    GetRendererScene().RemoveRenderer(renderer.handle);
    RendererScene::SetSceneHandleChangedCallback(nullptr);
    // One call for each of the two faces in the mask.
    EXPECT_EQ(2, calls);
    EXPECT_EQ(0, renderer.becameVisible) << "culled away on both faces";
}
} // namespace
