// The system: configuration, life (init, close, release, update), drivers, the factories of groups, units
// and sounds, playing, and the zsound operations on a system (sinks, clocks, capture).
#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Sound/KitHooks.h"
#include "Platform/Sound/KitInternal.h"
#include "Platform/Sound/KitStream.h"
#include "Platform/Sound/SoundKitHooks.h"

namespace zsound
{
namespace
{
// Turns public FMOD::System calls into work on one SystemImpl. The member functions near the end
// mostly just convert the handle and pass on to a helper here, which checks its arguments and
// works on the shared state. Configuration is stored first and read by Init, which builds the
// channel slots, the fixed mixing graph and then the sink; several setters therefore refuse to run
// once initialised is set. After that, groups, units and sounds are created and played, and Update
// must be called regularly to deliver end callbacks and device changes. TearDown undoes Init, both
// on close and when Init fails part way.
constexpr int kDefaultRate = 48000;

// Gives the output channel count for a mode when no explicit count was requested. 5.1 counts its
// low-frequency channel, hence 6. The matrix mode falls through to 2 because its surround content
// is encoded into a stereo pair.
int SpeakerChannels(zsound::SpeakerMode mode)
{
    if (mode == kSpeakerModeMono)
        return 1;
    if (mode == kSpeakerModeQuad)
        return 4;
    if (mode == kSpeakerModeSurround)
        return 5;
    if (mode == kSpeakerMode5Point1)
        return 6;
    if (mode == kSpeakerMode7Point1)
        return 8;
    return 2; // stereo and the matrix-encoded mode
}

// The default output offers the sound devices; the sinks that need no device offer one driver each.
int DriverCount(SystemImpl* s)
{
    // This can be 0 for the default output on a machine without sound devices, so callers that
    // check a driver index raise it to at least 1.
    return s->output == kOutputDefault ? DeviceCount(s) : 1;
}

// Frees everything init made; channels still in use end first, with their end callbacks.
void TearDown(SystemImpl* s)
{
    // The sink goes first, mirroring Init, which opens it last: the output must not be pulling
    // blocks from a graph that is being taken apart below.
    CloseSink(s);
    for (int i = 0; s->channels != nullptr && i < s->maxChannels; ++i)
        if (s->channels[i].state.load() != SlotState::Free)
            StopChannel(&s->channels[i]);
    DeliverEndedChannels(s); // stolen channels still waiting for their end callback
    UnregisterChannelHandles(s);
    // Taking the last element until the list is empty works because releasing a sound removes it
    // from the list; a release that left it there would make this loop endless. The units below
    // follow the same rule.
    while (!s->sounds.empty())
        ReleaseSound(s->sounds.back());
    StopLoaderThread(s);
    // Comes after the sounds, whose release closes their streams, so the thread's list is empty by
    // now. After a later init, the next stream opened starts a new thread, since this one has been
    // joined.
    StopStreamThread(s);
    while (!s->units.empty())
        ReleaseUnit(s->units.back());
    // Two passes on purpose: the connections of every group are cut before the first group is
    // destroyed, so no group is destroyed while another is still linked to it.
    for (GroupImpl* group : s->groups)
        DisconnectAll(group->head, true, true), DisconnectAll(group->tail, true, true);
    for (GroupImpl* group : s->groups)
        DestroyGroup(group);
    s->groups.clear();
    s->master = nullptr;
    DestroyUnit(s->soundcard);
    DestroyUnit(s->reverb);
    s->soundcard = s->reverb = nullptr;
    DestroyReverbState(s);
    // The slots were built by placement new in raw memory, so their destructors have to be run by
    // hand before Free. This needs maxChannels, which is therefore reset only further down.
    for (int i = 0; s->channels != nullptr && i < s->maxChannels; ++i)
        s->channels[i].~ChannelImpl();
    Free(s->channels, kMemoryRecords);
    s->channels = nullptr;
    // Assigning a new empty vector drops the old storage as well, where clear() would keep the
    // capacity reserved for the old channel count.
    s->freeSlots = KitVector<int>();
    s->endedSlots = KitVector<int>();
    s->stolenEnds = KitVector<StolenEnd>();
    s->voiceOrder = KitVector<int>();
    s->maxChannels = 0;
    s->initialised = false;
}

// Builds the fixed part of the graph: the soundcard unit as root, with the master group and the
// reverb as its inputs. It frees nothing on failure; Init answers any error with TearDown.
FMOD_RESULT BuildNetwork(SystemImpl* s)
{
    s->soundcard = CreateUnit(s, UnitKind::Soundcard, "Soundcard");
    s->reverb = CreateUnit(s, UnitKind::Reverb, "SFX Reverb");
    s->master = CreateGroup(s, "master");
    if (s->soundcard == nullptr || s->reverb == nullptr || s->master == nullptr)
        return FMOD_ERR_MEMORY;
    s->groups.push_back(s->master);
    if (CreateReverbState(s) != FMOD_OK)
        return FMOD_ERR_MEMORY;
    // The reverb is the root's last input: everything else is connected before it.
    FMOD_RESULT result = Connect(s->soundcard, s->master->head, nullptr);
    if (result == FMOD_OK)
        result = Connect(s->soundcard, s->reverb, nullptr);
    return result;
}

// Checks, allocates the channel slots, builds the graph and opens the sink. An error before the
// slots exist returns directly; from then on each failure goes through TearDown, so the system is
// left uninitialised and init can be tried again.
FMOD_RESULT Init(SystemImpl* s, int maxChannels)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    if (maxChannels < 1 || maxChannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    // An explicit count from setSoftwareFormat wins over the speaker mode. With a request of 0 and
    // the 5.1 mode this gives 6; with a request of 2 and the same mode it gives 2.
    s->outputChannels = s->requestedOutputChannels > 0 ? s->requestedOutputChannels : SpeakerChannels(s->speakerMode);
    s->blockIndex = 0;
    s->dspClock.store(0);
    s->channels = static_cast<ChannelImpl*>(Allocate(sizeof(ChannelImpl) * size_t(maxChannels), kMemoryRecords));
    if (s->channels == nullptr)
        return FMOD_ERR_MEMORY;
    for (int i = 0; i < maxChannels; ++i)
    {
        // Allocate returns raw memory, so each slot is constructed in place. The slot number is
        // the channel's own index in the array.
        ChannelImpl* c = new (&s->channels[i]) ChannelImpl();
        c->system = s;
        c->slot = i;
    }
    // Set only after every slot is constructed, because TearDown walks this many slots and runs
    // their destructors.
    s->maxChannels = maxChannels;
    s->initialised = true;
    FMOD_RESULT result = FMOD_OK;
    try
    {
        // The free slots form a ring described by freeHead and freeCount, and it starts full. With
        // 4 channels it holds 0, 1, 2, 3 with the head at 0 and a count of 4.
        s->freeSlots.resize(size_t(maxChannels));
        for (int i = 0; i < maxChannels; ++i)
            s->freeSlots[size_t(i)] = i;
        s->freeHead = 0;
        s->freeCount = size_t(maxChannels);
        // Reserving one entry per channel here means that these lists can grow to that size later
        // without allocating, and that running out of memory shows up now, as an init error.
        s->endedSlots.reserve(size_t(maxChannels));
        s->stolenEnds.reserve(size_t(maxChannels));
        s->voiceOrder.reserve(size_t(maxChannels));
        s->groups.reserve(16);
        s->units.reserve(16);
        s->sounds.reserve(16);
        result = RegisterChannelHandles(s) ? BuildNetwork(s) : FMOD_ERR_MEMORY;
    }
    catch (const std::bad_alloc&)
    {
        result = FMOD_ERR_MEMORY;
    }
    // The sink opens last, when the graph and the slots it draws on are complete.
    if (result == FMOD_OK)
        result = OpenSink(s);
    if (result != FMOD_OK)
        TearDown(s);
    return result;
}

// Closing a system that is not initialised succeeds and does nothing. The settings made before
// init, such as rate, block length and output, are not reset, so a following init uses them again.
FMOD_RESULT Close(SystemImpl* s)
{
    if (s->initialised)
        TearDown(s);
    return FMOD_OK;
}

// Close runs first because end callbacks may still be delivered there and need a living system.
// After DeleteRecord the handle is dead; RemoveLiveSystem pairs with the AddLiveSystem call in
// System_Create.
FMOD_RESULT Release(SystemImpl* s)
{
    Close(s);
    ReleaseDeviceAudio(s);
    DeleteRecord(s);
    RemoveLiveSystem();
    return FMOD_OK;
}

FMOD_RESULT Update(SystemImpl* s)
{
    if (!s->initialised)
        return kErrNotInitialised;
    Refresh3DChannels(s);
    // The result is kept rather than returned at once, so that a failure here does not hold back
    // the end callbacks or the device notice below; the caller still gets it at the end.
    FMOD_RESULT result = CatchUpWav(s);
    DeliverEndedChannels(s);
    // exchange takes the flag and clears it in one step. Several notifications between two updates
    // thus lead to one callback, and a change that arrives while no callback is set is used up
    // without being reported later.
    if (s->devicesChanged.exchange(false) && s->systemCallback != nullptr)
        s->systemCallback(static_cast<FMOD::System*>(s), kSystemCallbackDevicesChanged,
                          nullptr, nullptr);
    return result;
}

// The pointer is stored even when the system is not initialised, so after a close the caller gets
// null together with the error.
FMOD_RESULT GetMaster(SystemImpl* s, FMOD::ChannelGroup** out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = s->master;
    return s->initialised ? FMOD_OK : kErrNotInitialised;
}

FMOD_RESULT SetOutput(SystemImpl* s, zsound::OutputType output)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    if (output < kOutputDefault || output > kOutputWav)
        return FMOD_ERR_INVALID_PARAM;
    s->output = output;
    return FMOD_OK;
}

// After init, switching the device sink's driver reopens the device (the engine does so when the default
// device changed).
FMOD_RESULT SetDriver(SystemImpl* s, int driver)
{
    // With no sound device the count is 0, and max raises the limit to 1, so driver 0 can still be
    // selected.
    if (driver < 0 || driver >= std::max(DriverCount(s), 1))
        return FMOD_ERR_INVALID_PARAM;
    s->driver = driver;
    // Before init, or with a sink that is not a device, the number is just remembered. Otherwise
    // the open device has to be closed before the new one can take its place.
    if (!s->initialised || s->sink != SinkKind::Device)
        return FMOD_OK;
    CloseDevice(s);
    return OpenDevice(s);
}

FMOD_RESULT GetDriverCaps(SystemImpl* s, int id, zsound::DriverCaps* caps, int* rate, zsound::SpeakerMode* mode)
{
    if (id < 0 || id >= std::max(DriverCount(s), 1))
        return FMOD_ERR_INVALID_PARAM;
    // These values are the answer when there is no real device to ask: on a machine without
    // devices, or with another output type, driver 0 reports 48000 Hz stereo.
    int deviceRate = kDefaultRate;
    zsound::SpeakerMode deviceMode = FMOD_SPEAKERMODE_STEREO;
    if (DriverCount(s) > 0 && s->output == kOutputDefault)
        DeviceCaps(s, id, &deviceRate, &deviceMode);
    if (caps != nullptr)
        *caps = 0;
    if (rate != nullptr)
        *rate = deviceRate;
    if (mode != nullptr)
        *mode = deviceMode;
    return FMOD_OK;
}

FMOD_RESULT SetSpeakerMode(SystemImpl* s, zsound::SpeakerMode mode)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    // The range check relies on the order of the enumerators: mono has to stay the lowest and the
    // matrix mode the highest.
    if (mode < kSpeakerModeMono || mode > kSpeakerModeMatrix5Point1)
        return FMOD_ERR_INVALID_PARAM;
    s->speakerMode = mode;
    // Drops an earlier explicit channel count so that the mode decides at init. The later call
    // wins: asking for 6 outputs and then setting stereo gives 2 channels, while the reverse order
    // gives 6.
    s->requestedOutputChannels = 0;
    return FMOD_OK;
}

