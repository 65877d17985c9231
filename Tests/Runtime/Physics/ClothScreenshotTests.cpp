// The cloth on screen: the data builder's cloth scene (SampleClothScene.h) run by the application
// controller on the headless host in this process, where the test adds the Cloth the data cannot hold:
// the 32 × 32 skinned grid held at its two far corners, colliding with the ball's sphere collider. A
// fixed number of fixed-time frames later the picture is compared with golden images taken on llvmpipe
// per channel within 2. One OpenGL ES level per process (the engine starts once): CMake runs each test
// on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/ZentuAppController.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/InterimGfxDevice.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLDisplaySurface.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/PngWriter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SampleClothScene.h"

namespace
{
constexpr int kShotWidth = 160;
constexpr int kShotHeight = 120;
constexpr double kFrameTime = 0.02;
constexpr int kShotFrame = 60;

double s_Clock;

// Advances the fixed clock before every frame; before the first, gives the loaded cloth object its
// Cloth.
class ClothController : public ZentuAppController
{
public:
    using ZentuAppController::ZentuAppController;
    Cloth* cloth = nullptr;
    int renderingAPI = 0;
    bool draped = false;

protected:
    void WillRunFrame() override
    {
        s_Clock += kFrameTime;
        renderingAPI = GetSelectedRenderingAPI();
        if (cloth == nullptr)
            cloth = AddClothToTheScene();
        // The state the shot frame shows, while the scene still lives.
        if (FrameStatistics().frames == kShotFrame + 1)
            draped = cloth != nullptr && cloth->HasKitCloth() && DrapedOverTheBall(*cloth);
    }

private:
    // Draped: no particle inside the ball (within 3 cm), some resting on it (within 5 cm), and the free
    // near corner hanging below the ball's top.
    static bool DrapedOverTheBall(Cloth& cloth)
    {
        const Transform& root = cloth.GetGameObject().GetTransform();
        float nearest = 1e9f;
        for (const Vector3f& particle : cloth.GetParticlePositions())
            nearest = std::min(nearest, Magnitude(root.TransformPoint(particle) - kClothBallCenter));
        const Vector3f corner = root.TransformPoint(cloth.GetParticlePositions()[cloth.GetVertexMap()[0]]);
        std::printf("nearest particle %.3f m from the ball's centre, near corner at y = %.3f\n", nearest, corner.y);
        return nearest > kClothBallRadius - 0.03f && nearest < kClothBallRadius + 0.05f &&
               corner.y < kClothBallCenter.y + kClothBallRadius - 0.2f;
    }

    static Cloth* AddClothToTheScene()
    {
        dynamic_array<Object*> renderers(kMemTempAlloc), spheres(kMemTempAlloc);
        CollectObjectsOfClass(kClassSkinnedMeshRenderer, renderers, false);
        CollectObjectsOfClass(kClassSphereCollider, spheres, false);
        if (renderers.size() != 1 || spheres.size() != 1)
            return nullptr;
        Cloth& cloth = AddClothComponent(static_cast<SkinnedMeshRenderer*>(renderers[0])->GetGameObject());
        const int32_t ball = spheres[0]->GetInstanceID();
        cloth.GetSphereColliders().push_back({ball, ball});
        // The first initialisation tells each grid vertex's particle; the far edge's corners then stay
        // where the skinning puts them.
        cloth.InitializeCloth();
        if (cloth.GetSourceVertexCount() != kClothGridSide * kClothGridSide)
            return &cloth;
        for (size_t corner : {size_t((kClothGridSide - 1) * kClothGridSide), size_t(kClothGridSide * kClothGridSide - 1)})
            cloth.GetCoefficients()[cloth.GetVertexMap()[corner]].maxDistance = 0;
        cloth.InitializeCloth();
        return &cloth;
    }
};

class ClothScreenshotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bundle = std::filesystem::temp_directory_path() / ("zentu-cloth-scene-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Bundle);
        std::filesystem::create_directories(m_Bundle / "Data");
        int status = 0;
        const std::string output = RunSceneCommand(
            SceneProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " --cloth " + (m_Bundle / "Data").string(), status);
        ASSERT_EQ(0, status) << output;
        setenv("XDG_DATA_HOME", (m_Bundle / "home").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_Bundle); }

