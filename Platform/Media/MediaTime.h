#pragma once
// MediaTime: a point or span on a movie's time line as a rational number (value / timescale), the
// form players and readers exchange so that whole-second seeks and frame timestamps stay exact.
// Only valid times (flag bit 0) compare meaningfully; the zero time is valid.
#include <cstdint>

struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 1;
    uint32_t flags = kValid;
    int64_t epoch = 0;

    static constexpr uint32_t kValid = 1u;
};

inline MediaTime MediaTimeMake(int64_t value, int32_t timescale)
{
    return MediaTime{value, timescale, MediaTime::kValid, 0};
}
inline MediaTime MediaTimeInvalid()
{
    return MediaTime{0, 0, 0, 0};
}
inline bool MediaTimeIsValid(const MediaTime& time)
{
    return (time.flags & MediaTime::kValid) != 0 && time.timescale > 0;
}
inline double MediaTimeSeconds(const MediaTime& time)
{
    return MediaTimeIsValid(time) ? double(time.value) / double(time.timescale) : 0.0;
}
// -1, 0 or 1; compared by cross-multiplication so that 1/1 equals 600/600.
int MediaTimeCompare(const MediaTime& a, const MediaTime& b);
inline bool operator==(const MediaTime& a, const MediaTime& b)
{
    return MediaTimeCompare(a, b) == 0;
}
inline bool operator<(const MediaTime& a, const MediaTime& b)
{
    return MediaTimeCompare(a, b) < 0;
}