// Fixed before init, as the block length is what the rest is sized by. A stream's ring, for
// example, holds at least 16 blocks, which is 16384 frames at a length of 1024.
FMOD_RESULT SetDspBufferSize(SystemImpl* s, unsigned length, int buffers)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    if (length < 64 || length > 16384 || buffers < 2 || buffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    s->blockLength = length;
    s->numBuffers = buffers;
    return FMOD_OK;
}

FMOD_RESULT GetDspBufferSize(SystemImpl* s, unsigned* length, int* buffers)
{
    if (length != nullptr)
        *length = s->blockLength;
    if (buffers != nullptr)
        *buffers = s->numBuffers;
    return FMOD_OK;
}

FMOD_RESULT SetSoftwareFormat(SystemImpl* s, int rate, zsound::SoundFormat format, int outputs, int inputs,
                              zsound::Resampler resampler)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    // 0 outputs is valid and means that the speaker mode picks the count at init.
    if (rate < 8000 || rate > 192000 || outputs < 0 || outputs > kMaxOutputChannels || inputs < 0 ||
        inputs > kMaxOutputChannels)
        return FMOD_ERR_INVALID_PARAM;
    s->sampleRate = rate;
    s->softwareFormat = format;
    s->requestedOutputChannels = outputs;
    s->maxInputChannels = inputs;
    s->resampler = resampler;
    return FMOD_OK;
}