    // Runs the scene on the profile's device settings and reads back the picture of frame kShotFrame.
    void Shoot(std::initializer_list<const char*> deviceSettings, std::vector<uint8_t>& pixels, int& renderingAPI,
               bool& draped)
    {
        host::DeviceProfile profile;
        std::string error;
        for (const char* setting : {"ScreenWidth=160", "ScreenHeight=120", "Scale=1"})
            ASSERT_TRUE(host::ApplyDeviceProfileSetting(setting, profile, error)) << error;
        for (const char* setting : deviceSettings)
            ASSERT_TRUE(host::ApplyDeviceProfileSetting(setting, profile, error)) << error;
        const std::string shot = (m_Bundle / "shot.png").string();
        InitApplicationShell(profile);
        const char* arguments[] = {"zentu-player"};
        ParseEngineCommandLine(1, arguments);
        RequestAudioOutput(zsound::kOutputNull);
        s_Clock = 0.0;
        SetTimeManagerClock([] { return s_Clock; });
        RegisterInterimGfxDevices();
        RegisterGfxDeviceGLES();
        RegisterMetalGfxDevice();
        RegisterThreadedGfxDeviceClient();
        RequestThreadedGfxDevice(false);
        int status = -1;
        {
            host::HeadlessHost host(profile, host::InputTimeline(), false,
                                    host::CreateHeadlessDisplaySurface(kShotWidth, kShotHeight));
            host.SetTickLimit(kShotFrame + 3);
            ShellRunSettings settings;
            settings.bundleFolder = m_Bundle.string();
            settings.screenshots[kShotFrame] = shot;
            ClothController controller(settings);
            status = host.Run(controller);
            renderingAPI = controller.renderingAPI;
            draped = controller.draped;
            CleanupApplication();
        }
        SetTimeManagerClock(nullptr);
        RuntimeCleanup();
        ASSERT_EQ(0, status);
        int width = 0, height = 0;
        ASSERT_TRUE(host::ReadPngRGBA(shot, width, height, pixels, error)) << error;
        ASSERT_EQ(kShotWidth, width);
        ASSERT_EQ(kShotHeight, height);
        // ZENTU_KEEP_SHOTS=folder keeps each picture under its test's name, to make new goldens from.
        if (const char* keep = std::getenv("ZENTU_KEEP_SHOTS"))
            std::filesystem::copy_file(
                shot, std::string(keep) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                std::filesystem::copy_options::overwrite_existing);
    }

    void ExpectGolden(const std::vector<uint8_t>& pixels, const char* goldenName)
    {
        EXPECT_EQ(0, CountPixelsOffGolden(pixels, kShotWidth, std::string(ZENTU_CLOTH_GOLDEN_FOLDER) + "/" + goldenName));
    }

    std::filesystem::path m_Bundle;
};

TEST_F(ClothScreenshotTest, OpenGLES2DrawsTheClothDrapedOverTheBall)
{
    std::vector<uint8_t> pixels;
    int renderingAPI = 0;
    bool draped = false;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    Shoot({"Metal=0", "OSVersion=6.1"}, pixels, renderingAPI, draped);
    ASSERT_EQ(renderingAPI, kRenderingAPIOpenGLES2);
    EXPECT_TRUE(draped);
    ExpectGolden(pixels, "cloth-gles2-mesa-22.3.6.png");
}

TEST_F(ClothScreenshotTest, OpenGLES3DrawsTheClothDrapedOverTheBall)
{
    std::vector<uint8_t> pixels;
    int renderingAPI = 0;
    bool draped = false;
    Shoot({"Metal=0"}, pixels, renderingAPI, draped);
    ASSERT_EQ(renderingAPI, kRenderingAPIOpenGLES3);
    EXPECT_TRUE(draped);
    ExpectGolden(pixels, "cloth-gles3-mesa-22.3.6.png");
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
