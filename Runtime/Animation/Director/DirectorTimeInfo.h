#pragma once
// The time of one play state's graph, as the director passes it to playables and to players: kept by
// the play state (DirectorPlayState), advanced once per frame or fixed step by the director manager,
// read by every playable of the graph during preparation and processing.
#include <cstdint>

namespace System
{
class Object;
}

struct DirectorTimeInfo
{
    // Bits of flags.
    static constexpr uint32_t kTopologyChanged = 1; // set by a preparation that saw a new signature

    uint32_t frameCounter;       // +1 per time advance
    double time;                 // seconds
    uint64_t frame;              // time x frame rate
    uint32_t frameRate;          // always 0: frame-locked time is not used
    double previousTime;
    uint64_t previousFrame;
    uint32_t previousFrameRate;
    float timeScale;             // the time manager's time scale at the last advance
    int32_t graphJobSafe;        // every playable of the graph runs without managed callbacks
    uint32_t flags;              // cleared by every time advance
    System::Object* playerData;  // the object given to DirectorPlayer::Play, resolved when the play state starts
};

// The managed value "FrameData" (namespace "ZentuEngine.Experimental.Director") that scripted playables
// receive: four 8-byte words, the counter and the scale at the start of theirs. Managed declarations
// of the type match this layout.
struct DirectorFrameData
{
    uint32_t frameCounter;
    uint32_t unused0;
    double time;
    double previousTime;
    float timeScale;
    uint32_t unused1;
};
static_assert(sizeof(DirectorFrameData) == 32, "FrameData is four 8-byte words");

inline DirectorFrameData MakeDirectorFrameData(const DirectorTimeInfo& info)
{
    return DirectorFrameData{info.frameCounter, 0, info.time, info.previousTime, info.timeScale, 0};
}
