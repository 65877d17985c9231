/*
 * Tests MediaFile against a short generated clip whose grey level depends on the frame number, so
 * a decoded pixel shows which frame was delivered. The fixture writes the clip once for the suite
 * and removes it afterwards; each test opens its own reader. The refusal test stands outside the
 * fixture and needs no clip.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "Platform/Media/MediaFile.h"
#include "Tests/Platform/Media/TestClip.h"

namespace
{
// The BGRA value a flat grey of the clip decodes to (video levels widened to full range).
int DecodedLevel(int frame)
{
    // Maps 16..235 onto 0..255, with 0.5 added so that the cast rounds: level 126 gives 110 * 255
    // / 219 = 128.08, hence 128.
    return std::clamp(int((TestClipLevel(frame) - 16) * 255 / 219.0 + 0.5), 0, 255);
}

class MediaFileTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process ID keeps test processes running side by side from overwriting or deleting
        // each other's clip.
        s_Path = testing::TempDir() + "media-file-clip-" + std::to_string(getpid()) + ".mp4";
        s_WriteError = WriteTestClip(s_Path, TestClipSettings{});
    }
    static void TearDownTestSuite() { std::remove(s_Path.c_str()); }
    // The write error is kept from suite set-up and asserted here, so a failed write fails each
    // fixture test with its reason.
    void SetUp() override { ASSERT_EQ("", s_WriteError); }

    static std::string s_Path;
    static std::string s_WriteError;
};
std::string MediaFileTest::s_Path;
std::string MediaFileTest::s_WriteError;

TEST_F(MediaFileTest, OpenTellsSizeDurationAndTracks)
{
    MediaFile file;
    ASSERT_TRUE(file.Open(s_Path)) << file.Error();
    EXPECT_TRUE(file.HasVideo());
    EXPECT_EQ(64u, file.Width());
    EXPECT_EQ(48u, file.Height());
    EXPECT_EQ(0, file.AudioTrackCount());
    ASSERT_TRUE(MediaTimeIsValid(file.Duration()));
    EXPECT_NEAR(3.0, MediaTimeSeconds(file.Duration()), 0.01);
}

TEST_F(MediaFileTest, ReadsEveryFrameInOrderWithItsTimeAndPicture)
{
    MediaFile file;
    ASSERT_TRUE(file.Open(s_Path)) << file.Error();
    MediaFrame frame;
    int count = 0;
    while (file.ReadNextFrame(frame))
    {
        ASSERT_EQ(64u, frame.width);
        ASSERT_EQ(48u, frame.height);
        EXPECT_EQ(MediaTimeMake(count, 10), frame.presentationTime) << "frame " << count;
        // Row 24, column 32 is the centre of the 64 by 48 picture, at 4 bytes a pixel.
        const uint8_t* centre = frame.bgra.data() + 24 * frame.bytesPerRow + 32 * 4;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(DecodedLevel(count), centre[channel], 6) << "frame " << count << " channel " << channel;
        EXPECT_EQ(255, centre[3]);
        ++count;
    }
    EXPECT_EQ(30, count);
    EXPECT_FALSE(file.ReadNextFrame(frame)) << "the end stays the end";
}

TEST_F(MediaFileTest, SeekAnswersTheFirstFrameAtOrAfterTheTarget)
{
    MediaFile file;
    ASSERT_TRUE(file.Open(s_Path)) << file.Error();
    MediaFrame frame;
    // Reads through frame 24 first, so the seek has to go backwards past frames already delivered.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(file.ReadNextFrame(frame));
    // 2.05 s lies between frames 20 and 21; the key frames are 0, 12 and 24, so the decoder must
    // start before the target and drop what precedes it.
    ASSERT_TRUE(file.SeekTo(MediaTimeMake(205, 100)));
    ASSERT_TRUE(file.ReadNextFrame(frame));
    EXPECT_EQ(MediaTimeMake(21, 10), frame.presentationTime);
    EXPECT_NEAR(DecodedLevel(21), frame.bgra[0], 6);

    ASSERT_TRUE(file.SeekTo(MediaTimeMake(0, 1)));
    ASSERT_TRUE(file.ReadNextFrame(frame));
    EXPECT_EQ(MediaTimeMake(0, 1), frame.presentationTime);
}

TEST(MediaFile, RefusesWhatIsNotAMovie)
{
    const std::string text = testing::TempDir() + "media-file-text-" + std::to_string(getpid()) + ".mp4";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Open reads it.
    std::ofstream(text) << "this is not a movie";
    struct Case
    {
        std::string path;
    } cases[] = {{"/nonexistent/clip.mp4"}, {text}};
    // A new MediaFile for each case keeps an error from the first path out of the second check.
    for (const Case& c : cases)
    {
        MediaFile file;
        EXPECT_FALSE(file.Open(c.path)) << c.path;
        EXPECT_NE(std::string::npos, file.Error().find(c.path)) << file.Error();
        EXPECT_FALSE(file.HasVideo());
        MediaFrame frame;
        EXPECT_FALSE(file.ReadNextFrame(frame));
    }
    std::remove(text.c_str());
}
} // namespace
