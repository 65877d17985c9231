/*
 * Keeps a movie time paired with the source reading at which it held, and works out later times
 * from the seconds elapsed since, scaled by the rate. Changing the rate or seeking starts a new
 * pair.
 */
#include "Platform/Media/MediaPlayerClock.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace
{
double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

MediaPlayerClock::MediaPlayerClock() : MediaPlayerClock(&MonotonicSeconds) {}

MediaPlayerClock::MediaPlayerClock(TimeSource source) : m_Source(std::move(source))
{
    m_AnchorClock = Now();
}

void MediaPlayerClock::SetRate(float rate)
{
    // Must run before m_Rate changes: the stretch played so far counts at the old rate, otherwise
    // the position would jump.
    m_Anchor = CurrentTime();
    m_AnchorClock = Now();
    m_Rate = rate;
}

void MediaPlayerClock::SeekTo(const MediaTime& time)
{
    m_Anchor = time;
    m_AnchorClock = Now();
}

MediaTime MediaPlayerClock::CurrentTime() const
{
    MediaTime time = m_Anchor;
    const double elapsed = (Now() - m_AnchorClock) * double(m_Rate);
    if (elapsed != 0.0)
        time = MediaTimeMake(std::llround((MediaTimeSeconds(m_Anchor) + elapsed) * 1e6), 1000000);
    if (MediaTimeIsValid(m_Duration) && m_Duration < time)
        return m_Duration;
    return time;
}

bool MediaPlayerClock::ReachedEnd() const
{
    return MediaTimeIsValid(m_Duration) && !(CurrentTime() < m_Duration);
}
