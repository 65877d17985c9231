#pragma once
// The kit's records behind the public classes. Each public class is an empty base; the record derives from
// it, and the public methods downcast `this`.
//
// Ownership and threads:
// - The main thread owns the configuration, the lists of groups, units and sounds, channel slots' engine
//   data (callback, user data, 3D values) and the output.
// - `SystemImpl::graphMutex` guards the topology: connections, group parents, which slots play what. The
//   mixer (MixBlock) holds it for one whole block. Lock order: graphMutex, then at most a stream's ringMutex
//   (KitStream.h).
// - Values the engine sets often (volumes, pitch, pan, mute, pause, bypass, active, mix) are atomics that
//   setters store without the mutex; the mixer reads each once per block (relaxed: a block may see a new
//   value one block late, never a torn one).
// - Fields marked "mixer" are touched only under graphMutex (by the mixer or a topology call).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Platform/Sound/KitMemory.h"
#include "Platform/Sound/SoundKit.h"
#include "Platform/Sound/SoundKitHooks.h"

namespace zsound
{
struct SystemImpl;
struct GroupImpl;
struct SoundImpl;
struct DspUnit;
struct StreamImpl;
struct ReverbState;

constexpr int kMaxOutputChannels = 8;
// Millibel levels at or below this are silence; above 1000 (+10 dB) they are cut to it.
constexpr int kReverbSilentMillibels = -10000;
constexpr int kReverbLoudestMillibels = 1000;

struct Connection : FMOD::DSPConnection
{
    DspUnit* input = nullptr;
    DspUnit* output = nullptr;
    std::atomic<float> mix{1.0f};
};

enum class UnitKind
{
    User,      // from a description; its read callback processes the sum of its inputs
    Mixer,     // sums its inputs
    Gain,      // sums its inputs and scales them by parameter 0
    GroupHead, // what a group's parent hears
    GroupTail, // where a group's channels and child groups mix
    Soundcard, // the root the output reads
    Reverb,    // the global software reverb
};

struct DspUnit : FMOD::DSP
{
    SystemImpl* system = nullptr;
    UnitKind kind = UnitKind::User;
    FMOD_DSP_DESCRIPTION description{};
    zsound::DspState state{};
    std::atomic<void*> userData{nullptr}; // read by callbacks on the mixer thread
    GroupImpl* group = nullptr; // for a group's head and tail: the group that owns the unit
    KitVector<Connection*> inputs;  // mixer
    KitVector<Connection*> outputs; // mixer
    std::atomic<bool> active{true};
    std::atomic<bool> bypass{false};
    std::atomic<float> gain{1.0f};
    float* inBlock = nullptr;  // block length × output channels: the sum of the inputs
    float* outBlock = nullptr; // what the unit gives its outputs
    uint64_t processedBlock = ~uint64_t(0); // mixer
};

struct GroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    DspUnit* head = nullptr;
    DspUnit* tail = nullptr;
    GroupImpl* parent = nullptr;     // mixer
    KitVector<GroupImpl*> children;  // mixer
    void* userData = nullptr;
    std::atomic<float> volume{1.0f};
    std::atomic<float> pitch{1.0f};
    std::atomic<bool> mute{false};
    std::atomic<bool> paused{false};
    // This block's playing channels, in slot order (mixer).
    int firstVoice = -1;
    int lastVoice = -1;
    // The tree's products for the current block (mixer).
    uint64_t resolvedBlock = ~uint64_t(0);
    float blockVolume = 1.0f;
    float blockPitch = 1.0f;
    bool blockPaused = false;
};

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    float* samples = nullptr; // frames × channels, converted to float when the sound is made
    uint32_t frames = 0;
    int channels = 1;
    float frequency = 48000.0f;
    FMOD_MODE mode = 0;
    zsound::SoundFormat format = kSoundFormatNone;
    zsound::SoundType type = kSoundTypeUnknown;
    int bits = 0;
    std::atomic<uint32_t> loopStart{0};
    std::atomic<uint32_t> loopEnd{0}; // inclusive
    void* userData = nullptr;
    StreamImpl* stream = nullptr; // a stream's decoder and ring; null for sounds held whole
    // A sample bank ("ZSB1") holds no frames of its own: its sounds are sub-sounds, decoded whole at open
    // and released with it.
    KitVector<SoundImpl*> subSounds;
    SoundImpl* bank = nullptr; // for a sub-sound: the bank it belongs to
    // A background open (FMOD_NONBLOCKING) fills the fields above on the loader thread and then publishes
    // READY or ERROR here; the main thread reads nothing else of the sound until then.
    std::atomic<zsound::OpenState> openState{FMOD_OPENSTATE_READY};
    FMOD_RESULT openResult = FMOD_OK;    // written before openState is published
    std::atomic<bool> cancel{false};     // released while a read waits on a starving callback
    std::atomic<bool> waiting{false};    // a read waits on a starving callback now
    // What a background open needs once createSound has returned.
    KitVector<char> pendingName;       // a path or callback name, copied
    const char* pendingData = nullptr; // memory data, which the caller keeps until the open is settled
    FMOD_CREATESOUNDEXINFO pendingInfo{};
    bool hasPendingInfo = false;
};

