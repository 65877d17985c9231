#pragma once
// The sound kit: a software mixer that the engine's audio code drives through the classes of namespace
// FMOD (System, Sound, Channel, ChannelGroup, DSP, DSPConnection) and the FMOD_* types beside them.
//
// Who calls it: the engine's audio manager, sound manager, channels, sources and mixer runtime, all on
// the main thread. The kit runs one thread of its own, the mixer, when the output is a real-time sink
// (the null sink or a sound device); with the manual and WAV sinks mixing happens on the calling thread
// (zsound hooks, SoundKitHooks.h).
//
// Threads and costs, the rules every method keeps:
// - Setters (volume, pitch, pan, bypass, mix, mute, pause, 3D values) are lock-free stores that the mixer
//   reads once per block; they never wait for a block to finish.
// - Topology changes (connecting, disconnecting, creating and releasing units, groups, sounds and
//   channels, playing) take the graph mutex; the mixer holds that mutex while it mixes one block, so a
//   topology call may wait for one block's mixing (about 0.1 ms for 32 voices, longer when a DSP read
//   callback is slow).
// - Engine callbacks other than DSP reads (the system callback, the 3D roll-off callback, the end callbacks
//   of channels that played out) run only inside System::update on the calling (main) thread, never under
//   the graph mutex, so they may call back into the kit freely. A channel ended by Channel::stop (or by
//   ChannelGroup::stop, or System::close) gets its end callback inside that call, on the caller's thread.
//   DSP create and release callbacks run inside System::createDSP and DSP::release. DSP read callbacks run
//   on the mixer thread inside a block and must not call topology methods.
// - Every allocation goes through the memory callbacks given to Memory_Initialize (malloc by default);
//   after warm-up the mixer allocates nothing per block.
// - The kit opens no file other than the WAV sink's, no URL and no socket, listens on nothing and loads
//   no library at run time.
//
// Names the engine uses are declared here. Values and operations that only our own tools and tests use
// (sink selection, failure injection, call trace, manual mixing) live in namespace zsound.
#include <cstdint>

// ---------------------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------------------

// Result codes 0 to 95; FMOD_ErrorString describes each, and any other code is "Unknown error.".
enum FMOD_RESULT : int
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 18,
    FMOD_ERR_FILE_COULDNOTSEEK = 19,
    FMOD_ERR_FILE_EOF = 21,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_UNSUPPORTED = 74,
};

const char* FMOD_ErrorString(FMOD_RESULT result);

// ---------------------------------------------------------------------------------------------------------
// Plain types and constants. The engine names the constants and records below; the kit's own names for the
// types they have (namespace zsound) come first.
// ---------------------------------------------------------------------------------------------------------

namespace FMOD
{
class System;
class Sound;
class DSP;
} // namespace FMOD

// The handle a channel callback receives; cast it to FMOD::Channel.
struct FMOD_CHANNEL;

enum FMOD_CHANNEL_CALLBACKTYPE : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