FMOD_RESULT GetSoftwareFormat(SystemImpl* s, int* rate, zsound::SoundFormat* format, int* outputs, int* inputs,
                              zsound::Resampler* resampler, int* bits)
{
    if (rate != nullptr)
        *rate = s->sampleRate;
    if (format != nullptr)
        *format = s->softwareFormat;
    // Before init this is the request, afterwards the count in use. With 5.1 and no explicit
    // request it reads 0 before init and 6 after.
    if (outputs != nullptr)
        *outputs = s->initialised ? s->outputChannels : s->requestedOutputChannels;
    if (inputs != nullptr)
        *inputs = s->maxInputChannels;
    if (resampler != nullptr)
        *resampler = s->resampler;
    // Reported as 32 whatever format was set, in line with the float samples that mixing produces.
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

FMOD_RESULT SetSoftwareChannels(SystemImpl* s, int count)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    if (count < 0 || count > 4095)
        return FMOD_ERR_INVALID_PARAM;
    s->softwareChannels = count;
    return FMOD_OK;
}

// Allowed at any time, but it takes effect when a stream is opened; streams already open keep
// their ring. 16384 raw bytes of a stereo sound come to 4096 frames, which a block length of 1024
// raises to the 16-block minimum of 16384. Milliseconds are converted with the sound's own rate,
// and a ring is capped at 4194304 frames.
FMOD_RESULT SetStreamBufferSize(SystemImpl* s, unsigned size, zsound::TimeUnit unit)
{
    if (size == 0 || (unit != FMOD_TIMEUNIT_RAWBYTES && unit != FMOD_TIMEUNIT_MS && unit != FMOD_TIMEUNIT_PCM))
        return FMOD_ERR_INVALID_PARAM;
    s->streamBufferSize = size;
    s->streamBufferUnit = unit;
    return FMOD_OK;
}

