/*
 * Checks the camera classes without hardware: the synthetic one through a full open, start, read
 * and stop cycle, and the V4L2 one only along its failure paths. Frames are compared with a
 * reference drawn separately for the same frame number.
 */
#include <gtest/gtest.h>

#include "Platform/Media/SyntheticCamera.h"
#include "Platform/Media/V4L2Camera.h"

namespace
{
TEST(SyntheticCamera, DeliversTheMovingPatternOneFramePerRead)
{
    SyntheticCamera camera;
    ASSERT_EQ(CaptureOpenResult::kOpened, camera.Open());
    MediaFrame frame;
    EXPECT_FALSE(camera.ReadFrame(frame)) << "nothing before start";
    ASSERT_TRUE(camera.Start(64, 32));
    MediaFrame expected;
    for (uint32_t number = 0; number < 3; ++number)
    {
        ASSERT_TRUE(camera.ReadFrame(frame));
        SyntheticCamera::DrawPattern(expected, 64, 32, number);
        EXPECT_EQ(expected.bgra, frame.bgra) << "frame " << number;
        // Row 10, then 8 pixels of 4 bytes for each frame number: in frame 2 the bar starts at
        // pixel 16, byte 64 of the row.
        const uint8_t* barStart = frame.bgra.data() + 10 * frame.bytesPerRow + number * 8 * 4;
        EXPECT_EQ(255, barStart[0]);
        EXPECT_EQ(255, barStart[2]);
        // With BGRA rows of 64 pixels, 256 bytes, offset 254 is the red byte of the last pixel in
        // the top row.
        EXPECT_EQ(number, frame.bgra[frame.bytesPerRow - 2]) << "red off the bar counts frames";
    }
    camera.Stop();
    EXPECT_FALSE(camera.ReadFrame(frame));
}

TEST(SyntheticCamera, RefusesSizesItDoesNotOfferAndCanPlayDenied)
{
    SyntheticCamera::Settings settings;
    settings.sizes = {{640, 480}};
    settings.denyAccess = true;
    SyntheticCamera camera(settings);
    EXPECT_EQ(CaptureOpenResult::kDenied, camera.Open());
    EXPECT_TRUE(camera.SupportsSize(640, 480));
    EXPECT_FALSE(camera.SupportsSize(1280, 720));
    EXPECT_FALSE(camera.Start(1280, 720));
}

TEST(V4L2Camera, ADeviceThatIsMissingOrNotACameraFailsToOpen)
{
    // The second path exists but is no video device, so it covers failure beyond a missing file.
    for (const char* path : {"/nonexistent/video0", "/dev/null"})
    {
        V4L2Camera camera(path);
        EXPECT_EQ(CaptureOpenResult::kFailed, camera.Open()) << path;
        EXPECT_NE(std::string::npos, camera.Error().find(path)) << camera.Error();
        EXPECT_TRUE(camera.ActiveFormatRanges().empty());
        EXPECT_FALSE(camera.Start(640, 480));
        MediaFrame frame;
        EXPECT_FALSE(camera.ReadFrame(frame));
    }
}
} // namespace