namespace zsound
{
typedef unsigned int InitFlags;
// Driver capability bits (none are defined: every driver mixes in software).
typedef unsigned int DriverCaps;
// Memory types handed to the memory callbacks in their low 16 bits: 1 and 2 stream data, 4 sample data,
// 8 DSP buffers; the kit's own records use kMemoryRecords.
typedef unsigned int MemoryType;
typedef unsigned int TimeUnit;
typedef unsigned int DebugLevel;
// Sample formats of sound data (kSoundFormat*).
typedef int SoundFormat;
// Resampling method; every value resamples by linear interpolation here.
typedef int Resampler;
// System callback kinds (kSystemCallback*).
typedef int SystemCallbackKind;
// Built-in unit types for System::createDSPByType (kDspType*).
typedef int DspType;
// Container types of sounds; the engine stores these numbers with its clips (kSoundType*).
enum SoundType : int
{
};
// Speaker modes 1 to 7 (kSpeakerMode*).
enum SpeakerMode : int
{
};
// Where the mixed sound goes (kOutput*).
enum OutputType : int
{
};
enum OpenState : int
{
};
enum ChannelIndex : int
{
};

typedef void* (*AllocCallback)(unsigned int size, MemoryType type);
typedef void* (*ReallocCallback)(void* ptr, unsigned int size, MemoryType type);
typedef void (*FreeCallback)(void* ptr, MemoryType type);

typedef FMOD_RESULT (*FileOpenCallback)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                        void** userdata);
typedef FMOD_RESULT (*FileCloseCallback)(void* handle, void* userdata);
typedef FMOD_RESULT (*FileReadCallback)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                        void* userdata);
typedef FMOD_RESULT (*FileSeekCallback)(void* handle, unsigned int pos, void* userdata);
// Fill data with datalen bytes of the user sound's PCM (in exinfo's format); NOTREADY: nothing yet, ask again.
typedef FMOD_RESULT (*PcmReadCallback)(FMOD::Sound* sound, void* data, unsigned int datalen);
// Move the user sound's PCM to position (frames, postype FMOD_TIMEUNIT_PCM) before the next read.
typedef FMOD_RESULT (*PcmSetPosCallback)(FMOD::Sound* sound, int subsound, unsigned int position, TimeUnit postype);
typedef FMOD_RESULT (*FileAsyncReadCallback)(void* info, void* userdata);
typedef FMOD_RESULT (*FileAsyncCancelCallback)(void* handle, void* userdata);

typedef FMOD_RESULT (*SystemCallback)(FMOD::System* system, SystemCallbackKind kind, void* data1, void* data2);
typedef FMOD_RESULT (*ChannelCallback)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                       void* data2);
typedef float (*RolloffCallback)(FMOD_CHANNEL* channel, float distance);

// What a unit's callbacks receive: the unit itself and a slot for the plug-in's own data.
struct DspState
{
    FMOD::DSP* unit;
    void* plugin;
};

typedef FMOD_RESULT (*DspCreateCallback)(DspState* state);
typedef FMOD_RESULT (*DspReleaseCallback)(DspState* state);
typedef FMOD_RESULT (*DspResetCallback)(DspState* state);
// Called once per block on the mixer thread: length frames of inChannels interleaved floats in, the same
// count of outChannels out (inChannels == outChannels == the output's speaker count).
typedef FMOD_RESULT (*DspReadCallback)(DspState* state, float* in, float* out, unsigned int length, int inChannels,
                                       int outChannels);
typedef FMOD_RESULT (*DspSetPositionCallback)(DspState* state, unsigned int position);
typedef FMOD_RESULT (*DspSetParameterCallback)(DspState* state, int index, float value);
typedef FMOD_RESULT (*DspGetParameterCallback)(DspState* state, int index, float* value, char* text);
} // namespace zsound

// Sound modes: a bit set. FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL is 50, FMOD_SOFTWARE | FMOD_3D |
// FMOD_LOOP_NORMAL is 82; both kinds mix in software here.
typedef unsigned int FMOD_MODE;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x00000001;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
constexpr FMOD_MODE FMOD_3D = 0x00000010;
constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;
constexpr FMOD_MODE FMOD_SOFTWARE = 0x00000040;
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x00000080;
constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x00000100;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x00000200;
constexpr FMOD_MODE FMOD_OPENRAW = 0x00000400;
constexpr FMOD_MODE FMOD_NONBLOCKING = 0x00010000;
constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x00020000;
constexpr FMOD_MODE FMOD_IGNORETAGS = 0x00040000;
constexpr FMOD_MODE FMOD_ACCURATETIME = 0x00080000;

constexpr zsound::SoundType FMOD_SOUND_TYPE_FSB = zsound::SoundType(8);
// Stereo is the engine's default speaker mode.
constexpr zsound::SpeakerMode FMOD_SPEAKERMODE_STEREO = zsound::SpeakerMode(2);
// Under the no-sound output the kit mixes in real time into nothing, so clocks run and sounds end as they
// would with a device.
constexpr zsound::OutputType FMOD_OUTPUTTYPE_NOSOUND = zsound::OutputType(1);
constexpr zsound::TimeUnit FMOD_TIMEUNIT_MS = 0x1;
constexpr zsound::TimeUnit FMOD_TIMEUNIT_PCM = 0x2;
constexpr zsound::TimeUnit FMOD_TIMEUNIT_RAWBYTES = 0x8;
constexpr zsound::InitFlags FMOD_INIT_NORMAL = 0;
constexpr zsound::ChannelIndex FMOD_CHANNEL_FREE = zsound::ChannelIndex(-1);
constexpr zsound::OpenState FMOD_OPENSTATE_READY = zsound::OpenState(0);
constexpr zsound::OpenState FMOD_OPENSTATE_ERROR = zsound::OpenState(2);

