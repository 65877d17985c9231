/*
 * Tests the player clock on hand-driven time: the fixture passes it a function that reads m_Now,
 * so adding to m_Now advances time exactly and without waiting.
 */
#include <gtest/gtest.h>

#include "Platform/Media/MediaPlayerClock.h"

namespace
{
class MediaPlayerClockTest : public testing::Test
{
protected:
    // Declared before m_Clock so that it is initialised before the clock can call the lambda.
    double m_Now = 100.0;
    MediaPlayerClock m_Clock{[this] { return m_Now; }};
};

TEST_F(MediaPlayerClockTest, RunsOnlyWhilePlayingAndStopsAtTheEnd)
{
    m_Clock.SetDuration(MediaTimeMake(3, 1));
    m_Now += 1.0;
    EXPECT_EQ(MediaTimeMake(0, 1), m_Clock.CurrentTime()) << "a new player waits";
    m_Clock.Play();
    m_Now += 1.5;
    EXPECT_EQ(MediaTimeMake(15, 10), m_Clock.CurrentTime());
    m_Clock.Pause();
    m_Now += 5.0;
    EXPECT_EQ(MediaTimeMake(15, 10), m_Clock.CurrentTime());
    EXPECT_FALSE(m_Clock.ReachedEnd());
    m_Clock.Play();
    // Running on from 1.5 s would give 6.5 s, so the 3 s duration caps it.
    m_Now += 5.0;
    EXPECT_EQ(MediaTimeMake(3, 1), m_Clock.CurrentTime());
    EXPECT_TRUE(m_Clock.ReachedEnd());
}

TEST_F(MediaPlayerClockTest, SeekMovesTheTimeLineWhetherPlayingOrNot)
{
    m_Clock.SeekTo(MediaTimeMake(2, 1));
    EXPECT_EQ(MediaTimeMake(2, 1), m_Clock.CurrentTime());
    m_Clock.Play();
    m_Now += 0.25;
    // Seeking while playing drops the 0.25 s already run: 1 s plus the next 0.5 s gives 3/2.
    m_Clock.SeekTo(MediaTimeMake(1, 1));
    m_Now += 0.5;
    EXPECT_EQ(MediaTimeMake(3, 2), m_Clock.CurrentTime());
    EXPECT_FALSE(m_Clock.ReachedEnd()) << "without a duration there is no end";
}
} // namespace
