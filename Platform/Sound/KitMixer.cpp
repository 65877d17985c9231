// The software mixer: one block at a time, every playing channel in slot order into its group's tail, then
// the network pulled from the "Soundcard" root.
//
// Determinism: the block length is fixed, channels mix in slot order, positions are 32.32 fixed point
// frames, resampling is linear interpolation in float, and a gain change ramps per sample across the block
// as start + step × (k + 1). With -ffp-contract=off these are the same bits on every target.
#include <algorithm>
#include <cstring>

#include "Platform/Sound/KitInternal.h"
#include "Platform/Sound/KitStream.h"

namespace zsound
{
namespace
{
constexpr float kFractionScale = 1.0f / 4294967296.0f;

struct VoiceGains
{
    float start[kMaxOutputChannels];
    float step[kMaxOutputChannels];
};

// How source channels reach the outputs.
enum class Route
{
    MonoToFront, // one source channel to outputs 0 and 1 by the pan (to output 0 alone when mono out)
    Direct,      // source channel k to output k
    DownToMono,  // every source channel averaged into the one output
};

Route RouteFor(int sourceChannels, int outputChannels)
{
    if (sourceChannels == 1)
        return Route::MonoToFront;
    return outputChannels == 1 ? Route::DownToMono : Route::Direct;
}

// Frames of the sound per second: the channel's frequency, the group tree's pitch and, for 3D channels,
// the Doppler shift.
float VoicePitch(const ChannelImpl* c)
{
    float pitch = c->frequency.load(std::memory_order_relaxed) * c->group->blockPitch;
    if ((c->mode.load(std::memory_order_relaxed) & FMOD_3D) != 0)
        pitch *= c->doppler3D.load(std::memory_order_relaxed);
    return pitch;
}

// Target gains of the block: volume through the group tree, mute, the dry level (1 where it is applied
// later), distance, and the pan as a balance (centre keeps both sides at full level).
void TargetGains(const ChannelImpl* c, float dry, int sourceChannels, int outputChannels, float* target)
{
    std::fill(target, target + kMaxOutputChannels, 0.0f);
    float base = c->mute.load(std::memory_order_relaxed)
                     ? 0.0f
                     : c->volume.load(std::memory_order_relaxed) * c->group->blockVolume * dry;
    // The 3D pan level blends the distance attenuation in as it blends the 3D pan: at 0 the channel is 2D.
    float level = c->panLevel3D.load(std::memory_order_relaxed);
    if ((c->mode.load(std::memory_order_relaxed) & FMOD_3D) != 0)
        base *= 1.0f + (c->gain3D.load(std::memory_order_relaxed) - 1.0f) * level;
    float pan = (1.0f - level) * c->pan.load(std::memory_order_relaxed) + level * c->pan3D.load(std::memory_order_relaxed);
    float left = std::min(1.0f, 1.0f - pan);
    float right = std::min(1.0f, 1.0f + pan);
    switch (RouteFor(sourceChannels, outputChannels))
    {
    case Route::MonoToFront:
        if (outputChannels == 1)
        {
            target[0] = base;
        }
        else
        {
            target[0] = base * left;
            target[1] = base * right;
        }
        break;
    case Route::Direct:
        for (int k = 0; k < std::min(sourceChannels, outputChannels); ++k)
            target[k] = k == 0 ? base * left : k == 1 ? base * right : base;
        break;
    case Route::DownToMono: target[0] = base / float(sourceChannels); break;
    }
}

// Adds one frame of source samples into one output frame with the gains at ramp point t.
void AddFrame(const float* s, int sourceChannels, float* out, int outputChannels, Route route, const VoiceGains& g,
              float t)
{
    switch (route)
    {
    case Route::MonoToFront:
        out[0] += s[0] * (g.start[0] + g.step[0] * t);
        if (outputChannels > 1)
            out[1] += s[0] * (g.start[1] + g.step[1] * t);
        break;
    case Route::Direct:
        for (int k = 0; k < std::min(sourceChannels, outputChannels); ++k)
            out[k] += s[k] * (g.start[k] + g.step[k] * t);
        break;
    case Route::DownToMono:
    {
        float sum = 0.0f;
        for (int k = 0; k < sourceChannels; ++k)
            sum += s[k];
        out[0] += sum * (g.start[0] + g.step[0] * t);
        break;
    }
    }
}

// The hot loop for a mono sound on a stereo output: no boundary can be reached inside the run.
void MixMonoToStereoRun(const float* src, float* out, uint32_t frames, uint64_t& pos, uint64_t step,
                        const VoiceGains& g, uint32_t rampBase)
{
    uint64_t p = pos;
    for (uint32_t f = 0; f < frames; ++f)
    {
        uint32_t idx = uint32_t(p >> 32);
        float frac = float(uint32_t(p)) * kFractionScale;
        float a = src[idx];
        float s = a + (src[idx + 1] - a) * frac;
        float t = float(rampBase + f + 1);
        out[2 * f] += s * (g.start[0] + g.step[0] * t);
        out[2 * f + 1] += s * (g.start[1] + g.step[1] * t);
        p += step;
    }
    pos = p;
}

void MixSafeRun(const float* src, int sc, float* out, int oc, Route route, uint32_t frames, uint64_t& pos,
                uint64_t step, const VoiceGains& g, uint32_t rampBase)
{
    if (sc == 1 && oc == 2)
        return MixMonoToStereoRun(src, out, frames, pos, step, g, rampBase);
    float s[kMaxOutputChannels];
    for (uint32_t f = 0; f < frames; ++f)
    {
        uint32_t idx = uint32_t(pos >> 32);
        float frac = float(uint32_t(pos)) * kFractionScale;
        const float* a = src + size_t(idx) * size_t(sc);
        for (int k = 0; k < sc; ++k)
            s[k] = a[k] + (a[k + sc] - a[k]) * frac;
        AddFrame(s, sc, out + size_t(f) * size_t(oc), oc, route, g, float(rampBase + f + 1));
        pos += step;
    }
}

// Mixes frames [first, last) of a sound voice; answers false when the sound ended (not looping) first.
bool MixSound(SystemImpl* system, ChannelImpl* c, float* dst, uint32_t first, uint32_t last, const VoiceGains& g)
{
    const SoundImpl* sound = c->sound;
    const int sc = sound->channels;
    const int oc = system->outputChannels;
    const Route route = RouteFor(sc, oc);
    const bool loop = (c->mode.load(std::memory_order_relaxed) & FMOD_LOOP_NORMAL) != 0;
    const uint32_t loopStart = sound->loopStart.load(std::memory_order_relaxed);
    const uint32_t limit = loop ? sound->loopEnd.load(std::memory_order_relaxed) + 1 : sound->frames;
    const float pitch = VoicePitch(c);
    const uint64_t step = uint64_t(double(std::max(pitch, 0.0f)) / double(system->sampleRate) * 4294967296.0 + 0.5);
    // Positions up to this one read idx and idx + 1 inside the limit.
    const uint64_t lastSafe = limit >= 2 ? (uint64_t(limit - 1) << 32) - 1 : 0;
    const bool anySafe = limit >= 2;

    uint64_t pos = c->position;
    uint32_t i = first;
    float s[kMaxOutputChannels];
    while (i < last)
    {
        uint32_t idx = uint32_t(pos >> 32);
        if (idx >= limit)
        {
            if (!loop)
            {
                c->position = pos;
                return false;
            }
            uint64_t span = uint64_t(limit - loopStart) << 32;
            while ((pos >> 32) >= limit)
                pos -= span;
            continue;
        }
        if (anySafe && pos <= lastSafe)
        {
            uint32_t run = last - i;
            if (step > 0)
                run = uint32_t(std::min<uint64_t>(run, (lastSafe - pos) / step + 1));
            MixSafeRun(sound->samples, sc, dst + size_t(i) * size_t(oc), oc, route, run, pos, step, g, i - first);
            i += run;
            continue;
        }
        // The last frame before the limit: interpolate towards the loop start, or hold the last sample.
        const float* a = sound->samples + size_t(idx) * size_t(sc);
        const float* b = loop ? sound->samples + size_t(loopStart) * size_t(sc) : a;
        float frac = float(uint32_t(pos)) * kFractionScale;
        for (int k = 0; k < sc; ++k)
            s[k] = a[k] + (b[k] - a[k]) * frac;
        AddFrame(s, sc, dst + size_t(i) * size_t(oc), oc, route, g, float(i - first + 1));
        pos += step;
        ++i;
    }
    c->position = pos;
    return true;
}

// Moves a silent sound voice on by frames as if it had been mixed; answers false when it ended.
bool AdvanceSound(SystemImpl* system, ChannelImpl* c, uint32_t frames)
{
    const SoundImpl* sound = c->sound;
    const bool loop = (c->mode.load(std::memory_order_relaxed) & FMOD_LOOP_NORMAL) != 0;
    const uint32_t loopStart = sound->loopStart.load(std::memory_order_relaxed);
    const uint32_t limit = loop ? sound->loopEnd.load(std::memory_order_relaxed) + 1 : sound->frames;
    const float pitch = VoicePitch(c);
    const uint64_t step = uint64_t(double(std::max(pitch, 0.0f)) / double(system->sampleRate) * 4294967296.0 + 0.5);
    uint64_t pos = c->position + step * frames;
    if ((pos >> 32) >= limit)
    {
        if (!loop)
            return false;
        uint64_t span = uint64_t(limit - loopStart) << 32;
        pos = (uint64_t(loopStart) << 32) + (pos - (uint64_t(limit) << 32)) % span;
    }
    c->position = pos;
    return true;
}

// Mixes frames [first, last) of a stream voice from its ring, or with dst null only consumes them; answers
// false when the stream ended first. The channel's position keeps only the fraction: the ring's read index
// is the whole part. A ring short of the block plays silence and stays where it is (starving).
bool MixStream(SystemImpl* system, ChannelImpl* c, float* dst, uint32_t first, uint32_t last, const VoiceGains& g)
{
    const SoundImpl* sound = c->sound;
    StreamImpl* stream = sound->stream;
    const int sc = sound->channels;
    const int oc = system->outputChannels;
    const Route route = RouteFor(sc, oc);
    stream->loop.store((c->mode.load(std::memory_order_relaxed) & FMOD_LOOP_NORMAL) != 0, std::memory_order_relaxed);
    const float pitch = VoicePitch(c);
    const uint64_t step = uint64_t(double(std::max(pitch, 0.0f)) / double(system->sampleRate) * 4294967296.0 + 0.5);
    const uint32_t frames = last - first;

    std::lock_guard<std::mutex> lock(stream->ringMutex);
    if (stream->restarted)
    {
        c->position = 0;
        stream->restarted = false;
    }
    uint64_t pos = c->position & 0xffffffffu;
    const uint64_t avail = stream->writeSeq - stream->readSeq;
    // The block reads frames up to the last position's index and the one after it.
    const uint64_t need = ((pos + step * (frames - 1)) >> 32) + 2;
    const bool ending = avail < need;
    if (ending && (!stream->ended || need > stream->capacity))
    {
        stream->starving.store(true, std::memory_order_relaxed);
        return true;
    }
    stream->starving.store(false, std::memory_order_relaxed);
    if (ending && avail == 0)
        return false;
    stream->fresh = false;

    // The frames the block reads, contiguous; at the end of the data the last frame is held.
    const uint64_t count = std::min(avail, need);
    const size_t start = size_t(stream->readSeq % stream->capacity);
    const size_t firstPart = std::min<size_t>(size_t(count), size_t(stream->capacity) - start);
    std::memcpy(stream->window, stream->ring + start * size_t(sc), firstPart * size_t(sc) * sizeof(float));
    std::memcpy(stream->window + firstPart * size_t(sc), stream->ring,
                (size_t(count) - firstPart) * size_t(sc) * sizeof(float));
    if (ending)
        std::memcpy(stream->window + size_t(count) * size_t(sc), stream->window + size_t(count - 1) * size_t(sc),
                    size_t(sc) * sizeof(float));

    // Positions whose index is below the limit are mixed; the first one at the limit ends the stream.
    const uint64_t limit = ending ? avail : need;
    const uint64_t lastSafe = (limit << 32) - 1;
    uint32_t run = frames;
    if (pos > lastSafe)
        run = 0;
    else if (step > 0)
        run = uint32_t(std::min<uint64_t>(run, (lastSafe - pos) / step + 1));
    if (dst != nullptr)
        MixSafeRun(stream->window, sc, dst + size_t(first) * size_t(oc), oc, route, run, pos, step, g, 0);
    else
        pos += step * run;
    const uint64_t consumed = std::min<uint64_t>(pos >> 32, avail);
    stream->readSeq += consumed;
    c->position = pos - (consumed << 32);
    uint32_t played = stream->readSeq < stream->writeSeq ? stream->tags[stream->readSeq % stream->capacity]
                                                         : sound->frames;
    c->playedFrame.store(played, std::memory_order_relaxed);
    return run == frames;
}

void MixGenerator(SystemImpl* system, ChannelImpl* c, float* dst, uint32_t first, uint32_t last, const VoiceGains& g)
{
    const float* in = ProcessUnit(c->generator);
    const int oc = system->outputChannels;
    const Route route = RouteFor(oc, oc);
    for (uint32_t i = first; i < last; ++i)
        AddFrame(in + size_t(i) * size_t(oc), oc, dst + size_t(i) * size_t(oc), oc, route, g, float(i - first + 1));
}
// Adds frames [first, last) of a voice's block into its group at the dry level, ramping from one to the other.
void AddDry(const SystemImpl* system, const float* voice, float* group, uint32_t first, uint32_t last,
            float fromLevel, float toLevel)
{
    const size_t oc = size_t(system->outputChannels);
    const float step = (toLevel - fromLevel) / float(std::max<uint32_t>(last - first, 1));
    for (uint32_t f = first; f < last; ++f)
    {
        const float level = fromLevel + step * float(f - first + 1);
        for (size_t k = 0; k < oc; ++k)
            group[size_t(f) * oc + k] += voice[size_t(f) * oc + k] * level;
    }
}

// Mixes the channel's part of the block into its group's tail, or, when it is not audible this block, only
// moves it on.
void MixVoice(SystemImpl* system, ChannelImpl* c, uint64_t blockStart)
{
    if (c->paused.load(std::memory_order_relaxed) || c->group->blockPaused)
        return;
    const uint32_t length = system->blockLength;
    const uint64_t blockEnd = blockStart + length;

    // Sample-accurate start, end and pause clocks.
    uint32_t first = 0;
    uint64_t startAt = c->startClock.load(std::memory_order_relaxed);
    if (startAt > blockStart)
    {
        if (startAt >= blockEnd)
            return;
        first = uint32_t(startAt - blockStart);
    }
    uint32_t last = length;
    bool endsHere = false, pausesHere = false;
    uint64_t endAt = c->endClock.load(std::memory_order_relaxed);
    if (endAt != 0 && endAt < blockEnd)
    {
        last = endAt > blockStart + first ? uint32_t(endAt - blockStart) : first;
        endsHere = true;
    }
    uint64_t pauseAt = c->pauseClock.load(std::memory_order_relaxed);
    if (pauseAt != 0 && pauseAt < blockEnd)
    {
        uint32_t at = pauseAt > blockStart + first ? uint32_t(pauseAt - blockStart) : first;
        if (at < last || !endsHere)
        {
            last = std::min(last, at);
            pausesHere = true;
            endsHere = false;
        }
    }

    uint64_t seek = c->seekFrame.exchange(~uint64_t(0), std::memory_order_relaxed);
    if (seek != ~uint64_t(0))
        c->position = seek << 32;

    // A voice that feeds the reverb mixes into the scratch block first; from there the dry part goes to its
    // group at the dry level and the rest to the reverb at the send level.
    const float dry = c->dryGain.load(std::memory_order_relaxed);
    const float send = c->reverbSend.load(std::memory_order_relaxed);
    float* scratch = ReverbScratch(system);
    const int sc = c->sound != nullptr ? c->sound->channels : system->outputChannels;
    float target[kMaxOutputChannels];
    TargetGains(c, scratch != nullptr ? 1.0f : dry, sc, system->outputChannels, target);
    if (!c->gainsPrimed)
    {
        std::copy(target, target + kMaxOutputChannels, c->lastGains);
        c->lastDry = dry;
        c->lastSend = send;
        c->gainsPrimed = true;
    }
    VoiceGains g;
    const float frames = float(std::max<uint32_t>(last - first, 1));
    for (int k = 0; k < kMaxOutputChannels; ++k)
    {
        g.start[k] = c->lastGains[k];
        g.step[k] = (target[k] - c->lastGains[k]) / frames;
    }

    bool playing = true;
    float* dst = c->group->tail->inBlock;
    const bool split = scratch != nullptr && first < last && c->audible;
    if (split)
    {
        // A generator's inputs may mix voices of their own through the scratch block: they run first.
        if (c->generator != nullptr)
            ProcessUnit(c->generator);
        const size_t oc = size_t(system->outputChannels);
        std::memset(scratch + size_t(first) * oc, 0, size_t(last - first) * oc * sizeof(float));
        dst = scratch;
    }
    const bool stream = c->sound != nullptr && c->sound->stream != nullptr;
    if (first < last && !c->audible)
    {
        // A silent voice comes back with a ramp from nothing.
        if (stream)
            playing = MixStream(system, c, nullptr, first, last, g);
        else if (c->sound != nullptr)
            playing = AdvanceSound(system, c, last - first);
        std::fill(target, target + kMaxOutputChannels, 0.0f);
    }
    else if (first < last)
    {
        if (stream)
            playing = MixStream(system, c, dst, first, last, g);
        else if (c->sound != nullptr)
            playing = MixSound(system, c, dst, first, last, g);
        else if (c->generator != nullptr)
            MixGenerator(system, c, dst, first, last, g);
    }
    if (split)
    {
        AddDry(system, scratch, c->group->tail->inBlock, first, last, c->lastDry, dry);
        SendToReverb(system, first, last, c->lastSend, send);
    }
    c->lastDry = dry;
    c->lastSend = send;
    std::copy(target, target + kMaxOutputChannels, c->lastGains);
    if (!stream)
        c->playedFrame.store(uint32_t(c->position >> 32), std::memory_order_relaxed);

    if (pausesHere)
    {
        c->pauseClock.store(0, std::memory_order_relaxed);
        c->paused.store(true, std::memory_order_relaxed);
    }
    if (!playing || endsHere || (c->sound == nullptr && c->generator == nullptr))
        c->state.store(SlotState::Ended);
}

// How loud the channel is: its dry level, or its send when that is louder and a room hears it.
float Audibility(const ChannelImpl& c, bool reverbOn)
{
    if (c.mute.load(std::memory_order_relaxed))
        return 0.0f;
    float level = c.dryGain.load(std::memory_order_relaxed);
    if (reverbOn)
        level = std::max(level, c.reverbSend.load(std::memory_order_relaxed));
    float gain = c.volume.load(std::memory_order_relaxed) * c.group->blockVolume * level;
    if ((c.mode.load(std::memory_order_relaxed) & FMOD_3D) != 0)
        gain *= 1.0f + (c.gain3D.load(std::memory_order_relaxed) - 1.0f) * c.panLevel3D.load(std::memory_order_relaxed);
    return gain;
}

// Marks the software-channel count of running channels audible: lowest priority value first, then the
// loudest, then the lowest slot, so the choice is a total order and the same on every run.
void ChooseAudibleVoices(SystemImpl* system)
{
    KitVector<int>& order = system->voiceOrder; // reserved for every slot at init
    order.clear();
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        c.audible = true;
        if (c.state.load(std::memory_order_relaxed) == SlotState::Playing &&
            !c.paused.load(std::memory_order_relaxed) && !c.group->blockPaused)
            order.push_back(i);
    }
    const size_t limit = size_t(std::max(system->softwareChannels, 0));
    if (order.size() <= limit)
        return;
    ChannelImpl* channels = system->channels;
    const bool reverbOn = ReverbScratch(system) != nullptr;
    auto before = [channels, reverbOn](int a, int b) {
        int pa = channels[a].priority.load(std::memory_order_relaxed);
        int pb = channels[b].priority.load(std::memory_order_relaxed);
        if (pa != pb)
            return pa < pb;
        float ga = Audibility(channels[a], reverbOn), gb = Audibility(channels[b], reverbOn);
        if (ga != gb)
            return ga > gb;
        return a < b;
    };
    std::nth_element(order.begin(), order.begin() + long(limit), order.end(), before);
    for (size_t k = limit; k < order.size(); ++k)
        channels[order[k]].audible = false;
}
} // namespace

