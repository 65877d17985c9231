/*
 * Builds and drives a mixer at run time: it turns a constant description of groups, effects and
 * snapshots into kit channel groups and DSP units, then moves their parameters between snapshots.
 * Creation allocates the arrays, makes groups, side-chain buffers, effects, faders and wet/dry
 * connections in that order, and ends with a first update. Each later update blends the current
 * values, marks those that differ from the last applied ones and pushes just these to the faders
 * and the kit. Group faders and send records live in the runtime's memory and are shared with the
 * units, so destruction releases the units before freeing it.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioEffectDefinitions.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/FastPow2.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
const char* const kMixerRuntimePath = "Runtime/Audio/mixer/AudioMixerRuntime.cpp";
// Serves as a marker: in exposedValues it means that no override is set, and in lastAppliedValues
// that nothing has been applied yet.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// Kit errors inside the mixer are printed, not logged: they can come once per frame per group.
void CheckMixerKitResult(FMOD_RESULT result, int line)
{
    // A failure does not stop the caller, so callers set their output pointers to null before the
    // call and test them afterwards.
    if (result != FMOD_OK)
        PrintErrorToConsole("FMOD error in %s line %d: code=%s (%d)\n", kMixerRuntimePath, line,
                            DescribeFMODResult(result), int(result));
}
// This has to be a macro so that __LINE__ gives the line of the kit call and not a line in the
// checking function.
#define MIXER_KIT_CHECK(call) CheckMixerKitResult((call), __LINE__)

// Returns zero-filled memory without running constructors, so types with non-zero defaults, such
// as the fader states, must be constructed in place afterwards. Null means either a count of zero
// or a failed allocation, and the caller has to tell the two apart.
template <class T>
T* AllocateArray(kinemot::memory::Allocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    if (block != nullptr)
        std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// Relies on the internal types being consecutive numbers between these two ends. An internal type
// outside the range would be handled as a kit or plug-in type instead.
bool IsInternalEffect(int32_t type)
{
    return type >= kAudioMixerEffectDuckVolume && type <= kAudioMixerEffectEmbeddedFader;
}

// Snapshots may hold fewer values than the first one, which sets the parameter count. A value that
// is absent reads as 0.
float SnapshotValue(const AudioMixerSnapshotConstant& snapshot, uint32_t index)
{
    return index < snapshot.valueCount && !snapshot.values.IsNull() ? snapshot.values.Get()[index] : 0.0f;
}

const char* EffectName(const AudioMixerConstant& constant, int32_t type)
{
    // The names lie one after another, each ended by a zero byte, so the name at index 2 is
    // reached by skipping two strings. A type below the first plug-in type wraps to a huge
    // unsigned index and is refused by the count check.
    const uint32_t index = uint32_t(type - kAudioMixerEffectFirstPlugin);
    const char* name = constant.effectNames.Get();
    if (name == nullptr || index >= constant.effectNameCount)
        return nullptr;
    for (uint32_t i = 0; i < index; ++i)
        name += std::strlen(name) + 1;
    return name;
}

AudioEffectHolder* FindPluginHolder(const char* name)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || name == nullptr)
        return nullptr;
    int count = 0;
    AudioEffectHolder** holders = manager->GetEffectDefinitions(&count);
    // The match is exact and case-sensitive, and the first holder with the name wins.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(holders[i]->GetName(), name) == 0)
            return holders[i];
    return nullptr;
}

// Decides which effects take a share of the side-chain memory: the two internal types that read
// such a buffer, and plug-ins whose definition carries the side-chain target flag. A plug-in that
// cannot be found takes none.
bool UsesSideChainBuffer(const AudioMixerConstant& constant, const AudioMixerEffectConstant& effect)
{
    if (effect.type == kAudioMixerEffectDuckVolume || effect.type == kAudioMixerEffectReceive)
        return true;
    if (effect.type < kAudioMixerEffectFirstPlugin)
        return false;
    AudioEffectHolder* holder = FindPluginHolder(EffectName(constant, effect.type));
    return holder != nullptr && (holder->GetDefinition()->flags & kAudioEffectSideChainTarget) != 0;
}

AudioEffectHolder* InternalHolder(AudioMixerRuntime& runtime, AudioMixerInternalEffect which)
{
    // Holders are made on first use and kept by the runtime, so all effects of one internal type
    // share a holder. A failed allocation leaves the slot null, and the next request tries again.
    AudioEffectHolder*& holder = runtime.holders[which];
    if (holder != nullptr)
        return holder;
    // The table is indexed by the enum value, so its order must match AudioMixerInternalEffect.
    static const AudioEffectDefinition* const definitions[kMixerHolderCount] = {
        &GetDuckVolumeDefinition(), &GetReceiveDefinition(), &GetSendDefinition(), &GetEmbeddedFaderDefinition(),
        &GetVUFaderDefinition()};
    void* block = runtime.allocator->Allocate(sizeof(AudioEffectHolder), alignof(AudioEffectHolder));
    if (block != nullptr)
        holder = new (block) AudioEffectHolder(*definitions[which], false);
    return holder;
}

void CreateGroups(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    const AudioMixerGroupConstant* groups = constant.groups.Get();
    const char* name = constant.groupNames.Get();
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
    {
        // A null name table gives each group an empty name. The names are packed in group order,
        // so the pointer moves on by one string per group.
        MIXER_KIT_CHECK(runtime.system->createChannelGroup(name != nullptr ? name : "", &runtime.groups[g]));
        if (name != nullptr)
            name += std::strlen(name) + 1;
        // Each group starts with its gain applied by the VU fader. If the group also has an
        // embedded fader effect, InstantiateInternal moves the job there.
        runtime.VUFader(g).flags.store(kAudioMixerFaderApplyGain, std::memory_order_relaxed);
    }
    // Parents are linked in a second pass because a parent may have a higher index than its child.
    // Group 0, and any group whose parent is negative, out of range or itself, goes under the
    // muted group and makes no sound while it stays there.
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
    {
        const int32_t parent = groups[g].parentIndex;
        FMOD::ChannelGroup* parentGroup =
            g == 0 || parent < 0 || uint32_t(parent) >= runtime.groupCount || uint32_t(parent) == g
                ? runtime.muteGroup
                : runtime.groups[parent];
        if (runtime.groups[g] != nullptr && parentGroup != nullptr)
            MIXER_KIT_CHECK(parentGroup->addGroup(runtime.groups[g]));
    }
}

void AssignSideChainBuffers(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    // One buffer holds a full block of interleaved output. With 1024 frames and 2 channels that is
    // 2048 floats, so the second buffer starts 2048 floats into the shared memory.
    const size_t floatsPerBuffer = size_t(runtime.bufferLength) * size_t(runtime.outputChannels);
    uint32_t next = 0;
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        // Once the buffers run out, the remaining effects keep a null buffer, and a send that
        // targets one of them is not created.
        if (next >= constant.sideChainBufferCount || runtime.sideChainBuffers == nullptr)
            return;
        if (UsesSideChainBuffer(constant, constant.effects.Get()[e]))
            runtime.effects[e].sideChainBuffer = runtime.sideChainBuffers + floatsPerBuffer * next++;
    }
}

FMOD::DSP* InstantiateHolder(AudioMixerRuntime& runtime, AudioMixerInternalEffect which, void* effectData,
                             float* sideChainBuffer)
{
    AudioEffectHolder* holder = InternalHolder(runtime, which);
    return holder != nullptr ? holder->Instantiate(runtime.system, effectData, sideChainBuffer, nullptr) : nullptr;
}

FMOD::DSP* InstantiateInternal(AudioMixerRuntime& runtime, uint32_t e, const AudioMixerEffectConstant& effect)
{
    AudioMixerEffectRecord& record = runtime.effects[e];
    switch (effect.type)
    {
    case kAudioMixerEffectDuckVolume:
        return InstantiateHolder(runtime, kMixerHolderDuckVolume, nullptr, record.sideChainBuffer);
    case kAudioMixerEffectReceive:
        return InstantiateHolder(runtime, kMixerHolderReceive, nullptr, record.sideChainBuffer);
    case kAudioMixerEffectSend:
    {
        // The target may come later in the effect list than the send. This works because
        // AssignSideChainBuffers has already run for the whole list before the first effect is
        // created.
        const int32_t target = effect.sendTargetEffectIndex;
        if (target < 0 || uint32_t(target) >= runtime.effectCount || runtime.effects[target].sideChainBuffer == nullptr)
            return nullptr;
        const int32_t targetType = runtime.constant->effects.Get()[target].type;
        if (targetType != kAudioMixerEffectReceive && targetType != kAudioMixerEffectDuckVolume)
            return nullptr;
        // The unit is handed a pointer to this send record, so the effects array must stay where
        // it is for as long as the unit exists.
        record.send.targetBuffer = runtime.effects[target].sideChainBuffer;
        record.send.targetBufferFloats = runtime.bufferLength * uint32_t(runtime.outputChannels);
        return InstantiateHolder(runtime, kMixerHolderSend, &record.send, nullptr);
    }
    default: // the embedded fader
    {
        // The index needs no check here, as CreateEffects skips effects whose group is out of
        // range.
        const uint32_t group = effect.groupIndex;
        AudioMixerFaderState& fader = runtime.EmbeddedFader(group);
        fader.SetupMeters(runtime.sampleRate);
        // The gain flag moves from the VU fader to the embedded fader. If both carried it,
        // UpdateGroups would give both the group's gain and the signal would be scaled twice: a
        // gain of 0.5 would come out as 0.25.
        fader.flags.fetch_or(kAudioMixerFaderApplyGain, std::memory_order_relaxed);
        runtime.VUFader(group).flags.fetch_and(~uint32_t(kAudioMixerFaderApplyGain), std::memory_order_relaxed);
        return InstantiateHolder(runtime, kMixerHolderEmbeddedFader, &fader, nullptr);
    }
    }
}

void LogInstantiationFailure(int kitType)
{
    ErrorString(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                             "seem to support it.\n",
                             kitType)
                    .c_str());
}

void LogPluginNotFound(const char* name)
{
    ErrorString(FormatString("Audio effect %s could not be found. Check that the project contains the correct native "
                             "audio plugin libraries and that the importer settings are set up correctly.",
                             name)
                    .c_str());
}

// Effect type 0 and the negative types the mixer does not define are taken as the kit's first unit type.
FMOD::DSP* InstantiateEffect(AudioMixerRuntime& runtime, uint32_t e, const AudioMixerEffectConstant& effect)
{
    FMOD::DSP* dsp = nullptr;
    // The type is kept for the failure message alone: 1 for internal effects, 0 for plug-ins, and
    // the requested type for the kit's own units.
    int triedType = 1;
    if (IsInternalEffect(effect.type))
        dsp = InstantiateInternal(runtime, e, effect);
    else if (effect.type >= kAudioMixerEffectFirstPlugin)
    {
        const char* name = EffectName(*runtime.constant, effect.type);
        AudioEffectHolder* holder = FindPluginHolder(name);
        if (holder == nullptr)
        {
            LogPluginNotFound(name != nullptr ? name : "");
            return nullptr;
        }
        dsp = holder->Instantiate(runtime.system, nullptr, runtime.effects[e].sideChainBuffer, nullptr);
        if (dsp == nullptr)
            LogPluginNotFound(holder->GetName());
        triedType = 0;
    }
    else
    {
        triedType = effect.type >= 1 ? effect.type : 1;
        if (runtime.system->createDSPByType(zsound::DspType(triedType), &dsp) != FMOD_OK)
        {
            dsp = nullptr;
            ErrorString("Could not initialise internal audio effect");
        }
    }
    if (dsp == nullptr)
        LogInstantiationFailure(triedType);
    return dsp;
}

void CreateEffects(AudioMixerRuntime& runtime)
{
    const AudioMixerEffectConstant* effects = runtime.constant->effects.Get();
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = effects[e];
        // A skipped effect keeps a null unit, and the later passes test for that before they use
        // the effect's group index.
        if (effect.groupIndex >= runtime.groupCount)
            continue;
        FMOD::DSP* dsp = InstantiateEffect(runtime, e, effect);
        runtime.effects[e].dsp = dsp;
        if (dsp == nullptr)
            continue;
        if (runtime.groups[effect.groupIndex] != nullptr)
            MIXER_KIT_CHECK(runtime.groups[effect.groupIndex]->addDSP(dsp, nullptr));
        // Internal effects stay bypassed until CreateAudioMixerRuntime has wired up the whole
        // mixer, so they do not process a half-built chain.
        if (IsInternalEffect(effect.type))
            MIXER_KIT_CHECK(dsp->setBypass(true));
    }
}

void CreateGroupFaders(AudioMixerRuntime& runtime)
{
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
    {
        AudioMixerFaderState& fader = runtime.VUFader(g);
        // Must run after CreateEffects, which may have taken the gain flag away. A group whose
        // embedded fader applies the gain, and which is not metered, then gets no VU fader unit at
        // all.
        if ((fader.flags.load(std::memory_order_relaxed) & (kAudioMixerFaderApplyGain | kAudioMixerFaderMeter)) == 0)
            continue;
        fader.SetupMeters(runtime.sampleRate);
        FMOD::DSP* dsp = InstantiateHolder(runtime, kMixerHolderVUFader, &fader, nullptr);
        runtime.groupFaderDSPs[g] = dsp;
        if (dsp == nullptr)
            continue;
        if (runtime.groups[g] != nullptr)
            MIXER_KIT_CHECK(runtime.groups[g]->addDSP(dsp, nullptr));
        MIXER_KIT_CHECK(dsp->setBypass(true));
    }
}

// An effect with a wet level also passes its input on unprocessed: the dry connection runs from its
// first input straight to its first output, beside the wet connection out of the effect. Made once all
// units are in place, because adding a unit to a group rewires the connection below the group's head.
void ConnectWetAndDry(AudioMixerRuntime& runtime)
{
    const AudioMixerEffectConstant* effects = runtime.constant->effects.Get();
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        AudioMixerEffectRecord& record = runtime.effects[e];
        // An effect without a wet level keeps this gain of 1, so EffectIsSilent does not take it
        // for a silent one.
        record.wetGain = record.dsp != nullptr ? 1.0f : 0.0f;
        if (record.dsp == nullptr)
            continue;
        FMOD::DSP* output = nullptr;
        MIXER_KIT_CHECK(record.dsp->getOutput(0, &output, &record.wetConnection));
        // Internal effects numbered below the embedded fader get no dry connection, and neither do
        // effects without a wet level. Their wet connection is still recorded.
        if (effects[e].type < kAudioMixerEffectEmbeddedFader || effects[e].wetLevelIndex < 0)
            continue;
        FMOD::DSP* input = nullptr;
        MIXER_KIT_CHECK(record.dsp->getInput(0, &input, nullptr));
        if (input != nullptr && output != nullptr)
            MIXER_KIT_CHECK(output->addInput(input, &record.dryConnection));
    }
}

bool AllocateRuntimeArrays(AudioMixerRuntime& runtime)
{
    kinemot::memory::Allocator& allocator = *runtime.allocator;
    const uint32_t groups = runtime.groupCount, effects = runtime.effectCount, parameters = runtime.parameterCount;
    runtime.groups = AllocateArray<FMOD::ChannelGroup*>(allocator, groups);
    runtime.groupFaderDSPs = AllocateArray<FMOD::DSP*>(allocator, groups);
    // There are two faders per group, the VU fader and the embedded one, whether or not the group
    // uses both.
    runtime.faders = AllocateArray<AudioMixerFaderState>(allocator, size_t(groups) * 2);
    runtime.effects = AllocateArray<AudioMixerEffectRecord>(allocator, effects);
    runtime.groupSilenced = AllocateArray<uint8_t>(allocator, groups);
    runtime.startValues = AllocateArray<float>(allocator, parameters);
    runtime.currentValues = AllocateArray<float>(allocator, parameters);
    runtime.lastAppliedValues = AllocateArray<float>(allocator, parameters);
    runtime.changed = AllocateArray<uint8_t>(allocator, parameters);
    runtime.exposedValues = AllocateArray<float>(allocator, runtime.constant->exposedParameterCount);
    const size_t sideChainFloats =
        size_t(runtime.constant->sideChainBufferCount) * runtime.bufferLength * size_t(runtime.outputChannels);
    runtime.sideChainBuffers = AllocateArray<float>(allocator, sideChainFloats);

    // AllocateArray returns null for a count of zero, so arrays that may be empty are excused
    // here. The group arrays are not, since CreateAudioMixerRuntime refuses a mixer without
    // groups.
    const bool complete = runtime.groups && runtime.groupFaderDSPs && runtime.faders && runtime.groupSilenced &&
                          (effects == 0 || runtime.effects) &&
                          (parameters == 0 || (runtime.startValues && runtime.currentValues &&
                                               runtime.lastAppliedValues && runtime.changed)) &&
                          (runtime.constant->exposedParameterCount == 0 || runtime.exposedValues) &&
                          (sideChainFloats == 0 || runtime.sideChainBuffers);
    if (!complete)
        return false;
    // Construction waits until all arrays exist. It replaces the zero fill with the real defaults,
    // such as a fader gain of 1.
    for (size_t i = 0; i < size_t(groups) * 2; ++i)
        new (&runtime.faders[i]) AudioMixerFaderState();
    for (uint32_t e = 0; e < effects; ++e)
        new (&runtime.effects[e]) AudioMixerEffectRecord{};
    return true;
}

// Also called when AllocateRuntimeArrays has failed, so each pointer may be null. It releases no
// kit objects: units that point into this memory must be gone before the call.
void FreeRuntime(AudioMixerRuntime* runtime)
{
    // Taken out first because the allocator is still needed after the runtime that points to it
    // has been destroyed.
    kinemot::memory::Allocator& allocator = *runtime->allocator;
    for (AudioEffectHolder*& holder : runtime->holders)
        if (holder != nullptr)
        {
            holder->~AudioEffectHolder();
            allocator.Deallocate(holder);
        }
    if (runtime->faders != nullptr)
        for (size_t i = 0; i < size_t(runtime->groupCount) * 2; ++i)
            runtime->faders[i].~AudioMixerFaderState();
    if (runtime->effects != nullptr)
        for (uint32_t e = 0; e < runtime->effectCount; ++e)
            runtime->effects[e].~AudioMixerEffectRecord();
    void* blocks[] = {runtime->groups,        runtime->groupFaderDSPs, runtime->faders,
                      runtime->effects,       runtime->groupSilenced,  runtime->startValues,
                      runtime->currentValues, runtime->lastAppliedValues, runtime->changed,
                      runtime->exposedValues, runtime->sideChainBuffers};
    for (void* block : blocks)
        if (block != nullptr)
            allocator.Deallocate(block);
    runtime->~AudioMixerRuntime();
    allocator.Deallocate(runtime);
}

void ReadOutputFormat(AudioMixerRuntime& runtime)
{
    // The rate falls back to 48000 when the kit gives none, and the channel count to 1. A failed
    // buffer size query leaves the length at 0, in which case no side-chain memory is allocated
    // and AssignSideChainBuffers hands out nothing.
    runtime.sampleRate = 48000;
    int rate = 0, channels = 0;
    if (runtime.system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) == FMOD_OK && rate > 0)
        runtime.sampleRate = rate;
    runtime.outputChannels = std::max(channels, 1);
    unsigned int length = 0;
    int buffers = 0;
    MIXER_KIT_CHECK(runtime.system->getDSPBufferSize(&length, &buffers));
    runtime.bufferLength = length;
}

// The 64-bit index takes both signed and unsigned parameter indices without wrapping: a signed -1
// stays -1, and an unsigned 4294967295 stays above the count. Both mean that there is no such
// parameter and give false.
bool ParameterChanged(const AudioMixerRuntime& runtime, int64_t index)
{
    return index >= 0 && uint64_t(index) < runtime.parameterCount && runtime.changed[index] != 0;
}

bool EffectIsSilent(const AudioMixerRuntime& runtime, uint32_t e)
{
    const AudioMixerEffectConstant& effect = runtime.constant->effects.Get()[e];
    const AudioMixerGroupConstant& group = runtime.constant->groups.Get()[effect.groupIndex];
    // Comparing with exactly 0 works because AudioMixerDecibelsToGain returns exactly 0 from -80
    // dB down.
    return runtime.effects[e].wetGain == 0.0f || group.bypassEffects || effect.bypass;
}

void ApplyBypass(AudioMixerRuntime& runtime, uint32_t e)
{
    AudioMixerEffectRecord& record = runtime.effects[e];
    const int32_t type = runtime.constant->effects.Get()[e].type;
    // Kit and plug-in effects are bypassed when silent, and a send when its level is 0. The other
    // internal effects are never bypassed here, whatever the bypass flags say.
    bool bypass = false;
    if (type >= 0)
        bypass = EffectIsSilent(runtime, e);
    else if (type == kAudioMixerEffectSend)
        bypass = record.wetGain == 0.0f;
    // The kit is told about changes only, so record.bypassed must keep matching the state of the
    // unit. Setting the bypass elsewhere without updating the record would make this test skip a
    // needed call.
    if (bypass == record.bypassed)
        return;
    record.bypassed = bypass;
    MIXER_KIT_CHECK(record.dsp->setBypass(bypass));
}

void AdvanceTransition(AudioMixerRuntime& runtime, float deltaTime)
{
    // Progress runs from 0 to 1. With a duration of 2 seconds, a step of 0.5 seconds adds 0.25. A
    // duration of 0 jumps straight to the end.
    runtime.progress = runtime.duration > 0.0f ? runtime.progress + deltaTime / runtime.duration : 1.0f;
    runtime.progress = std::min(runtime.progress, 1.0f);
    const AudioMixerSnapshotConstant& target = runtime.constant->snapshots.Get()[runtime.targetSnapshot];
    const float v = runtime.progress;
    // Blends from the stored start value and not from the current one, so a second call for the
    // same parameter replaces the first result. From -20 to 0 at progress 0.25, the linear curve
    // gives -15 and the squared one -18.75.
    auto blend = [&](uint32_t i, int type) {
        const float start = runtime.startValues[i];
        const float end = SnapshotValue(target, i);
        runtime.currentValues[i] = start != end ? AudioMixerTransition(type, start, end, v) : end;
    };
    for (uint32_t i = 0; i < runtime.parameterCount; ++i)
        blend(i, target.transitionType);
    const AudioMixerTransitionOverride* overrides = target.overrides.Get();
    // Parameters with a transition type of their own are blended again, which overwrites the
    // result of the snapshot's general type.
    for (uint32_t o = 0; overrides != nullptr && o < target.overrideCount; ++o)
        if (overrides[o].parameterIndex < runtime.parameterCount)
            blend(overrides[o].parameterIndex, overrides[o].transitionType);
    const uint32_t* exposed = runtime.constant->exposedParameterIndices.Get();
    // Exposed values come last so that they win over the snapshot for as long as they are set.
    // Setting one back to minus infinity returns the parameter to the blend.
    for (uint32_t x = 0; exposed != nullptr && x < runtime.constant->exposedParameterCount; ++x)
        if (runtime.exposedValues[x] != kMinusInfinity && exposed[x] < runtime.parameterCount)
            runtime.currentValues[exposed[x]] = runtime.exposedValues[x];
    // The comparison is with the last applied value, not with the last blend, so a settled
    // parameter causes no more kit calls.
    for (uint32_t i = 0; i < runtime.parameterCount; ++i)
        runtime.changed[i] = runtime.currentValues[i] != runtime.lastAppliedValues[i];
}

// A group's gain reaches the signal through its fader alone, ramped over a block: the group's kit volume
// stays 1, since the kit multiplies group volumes into the signal too and the gain would count twice.
void UpdateGroups(AudioMixerRuntime& runtime)
{
    const AudioMixerGroupConstant* groups = runtime.constant->groups.Get();
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
    {
        // Just one of the group's two faders carries the gain flag, and that one receives the new
        // target. The mixer thread picks it up from the atomic.
        if (ParameterChanged(runtime, groups[g].volumeIndex))
        {
            const float gain = AudioMixerDecibelsToGain(runtime.currentValues[groups[g].volumeIndex]);
            for (AudioMixerFaderState* fader : {&runtime.VUFader(g), &runtime.EmbeddedFader(g)})
                if ((fader->flags.load(std::memory_order_relaxed) & kAudioMixerFaderApplyGain) != 0)
                    fader->targetGain.store(gain, std::memory_order_relaxed);
        }
        if (ParameterChanged(runtime, groups[g].pitchIndex) && runtime.groups[g] != nullptr)
            MIXER_KIT_CHECK(runtime.groups[g]->setPitch(runtime.currentValues[groups[g].pitchIndex]));
    }
}

float DryLevelFactor(const AudioMixerRuntime& runtime, int32_t secondLevelIndex)
{
    if (secondLevelIndex < 0 || uint32_t(secondLevelIndex) >= runtime.effectCount)
        return 1.0f;
    const AudioMixerEffectRecord& other = runtime.effects[secondLevelIndex];
    return other.dryConnection != nullptr ? AudioMixerDecibelsToGain(other.wetGain) : 1.0f;
}

void UpdateEffects(AudioMixerRuntime& runtime)
{
    const AudioMixerEffectConstant* effects = runtime.constant->effects.Get();
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
    {
        AudioMixerEffectRecord& record = runtime.effects[e];
        const AudioMixerEffectConstant& effect = effects[e];
        if (record.dsp == nullptr)
            continue;
        if (ParameterChanged(runtime, effect.wetLevelIndex))
        {
            record.wetGain = AudioMixerDecibelsToGain(runtime.currentValues[effect.wetLevelIndex]);
            // A send's level is what it adds to its receiver; its own output passes the group's signal on.
            if (effect.type == kAudioMixerEffectSend)
                record.send.level.store(record.wetGain, std::memory_order_relaxed);
            else if (record.wetConnection != nullptr)
                MIXER_KIT_CHECK(record.wetConnection->setMix(record.wetGain));
            // The dry share is what the wet gain leaves over. With no second level set, a wet gain
            // of 0.25 passes 0.75 of the input on unprocessed.
            if (record.dryConnection != nullptr)
                MIXER_KIT_CHECK(record.dryConnection->setMix((1.0f - record.wetGain) *
                                                            DryLevelFactor(runtime, effect.secondLevelIndex)));
        }
        // Runs on each update and not just after a wet level change, because the bypass flags in
        // the constant are not parameters and never show up as changed.
        ApplyBypass(runtime, e);
        const uint32_t* indices = effect.parameterIndices.Get();
        // The position in the list is the unit's own parameter number, while the entry is the
        // index into the mixer's values.
        for (uint32_t p = 0; indices != nullptr && p < effect.parameterCount; ++p)
            if (ParameterChanged(runtime, indices[p]))
                MIXER_KIT_CHECK(record.dsp->setParameter(int(p), runtime.currentValues[indices[p]]));
    }
}

// Walks the kit's group tree, not the mixer's description, so whatever else is attached below the
// group counts too. A channel that cannot be fetched or queried is taken as not playing. The depth
// limit bounds the recursion.
bool AnyChannelPlaying(FMOD::ChannelGroup* group, int depth)
{
    if (group == nullptr || depth > 64)
        return false;
    int channels = 0;
    MIXER_KIT_CHECK(group->getNumChannels(&channels));
    for (int c = 0; c < channels; ++c)
    {
        FMOD::Channel* channel = nullptr;
        bool playing = false;
        if (group->getChannel(c, &channel) == FMOD_OK && channel != nullptr && channel->isPlaying(&playing) == FMOD_OK &&
            playing)
            return true;
    }
    int groups = 0;
    MIXER_KIT_CHECK(group->getNumGroups(&groups));
    for (int g = 0; g < groups; ++g)
    {
        FMOD::ChannelGroup* child = nullptr;
        MIXER_KIT_CHECK(group->getGroup(g, &child));
        if (AnyChannelPlaying(child, depth + 1))
            return true;
    }
    return false;
}

void UpdateSuspension(AudioMixerRuntime& runtime, float thresholdPower)
{
    // Each update with a playing channel restarts the countdown through ResumeAudioMixer, even
    // when the mixer is not suspended.
    if (AnyChannelPlaying(runtime.groups[0], 0))
    {
        ResumeAudioMixer(runtime);
        return;
    }
    AudioMixerFaderState& master = runtime.VUFader(0);
    // Suspending needs three things at once: detection switched on, an output power below the
    // threshold, and a countdown that has reached 0. Storing -1 then keeps this branch from
    // running again until a resume restarts the countdown.
    if ((master.flags.load(std::memory_order_relaxed) & kAudioMixerFaderSuspendDetection) != 0 &&
        thresholdPower > master.outputPower.load(std::memory_order_relaxed) &&
        master.suspendCountdown.load(std::memory_order_relaxed) == 0)
    {
        master.suspendCountdown.store(-1, std::memory_order_relaxed);
        SuspendAudioMixer(runtime);
    }
}

// Whether a group or one of its ancestors has the flag; the walk is bounded so a parent cycle in bad
// data ends.
bool GroupOrAncestorHas(const AudioMixerRuntime& runtime, uint32_t group, bool AudioMixerGroupConstant::*flag)
{
    const AudioMixerGroupConstant* groups = runtime.constant->groups.Get();
    // A parent index beyond the groups ends the walk as well, and the answer is then false.
    for (uint32_t steps = 0; steps <= runtime.groupCount && group < runtime.groupCount; ++steps)
    {
        if (groups[group].*flag)
            return true;
        if (groups[group].parentIndex < 0)
            return false;
        group = uint32_t(groups[group].parentIndex);
    }
    return false;
}
} // namespace

// Computes 10^(dB/20) as a power of two, so 0 dB gives 1 and -20 dB gives about 0.1. From -80 dB
// down the result is exactly 0, which the silence tests depend on.
float AudioMixerDecibelsToGain(float decibels)
{
    return decibels <= -80.0f ? 0.0f : FastPow2(decibels * 0.05f * 3.3219278f);
}

float AudioMixerThresholdPower(float decibels)
{
    return FastPow2(decibels * 0.1f * 3.3229959f);
}

float AudioMixerTransition(int type, float start, float target, float v)
{
    switch (type)
    {
    case kAudioMixerTransitionLinear:
        return start + v * (target - start);
    case kAudioMixerTransitionSmoothstep:
    {
        const float t = std::clamp(v, 0.0f, 1.0f);
        return start + (3.0f * t * t - 2.0f * t * t * t) * (target - start);
    }
    case kAudioMixerTransitionSquared:
        return start + v * v * (target - start);
    case kAudioMixerTransitionSquareRoot:
        return start + std::sqrt(v) * (target - start);
    case kAudioMixerTransitionBrickwallStart:
        return v > 1e-9f ? target : start;
    case kAudioMixerTransitionBrickwallEnd:
        return v < 1.0f ? start : target;
    default:
        return 0.0f;
    }
}

// Returns the index of the first group with the identifier, or -1 when none matches or the table
// is absent. The table must hold one identifier per group.
int FindAudioMixerGroup(const AudioMixerRuntime& runtime, const AudioMixerGroupIdentifier& identifier)
{
    const AudioMixerGroupIdentifier* identifiers = runtime.constant->groupIdentifiers.Get();
    for (uint32_t g = 0; identifiers != nullptr && g < runtime.groupCount; ++g)
        if (identifiers[g] == identifier)
            return int(g);
    return -1;
}

// Returns null when the description has no groups or snapshots, or when memory runs out. Kit
// errors are only printed and leave null units or groups behind, which the other functions skip.
// The runtime keeps pointers to the constant, the system and the allocator, so all three must
// outlive it.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, FMOD::System* system,
                                           kinemot::memory::Allocator& allocator, int startSnapshot,
                                           bool suspendEnabled)
{
    const AudioMixerSnapshotConstant* snapshots = constant.snapshots.Get();
    if (constant.groupCount == 0 || constant.groups.IsNull() || constant.snapshotCount == 0 || snapshots == nullptr ||
        (constant.effectCount != 0 && constant.effects.IsNull()))
        return nullptr;
    void* block = allocator.Allocate(sizeof(AudioMixerRuntime), alignof(AudioMixerRuntime));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(AudioMixerRuntime));
    AudioMixerRuntime* runtime = new (block) AudioMixerRuntime{};
    runtime->constant = &constant;
    runtime->system = system;
    runtime->allocator = &allocator;
    runtime->groupCount = constant.groupCount;
    runtime->effectCount = constant.effectCount;
    // The first snapshot sets the number of parameters for the whole mixer. Extra values in other
    // snapshots are ignored.
    runtime->parameterCount = snapshots[0].values.IsNull() ? 0 : snapshots[0].valueCount;
    // A start snapshot out of range is pulled to the nearest valid one: with 3 snapshots, 7
    // becomes 2 and -1 becomes 0.
    runtime->targetSnapshot = uint32_t(std::clamp(startSnapshot, 0, int(constant.snapshotCount) - 1));
    ReadOutputFormat(*runtime);
    if (!AllocateRuntimeArrays(*runtime))
    {
        // No kit object exists yet at this point, so freeing the memory is enough.
        FreeRuntime(runtime);
        return nullptr;
    }

    MIXER_KIT_CHECK(system->createChannelGroup("MuteGroup", &runtime->muteGroup));
    if (runtime->muteGroup != nullptr)
        MIXER_KIT_CHECK(runtime->muteGroup->setMute(true));
    CreateGroups(*runtime);
    AssignSideChainBuffers(*runtime);
    CreateEffects(*runtime);
    CreateGroupFaders(*runtime);
    ConnectWetAndDry(*runtime);

    for (uint32_t i = 0; i < runtime->parameterCount; ++i)
    {
        runtime->startValues[i] = SnapshotValue(snapshots[0], i);
        // Differs from any finite value, so the first update counts all such parameters as changed
        // and sends each to its fader or unit.
        runtime->lastAppliedValues[i] = kMinusInfinity;
    }
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        runtime->exposedValues[x] = kMinusInfinity;
    // With progress already at 1, the first update lands on the values of the start snapshot
    // without a transition.
    runtime->progress = 1.0f;
    runtime->duration = 0.0f;

    // Lifts the bypass only now that all units and connections exist. The update below may bypass
    // silent effects again.
    for (uint32_t e = 0; e < runtime->effectCount; ++e)
        if (runtime->effects[e].dsp != nullptr)
            MIXER_KIT_CHECK(runtime->effects[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < runtime->groupCount; ++g)
        if (runtime->groupFaderDSPs[g] != nullptr)
            MIXER_KIT_CHECK(runtime->groupFaderDSPs[g]->setBypass(false));
    if (suspendEnabled)
        runtime->VUFader(0).flags.fetch_or(kAudioMixerFaderSuspendDetection, std::memory_order_relaxed);
    // The high threshold lets a mixer with suspension enabled and nothing playing suspend at once,
    // since its countdown still starts at 0.
    UpdateAudioMixerRuntime(*runtime, 0.0f, 10000.0f);
    return runtime;
}

// Accepts null. The units hold pointers to the faders, send records and side-chain buffers, so
// they are released first, then the groups, and the runtime's memory goes last.
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime)
{
    if (runtime == nullptr)
        return;
    for (uint32_t e = 0; e < runtime->effectCount; ++e)
        if (runtime->effects[e].dsp != nullptr)
            MIXER_KIT_CHECK(runtime->effects[e].dsp->release());
    for (uint32_t g = 0; g < runtime->groupCount; ++g)
    {
        if (runtime->groupFaderDSPs[g] != nullptr)
            MIXER_KIT_CHECK(runtime->groupFaderDSPs[g]->release());
        if (runtime->groups[g] != nullptr)
            MIXER_KIT_CHECK(runtime->groups[g]->release());
    }
    if (runtime->muteGroup != nullptr)
        MIXER_KIT_CHECK(runtime->muteGroup->release());
    MIXER_KIT_CHECK(runtime->system->update());
    FreeRuntime(runtime);
}

// AdvanceTransition must come first, because it fills the changed flags that both update steps
// read. The current values are then recorded as applied even if a kit call returned an error, so
// such a value is not sent again until it changes.
void UpdateAudioMixerRuntime(AudioMixerRuntime& runtime, float deltaTime, float thresholdPower)
{
    AdvanceTransition(runtime, deltaTime);
    UpdateGroups(runtime);
    UpdateEffects(runtime);
    std::memcpy(runtime.lastAppliedValues, runtime.currentValues, sizeof(float) * runtime.parameterCount);
    UpdateSuspension(runtime, thresholdPower);
}

void ApplyAudioMixerMuteAndSolo(AudioMixerRuntime& runtime)
{
    const AudioMixerGroupConstant* groups = runtime.constant->groups.Get();
    bool anySolo = false;
    // One soloed group anywhere switches the whole mixer to solo mode, in which the mute flags are
    // ignored. A group then stays audible if it or an ancestor is soloed. Without a solo, a mute
    // on a group reaches all its descendants.
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
        anySolo = anySolo || groups[g].solo;
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
        runtime.groupSilenced[g] = anySolo ? !GroupOrAncestorHas(runtime, g, &AudioMixerGroupConstant::solo)
                                           : GroupOrAncestorHas(runtime, g, &AudioMixerGroupConstant::mute);
    const AudioMixerEffectConstant* effects = runtime.constant->effects.Get();
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
        if (effects[e].type >= 0 && runtime.effects[e].dsp != nullptr)
            SetAudioEffectMuted(runtime.effects[e].dsp, runtime.groupSilenced[effects[e].groupIndex] != 0);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ApplyMixerRouting();
}

// Applies the bypass flags of the constant without waiting for the next update, and moves no
// transition forward.
void ApplyAudioMixerEffectBypass(AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < runtime.effectCount; ++e)
        if (runtime.effects[e].dsp != nullptr)
            ApplyBypass(runtime, e);
}

void ResumeAudioMixer(AudioMixerRuntime& runtime)
{
    FMOD::DSP* head = nullptr;
    // The head unit is switched on only after a real suspension, while the countdown restarts on
    // each call.
    if (runtime.suspended && runtime.groups[0] != nullptr)
    {
        MIXER_KIT_CHECK(runtime.groups[0]->getDSPHead(&head));
        if (head != nullptr)
            MIXER_KIT_CHECK(head->setActive(true));
    }
    runtime.suspended = false;
    // The countdown is in samples, so setting it to the sample rate gives one second, or 48000
    // samples at 48 kHz, before the mixer may be suspended again.
    runtime.VUFader(0).suspendCountdown.store(runtime.sampleRate, std::memory_order_relaxed);
}

// Switching off the head unit of group 0 stops the kit from processing it and the units that feed
// it. The suspended flag is set even without a head unit, and ResumeAudioMixer uses it to decide
// whether there is anything to switch back on.
void SuspendAudioMixer(AudioMixerRuntime& runtime)
{
    FMOD::DSP* head = nullptr;
    if (runtime.groups[0] != nullptr)
        MIXER_KIT_CHECK(runtime.groups[0]->getDSPHead(&head));
    if (head != nullptr)
        MIXER_KIT_CHECK(head->setActive(false));
    runtime.suspended = true;
}
