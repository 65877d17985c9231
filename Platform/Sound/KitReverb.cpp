// The global software reverb ("SFX Reverb"). Channels send into it at their Room level; it answers the tail
// of a room: per output channel, eight feedback comb lines with damping in parallel, then four allpass lines
// in series, with line lengths a little apart per channel so that the sides decorrelate.
//
// Sends reach the reverb one block after the voices that made them were mixed. The reverb then does not
// depend on the order in which the network pulls its units (the engine moves the unit below its master
// mix), and the block is the room's pre-delay.
//
// With its level at -10000 mB (the default) the reverb is off: voices mix straight into their groups, nothing
// is sent and no line runs, so a system without a room costs and sounds as if the reverb did not exist.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Sound/KitInternal.h"

namespace zsound
{
namespace
{
constexpr int kCombs = 8;
constexpr int kAllpasses = 4;
// Line lengths in frames at 44.1 kHz, mutually prime so that their echoes rarely coincide.
constexpr uint32_t kCombFrames[kCombs] = {1103, 1171, 1259, 1327, 1409, 1483, 1559, 1613};
constexpr uint32_t kAllpassFrames[kAllpasses] = {557, 439, 337, 227};
constexpr uint32_t kChannelSpread = 23; // frames added to every line per output channel
constexpr float kInputGain = 0.05f;     // eight combs in parallel add up: keeps the tail near the send's level
constexpr float kAllpassFeedback = 0.5f;
// Lines decaying towards zero would otherwise sink into subnormal numbers, which are slow on most targets.
constexpr float kSilent = 1e-20f;

struct Line
{
    float* buffer = nullptr;
    uint32_t length = 0;
    uint32_t at = 0;
    float feedback = 0.0f;
    float store = 0.0f; // a comb's damping filter
};

float Flush(float v)
{
    return std::fabs(v) < kSilent ? 0.0f : v;
}

void RunComb(Line& comb, const float* x, float* sum, uint32_t frames, float damping)
{
    float* buffer = comb.buffer;
    const uint32_t length = comb.length;
    const float keep = 1.0f - damping, feedback = comb.feedback;
    uint32_t at = comb.at;
    float store = comb.store;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const float y = buffer[at];
        store = Flush(y * keep + store * damping);
        buffer[at] = x[f] + store * feedback;
        at = at + 1 == length ? 0 : at + 1;
        sum[f] += y;
    }
    comb.at = at;
    comb.store = store;
}

void RunAllpass(Line& allpass, float* signal, uint32_t frames)
{
    float* buffer = allpass.buffer;
    const uint32_t length = allpass.length;
    const float feedback = allpass.feedback;
    uint32_t at = allpass.at;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const float b = buffer[at];
        buffer[at] = Flush(signal[f] + b * feedback);
        at = at + 1 == length ? 0 : at + 1;
        signal[f] = b - signal[f];
    }
    allpass.at = at;
}

uint32_t LineFrames(uint32_t at44k, int channel, int sampleRate)
{
    uint64_t frames = (uint64_t(at44k) + uint64_t(kChannelSpread) * uint64_t(channel)) * uint64_t(sampleRate) / 44100;
    return uint32_t(std::max<uint64_t>(frames, 1));
}
} // namespace

struct ReverbState
{
    Line combs[kMaxOutputChannels][kCombs];
    Line allpasses[kMaxOutputChannels][kAllpasses];
    float* lines = nullptr; // every line's buffer, one block
    size_t lineFloats = 0;
    float* send = nullptr;    // this block's sends, block length × output channels
    float* pending = nullptr; // the last block's sends: the reverb's input now
    float* scratch = nullptr; // one voice's block before it splits into dry and send
    float* input = nullptr;   // one output channel's reverb input, block length
    float* sum = nullptr;     // one output channel's combs, then allpasses, block length
    bool on = false;
    float wet = 0.0f;
    float damping = 0.0f;
};

float MillibelsToGain(int millibels)
{
    if (millibels <= kReverbSilentMillibels)
        return 0.0f;
    return float(std::pow(10.0, double(millibels) / 2000.0));
}

FMOD_RESULT CreateReverbState(SystemImpl* system)
{
    ReverbState* r = NewRecord<ReverbState>();
    if (r == nullptr)
        return FMOD_ERR_MEMORY;
    system->reverbState = r;
    for (int k = 0; k < system->outputChannels; ++k)
    {
        for (int i = 0; i < kCombs; ++i)
            r->lineFloats += LineFrames(kCombFrames[i], k, system->sampleRate);
        for (int i = 0; i < kAllpasses; ++i)
            r->lineFloats += LineFrames(kAllpassFrames[i], k, system->sampleRate);
    }
    r->lines = AllocateFloats(r->lineFloats, kMemoryDspBuffer);
    r->send = AllocateFloats(system->BlockFloats(), kMemoryDspBuffer);
    r->pending = AllocateFloats(system->BlockFloats(), kMemoryDspBuffer);
    r->scratch = AllocateFloats(system->BlockFloats(), kMemoryDspBuffer);
    r->input = AllocateFloats(system->blockLength, kMemoryDspBuffer);
    r->sum = AllocateFloats(system->blockLength, kMemoryDspBuffer);
    if (r->lines == nullptr || r->send == nullptr || r->pending == nullptr || r->scratch == nullptr ||
        r->input == nullptr || r->sum == nullptr)
        return FMOD_ERR_MEMORY;
    float* next = r->lines;
    for (int k = 0; k < system->outputChannels; ++k)
    {
        for (int i = 0; i < kCombs; ++i)
        {
            r->combs[k][i].buffer = next;
            r->combs[k][i].length = LineFrames(kCombFrames[i], k, system->sampleRate);
            next += r->combs[k][i].length;
        }
        for (int i = 0; i < kAllpasses; ++i)
        {
            r->allpasses[k][i].buffer = next;
            r->allpasses[k][i].length = LineFrames(kAllpassFrames[i], k, system->sampleRate);
            r->allpasses[k][i].feedback = kAllpassFeedback;
            next += r->allpasses[k][i].length;
        }
    }
    ApplyReverbEnvironment(system);
    return FMOD_OK;
}