void MixGroupVoices(GroupImpl* group)
{
    SystemImpl* system = group->system;
    std::memset(group->tail->inBlock, 0, system->BlockFloats() * sizeof(float));
    const uint64_t blockStart = system->dspClock.load(std::memory_order_relaxed);
    for (int slot = group->firstVoice; slot >= 0; slot = system->channels[slot].nextVoice)
        MixVoice(system, &system->channels[slot], blockStart);
}

void MixBlock(SystemImpl* system, float* out)
{
    ++system->blockIndex;
    const uint64_t blockStart = system->dspClock.load(std::memory_order_relaxed);
    const size_t count = system->BlockFloats();
    for (GroupImpl* group : system->groups)
    {
        group->firstVoice = group->lastVoice = -1;
        ResolveGroup(group, system->blockIndex);
    }
    ChooseAudibleVoices(system);
    BeginReverbBlock(system);
    // Each group's channels in slot order; the group's tail mixes them when the network pulls it.
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        if (c.state.load(std::memory_order_relaxed) != SlotState::Playing)
            continue;
        c.nextVoice = -1;
        GroupImpl* group = c.group;
        if (group->lastVoice < 0)
            group->firstVoice = i;
        else
            system->channels[group->lastVoice].nextVoice = i;
        group->lastVoice = i;
    }
    const float* mixed = ProcessUnit(system->soundcard);
    if (out != nullptr)
        std::memcpy(out, mixed, count * sizeof(float));
    system->dspClock.store(blockStart + system->blockLength, std::memory_order_relaxed);
}
} // namespace zsound