enum class SlotState : int
{
    Free,    // in the free ring
    Playing, // mixed every block while not paused
    Ended,   // played to its end; its end callback waits for System::update
    Ending,  // its end callback runs; the handle stays valid until it returns
};

struct ChannelImpl : FMOD::Channel
{
    SystemImpl* system = nullptr;
    int slot = 0;
    uint32_t generation = 0; // bumped by every play of the slot; part of the handle
    std::atomic<SlotState> state{SlotState::Free};

    // What plays and where (mixer; read without the lock only by the main thread, which writes them).
    SoundImpl* sound = nullptr;
    DspUnit* generator = nullptr;
    GroupImpl* group = nullptr;

    // Engine data (main thread).
    zsound::ChannelCallback callback = nullptr;
    void* userData = nullptr;
    std::atomic<int> priority{128}; // read by the mixer's voice choice
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    FMOD_VECTOR location{};
    FMOD_VECTOR velocity{};
    FMOD_VECTOR coneOrientation{0.0f, 0.0f, 1.0f};
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    float panLevel = 1.0f, spread = 0.0f, dopplerLevel = 1.0f;
    uint32_t delayHi[4] = {}, delayLo[4] = {};

    // Values the mixer reads once per block.
    std::atomic<float> volume{1.0f};
    std::atomic<float> frequency{48000.0f};
    std::atomic<float> pan{0.0f};
    std::atomic<float> gain3D{1.0f}; // distance attenuation, refreshed by System::update
    std::atomic<float> pan3D{0.0f};  // listener-relative pan, refreshed by System::update
    std::atomic<float> doppler3D{1.0f}; // pitch factor of motion, refreshed by System::update
    std::atomic<float> panLevel3D{0.0f};
    std::atomic<float> dryGain{1.0f};    // the reverb record's DryLevel as a gain
    std::atomic<float> reverbSend{1.0f}; // the reverb record's Room as a gain
    std::atomic<bool> paused{false};
    std::atomic<bool> mute{false};
    std::atomic<FMOD_MODE> mode{0};
    std::atomic<uint64_t> startClock{0}; // DSP clock at which it starts; 0 at once
    std::atomic<uint64_t> endClock{0};   // DSP clock at which it ends; 0 never
    std::atomic<uint64_t> pauseClock{0}; // DSP clock at which it pauses itself; 0 never
    std::atomic<uint64_t> seekFrame{~uint64_t(0)}; // a position asked for, taken at the next block
    std::atomic<uint32_t> playedFrame{0};          // the position after the last block

    // Mixer state.
    int nextVoice = -1;    // the next playing slot of the same group in this block
    bool audible = false;  // among the software channels mixed this block; otherwise it only advances
    uint64_t position = 0; // 32.32 frames
    float lastGains[kMaxOutputChannels] = {};
    float lastDry = 1.0f;
    float lastSend = 0.0f;
    bool gainsPrimed = false;
};

// A stolen channel's end callback, waiting for the next System::update (its slot already plays again).
struct StolenEnd
{
    uint64_t handle = 0;
    zsound::ChannelCallback callback = nullptr;
    void* userData = nullptr;
};

// Where mixed blocks go.
enum class SinkKind
{
    Device, // a sound device through SDL2, at the device's pace
    Null,   // real time, into nothing
    Manual, // the test mixes blocks itself
    Wav,    // a file, at the pace of the virtual clock
};

