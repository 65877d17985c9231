/*
 * Turns plug-in effect definitions into units of the sound kit. A holder wraps a definition in a
 * counted description whose callbacks are the Forward functions. Instantiate makes an instance
 * with the plug-in's state and hands it to the kit as the unit's user data; each callback fetches
 * it from there, calls the plug-in's function if there is one and translates the result. The
 * instance is destroyed when the kit releases the unit, or by Instantiate when creation fails.
 * Holders of built-in kit types have no wrapper and skip all this. The master DSP, defined last,
 * advances the shared clock.
 */
#include "Runtime/Audio/AudioEffectDefinitions.h"

#include <atomic>
#include <cstring>

#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Core/Memory/Memory.h"

// The shared description of one definition: the kit description whose callbacks forward to the
// definition's, and the copies of the definition and its parameters that the units use. Shared by the
// holder and every live instance; freed with the last of them, so a unit outliving its holder (the
// master DSP) keeps a valid description.
struct AudioEffectWrapper
{
    // Starts at one for the holder; each instance adds one, so a holder with two live units stands
    // at 3.
    std::atomic<int> references{1};
    FMOD_DSP_DESCRIPTION description{};
    AudioEffectDefinition definition{};
    AudioEffectParameterDefinition* parameters = nullptr;
    FMOD_DSP_PARAMETERDESC* kitParameters = nullptr;
    // Owned copies of the description texts, one slot per parameter; a slot is null when the
    // plug-in gave no text.
    char** descriptions = nullptr;

    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// The engine side of one unit: the plug-in's state first, so a state pointer is an instance pointer.
struct AudioEffectInstance
{
    AudioEffectState state{};
    IntrusiveListNode<AudioEffectInstance> node{this};
    AudioEffectWrapper* wrapper = nullptr;
    // Null until createDSP has returned, so the create callback cannot rely on it.
    FMOD::DSP* unit = nullptr;
};
static_assert(offsetof(AudioEffectInstance, state) == 0, "callbacks turn the state back into its instance");

namespace
{
const FMOD_RESULT kEffectCallbackFailed = FMOD_ERR_UNSUPPORTED;

// Fails with an invalid handle once ForwardRelease has cleared the user data, so a late callback
// stops here instead of touching a freed instance.
FMOD_RESULT FetchEffectInstance(zsound::DspState* dspState, AudioEffectInstance** instance)
{
    void* userData = nullptr;
    FMOD_RESULT result = dspState->unit->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    if (userData == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    *instance = static_cast<AudioEffectInstance*>(userData);
    return FMOD_OK;
}

FMOD_RESULT ForwardResult(int pluginResult)
{
    return pluginResult == 0 ? FMOD_OK : kEffectCallbackFailed;
}

// Called before create and before each processed block, so a plug-in sees fresh clock values in
// both; the other callbacks see those of the last refresh.
void RefreshEffectState(AudioEffectState& state)
{
    const AudioClockRecord& clock = GetAudioClockRecord();
    const uint32_t shared = uint32_t(GetAudioStateFlags().load(std::memory_order_relaxed));
    const uint32_t copied = kAudioEffectStateUpdated | kAudioEffectStatePlayerPaused;
    std::atomic_ref<uint32_t> flags(state.flags);
    // Only the two shared bits are replaced. The muted and side chain bits live in the same word,
    // and SetAudioEffectMuted may change it from another thread, so the update uses atomic and/or
    // rather than a plain store that could lose that change.
    flags.fetch_and(~copied, std::memory_order_relaxed);
    flags.fetch_or(shared & copied, std::memory_order_relaxed);
    state.currentDSPTick = clock.dspClock.load(std::memory_order_relaxed);
    state.sampleRate = uint32_t(clock.sampleRate.load(std::memory_order_relaxed));
    state.dspBufferSize = uint32_t(clock.dspBufferSize.load(std::memory_order_relaxed));
}

AudioSpatializerData* NewSpatializerData()
{
    auto* data = static_cast<AudioSpatializerData*>(AllocateWithLabel(sizeof(AudioSpatializerData), 16, kMemAudio));
    std::memset(data, 0, sizeof(*data));
    for (int i = 0; i < 4; ++i)
    {
        // Index i * 5 walks the diagonal of a 4 by 4 matrix (0, 5, 10, 15), so both matrices start
        // as identity.
        data->listenerMatrix[i * 5] = 1.0f;
        data->sourceMatrix[i * 5] = 1.0f;
    }
    return data;
}

void FreeSpatializerData(AudioEffectState& state)
{
    FreeWithLabel(state.spatializerData, kMemAudio);
    state.spatializerData = nullptr;
}

// The instance was built by placement new in labelled memory, hence the explicit destructor, which
// also takes a tracked node off the holder's list. The wrapper is read out first and released
// last, because the instance holds the reference that may be keeping it alive.
void DestroyEffectInstance(AudioEffectInstance* instance)
{
    FreeSpatializerData(instance->state);
    AudioEffectWrapper* wrapper = instance->wrapper;
    instance->~AudioEffectInstance();
    FreeWithLabel(instance, kMemAudio);
    wrapper->Release();
}

FMOD_RESULT ForwardCreate(zsound::DspState* dspState)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    RefreshEffectState(instance->state);
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    // Made before the plug-in's create runs, so create can already use it, and Instantiate reads
    // the pointer from the state afterwards.
    if ((definition.flags & kAudioEffectSpatializer) != 0)
        instance->state.spatializerData = NewSpatializerData();
    return definition.create ? ForwardResult(definition.create(&instance->state)) : FMOD_OK;
}

FMOD_RESULT ForwardRelease(zsound::DspState* dspState)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    dspState->unit->setUserData(nullptr);
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    // The plug-in's release still needs the state, and the definition lies in the wrapper, so the
    // call comes before DestroyEffectInstance, which may free both.
    result = definition.release ? ForwardResult(definition.release(&instance->state)) : FMOD_OK;
    DestroyEffectInstance(instance);
    return result;
}

FMOD_RESULT ForwardReset(zsound::DspState* dspState)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return definition.reset ? ForwardResult(definition.reset(&instance->state)) : FMOD_OK;
}

