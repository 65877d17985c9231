/*
 * Implements the mixer's built-in effects as callbacks over one block of interleaved floats, and
 * builds the definitions that describe them. Ducking derives a gain from a side chain, a send adds
 * its input to a target buffer, a receive adds its side chain buffer to the signal, and a fader
 * ramps gain, meters and tracks silence. State lasts from block to block in effectData: ducking
 * allocates its own, while the send and the faders need theirs set before the first block.
 * Settings are relaxed atomics read once per block, so each must make sense alone; no other data
 * is published through them.
 */
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
// One envelope, the smoothed power of the detected signal, serves all channels. The values are
// atomic because parameters can be set while a block is being processed.
struct DuckVolumeState
{
    float envelope;
    float currentGain;
    std::atomic<float> values[kDuckParameterCount];
};

struct ParameterRow
{
    const char* name;
    const char* unit;
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    // Converts the stored value for display: the side chain mix is kept as 0 to 1 and scaled by
    // 100 to match its percent unit.
    float displayScale;
    float displayExponent;
};

// Rows are found by parameter index, so their order must match the index constants that
// DuckProcess reads with.
const ParameterRow kDuckParameters[kDuckParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f},
};

AudioEffectParameterDefinition MakeParameter(const ParameterRow& row)
{
    AudioEffectParameterDefinition parameter{};
    // The structure starts zeroed and the copy leaves the last byte alone, so a longer name is cut
    // but still terminated.
    std::strncpy(parameter.name, row.name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, row.unit, sizeof(parameter.unit) - 1);
    parameter.description = row.description;
    parameter.minimum = row.minimum;
    parameter.maximum = row.maximum;
    parameter.defaultValue = row.defaultValue;
    // The display scale and exponent sit in the bytes the engine itself does not read.
    std::memcpy(parameter.unread, &row.displayScale, sizeof(float));
    std::memcpy(parameter.unread + sizeof(float), &row.displayExponent, sizeof(float));
    return parameter;
}

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    // Callbacks and parameter fields not set here stay null; the send, receive and fader
    // definitions are used that way.
    AudioEffectDefinition definition{};
    definition.structureSize = sizeof(AudioEffectDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

size_t BlockFloats(unsigned int frames, int channels)
{
    // A negative channel count gives 0 floats instead of wrapping to a huge size.
    return size_t(frames) * size_t(std::max(channels, 0));
}

// --- Duck Volume ---------------------------------------------------------------------------------------

int DuckCreate(AudioEffectState* state)
{
    auto* duck = static_cast<DuckVolumeState*>(AllocateWithLabel(sizeof(DuckVolumeState), 16, kMemAudio));
    std::memset(static_cast<void*>(duck), 0, sizeof(DuckVolumeState));
    // Zeroed parameters would not do: a ratio of 0 makes 1 / ratio in DuckGain infinite.
    for (int i = 0; i < kDuckParameterCount; ++i)
        duck->values[i].store(kDuckParameters[i].defaultValue, std::memory_order_relaxed);
    state->effectData = duck;
    return 0;
}

int DuckRelease(AudioEffectState* state)
{
    FreeWithLabel(state->effectData, kMemAudio);
    state->effectData = nullptr;
    return 0;
}

int DuckSetParameter(AudioEffectState* state, int index, float value)
{
    if (index < 0 || index >= kDuckParameterCount)
        return 0;
    static_cast<DuckVolumeState*>(state->effectData)->values[index].store(value, std::memory_order_relaxed);
    return 0;
}

int DuckGetParameter(AudioEffectState* state, int index, float* value, char* valueText)
{
    if (index < 0 || index >= kDuckParameterCount)
        return 0;
    const float current = static_cast<DuckVolumeState*>(state->effectData)->values[index].load(std::memory_order_relaxed);
    if (value != nullptr)
        *value = current;
    if (valueText != nullptr)
        valueText[0] = '\0';
    return 0;
}

// The share of the remaining distance that the envelope covers per sample, chosen so that about 1
// % is left after the given time. DuckProcess steps one envelope through the interleaved samples,
// so channels multiply the steps: 0.1 s of stereo at 48000 Hz is 9600. A time of 0 gives 1, an
// immediate jump.
float DetectorCoefficient(float seconds, int channels, float rate)
{
    const float samples = float(channels) * seconds * rate;
    return samples > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / samples) : 1.0f;
}