// Indices into a channel's delay table (the engine keeps arrays indexed by this type).
enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

// A channel's send into the global software reverb, in millibels.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int DryLevel;
    int Room;
    unsigned int Options;
    void* Target;
};

struct FMOD_DSP_PARAMETERDESC
{
    float minimum;
    float maximum;
    float defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

// A user unit's description for System::createDSP. channels 0 processes whatever count the network gives.
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;
    zsound::DspCreateCallback create;
    zsound::DspReleaseCallback release;
    zsound::DspResetCallback reset;
    zsound::DspReadCallback read;
    zsound::DspSetPositionCallback setPosition;
    int parameterCount;
    FMOD_DSP_PARAMETERDESC* parameters;
    zsound::DspSetParameterCallback setParameter;
    zsound::DspGetParameterCallback getParameter;
    void* userData;
};

// Extra information for System::createSound. Callers zero it and set cbsize to sizeof (216); a record of
// another size is refused as FMOD_ERR_INVALID_PARAM.
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;            // bytes of memory data, or frames of a user sound
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    zsound::SoundFormat format;
    unsigned int decodebuffersize;
    void* userdata;
    zsound::SoundType suggestedsoundtype;
    zsound::FileOpenCallback useropen;
    zsound::FileCloseCallback userclose;
    zsound::FileReadCallback userread;
    zsound::FileSeekCallback userseek;
    zsound::PcmReadCallback pcmreadcallback;     // a user sound's data, pulled by the kit
    zsound::PcmSetPosCallback pcmsetposcallback; // a user stream's seek
    void* reserved[15];             // room for later fields; callers leave it zero
};
static_assert(sizeof(void*) != 8 || sizeof(FMOD_CREATESOUNDEXINFO) == 216,
              "the engine writes cbsize 216: the record must keep that size on 64-bit targets");

// ---------------------------------------------------------------------------------------------------------
// Classes. Objects are made by the kit (System_Create, System::create*, playSound) and never by callers.
// ---------------------------------------------------------------------------------------------------------

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;

// Routes every kit allocation through the given callbacks (all three or none; none restores malloc).
// Only while no System exists: afterwards it answers zsound::kErrMemoryInUse. No pool is supported:
// poolmem must be null and poollen 0.
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, zsound::AllocCallback useralloc,
                              zsound::ReallocCallback userrealloc, zsound::FreeCallback userfree,
                              zsound::MemoryType memtypeflags);
FMOD_RESULT System_Create(System** system);
// 0 is silent; any other level prints every failing kit call to stderr.
FMOD_RESULT Debug_SetLevel(zsound::DebugLevel level);

