#pragma once
// An audio mixer's constant data: its groups, effects, snapshots and exposed parameters, laid out as one
// relocatable block (every array is an offset pointer into the same block) that the mixer object owns.
// The runtime only reads it.
//
// Parameters are numbered across the whole mixer: a snapshot holds one value per parameter, and
// groups, effects and exposed parameters name the parameters they use by index.
#include <cstdint>

#include "Runtime/Serialization/OffsetPtr.h"

// Effect types besides the kit's own unit types (1 to 999) and native plug-ins (1000 and above, the
// plug-in named by entry type - 1000 of the effect names).
enum AudioMixerEffectType : int32_t
{
    kAudioMixerEffectDuckVolume = -5,
    kAudioMixerEffectReceive = -4,
    kAudioMixerEffectSend = -3,
    kAudioMixerEffectEmbeddedFader = -2,
    kAudioMixerEffectFirstPlugin = 1000,
};

struct AudioMixerGroupIdentifier
{
    uint32_t words[4];
    bool operator==(const AudioMixerGroupIdentifier&) const = default;
};

struct AudioMixerGroupConstant
{
    int32_t parentIndex; // -1 for the master group, which is group 0
    uint32_t volumeIndex;
    uint32_t pitchIndex;
    bool mute;
    bool solo;
    bool bypassEffects;
};

struct AudioMixerEffectConstant
{
    int32_t type;               // AudioMixerEffectType or a kit unit type
    uint32_t groupIndex;
    int32_t sendTargetEffectIndex; // the receiving effect of a send; -1 none
    int32_t wetLevelIndex;      // -1 none
    int32_t secondLevelIndex;   // another effect whose wet gain scales this one's dry path; -1 none
    bool bypass;
    uint32_t parameterCount;
    OffsetPtr<uint32_t> parameterIndices; // one parameter index per effect parameter, in the unit's order
};

struct AudioMixerTransitionOverride
{
    uint32_t parameterIndex;
    int32_t transitionType;
};

// Transition curves from a snapshot's start value to its target value.
enum AudioMixerTransitionType : int32_t
{
    kAudioMixerTransitionLinear = 0,
    kAudioMixerTransitionSmoothstep = 1,
    kAudioMixerTransitionSquared = 2,
    kAudioMixerTransitionSquareRoot = 3,
    kAudioMixerTransitionBrickwallStart = 4,
    kAudioMixerTransitionBrickwallEnd = 5,
};

struct AudioMixerSnapshotConstant
{
    uint32_t valueCount; // the first snapshot's count is the mixer's parameter count
    OffsetPtr<float> values;
    int32_t transitionType;
    uint32_t overrideCount;
    OffsetPtr<AudioMixerTransitionOverride> overrides;
};

struct AudioMixerConstant
{
    uint32_t groupCount;
    OffsetPtr<AudioMixerGroupConstant> groups;
    OffsetPtr<AudioMixerGroupIdentifier> groupIdentifiers;
    OffsetPtr<char> groupNames; // one NUL-terminated name per group, in group order

    uint32_t effectCount;
    OffsetPtr<AudioMixerEffectConstant> effects;
    uint32_t effectNameCount;
    OffsetPtr<char> effectNames; // NUL-terminated names of the plug-in effects, in type order

    uint32_t sideChainBufferCount;

    uint32_t snapshotCount;
    OffsetPtr<AudioMixerSnapshotConstant> snapshots;

    uint32_t exposedParameterCount;
    OffsetPtr<uint32_t> exposedParameterIndices;
};
