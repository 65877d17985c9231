// Camera capture: preset and frame-rate range picking, a refused camera, and frames flowing to the
// engine's camera-texture record as textures while the session runs.
#include <gtest/gtest.h>

#include "Classes/Zentu/CameraCapture.h"
#include "Platform/Host/MainQueue.h"
#include "Platform/Media/SyntheticCamera.h"
#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Runtime/Platform/WebCamFrameTexture.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using CameraSizes = std::vector<std::pair<uint32_t, uint32_t>>;
// Drives a CameraCaptureController with synthetic cameras, on a queue the tests drain by hand, so
// each frame arrives at a known moment. initCapture takes the camera and settles preset and frame
// rate, start lets frames flow, and a drained pass carries one into m_Record, where the tests read
// newFrame and nativeTexture. The selected rendering API and the Metal shell are global, so the
// fixture sets both before a test and clears them after it.
const CameraSizes kEveryPreset = {{352, 288}, {640, 480}, {1280, 720}, {1920, 1080}};

std::shared_ptr<SyntheticCamera> MakeCamera(CameraSizes sizes, std::vector<FrameRateRange> ranges = {{2, 30}, {2, 60}})
{
    SyntheticCamera::Settings settings;
    settings.sizes = std::move(sizes);
    settings.ranges = std::move(ranges);
    return std::make_shared<SyntheticCamera>(settings);
}

class CameraCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSelectedRenderingAPI(kRenderingAPIMetal);
        SetMetalShell(&m_Shell);
    }
    void TearDown() override
    {
        // The shell is a member of the fixture, so the global pointer has to be cleared before the
        // fixture is destroyed.
        SetMetalShell(nullptr);
        SetSelectedRenderingAPI(0);
    }

    MetalDisplayShell m_Shell{16, 16};
    host::MainQueue m_Queue;
    WebCamTextureRecord m_Record;
    // Declared last because it is given the queue and the record: it is built after them and
    // destroyed before them.
    CameraCaptureController m_Controller{m_Queue, &m_Record};
};

TEST_F(CameraCaptureTest, PicksThePresetClosestToTheWidthAmongThoseTheCameraCanUse)
{
    // The distance in width decides; the height passed below is 0. For 1000 the distances are 648,
    // 360, 280 and 920, so 1280 wins. In the last case the camera lacks 1280, and 640 at 360 is
    // the nearest left.
    struct PresetCase
    {
        uint32_t width;
        CameraSizes sizes;
        uint32_t expectedWidth;
    } cases[] = {
        {800, kEveryPreset, 640},
        {1000, kEveryPreset, 1280},
        {1920, kEveryPreset, 1920},
        {100, kEveryPreset, 352},
        {1000, {{352, 288}, {640, 480}, {1920, 1080}}, 640},
    };
    for (const PresetCase& c : cases)
    {
        // A new controller for each case, so no preset can carry over from the case before.
        CameraCaptureController controller(m_Queue, &m_Record);
        ASSERT_TRUE(controller.initCapture(MakeCamera(c.sizes), c.width, 0, 30.0f));
        EXPECT_EQ(c.expectedWidth, controller.sessionPreset().width) << c.width;
        controller.stop();
    }
    ConsoleCapture console;
    // 320 x 240 matches none of the sizes in kEveryPreset. initCapture still succeeds, but prints
    // a message and leaves a preset whose width is 0.
    ASSERT_TRUE(m_Controller.initCapture(MakeCamera({{320, 240}}), 640, 480, 30.0f));
    EXPECT_EQ(0u, m_Controller.sessionPreset().width) << "the high-quality preset";
    EXPECT_EQ("Cannot pick capture preset\n", console.Text());
}

