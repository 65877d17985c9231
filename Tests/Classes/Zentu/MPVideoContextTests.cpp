// The full-screen movie: the engine paused while it plays and resumed when it ends, is touched away or
// is stopped, and resumed at once when the movie cannot be opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/MPVideoContext.h"
#include "Platform/Host/MainQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Tests/Platform/Media/TestClip.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Plays a small clip through MPVideoContext and checks when the engine is paused and resumed.
// Starting a movie pauses the engine at once, but the file is opened and its pictures advance only
// when the queue is drained. Time comes from m_Now, so a test moves the clock first and then
// drains. The current movie and the pause state are global, which is why TearDown finishes the
// movie before it sets the engine running again.
class FullScreenMovieTest : public testing::Test
{
protected:
    // The clip is written once for all tests of the suite. The process id in its name keeps test
    // runs going on side by side from sharing a file.
    static void SetUpTestSuite()
    {
        s_MoviePath = testing::TempDir() + "full-screen-clip-" + std::to_string(getpid()) + ".mp4";
        s_MovieError = WriteTestClip(s_MoviePath, TestClipSettings{});
    }
    static void TearDownTestSuite() { std::remove(s_MoviePath.c_str()); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test plays a clip that
        // was not written.
        ASSERT_EQ("", s_MovieError);
        // The build settings' presence is all the pause code asks of them.
        m_BuildSettings = ProduceObject(kClassBuildSettings, 0, kMemBaseObject, kCreateObjectDefault);
        m_BuildSettings->Reset();
        SetManagerInSlot(kBuildSettingsSlot, static_cast<GameManager*>(m_BuildSettings));
    }
    void TearDown() override
    {
        AppFinishMovie();
        // Frees the finished context while the queue and the clock it was given still exist.
        m_Queue.Drain();
        SetManagerInSlot(kBuildSettingsSlot, nullptr);
        // Set directly because a test may end with the engine paused and no movie to resume it, as
        // the last one does.
        SetPlayerPauseDirect(kPlayerRunning);
        DeleteObject(m_BuildSettings);
    }
    // The pointer returned is good only until the movie has ended and the queue has been drained,
    // since that pass frees the context.
    MPVideoContext* Start(const std::string& url, bool cancelOnTouch)
    {
        return MPVideoContext::initAndPlay(m_Queue, url, MovieColor{0, 0, 0, 1}, 1, 2, cancelOnTouch,
                                           [this] { return m_Now; });
    }

    static std::string s_MoviePath;
    static std::string s_MovieError;
    Object* m_BuildSettings = nullptr;
    host::MainQueue m_Queue;
    double m_Now = 10.0;
};
std::string FullScreenMovieTest::s_MoviePath;
std::string FullScreenMovieTest::s_MovieError;

TEST_F(FullScreenMovieTest, PausesTheEngineWhilePlayingAndResumesAtTheEnd)
{
    MPVideoContext* movie = Start("file://" + s_MoviePath, false);
    EXPECT_TRUE(IsPlayerPaused());
    EXPECT_EQ(movie, CurrentFullScreenMovie());
    EXPECT_FALSE(movie->isPlaying()) << "the movie starts on the next pass";
    m_Queue.Drain();
    ASSERT_TRUE(movie->isPlaying());
    EXPECT_EQ(1, movie->controlMode());
    EXPECT_EQ(2, movie->scalingMode());
    // The clip has ten pictures a second, so those at 0.0 to 1.0 s are due by 1.05 s: eleven of
    // them.
    m_Now += 1.05;
    m_Queue.Drain();
    EXPECT_EQ(11, movie->picturesShown()) << "the pictures up to 1.05 s";
    EXPECT_EQ(64u, movie->currentPicture().width);
    EXPECT_TRUE(IsPlayerPaused());
    // The clock now stands at 6.05 s of a three-second clip, well past its end.
    m_Now += 5.0;
    m_Queue.Drain();
    EXPECT_EQ(nullptr, CurrentFullScreenMovie());
    EXPECT_FALSE(IsPlayerPaused());
    m_Queue.Drain(); // frees the finished context
}

TEST_F(FullScreenMovieTest, AMovieThatCannotBeOpenedResumesTheEngine)
{
    ConsoleCapture console;
    Start("file:///nonexistent/movie.mp4", false);
    // The pause comes before the file is tried; the failure shows only in the pass below, which
    // has to undo it.
    ASSERT_TRUE(IsPlayerPaused());
    m_Queue.Drain();
    EXPECT_FALSE(IsPlayerPaused());
    EXPECT_EQ(nullptr, CurrentFullScreenMovie());
    EXPECT_EQ(0u, console.Text().find("[actuallyStartTheMovie]Error: file:///nonexistent/movie.mp4")) << console.Text();
}

TEST_F(FullScreenMovieTest, AnEndedTouchFinishesOnlyAMovieStartedWithTheCancelFlag)
{
    for (const bool cancelOnTouch : {false, true})
    {
        MPVideoContext* movie = Start("file://" + s_MoviePath, cancelOnTouch);
        m_Queue.Drain();
        ASSERT_NE(nullptr, movie->movieHolderView());
        movie->movieHolderView()->touchesEnded();
        EXPECT_EQ(!cancelOnTouch, CurrentFullScreenMovie() != nullptr) << cancelOnTouch;
        EXPECT_EQ(!cancelOnTouch, IsPlayerPaused()) << cancelOnTouch;
        // In the round without the flag the movie is still playing here. It is finished and freed
        // so that the next round starts with none.
        AppFinishMovie();
        m_Queue.Drain();
    }
}

TEST_F(FullScreenMovieTest, ASecondMovieReplacesTheFirstAndKeepsTheEnginePaused)
{
    MPVideoContext* first = Start("file://" + s_MoviePath, false);
    m_Queue.Drain();
    ASSERT_TRUE(first->isPlaying());
    // From here on the first movie is only a replaced one, and its ending must not resume the
    // engine under the second. The pause is therefore checked both before and after the pass.
    MPVideoContext* second = Start("file://" + s_MoviePath, false);
    EXPECT_EQ(second, CurrentFullScreenMovie());
    EXPECT_TRUE(IsPlayerPaused());
    m_Queue.Drain();
    EXPECT_TRUE(second->isPlaying());
    EXPECT_TRUE(IsPlayerPaused());
}

TEST_F(FullScreenMovieTest, AppFinishMovieWithoutAMovieDoesNothing)
{
    // Paused by hand, with no movie: finishing nothing must not lift a pause that no movie made.
    SetPlayerPaused(true);
    AppFinishMovie();
    EXPECT_TRUE(IsPlayerPaused());
    EXPECT_TRUE(m_Queue.IsEmpty());
}
} // namespace
