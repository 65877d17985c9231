// The video player: loading on the next pass, the texture path in step with the player's clock
// (frames skipped, each converted once, whole-second seeks), the end, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "Classes/Zentu/VideoPlayer.h"
#include "Platform/Host/MainQueue.h"
#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Tests/Platform/Media/TestClip.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Loads a generated clip into a VideoPlayer and checks which frame its texture shows as a
// hand-moved clock advances. Loading and the delegate's calls happen when the queue is drained,
// while frames are read inside curFrameTexture. A test therefore loads, drains, starts playback,
// moves m_Now and asks for the texture, in that order. The clip's frames differ in grey level,
// which lets FrameOf tell from one pixel which frame was read.
class VideoPlayerEvents : public VideoPlayerDelegate
{
public:
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    int ready = 0;
    int finished = 0;
};

class VideoPlayerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ClipPath = testing::TempDir() + "video-player-clip-" + std::to_string(getpid()) + ".mp4";
        s_ClipError = WriteTestClip(s_ClipPath, TestClipSettings{}); // 64 x 48, 30 frames at 10 per second
    }
    static void TearDownTestSuite() { std::remove(s_ClipPath.c_str()); }
    void SetUp() override
    {
        ASSERT_EQ("", s_ClipError);
        SetSelectedRenderingAPI(kRenderingAPIMetal);
        SetMetalShell(&m_Shell);
        m_Player.setDelegate(&m_Events);
    }
    void TearDown() override
    {
        // Unloading comes first, while the Metal shell is still installed and the queue and the
        // delegate still exist.
        m_Player.unloadPlayer();
        SetMetalShell(nullptr);
        SetSelectedRenderingAPI(0);
    }
    static std::string FileURL() { return "file://" + s_ClipPath; }
    // The order matters: playToTexture is refused until the queue has been drained and the player
    // is ready.
    void LoadAndPlayToTexture()
    {
        ASSERT_TRUE(m_Player.loadVideo(FileURL()));
        m_Queue.Drain();
        ASSERT_TRUE(m_Player.readyToPlay());
        ASSERT_TRUE(m_Player.playToTexture());
    }
    // Which clip frame the texture shows, from its grey level (-1 without a texture).
    static int FrameOf(void* texture)
    {
        if (texture == nullptr)
            return -1;
        uint8_t pixel[4] = {};
        // One pixel from the middle of the 64 x 48 picture is enough, since the frames are told
        // apart by grey level alone.
        static_cast<mtl::Texture*>(texture)->GetBytes(pixel, 4, mtl::MakeRegion(32, 24, 1, 1), 0);
        int best = -1;
        int bestDistance = 1000;
        for (int frame = 0; frame < 30; ++frame)
        {
            // The clip's levels are video-range luma, where 16 is black and 235 is white; this
            // spreads them over 0 to 255 and rounds. A level of 125 becomes 109 * 255 / 219, about
            // 126.9, and so 127.
            const int expected = int((TestClipLevel(frame) - 16) * 255 / 219.0 + 0.5);
            // Index 1 is green. The nearest level wins rather than an equal one, so small losses
            // from encoding and colour conversion do no harm.
            const int distance = std::abs(expected - int(pixel[1]));
            if (distance < bestDistance)
            {
                best = frame;
                bestDistance = distance;
            }
        }
        return best;
    }

    static std::string s_ClipPath;
    static std::string s_ClipError;
    MetalDisplayShell m_Shell{16, 16};
    host::MainQueue m_Queue;
    double m_Now = 50.0;
    VideoPlayerEvents m_Events;
    // Declared last, since its clock reads m_Now and it is given the queue: it is built after them
    // and destroyed before them.
    VideoPlayer m_Player{m_Queue, [this] { return m_Now; }};
};
std::string VideoPlayerTest::s_ClipPath;
std::string VideoPlayerTest::s_ClipError;

TEST_F(VideoPlayerTest, LoadsOnTheNextPassAndTellsTheDelegateOnce)
{
    EXPECT_EQ(0.0f, m_Player.durationSeconds());
    ASSERT_TRUE(m_Player.loadVideo(FileURL()));
    EXPECT_FALSE(m_Player.readyToPlay()) << "loading finishes on the main queue";
    EXPECT_FALSE(m_Player.playToTexture());
    m_Queue.Drain();
    EXPECT_TRUE(m_Player.readyToPlay());
    EXPECT_EQ(1, m_Events.ready);
    EXPECT_EQ(64.0, m_Player.videoSize().width);
    EXPECT_EQ(48.0, m_Player.videoSize().height);
    EXPECT_NEAR(3.0f, m_Player.durationSeconds(), 0.01f);
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(FileURL()));
    // The same clip as a bare path: only a file URL can go to a texture, so this and the web
    // address are refused.
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(s_ClipPath));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("https://example.org/clip.mp4"));
}