// e is the detected power relative to the threshold (1 is at the threshold) and h the make-up gain
// as a factor. Above the knee the gain is h x e^p: ratio 2 gives p = -0.25, so e = 100, which is
// 20 dB over, gives 0.316, a cut of 10 dB. A ratio below 1 makes p positive and raises the gain
// instead.
float DuckGain(float e, float h, float ratio, float knee, float kneeLimit)
{
    if (e < kneeLimit)
        return h;
    const float p = (1.0f / ratio - 1.0f) * 0.5f;
    // Inside the knee, w runs from 0 to 2 x knee decibels and the exponent grows with its square,
    // so the curve meets both outer branches: at the upper end the exponent is p x knee / 10, just
    // as e^p gives there. With knee 0 both limits are 1 and this branch is not reached.
    if (e < 1.0f / kneeLimit)
    {
        const float w = 10.0f * std::log10(e) + knee;
        const float kneeWidth = knee > 0.0f ? knee : 1.0f;
        return h * std::pow(10.0f, w * p * 0.025f / kneeWidth * w);
    }
    return h * std::pow(e, p);
}

int DuckProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    auto* duck = static_cast<DuckVolumeState*>(state->effectData);
    auto value = [duck](int index) { return duck->values[index].load(std::memory_order_relaxed); };
    const float rate = float(state->sampleRate);
    const float attack = DetectorCoefficient(value(kDuckAttackTime), inChannels, rate);
    const float release = DetectorCoefficient(value(kDuckReleaseTime), inChannels, rate);
    const float h = std::pow(10.0f, value(kDuckMakeUpGain) * 0.05f);
    // The inverse of the threshold as a power: -10 dB gives 10, which turns a power of 0.1 into 1.
    // The make-up gain above uses 0.05 instead of 0.1 because it scales amplitude.
    const float o = std::pow(10.0f, -value(kDuckThreshold) * 0.1f);
    const float knee = value(kDuckKnee);
    const float k = std::pow(10.0f, -knee * 0.1f);
    const float ratio = value(kDuckRatio);
    const float mix = value(kDuckSidechainMix);
    const float* sideChain = state->sideChainBuffer;
    float envelope = duck->envelope;
    float gain = duck->currentGain;
    const size_t count = BlockFloats(frames, inChannels);
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        // The side chain must have the input's layout and at least count floats. Without one the
        // detector hears the input scaled by 1 - mix, which is silence at the default mix of 1.
        const float y = sideChain != nullptr ? sideChain[i] : 0.0f;
        const float detected = x + (y - x) * mix;
        // The small offset keeps the power above 0, since DuckGain takes its logarithm.
        const float u = detected * detected + 1e-11f;
        envelope += (u - envelope) * (envelope < u ? attack : release) + 1e-16f;
        gain = DuckGain(o * envelope, h, ratio, knee, k);
        // The side chain only steers the gain; it is not mixed into the output.
        out[i] = x * gain;
    }
    // Carried into the next block, so that attack and release run on across block boundaries.
    duck->envelope = envelope;
    duck->currentGain = gain;
    return 0;
}

// --- Send and Receive ----------------------------------------------------------------------------------

int SendProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    auto* send = static_cast<AudioMixerSendState*>(state->effectData);
    const size_t count = BlockFloats(frames, inChannels);
    std::memcpy(out, in, count * sizeof(float));
    const float target = send->level.load(std::memory_order_relaxed);
    const float start = send->previousLevel;
    // Stored before the early return, so a send without a usable target still follows its level
    // and later ramps from the latest one.
    send->previousLevel = target;
    // A block larger than the target buffer is not sent at all, which prevents a write past its
    // end; zero frames would divide by zero below.
    if (send->targetBuffer == nullptr || count > send->targetBufferFloats || frames == 0)
        return 0;
    const float step = (target - start) / float(frames);
    float level = start;
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        // Stepping before use makes the last frame reach the target: from 0 to 1 over 4 frames the
        // levels are 0.25, 0.5, 0.75 and 1. The ramp avoids a jump between blocks.
        level += step;
        float* sum = send->targetBuffer + size_t(frame) * size_t(inChannels);
        const float* sample = in + size_t(frame) * size_t(inChannels);
        for (int c = 0; c < inChannels; ++c)
            sum[c] += sample[c] * level;
    }
    return 0;
}