// The kit's root: output, format, groups, units, sounds and the per-frame update. Main thread only.
class System
{
public:
    // Life: create → (configure) → init → (update per frame) → close → (configure) → init ... → release.
    FMOD_RESULT init(int maxchannels, zsound::InitFlags flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT release();
    // Delivers channel end callbacks, the system callback and the 3D roll-off answers, and (with the WAV
    // sink) mixes the blocks the virtual clock has reached. Call once per frame on the main thread.
    FMOD_RESULT update();

    // Output and drivers; set before init.
    FMOD_RESULT setOutput(zsound::OutputType output);
    FMOD_RESULT getOutput(zsound::OutputType* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriver(int* driver);
    // After init, on a sound device, reopens the output on the given device.
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriverCaps(int id, zsound::DriverCaps* caps, int* controlpaneloutputrate,
                              zsound::SpeakerMode* controlpanelspeakermode);

    // Format and buffers; set before init (afterwards zsound::kErrAlreadyInitialised).
    FMOD_RESULT setSpeakerMode(zsound::SpeakerMode speakermode);
    FMOD_RESULT getSpeakerMode(zsound::SpeakerMode* speakermode);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    // samplerate 8000 to 192000 (else FMOD_ERR_INVALID_PARAM); numoutputchannels 0 follows the speaker mode.
    FMOD_RESULT setSoftwareFormat(int samplerate, zsound::SoundFormat format, int numoutputchannels,
                                  int maxinputchannels, zsound::Resampler resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, zsound::SoundFormat* format, int* numoutputchannels,
                                  int* maxinputchannels, zsound::Resampler* resamplemethod, int* bits);
    // How many channels are mixed at once; the least important of the others advance silently.
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    // The size of each stream's ring of decoded frames (raw bytes count as 16-bit frames of the stream's
    // channels); at least 16 blocks whatever is asked.
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, zsound::TimeUnit filebuffersizetype);
    FMOD_RESULT setFileSystem(zsound::FileOpenCallback useropen, zsound::FileCloseCallback userclose,
                              zsound::FileReadCallback userread, zsound::FileSeekCallback userseek,
                              zsound::FileAsyncReadCallback userasyncread,
                              zsound::FileAsyncCancelCallback userasynccancel, int blockalign);

    // Callbacks, delivered inside update(). The system callback reports device-list changes that the host
    // passed on (zsound::NotifyDevicesChanged).
    FMOD_RESULT setCallback(zsound::SystemCallback callback);
    FMOD_RESULT set3DRolloffCallback(zsound::RolloffCallback callback);

    // 3D: settings and the listener (one listener, index 0). A 3D channel's gain is the roll-off callback's
    // answer (else an inverse roll-off between its min and max distance) and its pan follows the listener's
    // right-hand side; its 3D pan level blends both in (gain 1 + (roll-off - 1) x level; at 0 the channel is
    // 2D); motion along the line to the listener shifts its pitch (Doppler, within [0.1, 10]); its spread
    // narrows the pan towards the centre (none left at 180 degrees). All of these are refreshed in update().
    // The channel's 3D setters clamp distances, pan level [0, 1], spread [0, 360] and Doppler level [0, 5]
    // and answer OK; non-finite coordinates count as 0. Cone settings are kept but do not shape the mix.
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);

    // Groups, units, sounds and playing. Need init. createSound opens:
    // - a file by path, or through file callbacks (exinfo's useropen, else setFileSystem's); exinfo's
    //   fileoffset and length (0: to the end) bound the bytes read. A "scheme://" name without callbacks
    //   answers FMOD_ERR_FILE_NOTFOUND (the kit reaches no network); with callbacks the name is only passed on.
    // - encoded memory (zsound::kModeOpenMemory: exinfo->length bytes from fileoffset);
    // - raw PCM from memory (zsound::kModeOpenMemory | FMOD_OPENRAW, described by exinfo);
    // - a user sound (zsound::kModeOpenUser): exinfo->length frames laid out as exinfo describes, silent, or
    //   pulled from exinfo's pcmreadcallback (at open for a sample; as it plays for a stream, seeking through
    //   pcmsetposcallback); never more than length frames in all are asked for.
    // WAV, AIFF, FLAC, Ogg Vorbis and MPEG data is decoded to float frames (at most 8 channels, 8000-192000 Hz):
    // whole during the call (at most 256 MiB decoded), or with FMOD_CREATESTREAM as it plays, through a ring
    // that the system's stream thread fills (the file stays open until release). Data suggested as
    // FMOD_SOUND_TYPE_FSB must be our sample bank ("ZSB1", a 32-bit count, then an offset and a length per
    // sound from its start), whose sounds are decoded whole as sub-sounds; as a stream, or anything else,
    // it answers FMOD_ERR_FORMAT, as does data of no format above. A failing or short read answers
    // FMOD_ERR_FILE_BAD, as does a bank whose table points outside it.
    // With FMOD_NONBLOCKING the call returns at once and the open runs on the system's loader thread:
    // getOpenState says LOADING, then READY or ERROR (a source that answers NOTREADY for 30 s is an ERROR);
    // until READY the sound answers NOTREADY to what needs its data. Memory data must outlive the open.
    // playSound and playDSP take channels from the free pool only (FMOD_CHANNEL_FREE).
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(zsound::DspType type, DSP** dsp);
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                            Sound** sound);
    FMOD_RESULT playSound(zsound::ChannelIndex channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(zsound::ChannelIndex channelid, DSP* dsp, bool paused, Channel** channel);

    // Frames mixed since init (blocks × block length), split into two 32-bit words.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    System() = default;
    ~System() = default;
};