TEST_F(CameraCaptureTest, PicksTheFrameRateRangeClosestToTheRate)
{
    // The duration set is one over the chosen range's maximum, not over the rate asked for: 24
    // gives 1/30. For 120 the maxima are 90 and 60 away, so the range ending at 60 is taken.
    // Without ranges the rate itself is used, cut to a whole number: 29.97 gives 1/29.
    struct RateCase
    {
        float fps;
        std::vector<FrameRateRange> ranges;
        double expectedDeviceDuration; // 0: none set on the device's side
        double expectedOutputDuration;
    } cases[] = {
        {60.0f, {{2, 30}, {2, 60}}, 1.0 / 60, 0.0},
        {24.0f, {{2, 30}, {2, 60}}, 1.0 / 30, 0.0},    // both contain 24: the first wins
        {120.0f, {{2, 30}, {2, 60}}, 1.0 / 60, 0.0},   // above both: the closer maximum
        {29.97f, {}, 1.0 / 29, 1.0 / 29},              // no active format: the output's duration
    };
    for (const RateCase& c : cases)
    {
        CameraCaptureController controller(m_Queue, &m_Record);
        auto camera = MakeCamera(kEveryPreset, c.ranges);
        ASSERT_TRUE(controller.initCapture(camera, 640, 480, c.fps));
        EXPECT_DOUBLE_EQ(c.expectedDeviceDuration, camera->FrameDuration()) << c.fps;
        EXPECT_DOUBLE_EQ(c.expectedOutputDuration, controller.outputMinFrameDuration()) << c.fps;
    }
}

TEST_F(CameraCaptureTest, TheCameraIsSyntheticUnlessADeviceIsNamed)
{
    EXPECT_NE(nullptr, dynamic_cast<SyntheticCamera*>(NewCameraDevice().get()));
    SetCameraDevicePath("/nonexistent/video7");
    const std::shared_ptr<CaptureDevice> named = NewCameraDevice();
    // The path is global, so it is emptied at once for later tests. The device made before keeps
    // the name it was given.
    SetCameraDevicePath("");
    EXPECT_EQ("/nonexistent/video7", named->Name());
    EXPECT_FALSE(m_Controller.initCapture(named, 640, 480, 30.0f)) << "a device that does not open";
}

TEST_F(CameraCaptureTest, ARefusedCameraStartsNothing)
{
    // A camera that denies access and a null camera end alike: initCapture returns false and no
    // device is held. A later start must then neither run nor queue anything.
    SyntheticCamera::Settings settings;
    settings.denyAccess = true;
    EXPECT_FALSE(m_Controller.initCapture(std::make_shared<SyntheticCamera>(settings), 640, 480, 30.0f));
    EXPECT_FALSE(m_Controller.initCapture(nullptr, 640, 480, 30.0f));
    EXPECT_EQ(nullptr, m_Controller.captureDevice());
    m_Controller.start();
    EXPECT_FALSE(m_Controller.isRunning());
    EXPECT_TRUE(m_Queue.IsEmpty());
}

TEST_F(CameraCaptureTest, FramesReachTheEngineRecordWhileRunning)
{
    ASSERT_TRUE(m_Controller.initCapture(MakeCamera(kEveryPreset), 352, 288, 30.0f));
    // The size stays 0 after configuration, although the preset is already chosen; it is filled in
    // once frames have come.
    EXPECT_EQ(0u, m_Controller.width());
    m_Queue.Drain();
    EXPECT_EQ(0, m_Record.newFrame) << "configured, not running";
    m_Controller.start();
    // Each pass delivers one frame, so after three the record holds pattern number 2, counting
    // from 0. That is the number given to DrawPattern below.
    for (int pass = 0; pass < 3; ++pass)
        m_Queue.Drain();
    ASSERT_EQ(1, m_Record.newFrame);
    ASSERT_NE(nullptr, m_Record.nativeTexture);
    EXPECT_EQ(352u, m_Controller.width());
    EXPECT_EQ(288u, m_Controller.height());
    MediaFrame expected;
    SyntheticCamera::DrawPattern(expected, 352, 288, 2);
    std::vector<uint8_t> pixels(expected.bgra.size());
    // The record keeps the texture as an untyped pointer. The whole image is read back with the
    // row length of the expected frame, so the two buffers can be compared byte for byte.
    static_cast<mtl::Texture*>(m_Record.nativeTexture)
        ->GetBytes(pixels.data(), expected.bytesPerRow, mtl::MakeRegion(0, 0, 352, 288), 0);
    EXPECT_EQ(expected.bgra, pixels) << "the third frame, unchanged";

    m_Controller.pause();
    // The flag is cleared by hand, so only a frame delivered after this point can set it again.
    m_Record.newFrame = 0;
    m_Queue.Drain();
    EXPECT_EQ(0, m_Record.newFrame);
    m_Controller.start();
    m_Queue.Drain();
    EXPECT_EQ(1, m_Record.newFrame);

    m_Controller.stop();
    EXPECT_EQ(nullptr, m_Controller.captureDevice());
    // A frame job that queued itself again after stop would still be in the queue after this pass.
    m_Queue.Drain();
    EXPECT_TRUE(m_Queue.IsEmpty());
}
} // namespace