struct WavWriter;

struct SystemImpl : FMOD::System
{
    // Configuration (main thread; fixed while initialised).
    zsound::OutputType output = kOutputDefault;
    int driver = 0;
    zsound::SpeakerMode speakerMode = FMOD_SPEAKERMODE_STEREO;
    unsigned blockLength = 1024;
    int numBuffers = 4;
    int sampleRate = 48000;
    int requestedOutputChannels = 0;
    int maxInputChannels = 8;
    zsound::SoundFormat softwareFormat = kSoundFormatPCMFloat;
    zsound::Resampler resampler = 0;
    int softwareChannels = 32;
    unsigned streamBufferSize = 16384;
    zsound::TimeUnit streamBufferUnit = FMOD_TIMEUNIT_RAWBYTES;
    zsound::FileOpenCallback fileOpen = nullptr;
    zsound::FileCloseCallback fileClose = nullptr;
    zsound::FileReadCallback fileRead = nullptr;
    zsound::FileSeekCallback fileSeek = nullptr;
    KitVector<char> wavPath;
    void* userData = nullptr;

    // Callbacks and 3D (main thread).
    zsound::SystemCallback systemCallback = nullptr;
    zsound::RolloffCallback rolloffCallback = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    FMOD_VECTOR listenerPosition{}, listenerVelocity{};
    FMOD_VECTOR listenerForward{0.0f, 0.0f, 1.0f}, listenerUp{0.0f, 1.0f, 0.0f};
    std::atomic<bool> devicesChanged{false};
    zsound::ReverbEnvironment reverbEnvironment{}; // applied under graphMutex while initialised

    // The open system.
    bool initialised = false;
    int outputChannels = 2;
    int maxChannels = 0;
    std::mutex graphMutex;
    DspUnit* soundcard = nullptr;
    DspUnit* reverb = nullptr;
    ReverbState* reverbState = nullptr; // mixer, after init
    GroupImpl* master = nullptr;
    KitVector<GroupImpl*> groups;  // every live group, the master first
    KitVector<DspUnit*> units;     // every live unit the caller made
    KitVector<SoundImpl*> sounds;  // every live sound
    ChannelImpl* channels = nullptr; // maxChannels slots
    KitVector<int> freeSlots;      // a ring: slots are reused as late as possible
    size_t freeHead = 0, freeCount = 0;
    KitVector<int> endedSlots;     // scratch of update, reserved at init
    KitVector<StolenEnd> stolenEnds; // end callbacks of stolen channels, delivered by update
    StolenEnd* endingStolen = nullptr; // the stolen channel whose end callback runs now
    int handleIndex = -1;          // this system's place in the handle table while initialised
    KitVector<int> voiceOrder;     // scratch of the mixer's voice choice, reserved at init
    uint64_t blockIndex = 0;       // mixer
    std::atomic<uint64_t> dspClock{0};

    // Streams and background opens (KitStream.cpp, KitSound.cpp); both threads start on first need.
    std::mutex streamsMutex;
    std::condition_variable streamWake;
    KitVector<StreamImpl*> streams; // streamsMutex
    bool stopStreams = false;       // streamsMutex
    std::thread streamThread;
    std::mutex loaderMutex;
    std::condition_variable loaderWake;
    KitVector<SoundImpl*> loadQueue; // loaderMutex: sounds waiting for the loader thread
    SoundImpl* loadingSound = nullptr; // loaderMutex: the sound the loader opens now
    bool stopLoader = false;           // loaderMutex
    std::thread loaderThread;

    // The sink.
    SinkKind sink = SinkKind::Null;
    std::thread mixerThread;
    std::atomic<bool> stopMixer{false};
    float* sinkBlock = nullptr; // one block for the real-time and WAV sinks
    WavWriter* wav = nullptr;
    bool deviceAudioInitialised = false;
    uint32_t device = 0;        // the open SDL audio device, 0 when none
    size_t deviceBlockUsed = 0; // floats of sinkBlock already handed to the device
    double virtualSeconds = 0.0;
    uint64_t virtualBlocksMixed = 0;
    std::atomic<bool> capturing{false};
    std::mutex captureMutex;
    std::vector<float> capture; // test-only, outside the counted memory

    size_t BlockFloats() const { return size_t(blockLength) * size_t(outputChannels); }
};

