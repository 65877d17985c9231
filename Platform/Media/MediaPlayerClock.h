#pragma once
// MediaPlayerClock: a movie player's time line: where playback is, how fast it runs (rate 0 is
// paused, 1 normal) and where it ends. Time comes from a time source in seconds, the monotonic clock
// by default; tests and the headless host give their own so that playback is deterministic.
#include <functional>

#include "Platform/Media/MediaTime.h"

class MediaPlayerClock
{
public:
    using TimeSource = std::function<double()>;

    MediaPlayerClock();
    explicit MediaPlayerClock(TimeSource source);

    void SetDuration(const MediaTime& duration) { m_Duration = duration; }
    float Rate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    void SeekTo(const MediaTime& time);
    // The current time, in microseconds unless it rests on a seek target; held at the duration.
    MediaTime CurrentTime() const;
    bool ReachedEnd() const;

private:
    double Now() const { return m_Source(); }

    TimeSource m_Source;
    MediaTime m_Anchor = MediaTimeMake(0, 1); // time at m_AnchorClock
    double m_AnchorClock = 0.0;
    float m_Rate = 0.0f;
    MediaTime m_Duration = MediaTimeInvalid();
};