FMOD_RESULT ForwardRead(zsound::DspState* dspState, float* in, float* out, unsigned int length, int inChannels,
                        int outChannels)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    AudioEffectState& state = instance->state;
    RefreshEffectState(state);
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    float* sideChain = (definition.flags & kAudioEffectSideChainTarget) != 0 ? state.sideChainBuffer : nullptr;
    // Sized by the input channels: 1024 frames of 2 channels are 8192 bytes. The buffer handed to
    // Instantiate must hold at least that for every block.
    const size_t sideChainBytes = size_t(length) * size_t(inChannels) * sizeof(float);
    // What the sender wrote belongs to the block that follows it; after a gap it is stale.
    if (sideChain != nullptr && state.currentDSPTick - state.previousDSPTick != length)
        std::memset(sideChain, 0, sideChainBytes);
    result = definition.process ? ForwardResult(definition.process(&state, in, out, length, inChannels, outChannels))
                                : FMOD_OK;
    if (sideChain != nullptr)
        std::memset(sideChain, 0, sideChainBytes);
    // Remembered for the gap test: with blocks of 1024, a step from 4096 to 5120 keeps the side
    // chain, while a step to 6144 clears it before processing.
    state.previousDSPTick = state.currentDSPTick;
    return result;
}

FMOD_RESULT ForwardSetPosition(zsound::DspState* dspState, unsigned int position)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return definition.setPosition ? ForwardResult(definition.setPosition(&instance->state, position)) : FMOD_OK;
}

FMOD_RESULT ForwardSetParameter(zsound::DspState* dspState, int index, float value)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return definition.setFloatParameter ? ForwardResult(definition.setFloatParameter(&instance->state, index, value))
                                        : FMOD_OK;
}

FMOD_RESULT ForwardGetParameter(zsound::DspState* dspState, int index, float* value, char* text)
{
    AudioEffectInstance* instance = nullptr;
    FMOD_RESULT result = FetchEffectInstance(dspState, &instance);
    if (result != FMOD_OK)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return definition.getFloatParameter
               ? ForwardResult(definition.getFloatParameter(&instance->state, index, value, text))
               : FMOD_OK;
}