FMOD_RESULT Set3DSettings(SystemImpl* s, float doppler, float distance, float rolloff)
{
    // Written as negated comparisons so that NaN is refused too, since every comparison with NaN
    // is false. Doppler and rolloff may be 0, which the distance factor may not.
    if (!(doppler >= 0.0f) || !(distance > 0.0f) || !(rolloff >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    s->dopplerScale = doppler;
    s->distanceFactor = distance;
    s->rolloffScale = rolloff;
    return FMOD_OK;
}

FMOD_RESULT Get3DSettings(SystemImpl* s, float* doppler, float* distance, float* rolloff)
{
    if (doppler != nullptr)
        *doppler = s->dopplerScale;
    if (distance != nullptr)
        *distance = s->distanceFactor;
    if (rolloff != nullptr)
        *rolloff = s->rolloffScale;
    return FMOD_OK;
}

// There is one listener, index 0. A null vector leaves that attribute as it was, so a caller can
// move the listener without repeating its orientation.
FMOD_RESULT SetListener(SystemImpl* s, int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos != nullptr)
        s->listenerPosition = *pos;
    if (vel != nullptr)
        s->listenerVelocity = *vel;
    if (forward != nullptr)
        s->listenerForward = *forward;
    if (up != nullptr)
        s->listenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT CreateChannelGroup(SystemImpl* s, const char* name, FMOD::ChannelGroup** out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!s->initialised)
        return kErrNotInitialised;
    GroupImpl* group = CreateGroup(s, name);
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    // Held until the return, so that attaching the group, listing it and, on failure, undoing both
    // appear as one change to whoever else takes the graph lock.
    std::lock_guard<std::mutex> lock(s->graphMutex);
    FMOD_RESULT result = AttachGroup(s->master, group);
    if (result == FMOD_OK)
    {
        try
        {
            // The list is what TearDown destroys groups from, so a group that is attached but not
            // listed would outlive the system.
            s->groups.push_back(group);
        }
        catch (const std::bad_alloc&)
        {
            result = FMOD_ERR_MEMORY;
        }
    }
    if (result != FMOD_OK)
    {
        // Undoes whatever was done: either attaching failed or the list could not grow.
        // Connections and the master's child entry go before the group itself, so that nothing
        // keeps a pointer to it; the erase does nothing if the group was not yet among the
        // children.
        DisconnectAll(group->head, true, true);
        s->master->children.erase(std::remove(s->master->children.begin(), s->master->children.end(), group),
                                  s->master->children.end());
        DestroyGroup(group);
        return result;
    }
    *out = group;
    return FMOD_OK;
}

// Takes ownership of the unit: on success it sits in the system's list, on failure it is destroyed
// here and the caller must not touch it again.
FMOD_RESULT AddUnit(SystemImpl* s, DspUnit* unit, FMOD::DSP** out)
{
    try
    {
        std::lock_guard<std::mutex> lock(s->graphMutex);
        s->units.push_back(unit);
    }
    catch (const std::bad_alloc&)
    {
        // A user unit has already been through its create callback, so its release callback has to
        // run before the unit goes, or whatever create set up would be lost.
        if (unit->kind == UnitKind::User && unit->description.release != nullptr)
            unit->description.release(&unit->state);
        DestroyUnit(unit);
        return FMOD_ERR_MEMORY;
    }
    *out = unit;
    return FMOD_OK;
}

FMOD_RESULT CreateDsp(SystemImpl* s, FMOD_DSP_DESCRIPTION* description, FMOD::DSP** out)
{
    if (out == nullptr || description == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!s->initialised)
        return kErrNotInitialised;
    if (description->parameterCount < 0 || (description->parameterCount > 0 && description->parameters == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    // One byte longer than the field and zeroed, so a name that fills the whole field without a
    // terminator still ends properly here.
    char name[sizeof(description->name) + 1] = {};
    std::memcpy(name, description->name, sizeof(description->name));
    DspUnit* unit = CreateUnit(s, UnitKind::User, name);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    unit->description = *description;
    // The stored description keeps the field's own size, so its last byte is given up for the
    // terminator: a name that fills the field loses its final character here, while CreateUnit got
    // it whole.
    std::memcpy(unit->description.name, name, sizeof(unit->description.name) - 1);
    unit->description.name[sizeof(unit->description.name) - 1] = '\0';
    unit->userData.store(description->userData);
    // The create callback may already ask the unit for its user data.
    if (description->create != nullptr)
    {
        FMOD_RESULT result = description->create(&unit->state);
        if (result != FMOD_OK)
        {
            // A failed create gets no release call; the unit is just destroyed and the callback's
            // own error is passed on.
            DestroyUnit(unit);
            return result;
        }
    }
    return AddUnit(s, unit, out);
}

// Of the built-in types just the mixer and the gain can be made; the others are answered as
// unsupported, with the output pointer set to null.
FMOD_RESULT CreateDspByType(SystemImpl* s, zsound::DspType type, FMOD::DSP** out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!s->initialised)
        return kErrNotInitialised;
    if (type != kDspTypeMixer && type != kDspTypeGain)
        return FMOD_ERR_UNSUPPORTED;
    DspUnit* unit = CreateUnit(s, type == kDspTypeGain ? UnitKind::Gain : UnitKind::Mixer,
                               type == kDspTypeGain ? "Gain" : "Mixer");
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    return AddUnit(s, unit, out);
}

// Shared by playSound and playDSP, which pass either a sound or a generator and null for the
// other. The output handle is cleared first, so a refused play does not leave the caller with an
// old channel.
FMOD_RESULT Play(SystemImpl* s, zsound::ChannelIndex id, SoundImpl* sound, DspUnit* generator, bool paused,
                 FMOD::Channel** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (!s->initialised)
        return kErrNotInitialised;
    // Channels are always taken from the free ring; reusing a given channel is not offered.
    if (id != FMOD_CHANNEL_FREE || (sound == nullptr && generator == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    // The soundcard and reverb units belong to the system's fixed graph and cannot be played as
    // generators.
    if (generator != nullptr && generator->kind != UnitKind::User && generator->kind != UnitKind::Mixer &&
        generator->kind != UnitKind::Gain)
        return FMOD_ERR_INVALID_PARAM;
    if (sound != nullptr)
    {
        FMOD_RESULT usable = SoundUsable(sound);
        if (usable != FMOD_OK)
            return usable;
        if (!sound->subSounds.empty())
            return FMOD_ERR_UNSUPPORTED; // a bank plays through its sub-sounds
    }
    if (sound != nullptr && sound->stream != nullptr)
    {
        // A stream has one ring and so plays on one channel: a new play ends the old one (its end callback
        // follows in update) and starts from the beginning. A ready stream is never refused as not ready:
        // until its ring has the frames the channel plays silence.
        {
            std::lock_guard<std::mutex> lock(s->graphMutex);
            EndChannelsUsing(s, sound, nullptr);
        }
        // Done after the graph lock is released: a rewind may take the stream's decodeMutex and
        // decode a whole ring, which would hold up everyone waiting for the graph. If nothing was
        // consumed since the last start, the ring is reused and nothing is decoded.
        FMOD_RESULT rewound = RewindStream(sound->stream);
        if (rewound != FMOD_OK)
            return rewound;
    }
    return StartChannel(s, sound, generator, paused, out);
}

FMOD_RESULT GetDspClock(SystemImpl* s, unsigned* hi, unsigned* lo)
{
    // Loaded once, so both halves come from the same moment. A clock of 4294967301 gives 1 in hi
    // and 5 in lo.
    uint64_t clock = s->dspClock.load();
    if (hi != nullptr)
        *hi = unsigned(clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(clock);
    return FMOD_OK;
}

FMOD_RESULT UseWav(SystemImpl* s, const char* path)
{
    if (s->initialised)
        return kErrAlreadyInitialised;
    if (path == nullptr || path[0] == '\0')
        return FMOD_ERR_INVALID_PARAM;
    try
    {
        // Copies the terminator along with the text, so the stored characters can be used as a C
        // string and the caller's buffer may go away. The output type is changed after this, so
        // running out of memory leaves it as it was.
        s->wavPath.assign(path, path + std::strlen(path) + 1);
    }
    catch (const std::bad_alloc&)
    {
        return FMOD_ERR_MEMORY;
    }
    s->output = kOutputWav;
    return FMOD_OK;
}

FMOD_RESULT MixManual(SystemImpl* s, int blocks, float* out)
{
    if (!s->initialised)
        return kErrNotInitialised;
    if (s->sink != SinkKind::Manual)
        return FMOD_ERR_UNSUPPORTED;
    if (blocks < 0)
        return FMOD_ERR_INVALID_PARAM;
    // Block b starts b * BlockFloats() floats into out, so the caller's buffer must hold blocks
    // times that many. With a null out every block is rendered into the same internal buffer, each
    // over the last.
    for (int b = 0; b < blocks; ++b)
        RenderBlock(s, out != nullptr ? out + size_t(b) * s->BlockFloats() : s->sinkBlock);
    return FMOD_OK;
}
} // namespace
} // namespace zsound

using namespace zsound;

// The handle is stored before the null check, so a caller whose create fails for lack of memory
// finds null there. Only a system that was really made is counted as live.
FMOD_RESULT FMOD::System_Create(System** system)
{
    ZSOUND_ENTER("System_Create");
    if (system == nullptr)
        return Report("System_Create", FMOD_ERR_INVALID_PARAM);
    SystemImpl* s = NewRecord<SystemImpl>();
    *system = s;
    if (s == nullptr)
        return Report("System_Create", FMOD_ERR_MEMORY);
    AddLiveSystem();
    return FMOD_OK;
}

// The flags and the extra driver data are accepted for the interface's sake and have no effect.
FMOD_RESULT FMOD::System::init(int maxchannels, zsound::InitFlags, void*)
{
    ZSOUND_CALL("System::init", Init(Impl(this), maxchannels));
}
FMOD_RESULT FMOD::System::close() { ZSOUND_CALL("System::close", Close(Impl(this))); }
FMOD_RESULT FMOD::System::release() { ZSOUND_CALL("System::release", Release(Impl(this))); }
FMOD_RESULT FMOD::System::update() { ZSOUND_CALL("System::update", Update(Impl(this))); }
FMOD_RESULT FMOD::System::setOutput(zsound::OutputType output) { ZSOUND_CALL("System::setOutput", SetOutput(Impl(this), output)); }
FMOD_RESULT FMOD::System::getOutput(zsound::OutputType* output)
{
    ZSOUND_CALL("System::getOutput", Store(output, Impl(this)->output));
}
FMOD_RESULT FMOD::System::getNumDrivers(int* numdrivers)
{
    ZSOUND_CALL("System::getNumDrivers", Store(numdrivers, DriverCount(Impl(this))));
}
FMOD_RESULT FMOD::System::getDriver(int* driver) { ZSOUND_CALL("System::getDriver", Store(driver, Impl(this)->driver)); }
FMOD_RESULT FMOD::System::setDriver(int driver) { ZSOUND_CALL("System::setDriver", SetDriver(Impl(this), driver)); }
FMOD_RESULT FMOD::System::getDriverCaps(int id, zsound::DriverCaps* caps, int* controlpaneloutputrate,
                                        zsound::SpeakerMode* controlpanelspeakermode)
{
    ZSOUND_CALL("System::getDriverCaps",
                GetDriverCaps(Impl(this), id, caps, controlpaneloutputrate, controlpanelspeakermode));
}
FMOD_RESULT FMOD::System::setSpeakerMode(zsound::SpeakerMode speakermode)
{
    ZSOUND_CALL("System::setSpeakerMode", SetSpeakerMode(Impl(this), speakermode));
}
FMOD_RESULT FMOD::System::getSpeakerMode(zsound::SpeakerMode* speakermode)
{
    ZSOUND_CALL("System::getSpeakerMode", Store(speakermode, Impl(this)->speakerMode));
}
FMOD_RESULT FMOD::System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    ZSOUND_CALL("System::setDSPBufferSize", SetDspBufferSize(Impl(this), bufferlength, numbuffers));
}
FMOD_RESULT FMOD::System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    ZSOUND_CALL("System::getDSPBufferSize", GetDspBufferSize(Impl(this), bufferlength, numbuffers));
}
FMOD_RESULT FMOD::System::setSoftwareFormat(int samplerate, zsound::SoundFormat format, int numoutputchannels,
                                            int maxinputchannels, zsound::Resampler resamplemethod)
{
    ZSOUND_CALL("System::setSoftwareFormat",
                SetSoftwareFormat(Impl(this), samplerate, format, numoutputchannels, maxinputchannels, resamplemethod));
}
FMOD_RESULT FMOD::System::getSoftwareFormat(int* samplerate, zsound::SoundFormat* format, int* numoutputchannels,
                                            int* maxinputchannels, zsound::Resampler* resamplemethod, int* bits)
{
    ZSOUND_CALL("System::getSoftwareFormat", GetSoftwareFormat(Impl(this), samplerate, format, numoutputchannels,
                                                               maxinputchannels, resamplemethod, bits));
}
FMOD_RESULT FMOD::System::setSoftwareChannels(int numsoftwarechannels)
{
    ZSOUND_CALL("System::setSoftwareChannels", SetSoftwareChannels(Impl(this), numsoftwarechannels));
}
FMOD_RESULT FMOD::System::getSoftwareChannels(int* numsoftwarechannels)
{
    ZSOUND_CALL("System::getSoftwareChannels", Store(numsoftwarechannels, Impl(this)->softwareChannels));
}
FMOD_RESULT FMOD::System::setStreamBufferSize(unsigned int filebuffersize, zsound::TimeUnit filebuffersizetype)
{
    ZSOUND_CALL("System::setStreamBufferSize", SetStreamBufferSize(Impl(this), filebuffersize, filebuffersizetype));
}
FMOD_RESULT FMOD::System::setFileSystem(zsound::FileOpenCallback useropen, zsound::FileCloseCallback userclose,
                                        zsound::FileReadCallback userread, zsound::FileSeekCallback userseek,
                                        zsound::FileAsyncReadCallback, zsound::FileAsyncCancelCallback, int)
{
    ZSOUND_ENTER("System::setFileSystem");
    // Files are read synchronously by the decoder's threads; asynchronous reads and alignment are not used.
    SystemImpl* s = Impl(this);
    s->fileOpen = useropen;
    s->fileClose = userclose;
    s->fileRead = userread;
    s->fileSeek = userseek;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setCallback(zsound::SystemCallback callback)
{
    ZSOUND_ENTER("System::setCallback");
    Impl(this)->systemCallback = callback;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::set3DRolloffCallback(zsound::RolloffCallback callback)
{
    ZSOUND_ENTER("System::set3DRolloffCallback");
    Impl(this)->rolloffCallback = callback;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    ZSOUND_CALL("System::set3DSettings", Set3DSettings(Impl(this), dopplerscale, distancefactor, rolloffscale));
}
FMOD_RESULT FMOD::System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    ZSOUND_CALL("System::get3DSettings", Get3DSettings(Impl(this), dopplerscale, distancefactor, rolloffscale));
}
FMOD_RESULT FMOD::System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                                  const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    ZSOUND_CALL("System::set3DListenerAttributes", SetListener(Impl(this), listener, pos, vel, forward, up));
}
FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    ZSOUND_CALL("System::getMasterChannelGroup", GetMaster(Impl(this), channelgroup));
}
FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    ZSOUND_CALL("System::createChannelGroup", CreateChannelGroup(Impl(this), name, channelgroup));
}
FMOD_RESULT FMOD::System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    ZSOUND_CALL("System::createDSP", CreateDsp(Impl(this), description, dsp));
}
FMOD_RESULT FMOD::System::createDSPByType(zsound::DspType type, DSP** dsp)
{
    ZSOUND_CALL("System::createDSPByType", CreateDspByType(Impl(this), type, dsp));
}
FMOD_RESULT FMOD::System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                      Sound** sound)
{
    ZSOUND_CALL("System::createSound", CreateSound(Impl(this), name_or_data, mode, exinfo, sound));
}
// A null sound is passed on as null instead of being converted, so that Play can refuse it as an
// invalid parameter; playDSP does the same with its unit.
FMOD_RESULT FMOD::System::playSound(zsound::ChannelIndex channelid, Sound* sound, bool paused, Channel** channel)
{
    ZSOUND_CALL("System::playSound",
                Play(Impl(this), channelid, sound != nullptr ? Impl(sound) : nullptr, nullptr, paused, channel));
}
FMOD_RESULT FMOD::System::playDSP(zsound::ChannelIndex channelid, DSP* dsp, bool paused, Channel** channel)
{
    ZSOUND_CALL("System::playDSP",
                Play(Impl(this), channelid, nullptr, dsp != nullptr ? Impl(dsp) : nullptr, paused, channel));
}
FMOD_RESULT FMOD::System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    ZSOUND_CALL("System::getDSPClock", GetDspClock(Impl(this), hi, lo));
}
FMOD_RESULT FMOD::System::setUserData(void* userdata)
{
    ZSOUND_ENTER("System::setUserData");
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getUserData(void** userdata)
{
    ZSOUND_CALL("System::getUserData", Store(userdata, Impl(this)->userData));
}

namespace zsound
{
FMOD_RESULT UseWavSink(FMOD::System* system, const char* path)
{
    return system == nullptr ? FMOD_ERR_INVALID_PARAM : UseWav(Impl(system), path);
}

// Adds to the running total rather than setting it: two calls with 0.5 move the clock on by 1.0.
// The negated test refuses NaN as well as negative steps.
FMOD_RESULT AdvanceVirtualClock(FMOD::System* system, double seconds)
{
    if (system == nullptr || !(seconds >= 0.0))
        return FMOD_ERR_INVALID_PARAM;
    Impl(system)->virtualSeconds += seconds;
    return FMOD_OK;
}

FMOD_RESULT MixBlocks(FMOD::System* system, int blocks, float* out)
{
    return system == nullptr ? FMOD_ERR_INVALID_PARAM : MixManual(Impl(system), blocks, out);
}

// Just raises an atomic flag; the callback itself runs in the next Update, on the thread that
// calls it.
FMOD_RESULT NotifyDevicesChanged(FMOD::System* system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Impl(system)->devicesChanged.store(true);
    return FMOD_OK;
}

// Switching capture off here does not discard samples already collected; they wait for
// TakeCapture.
FMOD_RESULT SetCapture(FMOD::System* system, bool on)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Impl(system)->capturing.store(on);
    return FMOD_OK;
}

// Hands over everything captured so far, replacing what the caller's vector held, under the
// capture lock so that the buffer does not change during the move.
FMOD_RESULT TakeCapture(FMOD::System* system, std::vector<float>* samples)
{
    if (system == nullptr || samples == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = Impl(system);
    std::lock_guard<std::mutex> lock(s->captureMutex);
    *samples = std::move(s->capture);
    // A moved-from vector is valid but its content is unspecified, so it is cleared to make sure
    // the next capture starts empty.
    s->capture.clear();
    return FMOD_OK;
}
} // namespace zsound