int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    const size_t count = BlockFloats(frames, inChannels);
    const float* sideChain = state->sideChainBuffer;
    // The dry signal passes at full level, and a missing buffer counts as silence.
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (sideChain != nullptr ? sideChain[i] : 0.0f);
    return 0;
}

// --- Faders --------------------------------------------------------------------------------------------

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    ProcessAudioMixerFader(*static_cast<AudioMixerFaderState*>(state->effectData), in, out, frames, inChannels);
    return 0;
}

void ApplyGain(AudioMixerFaderState& fader, const float* in, float* out, unsigned int frames, int channels)
{
    const float target = fader.targetGain.load(std::memory_order_relaxed);
    const size_t count = BlockFloats(frames, channels);
    if (std::fabs(target - 1.0f) < 0.001f || frames == 0)
    {
        std::memcpy(out, in, count * sizeof(float));
        return;
    }
    // The gain moves per frame, not per sample, so all channels of a frame share it: 0.2 to 0.6
    // over 4 frames gives 0.3, 0.4, 0.5 and 0.6.
    const float step = (target - fader.currentGain) / float(frames);
    float gain = fader.currentGain;
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        gain += step;
        for (int c = 0; c < channels; ++c)
        {
            const size_t i = size_t(frame) * size_t(channels) + size_t(c);
            out[i] = in[i] * gain;
        }
    }
    // Set exactly, so that rounding errors of the steps do not add up over blocks.
    fader.currentGain = target;
}

// A new maximum is held for the hold length, then released.
void FollowWithHold(float value, float& hold, int& holdCount, const AudioMixerFaderState& fader)
{
    // Only a larger value restarts the hold; an equal one lets the count run on. The count falls
    // by one per call, that is per frame of a channel.
    if (value > hold)
    {
        hold = value;
        holdCount = fader.holdLength;
    }
    else if (holdCount > 0)
        --holdCount;
    else
        hold = hold * fader.holdRelease + 1e-16f;
}

void Meter(AudioMixerFaderState& fader, const float* samples, unsigned int frames, int channels)
{
    // Channels beyond the meter's capacity are left out, but the sample index below still strides
    // over all of them.
    const int metered = std::min(channels, kAudioMixerMeterChannels);
    float rmsLevel = 0.0f, rmsHold = 0.0f, peakLevel = 0.0f, peakHold = 0.0f;
    for (int c = 0; c < metered; ++c)
    {
        AudioMixerMeterChannel& meter = fader.channels[c];
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            const float x = samples[size_t(frame) * size_t(channels) + size_t(c)];
            // This is a smoothed mean square: no root is taken, so the published rms values are
            // powers, while the peaks are amplitudes. The tiny constant keeps a decaying value out
            // of the denormal range.
            meter.rms += (x * x - meter.rms) * fader.rmsCoefficient + 1e-16f;
            FollowWithHold(meter.rms, meter.rmsHold, meter.rmsHoldCount, fader);
            const float magnitude = std::fabs(x);
            // Rises at once and falls by a constant factor per frame.
            meter.peak = magnitude > meter.peak ? magnitude : meter.peak * fader.peakDecay + 1e-16f;
            FollowWithHold(meter.peak, meter.peakHold, meter.peakHoldCount, fader);
        }
        rmsLevel = std::max(rmsLevel, meter.rms);
        rmsHold = std::max(rmsHold, meter.rmsHold);
        peakLevel = std::max(peakLevel, meter.peak);
        peakHold = std::max(peakHold, meter.peakHold);
    }
    fader.rmsLevel = rmsLevel;
    fader.rmsHold = rmsHold;
    fader.peakLevel = peakLevel;
    fader.peakHold = peakHold;
}