TEST_F(VideoPlayerTest, TheTextureFollowsTheClockAndEachFrameIsReadOnce)
{
    LoadAndPlayToTexture();
    EXPECT_EQ(nullptr, m_Player.curFrameTexture()) << "no time has passed: nothing read yet";
    // Frames are 0.1 s apart. At 0.05 s frame 0 is already past, and frame 1, at 0.1 s, is the
    // first one later.
    m_Now += 0.05;
    void* first = m_Player.curFrameTexture();
    // The reader stops at the first frame later than the player's time.
    EXPECT_EQ(1, FrameOf(first));
    EXPECT_EQ(first, m_Player.curFrameTexture()) << "a second call in the same frame";
    // The time is 0.15 s, so frame 2 at 0.2 s is due. Had the repeated call above read on, the
    // reader would be further ahead.
    m_Now += 0.1;
    EXPECT_EQ(2, FrameOf(m_Player.curFrameTexture())) << "the second call read nothing ahead";
    // At 1.15 s the first later frame is the one at 1.2 s, number 12.
    m_Now += 1.0;
    EXPECT_EQ(12, FrameOf(m_Player.curFrameTexture())) << "frames the clock ran past are skipped";
}

TEST_F(VideoPlayerTest, SeekToGoesToTheWholeSecond)
{
    LoadAndPlayToTexture();
    m_Now += 0.5;
    // Reads once before seeking, so the seek has to move a reader that is already under way.
    m_Player.curFrameTexture();
    // The fraction is dropped, not rounded: 2.7 goes to 2. At 2.01 s the first later frame is
    // number 21, at 2.1 s.
    m_Player.seekTo(2.7f);
    EXPECT_EQ(MediaTimeMake(2, 1), m_Player.currentTime());
    m_Now += 0.01;
    EXPECT_EQ(21, FrameOf(m_Player.curFrameTexture()));
    m_Player.rewind();
    // After the rewind the time is 0.01 s, and the first later frame is again number 1.
    m_Now += 0.01;
    EXPECT_EQ(1, FrameOf(m_Player.curFrameTexture()));
}

TEST_F(VideoPlayerTest, TheEndReleasesTheTextureAndTellsTheDelegate)
{
    LoadAndPlayToTexture();
    m_Now += 0.05;
    ASSERT_NE(nullptr, m_Player.curFrameTexture());
    m_Now += 10.0;
    EXPECT_EQ(nullptr, m_Player.curFrameTexture()) << "the reader ran out of frames";
    m_Now += 0.1;
    EXPECT_EQ(nullptr, m_Player.curFrameTexture());
    // Running out of frames tells the delegate nothing by itself; the call comes with the next
    // pass of the queue.
    EXPECT_EQ(0, m_Events.finished);
    m_Queue.Drain();
    EXPECT_EQ(1, m_Events.finished);
    EXPECT_FALSE(m_Player.isPlaying());
    m_Queue.Drain();
    EXPECT_EQ(1, m_Events.finished) << "told once";

    m_Player.unloadPlayer();
    EXPECT_FALSE(m_Player.readyToPlay());
    EXPECT_EQ(0.0, m_Player.videoSize().width);
    EXPECT_EQ(0.0f, m_Player.durationSeconds());
}

TEST_F(VideoPlayerTest, PauseHoldsTheClockAndResumeRunsIt)
{
    LoadAndPlayToTexture();
    EXPECT_TRUE(m_Player.isPlaying());
    m_Now += 0.5;
    m_Player.pause();
    EXPECT_FALSE(m_Player.isPlaying());
    m_Now += 5.0;
    // Half a second, counted in millionths. The five seconds that went by during the pause are not
    // in it.
    EXPECT_EQ(MediaTimeMake(500000, 1000000), m_Player.currentTime());
    m_Player.resume();
    // Playback goes on from where it was held: 0.5 s and 0.25 s make 0.75 s.
    m_Now += 0.25;
    EXPECT_EQ(MediaTimeMake(750000, 1000000), m_Player.currentTime());
}

TEST_F(VideoPlayerTest, ANonFileURLPlaysToAViewButNotIntoATexture)
{
    ASSERT_TRUE(m_Player.loadVideo(s_ClipPath));
    m_Queue.Drain();
    ASSERT_TRUE(m_Player.readyToPlay());
    VideoPlayerView view;
    EXPECT_TRUE(m_Player.playToView(&view));
    EXPECT_EQ(&m_Player, view.player());
    ConsoleCapture console;
    // Returns true although no reader can be made for a bare path. The refusal shows only in the
    // printed error and in the texture, which stays null.
    EXPECT_TRUE(m_Player.playToTexture());
    EXPECT_EQ("[prepareReader]Error: non-file url. no video to texture.\n", console.Text());
    m_Now += 0.5;
    EXPECT_EQ(nullptr, m_Player.curFrameTexture());
}

TEST_F(VideoPlayerTest, AMovieThatCannotBeLoadedIsReportedAndStaysNotReady)
{
    const std::string text = testing::TempDir() + "video-player-empty-" + std::to_string(getpid()) + ".mp4";
    std::FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("not a movie", file);
    std::fclose(file);
    // Two ways to fail: a file that is not there, and one that exists but holds plain text.
    for (const std::string& url : {std::string("file:///nonexistent/clip.mp4"), "file://" + text})
    {
        // A new capture for each URL, so that position 0 below is the start of this URL's own
        // output.
        ConsoleCapture console;
        // loadVideo accepts both URLs; the error comes only when the queue is drained.
        ASSERT_TRUE(m_Player.loadVideo(url));
        m_Queue.Drain();
        EXPECT_EQ(0u, console.Text().find("[prepareAsset]Error: ")) << console.Text();
        EXPECT_NE(std::string::npos, console.Text().find(url)) << console.Text();
        EXPECT_FALSE(m_Player.readyToPlay());
        EXPECT_FALSE(m_Player.playToTexture());
    }
    std::remove(text.c_str());
    EXPECT_EQ(0, m_Events.ready);
}
} // namespace
