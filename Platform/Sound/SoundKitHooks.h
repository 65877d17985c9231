#pragma once
// Operations of the sound kit that only our own tools, the player's options and tests use: choosing the
// manual or WAV sink, driving their clocks, passing on device-list changes, capturing output, and the test
// hooks (failure injection by call name and count, a trace of kit calls).
//
// Threads: the sink and clock operations belong to the main thread like the System they act on; the
// failure and trace hooks are process-wide and thread-safe, and cost one relaxed atomic load per kit call
// while no hook is armed.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Sound/SoundKit.h"

namespace zsound
{
// --- Sinks (before System::init) -------------------------------------------------------------------------

// Renders into a WAV file (32-bit float, the software format's rate and channels). Nothing mixes on its own:
// each System::update mixes the whole blocks that the virtual clock (AdvanceVirtualClock) has reached, so the
// same sequence of clock steps writes the same file. The file is finished by System::close.
FMOD_RESULT UseWavSink(FMOD::System* system, const char* path);

// Moves the WAV sink's virtual clock on by seconds (the player passes its frame time).
FMOD_RESULT AdvanceVirtualClock(FMOD::System* system, double seconds);

// Manual sink (System::setOutput(kOutputManual)): mixes blocks now, on the calling thread, into out
// (blocks × block length × output channels floats; out may be null to discard).
FMOD_RESULT MixBlocks(FMOD::System* system, int blocks, float* out);

// --- The global reverb ------------------------------------------------------------------------------------

// The room the "SFX Reverb" unit gives. Channels send into it at the Room level of their
// FMOD_REVERB_CHANNELPROPERTIES (millibels: 0 the whole channel, -10000 nothing) and reach the output at their
// DryLevel. level is the room's own output in millibels; at -10000, the default, the reverb is off: nothing is
// sent or computed and channels sound as without it.
struct ReverbEnvironment
{
    int level = -10000;         // cut to [-10000, 1000]
    float decaySeconds = 1.5f;  // to -60 dB; cut to [0.1, 20]
    float damping = 0.5f;       // how fast high frequencies die away; cut to [0, 0.95]
};
// Any time on the main thread; it applies from the next block and starts the room's tail afresh. Non-finite
// values answer FMOD_ERR_INVALID_PARAM.
FMOD_RESULT SetReverbEnvironment(FMOD::System* system, const ReverbEnvironment& environment);
FMOD_RESULT GetReverbEnvironment(FMOD::System* system, ReverbEnvironment* environment);

// --- Devices -----------------------------------------------------------------------------------------------

// The host's event pump passes sound-device arrivals and removals on; the system callback then runs with
// kSystemCallbackDevicesChanged inside the next System::update.
FMOD_RESULT NotifyDevicesChanged(FMOD::System* system);

// --- Output capture (tests) --------------------------------------------------------------------------------

// While on, every mixed block is appended to a capture buffer (on the mixing thread; it grows, so capture
// is for tests, not for measuring).
FMOD_RESULT SetCapture(FMOD::System* system, bool on);
// Moves the captured samples out (interleaved floats) and empties the buffer.
FMOD_RESULT TakeCapture(FMOD::System* system, std::vector<float>* samples);

// --- Starving file callbacks (tests) -------------------------------------------------------------------

// How long a read or a background open keeps asking file callbacks that answer FMOD_ERR_NOTREADY before it
// fails (30 s unless changed; process-wide).
void SetStarvingLimit(double seconds);

// --- Inspection (tests) -------------------------------------------------------------------------------

// A sound's loop range in frames (end inclusive), as setLoopPoints left it.
FMOD_RESULT GetLoopPoints(FMOD::Sound* sound, unsigned int* loopStart, unsigned int* loopEnd);

// The 3D values a live channel keeps, as its setters stored them.
struct Channel3DValues
{
    FMOD_VECTOR position;
    FMOD_VECTOR velocity;
    float minDistance;
    float maxDistance;
    float panLevel;
    float spread;
};
FMOD_RESULT GetChannel3DValues(FMOD::Channel* channel, Channel3DValues* values);

// --- Failure injection and call trace (tests) ------------------------------------------------------------

// The kit call named call ("System::init", "DSP::addInput", ...) answers result instead of running, for
// failCount calls after skipCalls calls have run normally. Several injections may be armed at once.
void InjectFailure(const char* call, int skipCalls, int failCount, FMOD_RESULT result);
void ClearInjectedFailures();

// Records the name of every kit call made (from any thread) until StopCallTrace, which returns them.
void StartCallTrace();
std::vector<std::string> StopCallTrace();
} // namespace zsound