void DestroyReverbState(SystemImpl* system)
{
    ReverbState* r = system->reverbState;
    if (r == nullptr)
        return;
    Free(r->lines, kMemoryDspBuffer);
    Free(r->send, kMemoryDspBuffer);
    Free(r->pending, kMemoryDspBuffer);
    Free(r->scratch, kMemoryDspBuffer);
    Free(r->input, kMemoryDspBuffer);
    Free(r->sum, kMemoryDspBuffer);
    DeleteRecord(r);
    system->reverbState = nullptr;
}

void ApplyReverbEnvironment(SystemImpl* system)
{
    ReverbState* r = system->reverbState;
    const ReverbEnvironment& e = system->reverbEnvironment;
    r->wet = MillibelsToGain(e.level);
    r->on = r->wet > 0.0f;
    r->damping = e.damping;
    // Each comb loses 60 dB over the decay time, whatever its length.
    const double framesToSilence = double(e.decaySeconds) * double(system->sampleRate);
    for (int k = 0; k < system->outputChannels; ++k)
        for (Line& comb : r->combs[k])
            comb.feedback = float(std::pow(10.0, -3.0 * double(comb.length) / framesToSilence));
    // A new room starts quiet rather than with the tail of the old one.
    std::memset(r->lines, 0, r->lineFloats * sizeof(float));
    for (int k = 0; k < kMaxOutputChannels; ++k)
    {
        for (Line& comb : r->combs[k])
            comb.store = 0.0f, comb.at = 0;
        for (Line& allpass : r->allpasses[k])
            allpass.at = 0;
    }
    std::memset(r->send, 0, system->BlockFloats() * sizeof(float));
    std::memset(r->pending, 0, system->BlockFloats() * sizeof(float));
}

void BeginReverbBlock(SystemImpl* system)
{
    ReverbState* r = system->reverbState;
    if (!r->on)
        return;
    std::swap(r->send, r->pending);
    std::memset(r->send, 0, system->BlockFloats() * sizeof(float));
}

float* ReverbScratch(SystemImpl* system)
{
    return system->reverbState->on ? system->reverbState->scratch : nullptr;
}

void SendToReverb(SystemImpl* system, uint32_t first, uint32_t last, float fromLevel, float toLevel)
{
    ReverbState* r = system->reverbState;
    const int oc = system->outputChannels;
    const float step = (toLevel - fromLevel) / float(std::max<uint32_t>(last - first, 1));
    for (uint32_t f = first; f < last; ++f)
    {
        const float level = fromLevel + step * float(f - first + 1);
        for (int k = 0; k < oc; ++k)
            r->send[size_t(f) * size_t(oc) + size_t(k)] += r->scratch[size_t(f) * size_t(oc) + size_t(k)] * level;
    }
}

void RunReverb(SystemImpl* system, const float* in, float* out)
{
    ReverbState* r = system->reverbState;
    const size_t count = system->BlockFloats();
    if (!r->on)
    {
        std::memcpy(out, in, count * sizeof(float));
        return;
    }
    const size_t oc = size_t(system->outputChannels);
    const uint32_t frames = system->blockLength;
    float* x = r->input;
    float* sum = r->sum;
    for (size_t k = 0; k < oc; ++k)
    {
        for (uint32_t f = 0; f < frames; ++f)
        {
            x[f] = (in[f * oc + k] + r->pending[f * oc + k]) * kInputGain;
            sum[f] = 0.0f;
        }
        // One line at a time over the whole block keeps its state in registers; each frame still sums the
        // combs in the same order, so the result is the same as frame by frame.
        for (Line& comb : r->combs[k])
            RunComb(comb, x, sum, frames, r->damping);
        for (Line& allpass : r->allpasses[k])
            RunAllpass(allpass, sum, frames);
        for (uint32_t f = 0; f < frames; ++f)
            out[f * oc + k] = sum[f] * r->wet;
    }
}

FMOD_RESULT SetReverbEnvironment(FMOD::System* system, const ReverbEnvironment& environment)
{
    if (system == nullptr || !std::isfinite(environment.decaySeconds) || !std::isfinite(environment.damping))
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = Impl(system);
    ReverbEnvironment e;
    e.level = std::clamp(environment.level, kReverbSilentMillibels, kReverbLoudestMillibels);
    e.decaySeconds = std::clamp(environment.decaySeconds, 0.1f, 20.0f);
    e.damping = std::clamp(environment.damping, 0.0f, 0.95f);
    std::lock_guard<std::mutex> lock(s->graphMutex);
    s->reverbEnvironment = e;
    if (s->reverbState != nullptr)
        ApplyReverbEnvironment(s);
    return FMOD_OK;
}

FMOD_RESULT GetReverbEnvironment(FMOD::System* system, ReverbEnvironment* environment)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return Store(environment, Impl(system)->reverbEnvironment);
}
} // namespace zsound