char* CopyDescriptionText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocateWithLabel(bytes, 1, kMemAudio));
    std::memcpy(copy, text, bytes);
    return copy;
}

// Copies the parameter table and its texts, so the plug-in's own may go away once this returns,
// though its functions must stay callable.
AudioEffectWrapper* NewEffectWrapper(const AudioEffectDefinition& definition)
{
    AudioEffectWrapper* wrapper = ZentuNew<AudioEffectWrapper>(kMemAudio);
    wrapper->definition = definition;
    // A null table counts as no parameters whatever the definition claims; the corrected count is
    // stored too, since Release loops over it.
    const uint32_t count = definition.parameters != nullptr ? definition.parameterCount : 0;
    wrapper->definition.parameterCount = count;
    if (count > 0)
    {
        wrapper->parameters = static_cast<AudioEffectParameterDefinition*>(
            AllocateWithLabel(sizeof(AudioEffectParameterDefinition) * count, 16, kMemAudio));
        wrapper->kitParameters =
            static_cast<FMOD_DSP_PARAMETERDESC*>(AllocateWithLabel(sizeof(FMOD_DSP_PARAMETERDESC) * count, 16, kMemAudio));
        wrapper->descriptions = static_cast<char**>(AllocateWithLabel(sizeof(char*) * count, 16, kMemAudio));
        std::memcpy(wrapper->parameters, definition.parameters, sizeof(AudioEffectParameterDefinition) * count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& source = definition.parameters[i];
            FMOD_DSP_PARAMETERDESC& kit = wrapper->kitParameters[i];
            kit = FMOD_DSP_PARAMETERDESC{};
            kit.minimum = source.minimum;
            kit.maximum = source.maximum;
            kit.defaultValue = source.defaultValue;
            std::memcpy(kit.name, source.name, sizeof(kit.name));
            kit.name[sizeof(kit.name) - 1] = '\0';
            std::memcpy(kit.label, source.unit, sizeof(kit.label));
            kit.label[sizeof(kit.label) - 1] = '\0';
            wrapper->descriptions[i] = CopyDescriptionText(source.description);
            kit.description = wrapper->descriptions[i];
            // Repoints the copied table at the owned text; the memcpy above had brought over the
            // plug-in's pointer.
            wrapper->parameters[i].description = wrapper->descriptions[i];
        }
    }
    wrapper->definition.parameters = wrapper->parameters;
    wrapper->definition.name[sizeof(wrapper->definition.name) - 1] = '\0';

    FMOD_DSP_DESCRIPTION& description = wrapper->description;
    std::memcpy(description.name, wrapper->definition.name, sizeof(description.name));
    description.create = &ForwardCreate;
    description.release = &ForwardRelease;
    description.reset = &ForwardReset;
    description.read = &ForwardRead;
    description.setPosition = &ForwardSetPosition;
    description.setParameter = &ForwardSetParameter;
    description.getParameter = &ForwardGetParameter;
    description.parameterCount = int(count);
    description.parameters = wrapper->kitParameters;
    return wrapper;
}

// Passes the sound through unchanged and counts frames, not samples: 1024 stereo frames add 1024
// to the clock while 8192 bytes are copied.
int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    // The host data is the shared clock record itself (the master DSP is instantiated with it as effect
    // data too); the mixer thread is the only writer of the clock while the system runs.
    static_cast<AudioClockRecord*>(state->effectData)->dspClock.fetch_add(length, std::memory_order_relaxed);
    std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
    return 0;
}
} // namespace

void AudioEffectWrapper::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (uint32_t i = 0; i < definition.parameterCount; ++i)
        FreeWithLabel(descriptions[i], kMemAudio);
    FreeWithLabel(descriptions, kMemAudio);
    FreeWithLabel(kitParameters, kMemAudio);
    FreeWithLabel(parameters, kMemAudio);
    ZentuDelete(this, kMemAudio);
}