inline SystemImpl* Impl(FMOD::System* s)
{
    return static_cast<SystemImpl*>(s);
}
inline GroupImpl* Impl(FMOD::ChannelGroup* g)
{
    return static_cast<GroupImpl*>(g);
}
inline SoundImpl* Impl(FMOD::Sound* s)
{
    return static_cast<SoundImpl*>(s);
}
inline DspUnit* Impl(FMOD::DSP* d)
{
    return static_cast<DspUnit*>(d);
}
inline Connection* Impl(FMOD::DSPConnection* c)
{
    return static_cast<Connection*>(c);
}

// --- DSP network (KitDsp.cpp); callers hold graphMutex unless stated ------------------------------------
DspUnit* CreateUnit(SystemImpl* system, UnitKind kind, const char* name);
void DestroyUnit(DspUnit* unit);
FMOD_RESULT Connect(DspUnit* output, DspUnit* input, Connection** connection);
void Disconnect(Connection* connection);
void DisconnectAll(DspUnit* unit, bool inputs, bool outputs);
// Releases a unit the caller made: its channels end, its chain is joined, its release callback runs.
FMOD_RESULT ReleaseUnit(DspUnit* unit);
// Runs the unit for the current block (once per block however many outputs pull it).
const float* ProcessUnit(DspUnit* unit);

// --- Groups (KitChannelGroup.cpp) ---------------------------------------------------------------------------
GroupImpl* CreateGroup(SystemImpl* system, const char* name);
// Attaches child below parent's tail, detaching it from its old parent (graphMutex held).
FMOD_RESULT AttachGroup(GroupImpl* parent, GroupImpl* child);
void DestroyGroup(GroupImpl* group);
// The tree's volume, pitch and pause for this block (graphMutex held).
void ResolveGroup(GroupImpl* group, uint64_t block);

// --- Channels (KitChannel.cpp) -------------------------------------------------------------------------------
FMOD_RESULT StartChannel(SystemImpl* system, SoundImpl* sound, DspUnit* generator, bool paused,
                         FMOD::Channel** channel);
// Ends the channel now and delivers its end callback on the calling thread (graphMutex not held).
void StopChannel(ChannelImpl* channel);
// Stops, without callbacks yet, every channel that plays the sound or unit (graphMutex held); their end
// callbacks follow in the next update.
void EndChannelsUsing(SystemImpl* system, SoundImpl* sound, DspUnit* generator);
// Delivers the end callbacks of channels that played out (main thread, graphMutex not held).
void DeliverEndedChannels(SystemImpl* system);
// Refreshes the distance gain and pan of 3D channels, calling the roll-off callback (main thread, no lock).
void Refresh3DChannels(SystemImpl* system);
bool ChannelValid(ChannelImpl* channel);
// Channel handles are slot and generation numbers, never addresses: a handle is resolved through the table of
// initialised systems, and a handle whose slot has ended or plays again resolves to null.
//   63      59 58   52 51     44 43                 12 11      0
//  +----------+-------+---------+---------------------+---------+
//  |    0     | sys+1 |    0    |     generation      |  slot   |
//  +----------+-------+---------+---------------------+---------+
FMOD::Channel* ChannelHandle(const ChannelImpl* channel);
ChannelImpl* ResolveChannel(const FMOD::Channel* handle);
// The stolen channel whose end callback runs now, when handle names it (main thread).
StolenEnd* EndingStolenChannel(const FMOD::Channel* handle);
// Gives an initialising system its place in the handle table; false when the table is full.
bool RegisterChannelHandles(SystemImpl* system);
void UnregisterChannelHandles(SystemImpl* system);

// --- Sounds (KitSound.cpp) ----------------------------------------------------------------------------------
FMOD_RESULT CreateSound(SystemImpl* system, const char* data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                        FMOD::Sound** out);
// Raw PCM laid out as exinfo describes (numchannels, defaultfrequency, format) from byteCount bytes of data,
// or, for a user sound, exinfo->length frames of silence (KitSound.cpp).
FMOD_RESULT LoadPcm(const unsigned char* data, size_t byteCount, bool user, const FMOD_CREATESOUNDEXINFO* exinfo,
                    SoundImpl* sound);