// Sample data in memory, played by channels. Main thread.
class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getLength(unsigned int* length, zsound::TimeUnit lengthtype);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, zsound::TimeUnit loopstarttype, unsigned int loopend,
                              zsound::TimeUnit loopendtype);
    // LOADING while a background open runs, then READY or ERROR. A stream reports how full its ring is and
    // whether it starves (its channel found the ring short and played silence, or a read waits on a source
    // answering NOTREADY); other sounds are 100 % buffered and never starve.
    FMOD_RESULT getOpenState(zsound::OpenState* openstate, unsigned int* percentbuffered, bool* starving);
    // A bank's sounds (0 for any other sound). A bank does not play itself (playSound answers
    // FMOD_ERR_UNSUPPORTED); its sub-sounds are released with it and refuse a release of their own.
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

// One voice: a sound or a unit playing into a channel group. A Channel* is a handle (a slot and a generation,
// never an address): once that play has ended, and its end callback has returned, every call on it answers
// FMOD_ERR_INVALID_HANDLE, also after the slot plays again. When every slot is busy, playSound takes the least
// important channel (highest priority value, then quietest) if its priority value is at least the default
// 128, else answers FMOD_ERR_CHANNEL_ALLOC; the taken channel's end callback follows in the next update, where
// getUserData and setUserData still work on its handle.
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    // On a stream the ring is refilled from the position before the call returns (the stream decodes on the
    // calling thread); the caller's file callbacks may run inside it.
    FMOD_RESULT setPosition(unsigned int position, zsound::TimeUnit postype);
    FMOD_RESULT getPosition(unsigned int* position, zsound::TimeUnit postype);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT setCallback(zsound::ChannelCallback callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Channel() = default;
    ~Channel() = default;
};

// A node of the group tree: a head unit (what the parent hears, effects added below it) over a tail unit
// (where channels and child groups mix). Volume, pitch and mute multiply down the tree.
class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT stop();
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

// A processing unit of the mix network: it sums its inputs (each scaled by its connection's mix) and, when
// active and not bypassed, runs its read callback over the sum. An inactive unit outputs silence and pulls
// nothing; a bypassed one passes the sum through.
class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of its chain, joining its inputs to its outputs.
    FMOD_RESULT remove();
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

// The edge from an input unit into an output unit; its mix scales what the input adds.
class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};
} // namespace FMOD