// With trackInstances the destructor releases the units still alive; without it they can outlive
// the holder, each keeping the wrapper through its own reference.
AudioEffectHolder::AudioEffectHolder(const AudioEffectDefinition& definition, bool trackInstances)
    : m_Wrapper(NewEffectWrapper(definition)), m_TracksInstances(trackInstances)
{
}

AudioEffectHolder::AudioEffectHolder(zsound::DspType builtinType) : m_BuiltinType(builtinType) {}

AudioEffectHolder::~AudioEffectHolder()
{
    // Each release unlinks its instance from the list (the release forwarding).
    m_Instances.ForEach([](AudioEffectInstance& instance) { instance.unit->release(); });
    if (m_Wrapper != nullptr)
        m_Wrapper->Release();
}

const AudioEffectDefinition* AudioEffectHolder::GetDefinition() const
{
    return m_Wrapper != nullptr ? &m_Wrapper->definition : nullptr;
}

const char* AudioEffectHolder::GetName() const
{
    return m_Wrapper != nullptr ? m_Wrapper->definition.name : "";
}

FMOD::DSP* AudioEffectHolder::Instantiate(FMOD::System* system, void* effectData, float* sideChainBuffer,
                                          AudioSpatializerData** spatializerData)
{
    if (spatializerData != nullptr)
        *spatializerData = nullptr;
    FMOD::DSP* unit = nullptr;
    if (m_Wrapper == nullptr)
        return system->createDSPByType(m_BuiltinType, &unit) == FMOD_OK ? unit : nullptr;

    auto* instance = static_cast<AudioEffectInstance*>(AllocateWithLabel(sizeof(AudioEffectInstance), 16, kMemAudio));
    new (instance) AudioEffectInstance();
    AudioEffectState& state = instance->state;
    state.structureSize = kAudioEffectStateSize;
    state.effectData = effectData;
    state.sideChainBuffer = sideChainBuffer;
    state.hostData = &GetAudioClockRecord();
    state.hostAPIVersion = kAudioEffectHostAPIVersion;
    if ((m_Wrapper->definition.flags & kAudioEffectSideChainTarget) != 0)
        state.flags |= kAudioEffectStateSideChainTarget;
    // Taken before createDSP because both ways of ending an instance, the kit's release and the
    // failure path below, give a reference back.
    m_Wrapper->Retain();
    instance->wrapper = m_Wrapper;
    if (m_TracksInstances)
        m_Instances.PushBack(instance->node);
    // The description is shared by the holder's units, so this must be set just before each
    // createDSP: the create callback reaches its instance through it. Two calls on one holder must
    // not overlap.
    m_Wrapper->description.userData = instance;

    if (system->createDSP(&m_Wrapper->description, &unit) != FMOD_OK || unit == nullptr)
    {
        // The kit dropped the unit without its release: the state and what create made are ours to free.
        DestroyEffectInstance(instance);
        return nullptr;
    }
    instance->unit = unit;
    // Valid only now, since ForwardCreate fills it during createDSP; it stays null for an effect
    // that is no spatializer.
    if (spatializerData != nullptr)
        *spatializerData = state.spatializerData;
    return unit;
}

// For units made by an effect holder only: the user data is taken for an instance without a check,
// and a script filter's unit, for one, stores something else there. A unit with no user data is
// left alone.
void SetAudioEffectMuted(FMOD::DSP* unit, bool muted)
{
    void* userData = nullptr;
    if (unit == nullptr || unit->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return;
    std::atomic_ref<uint32_t> flags(static_cast<AudioEffectInstance*>(userData)->state.flags);
    if (muted)
        flags.fetch_or(kAudioEffectStateMuted, std::memory_order_relaxed);
    else
        flags.fetch_and(~uint32_t(kAudioEffectStateMuted), std::memory_order_relaxed);
}

// Callbacks other than process stay null, which the forwarding treats as success. The effect data
// must be the clock record, because MasterDSPProcess casts it without a check.
AudioEffectDefinition MakeMasterDSPDefinition()
{
    AudioEffectDefinition definition{};
    definition.structureSize = sizeof(AudioEffectDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
    definition.process = &MasterDSPProcess;
    return definition;
}
