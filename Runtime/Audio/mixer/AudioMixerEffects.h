#pragma once
// The mixer's internal effects, written as engine effect definitions: "Duck Volume" (a compressor keyed
// by its side-chain buffer), "Send" (adds its input, scaled by the send level, into a receiving
// effect's side-chain buffer), "Receive" (adds its side-chain buffer to its input), and the two
// faders, "EmbeddedFader" and "VUFader", which apply a group's gain and meter it.
//
// Threads: the process callbacks run on the kit's mixer thread and touch only their own state, the
// fader states and the side-chain buffers. The main thread writes target gains, send levels, flags and
// parameters, which the mixer thread reads unlocked: those are relaxed atomics.
#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioEffectDefinitions.h"

enum AudioMixerFaderFlags : uint32_t
{
    kAudioMixerFaderApplyGain = 1 << 0,
    kAudioMixerFaderMeter = 1 << 1,
    kAudioMixerFaderSuspendDetection = 1 << 2,
};

constexpr int kAudioMixerMeterChannels = 8;

struct AudioMixerMeterChannel
{
    float rms;
    float rmsHold;
    int rmsHoldCount;
    float peak;
    float peakHold;
    int peakHoldCount;
};

// A group's VU fader or embedded fader.
struct AudioMixerFaderState
{
    std::atomic<float> targetGain{1.0f};
    float currentGain = 1.0f;
    float rmsCoefficient = 0.0f;
    float peakDecay = 0.0f;
    float holdRelease = 0.0f;
    std::atomic<float> outputPower{0.0f};
    int holdLength = 0;
    std::atomic<uint32_t> flags{0}; // AudioMixerFaderFlags
    // Samples before the mixer may be suspended again; -1 once suspended.
    std::atomic<int> suspendCountdown{0};
    AudioMixerMeterChannel channels[kAudioMixerMeterChannels] = {};
    float peakLevel = 0.0f;
    float peakHold = 0.0f;
    float rmsLevel = 0.0f;
    float rmsHold = 0.0f;

    // The meter's and detector's time constants for the output rate.
    void SetupMeters(int sampleRate);
};

// What a send effect reads: the receiving effect's buffer and the level, ramped over each block from
// the level the previous block ended on.
struct AudioMixerSendState
{
    float* targetBuffer = nullptr;
    uint32_t targetBufferFloats = 0;
    std::atomic<float> level{1.0f};
    float previousLevel = 1.0f;
};

enum AudioMixerDuckParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

// The definitions, filled once (their parameter tables are static). Effect data: the fader state for
// the faders, the AudioMixerSendState for a send, none for ducking and receive (which read their
// state's side-chain buffer).
const AudioEffectDefinition& GetDuckVolumeDefinition();
const AudioEffectDefinition& GetSendDefinition();
const AudioEffectDefinition& GetReceiveDefinition();
const AudioEffectDefinition& GetEmbeddedFaderDefinition();
const AudioEffectDefinition& GetVUFaderDefinition();

// The fader and meter processing of one block (exposed for tests and benchmarks).
void ProcessAudioMixerFader(AudioMixerFaderState& fader, const float* in, float* out, unsigned int frames,
                            int channels);