// ---------------------------------------------------------------------------------------------------------
// The kit's own numbering of the values above that the engine does not name.
// ---------------------------------------------------------------------------------------------------------
namespace zsound
{
// Results of our own.
constexpr FMOD_RESULT kErrNotInitialised = FMOD_RESULT(50);
constexpr FMOD_RESULT kErrAlreadyInitialised = FMOD_RESULT(51);
constexpr FMOD_RESULT kErrMemoryInUse = FMOD_RESULT(52);
constexpr FMOD_RESULT kErrOutputInit = FMOD_RESULT(60);
constexpr FMOD_RESULT kErrDspConnection = FMOD_RESULT(61);
constexpr FMOD_RESULT kErrChannelGroupLoop = FMOD_RESULT(63);
constexpr FMOD_RESULT kErrInvalidSpeaker = FMOD_RESULT(64);
constexpr FMOD_RESULT kErrFileWrite = FMOD_RESULT(65);
constexpr FMOD_RESULT kErrInjected = FMOD_RESULT(90);
constexpr int kResultCount = 96;

constexpr zsound::SoundType kSoundTypeUnknown = zsound::SoundType(0);
constexpr zsound::SoundType kSoundTypeAIFF = zsound::SoundType(1);
constexpr zsound::SoundType kSoundTypeFLAC = zsound::SoundType(6);
constexpr zsound::SoundType kSoundTypeSampleBank = FMOD_SOUND_TYPE_FSB;
constexpr zsound::SoundType kSoundTypeIT = zsound::SoundType(10);
constexpr zsound::SoundType kSoundTypeMOD = zsound::SoundType(12);
constexpr zsound::SoundType kSoundTypeMPEG = zsound::SoundType(13);
constexpr zsound::SoundType kSoundTypeOggVorbis = zsound::SoundType(14);
constexpr zsound::SoundType kSoundTypeRaw = zsound::SoundType(16);
constexpr zsound::SoundType kSoundTypeS3M = zsound::SoundType(17);
constexpr zsound::SoundType kSoundTypeWAV = zsound::SoundType(20);
constexpr zsound::SoundType kSoundTypeXM = zsound::SoundType(21);
constexpr zsound::SoundType kSoundTypeUser = zsound::SoundType(22);

constexpr zsound::SoundFormat kSoundFormatNone = 0;
constexpr zsound::SoundFormat kSoundFormatPCM8 = 1;
constexpr zsound::SoundFormat kSoundFormatPCM16 = 2;
constexpr zsound::SoundFormat kSoundFormatPCM24 = 3; // reported for 24-bit files; raw data cannot use it
constexpr zsound::SoundFormat kSoundFormatPCM32 = 4;
constexpr zsound::SoundFormat kSoundFormatPCMFloat = 5;

constexpr zsound::SpeakerMode kSpeakerModeMono = zsound::SpeakerMode(1);
constexpr zsound::SpeakerMode kSpeakerModeStereo = FMOD_SPEAKERMODE_STEREO;
constexpr zsound::SpeakerMode kSpeakerModeQuad = zsound::SpeakerMode(3);
constexpr zsound::SpeakerMode kSpeakerModeSurround = zsound::SpeakerMode(4);
constexpr zsound::SpeakerMode kSpeakerMode5Point1 = zsound::SpeakerMode(5);
constexpr zsound::SpeakerMode kSpeakerMode7Point1 = zsound::SpeakerMode(6);
// Five-point-one matrix-encoded into two channels.
constexpr zsound::SpeakerMode kSpeakerModeMatrix5Point1 = zsound::SpeakerMode(7);

// Outputs: kOutputDefault picks a sound device when one exists, else the null sink.
constexpr zsound::OutputType kOutputDefault = zsound::OutputType(0);
constexpr zsound::OutputType kOutputNull = FMOD_OUTPUTTYPE_NOSOUND;
constexpr zsound::OutputType kOutputManual = zsound::OutputType(2);
constexpr zsound::OutputType kOutputWav = zsound::OutputType(3);

// Memory types as the callbacks see them.
constexpr zsound::MemoryType kMemoryStreamFile = 1;
constexpr zsound::MemoryType kMemoryStreamDecode = 2;
constexpr zsound::MemoryType kMemorySampleData = 4;
constexpr zsound::MemoryType kMemoryDspBuffer = 8;
constexpr zsound::MemoryType kMemoryRecords = 16;
constexpr zsound::MemoryType kMemoryAll = 0xffffffffu;

// System callback kinds.
constexpr zsound::SystemCallbackKind kSystemCallbackDevicesChanged = 0;

// Open states besides ready and error.
constexpr zsound::OpenState kOpenStateLoading = zsound::OpenState(1);

// Sound modes of our own: name_or_data points at memory (exinfo->length bytes); a user sound is created
// silent with exinfo's length (frames), channels, rate and format.
constexpr FMOD_MODE kModeOpenMemory = 0x00000800;
constexpr FMOD_MODE kModeOpenUser = 0x00001000;

// Built-in unit types: a plain summing unit, and a gain unit whose parameter 0 is a linear gain.
constexpr zsound::DspType kDspTypeMixer = 1;
constexpr zsound::DspType kDspTypeGain = 2;
} // namespace zsound