void DetectSilence(AudioMixerFaderState& fader, const float* samples, unsigned int frames, int channels)
{
    float power = fader.outputPower.load(std::memory_order_relaxed);
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        // The loudest channel decides, so one active channel is enough to keep the power up.
        float largest = 0.0f;
        for (int c = 0; c < channels; ++c)
            largest = std::max(largest, std::fabs(samples[size_t(frame) * size_t(channels) + size_t(c)]));
        // Shares its coefficient with the meters, so SetupMeters must have run even when only
        // silence detection is on.
        power += (largest * largest - power) * fader.rmsCoefficient + 1e-16f;
    }
    fader.outputPower.store(power, std::memory_order_relaxed);
    const int countdown = fader.suspendCountdown.load(std::memory_order_relaxed);
    // Counts in frames and stops at 0: 700 left and blocks of 512 give 188, then 0.
    if (countdown > 0)
        fader.suspendCountdown.store(std::max(0, countdown - int(frames)), std::memory_order_relaxed);
}

AudioEffectDefinition MakeDuckVolumeDefinition()
{
    // Static because the returned definition keeps a pointer to this array.
    static AudioEffectParameterDefinition parameters[kDuckParameterCount];
    for (int i = 0; i < kDuckParameterCount; ++i)
        parameters[i] = MakeParameter(kDuckParameters[i]);
    AudioEffectDefinition definition = MakeDefinition("Duck Volume", kAudioEffectSideChainTarget, &DuckProcess);
    definition.parameterCount = kDuckParameterCount;
    definition.parameters = parameters;
    definition.create = &DuckCreate;
    definition.release = &DuckRelease;
    definition.setFloatParameter = &DuckSetParameter;
    definition.getFloatParameter = &DuckGetParameter;
    return definition;
}
} // namespace

void AudioMixerFaderState::SetupMeters(int sampleRate)
{
    const float rate = float(sampleRate);
    rmsCoefficient = ComputeSmoothingCoefficient(0.99f, rate * 0.3f);
    // Turned into the share kept per frame, because Meter multiplies the peak by it.
    peakDecay = 1.0f - ComputeSmoothingCoefficient(0.9f, rate * 1.7f);
    // A factor per frame that comes to 10^-0.5, about 0.316, over one second.
    holdRelease = std::pow(10.0f, -0.5f / rate);
    // Two seconds in frames, 96000 at 48000 Hz.
    holdLength = int(rate * 2.0f);
}

void ProcessAudioMixerFader(AudioMixerFaderState& fader, const float* in, float* out, unsigned int frames,
                            int channels)
{
    // Read once, so that one block sees a single set of flags even if they change meanwhile.
    const uint32_t flags = fader.flags.load(std::memory_order_relaxed);
    if ((flags & kAudioMixerFaderApplyGain) != 0)
        ApplyGain(fader, in, out, frames, channels);
    else
        std::memcpy(out, in, BlockFloats(frames, channels) * sizeof(float));
    // Metering and silence detection read the output, so both see the level after the fader and
    // must follow the gain step.
    if ((flags & kAudioMixerFaderMeter) != 0)
        Meter(fader, out, frames, channels);
    if ((flags & kAudioMixerFaderSuspendDetection) != 0)
        DetectSilence(fader, out, frames, channels);
}

const AudioEffectDefinition& GetDuckVolumeDefinition()
{
    // Built on the first call, and only once even when threads race for it; the reference stays
    // valid until the program ends.
    static const AudioEffectDefinition definition = MakeDuckVolumeDefinition();
    return definition;
}

const AudioEffectDefinition& GetSendDefinition()
{
    // Has no create callback, so whoever creates the unit must put an AudioMixerSendState into
    // effectData.
    static const AudioEffectDefinition definition = MakeDefinition("Send", 0, &SendProcess);
    return definition;
}

const AudioEffectDefinition& GetReceiveDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("Receive", kAudioEffectSideChainTarget, &ReceiveProcess);
    return definition;
}

const AudioEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("EmbeddedFader", 0, &FaderProcess);
    return definition;
}

const AudioEffectDefinition& GetVUFaderDefinition()
{
    // Runs the same callback as the embedded fader; the flags in each unit's state decide what it
    // does.
    static const AudioEffectDefinition definition = MakeDefinition("VUFader", 0, &FaderProcess);
    return definition;
}