// PCM sample sizes and the conversion of little-endian PCM to floats in [-1, 1) (8-bit unsigned, 16- and
// 32-bit signed, float with NaN and infinities made 0); 0 bytes for a format raw data cannot use.
int PcmBytesPerSample(zsound::SoundFormat format);
void ConvertPcm(const unsigned char* in, zsound::SoundFormat format, size_t count, float* out);
// How long reads keep asking a source that answers NOTREADY (KitDecoder.cpp).
int64_t StarvingLimitMs();
// Decodes encoded data from a file, callbacks or memory into the sound's frames, channels, rate and type;
// with FMOD_OPENRAW, a file's or the callbacks' bytes are raw PCM (KitDecoder.cpp; main thread, no lock).
FMOD_RESULT DecodeSound(SystemImpl* system, const char* data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                        SoundImpl* sound);
// Ends the channels that play the sound (their callbacks follow in update) and frees it; a background open
// of it is cancelled or waited for, so no file callback of it runs after this returns.
FMOD_RESULT ReleaseSound(SoundImpl* sound);
// OK for a sound whose open is settled and succeeded; NOTREADY while it loads; the open's error after that.
FMOD_RESULT SoundUsable(const SoundImpl* sound);
// Ends the loader thread (close of the system; every sound is released by then).
void StopLoaderThread(SystemImpl* system);

// --- Mixer (KitMixer.cpp) ------------------------------------------------------------------------------------
// Mixes one block of every playing channel through the network into out (graphMutex held). When more
// channels play than the software channel count, the most important ones (lowest priority value, then
// loudest, then lowest slot) are mixed and the others only advance, silent, until they count again.
void MixBlock(SystemImpl* system, float* out);
// Mixes the group's playing channels into its tail for the current block; runs when the tail is pulled, so
// channels below an inactive unit neither sound nor advance (graphMutex held).
void MixGroupVoices(GroupImpl* group);

// --- Reverb (KitReverb.cpp) -----------------------------------------------------------------------------------
// 0 at or below -10000 mB, else 10^(mB / 2000).
float MillibelsToGain(int millibels);
// The lines and send blocks of the system's reverb, made at init for its rate and channels.
FMOD_RESULT CreateReverbState(SystemImpl* system);
void DestroyReverbState(SystemImpl* system);
// Takes reverbEnvironment into the lines (graphMutex held once the mixer may run).
void ApplyReverbEnvironment(SystemImpl* system);
// Starts a block: the sends of the last block become the reverb's input (graphMutex held).
void BeginReverbBlock(SystemImpl* system);
// Where a voice mixes when its block also feeds the reverb; null while the reverb is off.
float* ReverbScratch(SystemImpl* system);
// Adds frames [first, last) of the scratch block to the sends, the level ramping from one to the other.
void SendToReverb(SystemImpl* system, uint32_t first, uint32_t last, float fromLevel, float toLevel);
// The "SFX Reverb" unit's work: the tail of its inputs and of the last block's sends into out.
void RunReverb(SystemImpl* system, const float* in, float* out);

// --- Sinks (KitOutput.cpp, KitWavSink.cpp) -------------------------------------------------------------------
FMOD_RESULT OpenSink(SystemImpl* system);
void CloseSink(SystemImpl* system);
// Mixes one block for a sink and captures it when asked; takes graphMutex.
void RenderBlock(SystemImpl* system, float* out);
// The device sink (KitDeviceSink.cpp): sound devices offered by SDL2 audio.
int DeviceCount(SystemImpl* system);
void DeviceCaps(SystemImpl* system, int id, int* rate, zsound::SpeakerMode* mode);
FMOD_RESULT OpenDevice(SystemImpl* system);
void CloseDevice(SystemImpl* system);
void ReleaseDeviceAudio(SystemImpl* system);
FMOD_RESULT OpenWav(SystemImpl* system);
FMOD_RESULT WriteWav(SystemImpl* system, const float* block);
void CloseWav(SystemImpl* system);
// Mixes the WAV sink's blocks that the virtual clock has reached (main thread).
FMOD_RESULT CatchUpWav(SystemImpl* system);
// The getters' common answer: the value through the caller's pointer, or INVALID_PARAM for a null one.
template <class T>
FMOD_RESULT Store(T* out, T value)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = value;
    return FMOD_OK;
}

} // namespace zsound
