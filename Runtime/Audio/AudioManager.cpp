/*
 * Owns the sound kit's system: opens it from the stored settings, builds the channel groups,
 * drives the per-frame work and tears it all down again. Awake opens the system, or resets it when
 * the settings differ from those it was opened with. A reset closes and reopens the same system
 * object, then walks the intrusive lists so that clips, sources, listeners and filters rebuild
 * what the closing freed. Device changes arrive through a kit callback that just sets flags, which
 * Update acts on after the kit's own update. The kit's memory, file and rolloff callbacks are also
 * here.
 */
#include "Runtime/Audio/AudioManager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/FastPow2.h"
#include "Runtime/Audio/ScriptSampleBuffers.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TimeManager.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioManager"

namespace
{
constexpr float kDefaultVolume = 1.0f;
constexpr int kDefaultSpeakerMode = 2;
constexpr int kDefaultVirtualVoiceCount = 512;
constexpr int kDefaultRealVoiceCount = 32;
// Exempt from the cap to the driver's speaker mode in ConfigureFMODOutput, which compares modes as
// plain numbers.
constexpr int kMatrixEncodedSpeakerMode = 7;
constexpr unsigned int kStreamBufferBytes = 64000;
constexpr int kMaximumInputChannels = 8;
// Reserved before the first holder is added, so the array that GetEffectDefinitions hands out need
// not move while it holds up to 1024 entries.
constexpr size_t kEffectDefinitionReserve = 1024;

// Null selects the managed notification; see DispatchConfigurationChanged.
AudioConfigurationChangedHandler s_ConfigurationChangedHandler;
// The output requests are statics, not members, so they can be set before a manager exists.
// InitializeFMODSystem reads them at the next opening, and a WAV path takes precedence over an
// output type.
zsound::OutputType s_RequestedOutput = zsound::kOutputDefault;
EngineString s_RequestedWavPath;

// --- Kit memory: the kit's memory type picks the label. ----------------------------------------------
MemoryLabel LabelForKitMemory(zsound::MemoryType type)
{
    // The low 16 bits alone pick the label: 0x10002 is masked to 2 and counts as stream memory. A
    // value with several of these bits set, such as 3, falls to the general label. Allocation,
    // reallocation and freeing share this mapping so that a block is freed under the label it was
    // made with, as long as the kit passes the same type.
    switch (type & 0xFFFFu)
    {
    case 1:
    case 2:
        return kMemFMODStream;
    case 4:
        return kMemFMODSample;
    case 8:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* AllocateKitMemory(unsigned int size, zsound::MemoryType type)
{
    return AllocateWithLabel(size, 16, LabelForKitMemory(type), kAllocateMayFail);
}

void* ReallocateKitMemory(void* pointer, unsigned int size, zsound::MemoryType type)
{
    return ReallocateWithLabel(pointer, size, 16, LabelForKitMemory(type), kAllocateMayFail);
}

void FreeKitMemory(void* pointer, zsound::MemoryType type)
{
    FreeWithLabel(pointer, LabelForKitMemory(type));
}

// --- Kit files: every file the kit opens goes through the engine's file system. ----------------------
FMOD_RESULT OpenKitFile(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FileSystem* files = GetFileSystem();
    if (files == nullptr || name == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    FileAccessor* accessor = ZentuNew<FileAccessor>(kMemAudio);
    if (accessor == nullptr)
        return FMOD_ERR_MEMORY;
    const EngineString path = files->ToAbsolutePath(name);
    if (!accessor->OpenPath(FileEntry(path.c_str()), kFileRead))
    {
        // The kit receives no handle on failure and so will not call CloseKitFile; the accessor
        // has to go here.
        ZentuDelete(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    *fileSize = unsigned(accessor->GetSize());
    *handle = accessor;
    // From here on the handle carries ownership of the accessor, until CloseKitFile deletes it.
    return FMOD_OK;
}

FMOD_RESULT CloseKitFile(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    // The result is kept in a local because the accessor is deleted whether or not closing
    // succeeded.
    const bool closed = accessor->Close();
    ZentuDelete(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT ReadKitFile(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t count = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizeBytes, buffer, &count))
        return FMOD_ERR_FILE_BAD;
    *bytesRead = unsigned(count);
    // A short read delivers its bytes and reports the end of the file together: with 1000 bytes
    // left, a request for 4096 sets the count to 1000 and returns FMOD_ERR_FILE_EOF.
    return count < sizeBytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT SeekKitFile(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    // Widening the unsigned position to 64 bits keeps offsets above 2 GB positive.
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(position), kFileOriginBegin) ? FMOD_OK
                                                                                          : FMOD_ERR_FILE_BAD;
}

// The kit's distance is not used: a channel's owner (an audio source) computes its own attenuation. A
// channel of no owner, or of another kind of record, keeps full gain.
float RolloffForChannel(FMOD_CHANNEL* channel, float)
{
    // Called by the kit for the gain of a 3D channel. The channel's user data leads to the sound
    // channel instance and from there to its owner; a break at any step of that chain gives 1, so
    // the channel stays audible.
    void* userData = nullptr;
    if (channel == nullptr || reinterpret_cast<FMOD::Channel*>(channel)->getUserData(&userData) != FMOD_OK)
        return 1.0f;
    SoundChannelInstance* instance = SoundUserDataGeneric<SoundChannelInstance>::GetOwner(userData);
    if (instance == nullptr || instance->m_Owner == nullptr)
        return 1.0f;
    return instance->m_Owner->GetSpatializedAttenuation();
}

void InvokeManagedConfigurationChanged(bool deviceWasChanged)
{
    ScriptingInvocation invocation;
    invocation.InitWithMethodName("ZentuEngine.dll", "ZentuEngine", "AudioSettings",
                                  "InvokeOnAudioConfigurationChanged");
    invocation.AddBoolArgument(deviceWasChanged);
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

int ReadDebugLevelOption()
{
    // A missing option gives 0, and so does a value that does not begin with a number, because
    // atoi returns 0 for it.
    const EngineString value = GetFirstCommandLineArgumentValue("fmoddebuglevel");
    return value.empty() ? 0 : std::atoi(value.c_str());
}

template <class T>
void ClampSetting(T& value, T low, T high)
{
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

template <class T>
T* FirstOf(IntrusiveList<T>& list)
{
    // ForEach has no early exit here, so the walk goes to the end and keeps the first element it
    // met. An empty list gives null.
    T* first = nullptr;
    list.ForEach([&](T& element) {
        if (first == nullptr)
            first = &element;
    });
    return first;
}
} // namespace

// --- Construction, settings and transfer ------------------------------------------------------------

namespace
{
// The engine's event for rebuilding the managed sample arrays (the second global callback list): makes
// the buffers object when there is none, then releases and re-allocates its arrays.
void ReinitScriptSampleBuffers()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetScriptSampleBuffers().Reinit();
}
} // namespace

// Opens nothing: the system is made by Awake, after the stored settings have been read. Until then
// the null m_FMODSystem makes Update, GetDSPClock and the reset return early.
AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(kDefaultVolume), m_RolloffScale(1.0f), m_DopplerFactor(1.0f),
      m_DefaultSpeakerMode(kDefaultSpeakerMode), m_SampleRate(0), m_DSPBufferSize(0),
      m_VirtualVoiceCount(kDefaultVirtualVoiceCount), m_RealVoiceCount(kDefaultRealVoiceCount),
      m_DisableAudio(false), m_AppliedVolume(1.0f), m_ListenerPaused(false), m_PlayerPaused(false),
      m_FMODSystem(nullptr), m_ChannelGroup_FMODMaster(nullptr), m_ChannelGroup_FX_IgnoreVolume(nullptr),
      m_ChannelGroup_FX_UseVolume(nullptr), m_ChannelGroup_NoFX_IgnoreVolume(nullptr),
      m_ChannelGroup_NoFX_UseVolume(nullptr), m_MasterDSP(nullptr), m_DriverCaps(0),
      m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO), m_ActiveSpeakerMode(kDefaultSpeakerMode), m_ActiveSampleRate(0),
      m_ActiveDSPBufferSize(0), m_ActiveVirtualVoiceCount(kDefaultVirtualVoiceCount),
      m_ActiveRealVoiceCount(kDefaultRealVoiceCount), m_LastErrorCode(0), m_SoundManager(nullptr),
      m_ConfigurationChangePending(false), m_DeviceWasChanged(false), m_ResetRequested(false),
      m_ConfigurationCallbackDepth(0), m_EffectDefinitions(kMemAudio), m_OutputData{1, false, true},
      m_ScriptSampleBuffers(nullptr)
{
    // Once per process however many managers are made; the handler reaches the manager in its slot.
    GetGlobalCallbacks().list1.Unregister(&ReinitScriptSampleBuffers);
    GetGlobalCallbacks().list1.Register(&ReinitScriptSampleBuffers);
}

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below are numbers, a string and a flag, with no object references for a remapping
    // pass to change.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_Volume, "m_Volume", 2048);
        transfer.Transfer(m_RolloffScale, "Rolloff Scale");
        transfer.Transfer(m_DopplerFactor, "Doppler Factor");
        transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
        transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
        transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
        transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
        // The string can end at any byte and the flag below takes a single one, so the stream is
        // aligned after both. The order of the transfers and these alignments are part of the
        // stored layout.
        transfer.Align();
        transfer.Transfer(m_DisableAudio, "m_DisableAudio");
        transfer.Align();
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(AudioManager)

void AudioManager::Reset()
{
    // Only the stored settings go back to their defaults. An open system keeps running as it is
    // until Awake compares them with the m_Active values.
    Super::Reset();
    m_Volume = kDefaultVolume;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = kDefaultSpeakerMode;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = kDefaultVirtualVoiceCount;
    m_RealVoiceCount = kDefaultRealVoiceCount;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN would pass the comparisons and reach the kit: stored floats fall back to their defaults.
    if (std::isnan(m_Volume))
        m_Volume = kDefaultVolume;
    if (std::isnan(m_RolloffScale))
        m_RolloffScale = 1.0f;
    if (std::isnan(m_DopplerFactor))
        m_DopplerFactor = 1.0f;
    // Both bounds are allowed values: a volume of 1.5 becomes 1, and one of exactly 1 stays.
    ClampSetting(m_Volume, 0.0f, 1.0f);
    ClampSetting(m_RolloffScale, 0.0f, 10.0f);
    ClampSetting(m_DopplerFactor, 0.0f, 10.0f);
    ClampSetting(m_DefaultSpeakerMode, 1, 7);
    // Zero stays a valid value for the sample rate and for the buffer size below:
    // ConfigureFMODOutput then leaves the kit's default in place.
    ClampSetting(m_SampleRate, 0, 96000);
    ClampSetting(m_DSPBufferSize, 0, 8192);
    // The lower bound of 1 here and on the next line keeps the kit from being opened with no
    // voices at all.
    ClampSetting(m_VirtualVoiceCount, 1, 4095);
    ClampSetting(m_RealVoiceCount, 1, 255);
}

// --- Opening the system -----------------------------------------------------------------------------

bool AudioManager::CheckFMODInitResult(FMOD_RESULT result, const char* prefix)
{
    if (result == FMOD_OK)
        return true;
    // The text and code of the latest failure stay stored; a later success does not clear them.
    // Returning false lets the opening steps stop at the first failed call.
    m_LastErrorText = DescribeFMODResult(result);
    m_LastErrorCode = int(result);
    const ScratchString message = FormatToScratchString("%s%s", prefix, m_LastErrorText.c_str());
    ErrorString(message.c_str());
    return false;
}

void AudioManager::CopyRequestedConfiguration()
{
    // The m_Active values record what the system was opened with. ConfigureFMODOutput takes this
    // copy before it lowers the speaker mode, and InitializeFMODSystem takes it again once the
    // opening has succeeded.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
}

bool AudioManager::ActiveConfigurationDiffers() const
{
    // Compares the settings that the kit takes while it is being opened. Volume, Doppler and
    // rolloff are left out because Awake applies them to a running system.
    return m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
           m_ActiveSpeakerMode != m_DefaultSpeakerMode || m_ActiveVirtualVoiceCount != m_VirtualVoiceCount ||
           m_ActiveRealVoiceCount != m_RealVoiceCount;
}

bool AudioManager::ConfigureFMODOutput()
{
    // The settings up to init must be made while the system is closed: the kit fixes output,
    // speaker mode, mix format, buffer size and software channels when it initializes.
    int driverCount = 0;
    if (!CheckFMODInitResult(m_FMODSystem->getNumDrivers(&driverCount), "FMOD failed to get number of drivers ... "))
        return false;
    if (driverCount == 0 || m_DisableAudio)
    {
        // Without a driver the no-sound output lets the remaining steps run as usual, and groups
        // and units are still made.
        if (!CheckFMODInitResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND),
                                 "FMOD failed to initialize nosound device ... "))
            return false;
    }

    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    if (!CheckFMODInitResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode),
                             "FMOD failed to get driver capabilities ... "))
        return false;

    CopyRequestedConfiguration();
    // The mode is capped to what the driver reports: a requested 6 on a driver of mode 2 becomes
    // 2, while 7 passes unchanged.
    if (int(m_DriverSpeakerMode) < m_ActiveSpeakerMode && m_ActiveSpeakerMode != kMatrixEncodedSpeakerMode)
        m_ActiveSpeakerMode = int(m_DriverSpeakerMode);

    const PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    const bool recording = playerSettings != nullptr && playerSettings->prepareIOSForRecording;
    const bool overrideMusic = playerSettings != nullptr && playerSettings->overrideIPodMusic;
    // Recording wins when both settings are on and gives 4. Mixing with other audio depends on the
    // music setting alone, and without player settings the result is 1 with mixing allowed.
    m_OutputData.sessionCategory = recording ? 4 : (overrideMusic ? 2 : 1);
    m_OutputData.forceSpeakerOutput = false;
    m_OutputData.mixWithOthers = !overrideMusic;

    if (m_FMODSystem->setSpeakerMode(zsound::SpeakerMode(m_ActiveSpeakerMode)) != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        if (!CheckFMODInitResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO),
                                 "FMOD failed to set speaker mode ... "))
            return false;
    }

    // Only the length of a block is a setting. The kit sets length and count in one call, so the
    // present count is read first and passed back.
    if (m_DSPBufferSize != 0)
    {
        unsigned int bufferLength = 0;
        int bufferCount = 0;
        if (!CheckFMODInitResult(m_FMODSystem->getDSPBufferSize(&bufferLength, &bufferCount),
                                 "FMOD failed to get DSP Buffer size ... "))
            return false;
        if (!CheckFMODInitResult(m_FMODSystem->setDSPBufferSize(unsigned(m_DSPBufferSize), bufferCount),
                                 "FMOD failed to set DSP Buffer size ... "))
            return false;
    }

    int defaultRate = 0;
    zsound::SoundFormat format = 0;
    zsound::Resampler resampler = 0;
    if (!CheckFMODInitResult(
            m_FMODSystem->getSoftwareFormat(&defaultRate, &format, nullptr, nullptr, &resampler, nullptr),
            "FMOD failed to get driver capabilities ... "))
        return false;
    // A rate of 0 asks for the kit's own. If the kit rejects the requested rate as invalid, the
    // default is tried once more below; other errors end the opening.
    const int rate = m_ActiveSampleRate != 0 ? m_ActiveSampleRate : defaultRate;
    FMOD_RESULT result = m_FMODSystem->setSoftwareFormat(rate, format, 0, kMaximumInputChannels, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(defaultRate, format, 0, kMaximumInputChannels, resampler);
    if (!CheckFMODInitResult(result, "FMOD failed to get driver capabilities ... "))
        return false;

    // Real voices are the channels mixed at the same time, virtual voices the channels that can
    // play at all. With 32 and 512, up to 512 may play and 32 of them are mixed.
    if (!CheckFMODInitResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                             "FMOD failed to set software channel count ... "))
        return false;

    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &m_OutputData);
    if (result != FMOD_OK)
    {
        // The device may be absent or taken. The second attempt uses the null output, and its
        // result alone decides whether opening fails.
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &m_OutputData);
    }
    return CheckFMODInitResult(result, "FMOD failed to initialize ... ");
}

bool AudioManager::InitializeFMODSystem()
{
    if (m_DisableAudio)
        return false;
    FMOD::Debug_SetLevel(zsound::DebugLevel(ReadDebugLevelOption()));
    // True at the first opening only. CloseFMODSystem keeps the system object, so a reset skips
    // this block and the allocator and file callbacks stay installed. The allocator has to be set
    // before System_Create, since the kit allocates from then on.
    if (m_FMODSystem == nullptr)
    {
        // Refused only while another system exists (another manager in the same process); the kit
        // then keeps the allocator it has.
        FMOD::Memory_Initialize(nullptr, 0, &AllocateKitMemory, &ReallocateKitMemory, &FreeKitMemory,
                                zsound::kMemoryAll);
        if (!CheckFMODInitResult(FMOD::System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            // Callers take a null pointer as the sign that there is no system. When a later step
            // fails, the system stays and the groups may be null instead.
            m_FMODSystem = nullptr;
            return false;
        }
        m_FMODSystem->setFileSystem(&OpenKitFile, &CloseKitFile, &ReadKitFile, &SeekKitFile, nullptr, nullptr, -1);
    }
    // A refusal leaves the kit's default output, which plays as well.
    if (!s_RequestedWavPath.empty())
        zsound::UseWavSink(m_FMODSystem, s_RequestedWavPath.c_str());
    else if (s_RequestedOutput != zsound::kOutputDefault)
        m_FMODSystem->setOutput(s_RequestedOutput);
    if (!ConfigureFMODOutput())
        return false;
    if (!CheckFMODInitResult(m_FMODSystem->setStreamBufferSize(kStreamBufferBytes, FMOD_TIMEUNIT_RAWBYTES),
                             "FMOD failed to initialize ... "))
        return false;
    if (!CheckFMODInitResult(m_FMODSystem->setCallback(&AudioManager::SystemCallback),
                             "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckFMODInitResult(m_FMODSystem->set3DRolloffCallback(&RolloffForChannel),
                             "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!CheckFMODInitResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                             "FMOD failed to setup channel groups ... "))
        return false;

    // Filled before the master unit exists, because that unit's process callback runs on the mixer
    // thread and advances the clock in this record.
    AudioClockRecord& clock = GetAudioClockRecord();
    int sampleRate = 0;
    m_FMODSystem->getSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    clock.sampleRate.store(sampleRate, std::memory_order_relaxed);
    clock.dspBufferSize.store(m_DSPBufferSize, std::memory_order_relaxed);
    unsigned int clockHigh = 0, clockLow = 0;
    m_FMODSystem->getDSPClock(&clockHigh, &clockLow);
    clock.dspClock.store((uint64_t(clockHigh) << 32) | clockLow, std::memory_order_relaxed);

    {
        // The holder goes away at the end of this block. It is made without instance tracking, so
        // its destructor leaves the unit alive; CloseFMODSystem releases the unit through
        // m_MasterDSP.
        AudioEffectHolder masterHolder(MakeMasterDSPDefinition(), false);
        m_MasterDSP = masterHolder.Instantiate(m_FMODSystem, &clock, nullptr, nullptr);
    }
    ZENTU_FMOD_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    struct GroupToCreate
    {
        const char* name;
        FMOD::ChannelGroup** group;
    };
    const GroupToCreate groups[] = {{"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume},
                                    {"FX_UseVol", &m_ChannelGroup_FX_UseVolume},
                                    {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume},
                                    {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume}};
    for (const GroupToCreate& group : groups)
        if (!CheckFMODInitResult(m_FMODSystem->createChannelGroup(group.name, group.group),
                                 "FMOD failed to setup channel groups ... "))
            return false;
    // Parent first, then child. The UseVol groups hang below the IgnoreVol ones, so the volume set
    // on them leaves channels of the parents alone. Filters on FX_IgnoreVol are heard on both FX
    // groups, and the NoFX branch bypasses them by joining at the master.
    FMOD::ChannelGroup* const links[][2] = {{m_ChannelGroup_FMODMaster, m_ChannelGroup_FX_IgnoreVolume},
                                            {m_ChannelGroup_FX_IgnoreVolume, m_ChannelGroup_FX_UseVolume},
                                            {m_ChannelGroup_FMODMaster, m_ChannelGroup_NoFX_IgnoreVolume},
                                            {m_ChannelGroup_NoFX_IgnoreVolume, m_ChannelGroup_NoFX_UseVolume}};
    for (FMOD::ChannelGroup* const* link : links)
        if (!CheckFMODInitResult(link[0]->addGroup(link[1]), "FMOD failed to setup channel groups ... "))
            return false;

    // Needs the groups linked, because it finds its target by following the inputs below the
    // master group.
    RerouteReverb();
    // The second copy undoes the capped speaker mode. If 6 was requested and the driver gave 2,
    // keeping 2 would make ActiveConfigurationDiffers true on each Awake and reset the system
    // again and again.
    CopyRequestedConfiguration();
    // Made last and deleted by CloseFMODSystem, so each successful opening gets a fresh one.
    m_SoundManager = ZentuNew<SoundManager>(kMemAudio);
    return true;
}

void AudioManager::RerouteReverb()
{
    // Moves the kit's reverb units from beside the master group to below it, so that their output
    // passes through the master group's units as well. The graph is read after an update of the
    // kit.
    m_FMODSystem->update();
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    ZENTU_FMOD_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster));
    if (dspMaster == nullptr)
        return;
    // The parent is where the reverb units are looked for. The target is reached by following
    // input 0 twice, starting at the head of the master group.
    ZENTU_FMOD_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL));
    ZENTU_FMOD_CHECK(dspMaster->getInput(0, &dspTarget, NULL));
    if (dspMasterParent == nullptr || dspTarget == nullptr)
        return;
    ZENTU_FMOD_CHECK(dspTarget->getInput(0, &dspTarget, NULL));
    if (dspTarget == nullptr)
        return;
    int numInputs = 0;
    ZENTU_FMOD_CHECK(dspMasterParent->getNumInputs(&numInputs));
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        ZENTU_FMOD_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL));
        // A null slot is skipped, and a unit of any other name keeps its connection.
        if (dspToBeRerouted == nullptr)
            continue;
        char namebuf[256] = {};
        ZENTU_FMOD_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL));
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // Drops the outputs and keeps the inputs: whatever feeds the reverb goes on doing so, and
        // the reverb just gets a new place to send its result.
        ZENTU_FMOD_CHECK(dspToBeRerouted->disconnectAll(false, true));
        ZENTU_FMOD_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
        // The parent lost this input: the next one moved into its index.
        --n;
        // With three inputs and the reverb at index 1, the next pass looks at index 1 again with
        // two inputs left, which is the former input 2.
        --numInputs;
    }
}

// --- Applying settings ------------------------------------------------------------------------------

void AudioManager::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    if (m_DisableAudio)
        return;
    // A null system means it was not opened yet or could not be created, so a later Awake tries
    // again.
    if (m_FMODSystem == nullptr)
    {
        InitializeFMODSystem();
        m_ListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // After a fresh opening the two sets are equal and nothing happens. A changed sample rate in
    // the settings reopens the system; a changed volume does not.
    if (ActiveConfigurationDiffers())
    {
        ResetSoundSystem();
        if (m_FMODSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    // The groups are null when opening stopped after the system had been made. The volume goes to
    // the two UseVol groups alone, which is what keeps the IgnoreVol channels at full level.
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(m_Volume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(m_Volume);
    m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

// --- Per-frame and fixed-step updates ---------------------------------------------------------------

void AudioManager::ProcessScheduledSources()
{
    // Starts the sources whose channels were begun paused. The callback unlinks the node it is
    // visiting, so ForEach must allow the current element to leave the list.
    m_ScheduledSources.ForEach([this](AudioSourceLink& source) {
        m_Sources.PushBack(source.m_SourceNode);
        source.m_ScheduledNode.Unlink();
        // Parameters go before the pause state: resumed first, the channel could sound for a
        // moment without its buffered parameters. A source that should be paused stays so, because
        // UpdatePauseState decides that.
        source.ApplyScheduledParameters();
        source.UpdatePauseState();
    });
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    // Without a time manager the mixers still update, with a step of zero.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    m_Mixers.ForEach([deltaTime](AudioMixerLink& mixer) { mixer.Update(deltaTime); });
    // Scheduled sources join the active list before the walk below, so they are updated in the
    // same frame. Listeners go before sources, which then measure from this frame's listener
    // position.
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioListenerLink& listener) { listener.Update(); });
    m_Sources.ForEach([](AudioSourceLink& source) { source.Update(); });

    int sampleRate = 0;
    // Asked each frame because the rate can change with the device; a failed query leaves the last
    // known rate.
    if (m_FMODSystem->getSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr) == FMOD_OK)
        GetAudioClockRecord().sampleRate.store(sampleRate, std::memory_order_relaxed);
    std::atomic<int32_t>& flags = GetAudioStateFlags();
    int32_t value = flags.load(std::memory_order_relaxed);
    // The updated bit is set and not cleared here, while the paused bit follows m_PlayerPaused in
    // both directions. Other bits in the shared value are kept.
    value |= kAudioStateUpdated;
    value = m_PlayerPaused ? (value | kAudioStatePlayerPaused) : (value & ~int32_t(kAudioStatePlayerPaused));
    flags.store(value, std::memory_order_relaxed);

    // The WAV file is mixed up to where the game clock has come, so a run at a fixed frame time writes the
    // same samples every time.
    if (!s_RequestedWavPath.empty() && time != nullptr)
        zsound::AdvanceVirtualClock(m_FMODSystem, time->GetUnscaledDeltaTime());
    m_FMODSystem->update();
    // Reset here and not in SystemCallback: the kit is still at work on the system while it calls
    // back, and closing it then would pull it away underneath. The flag is cleared first, so a
    // request made during the reset is kept for the next frame.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetSoundSystem();
    }
    DispatchConfigurationChanged();
}

void AudioManager::FixedUpdateAudioManager()
{
    // Listeners go first, as in Update. Both kinds receive both updates, and a listener acts on
    // the one its velocity mode names.
    m_Listeners.ForEach([](AudioListenerLink& listener) { listener.FixedUpdate(); });
    m_Sources.ForEach([](AudioSourceLink& source) { source.FixedUpdate(); });
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangePending)
        return;
    // Both flags are cleared before the handler runs, because the handler may change the
    // configuration and so raise a new notification from within this call.
    m_ConfigurationChangePending = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // The depth counts nested notifications: the first call sees 0, one raised inside its handler
    // sees 1, and a third level sees 2 and logs the error. Both branches reach the decrement, so
    // later changes are reported again.
    if (m_ConfigurationCallbackDepth++ < 2)
        (s_ConfigurationChangedHandler ? s_ConfigurationChangedHandler : &InvokeManagedConfigurationChanged)(
            deviceWasChanged);
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    --m_ConfigurationCallbackDepth;
}

FMOD_RESULT AudioManager::SystemCallback(FMOD::System* system, zsound::SystemCallbackKind kind, void*, void*)
{
    if (kind != zsound::kSystemCallbackDevicesChanged)
        return FMOD_OK;
    int driverCount = 0;
    FMOD_RESULT result = system->getNumDrivers(&driverCount);
    if (result != FMOD_OK)
        return result;
    // With no device left there is nothing to switch to, and no notification is raised.
    if (driverCount == 0)
        return FMOD_OK;
    // Driver 0 stands for the default device. The flags below are set whether or not switching
    // works, so scripts hear of the change in the next dispatch.
    result = system->setDriver(0);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr)
    {
        manager->m_ConfigurationChangePending = true;
        manager->m_DeviceWasChanged = true;
    }
    if (result != FMOD_OK)
    {
        const ScratchString message = FormatToScratchString(
            "Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to "
            "reset sound system.",
            DescribeFMODResult(result));
        WarningString(message.c_str());
        if (manager != nullptr)
            manager->m_ResetRequested = true;
    }
    return result;
}

// --- Pausing, clock, lists --------------------------------------------------------------------------

void AudioManager::SetListenerPaused(bool paused)
{
    if (m_ListenerPaused == paused)
        return;
    m_ListenerPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPaused(bool paused)
{
    if (m_PlayerPaused == paused)
        return;
    m_PlayerPaused = paused;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    // Reaches the active sources. Those still scheduled get their pause state when
    // ProcessScheduledSources moves them over.
    m_Sources.ForEach([](AudioSourceLink& source) { source.UpdatePauseState(); });
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    // The kit returns the 64-bit sample count in two halves: high 1 and low 5 make 4294967301.
    // Without a system the clock reads 0.
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    return (uint64_t(high) << 32) | low;
}

void AudioManager::AddSource(AudioSourceLink& source)
{
    m_Sources.PushBack(source.m_SourceNode);
}

void AudioManager::RemoveSource(AudioSourceLink& source)
{
    // The units node stays linked: a source that stops playing may still own groups, and closing
    // the system has to reach it.
    source.m_SourceNode.Unlink();
    source.m_ScheduledNode.Unlink();
}

void AudioManager::ScheduleSource(AudioSourceLink& source)
{
    m_ScheduledSources.PushBack(source.m_ScheduledNode);
}

void AudioManager::RemoveScheduledSource(AudioSourceLink& source)
{
    source.m_ScheduledNode.Unlink();
}

void AudioManager::AddSourceWithUnits(AudioSourceLink& source)
{
    m_SourcesWithUnits.PushBack(source.m_UnitsNode);
}

void AudioManager::AddListener(AudioListenerLink& listener)
{
    m_Listeners.PushBack(listener.m_ListenerNode);
}

void AudioManager::RemoveListener(AudioListenerLink& listener)
{
    listener.m_ListenerNode.Unlink();
}

AudioListenerLink* AudioManager::GetActiveListener()
{
    // The listener that was added earliest and is still in the list. When it is removed the next
    // one takes over, and with no listener the result is null.
    return FirstOf(m_Listeners);
}

void AudioManager::AddMixer(AudioMixerLink& mixer)
{
    m_Mixers.PushBack(mixer.m_MixerNode);
}

void AudioManager::RemoveMixer(AudioMixerLink& mixer)
{
    mixer.m_MixerNode.Unlink();
}

void AudioManager::AddClip(AudioClipLink& clip)
{
    m_Clips.PushBack(clip.m_ClipNode);
}

void AudioManager::RemoveClip(AudioClipLink& clip)
{
    clip.m_ClipNode.Unlink();
    // A clip changed from code is also in the sound manager's list, so both links go.
    clip.m_ModifiedNode.Unlink();
}

void AudioManager::AddScriptFilter(ScriptFilterLink& filter)
{
    m_ScriptFilters.PushBack(filter.m_FilterNode);
}

void AudioManager::RemoveScriptFilter(ScriptFilterLink& filter)
{
    filter.m_FilterNode.Unlink();
}

void AudioManager::SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity,
                                         const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    // The kit takes forward before up, the reverse of this method's parameters. Listener 0 is the
    // one in use.
    if (m_FMODSystem != nullptr)
        m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

void AudioManager::ApplyMixerRouting()
{
    m_Sources.ForEach([](AudioSourceLink& source) { source.ApplyMixerRouting(); });
    m_Mixers.ForEach([](AudioMixerLink& mixer) { mixer.ApplyRouting(); });
}

// --- Reset, close, shutdown ---------------------------------------------------------------------------

void AudioManager::ResetSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    // The rebuild depends on its order: clips need the new system to load, sources need the loaded
    // clips, and listeners need the new groups for their filters. The bypass states come last,
    // when the filters have had the chance to make new units.
    CloseFMODSystem();
    InitializeFMODSystem();
    m_Clips.ForEach([](AudioClipLink& clip) {
        clip.m_ModifiedNode.Unlink();
        clip.ReloadFromDisk();
    });
    m_Sources.ForEach([](AudioSourceLink& source) { source.AwakeAfterReset(); });
    m_Listeners.ForEach([](AudioListenerLink& listener) { listener.ApplyFilters(); });
    m_ScriptFilters.ForEach([](ScriptFilterLink& filter) {
        ScriptFilterLink* behaviour = &filter;
        FMOD::DSP* dsp = behaviour->GetFilterDSP();
        if (dsp == nullptr)
            return;
        AudioCustomFilter* customFilter = nullptr;
        FMOD_RESULT result = FMOD_OK;
        // A unit with a filter record gets back the bypass state that CloseFMODSystem saved in it.
        // Without a record the state follows the behaviour, so a disabled one is bypassed.
        ZENTU_FMOD_CHECK(result = dsp->getUserData((void**)&customFilter));
        if (result == FMOD_OK && customFilter != nullptr)
            ZENTU_FMOD_CHECK(dsp->setBypass(customFilter->m_SavedBypassState));
        else
            ZENTU_FMOD_CHECK(dsp->setBypass(!behaviour->GetEnabled()));
    });
    // m_DeviceWasChanged is left as it is: a reset caused by changed settings reports false, one
    // that follows a device change still waiting to be reported gives true.
    m_ConfigurationChangePending = true;
    DispatchConfigurationChanged();
}

void AudioManager::CloseFMODSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    // Filters come first, because their bypass state can be read only while their units exist.
    m_ScriptFilters.ForEach([](ScriptFilterLink& filter) {
        FMOD::DSP* dsp = filter.GetFilterDSP();
        if (dsp == nullptr)
            return;
        AudioCustomFilter* customFilter = nullptr;
        FMOD_RESULT result = FMOD_OK;
        ZENTU_FMOD_CHECK(result = dsp->getUserData((void**)&customFilter));
        if (result == FMOD_OK && customFilter != nullptr)
        {
            ZENTU_FMOD_CHECK(result = dsp->getBypass(&customFilter->m_SavedBypassState));
            // Closing frees every unit; the filter makes a new one when next asked.
            customFilter->m_DSP = nullptr;
        }
    });
    // Sources and mixers let go of their own channels and units before the shared groups are
    // released. A source that stays in both lists is called twice, so ReleaseChannelsAndUnits must
    // tolerate having nothing left to release.
    m_Sources.ForEach([](AudioSourceLink& source) { source.ReleaseChannelsAndUnits(); });
    // Sources that keep groups without playing are not in the active list.
    m_SourcesWithUnits.ForEach([](AudioSourceLink& source) { source.ReleaseChannelsAndUnits(); });
    m_Mixers.ForEach([](AudioMixerLink& mixer) { mixer.ReleaseUnits(); });
    FMOD::ChannelGroup** const groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                           &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    // The pointers are nulled so that the getters report no group while the system is closed;
    // AudioListener::ApplyFilters relies on that.
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group belongs to the system and is forgotten, not released like the four groups
    // made here.
    m_ChannelGroup_FMODMaster = nullptr;
    m_Clips.ForEach([](AudioClipLink& clip) { clip.ReleaseSound(); });
    if (m_SoundManager != nullptr)
        ZentuDelete(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    // Closed but not released: the object is opened again on a reset, and CleanupBeforeDelete
    // releases it for good.
    m_FMODSystem->close();
}

void AudioManager::ReleaseEffectHolders()
{
    // Deleting a holder that tracks its instances also releases the units it made.
    for (AudioEffectHolder* holder : m_EffectDefinitions)
        ZentuDelete(holder, kMemAudio);
    m_EffectDefinitions.resize_uninitialized(0);
}

void AudioManager::CleanupBeforeDelete()
{
    // Sources and filters outlive the manager: they forget the units the closing system frees.
    m_SourcesWithUnits.ForEach([](AudioSourceLink& source) { source.ReleaseChannelsAndUnits(); });
    m_ScriptFilters.ForEach([](ScriptFilterLink& filter) {
        AudioCustomFilter* customFilter = nullptr;
        if (FMOD::DSP* dsp = filter.GetFilterDSP(); dsp != nullptr && dsp->getUserData((void**)&customFilter) == FMOD_OK &&
                                                     customFilter != nullptr)
            customFilter->m_DSP = nullptr;
    });
    // The linked objects live on, so their nodes must not keep pointing into lists that are about
    // to go. CloseFMODSystem then walks empty lists, which is why sources and filters had to be
    // told beforehand.
    m_Sources.UnlinkAll();
    m_ScheduledSources.UnlinkAll();
    m_SourcesWithUnits.UnlinkAll();
    m_Listeners.UnlinkAll();
    m_Mixers.UnlinkAll();
    m_Clips.UnlinkAll();
    m_ScriptFilters.UnlinkAll();
    // The pointer is taken out in one atomic step, so the same buffers object cannot be deleted
    // twice.
    if (ScriptSampleBuffers* buffers = m_ScriptSampleBuffers.exchange(nullptr))
        ZentuDelete(buffers, kMemAudio);
    // The holders release their live units; they must go while the system still exists.
    ReleaseEffectHolders();
    if (m_FMODSystem != nullptr)
    {
        CloseFMODSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    Super::CleanupBeforeDelete();
}

ScriptSampleBuffers& AudioManager::GetScriptSampleBuffers()
{
    // Makes the object on first use without a lock. Acquire pairs with the release in the exchange
    // below, so a thread that sees the pointer also sees the finished object.
    ScriptSampleBuffers* buffers = m_ScriptSampleBuffers.load(std::memory_order_acquire);
    if (buffers != nullptr)
        return *buffers;
    ScriptSampleBuffers* made = ZentuNew<ScriptSampleBuffers>(kMemAudio);
    // If two threads both make one, the first exchange wins. The other fails and loads the
    // winner's pointer into buffers; that thread deletes its own object and returns the winner's.
    if (m_ScriptSampleBuffers.compare_exchange_strong(buffers, made, std::memory_order_acq_rel))
        return *made;
    ZentuDelete(made, kMemAudio);
    return *buffers;
}

// --- Effect definitions -------------------------------------------------------------------------------

AudioEffectHolder** AudioManager::GetEffectDefinitions(int* count)
{
    *count = 0;
    if (m_DisableAudio)
        return nullptr;
    if (m_EffectDefinitions.capacity() < kEffectDefinitionReserve)
        m_EffectDefinitions.Reserve(kEffectDefinitionReserve);
    // A refresh in three steps: unmark the plug-in holders, mark or add what the plug-ins offer
    // now, and drop what stayed unmarked. Built-in types have no plug-in to list them and keep
    // their mark.
    for (AudioEffectHolder* holder : m_EffectDefinitions)
        holder->m_Listed = holder->GetBuiltinType() != 0;

    const int pluginCount = GetNativePluginCount();
    for (int plugin = 0; plugin < pluginCount; ++plugin)
    {
        void* offered = nullptr;
        const int definitionCount = GetPluginAudioEffectDefinitions(plugin, &offered);
        AudioEffectDefinition** definitions = static_cast<AudioEffectDefinition**>(offered);
        for (int i = 0; definitions != nullptr && i < definitionCount; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            AudioEffectHolder* found = nullptr;
            // Names are compared over the 32 bytes of the field at most, so one that fills it
            // without a terminator does not run on. When two plug-ins offer the same name, the
            // holder made first serves both.
            for (AudioEffectHolder* holder : m_EffectDefinitions)
                if (std::strncmp(holder->GetName(), definition->name, sizeof(definition->name)) == 0)
                {
                    found = holder;
                    break;
                }
            if (found != nullptr)
                found->m_Listed = true;
            else
                m_EffectDefinitions.push_back(ZentuNew<AudioEffectHolder>(kMemAudio, *definition, true));
        }
    }

    for (size_t i = 0; i < m_EffectDefinitions.size();)
    {
        if (m_EffectDefinitions[i]->m_Listed)
        {
            ++i;
            continue;
        }
        // The last entry fills the gap: with A, B, C, D and B gone, D moves to index 1 and is
        // checked next because i stays. The order of the list is therefore not stable, and a
        // pointer to a dropped holder is invalid after the call.
        ZentuDelete(m_EffectDefinitions[i], kMemAudio);
        m_EffectDefinitions[i] = m_EffectDefinitions[m_EffectDefinitions.size() - 1];
        m_EffectDefinitions.pop_back();
    }
    *count = int(m_EffectDefinitions.size());
    return m_EffectDefinitions.empty() ? nullptr : m_EffectDefinitions.data();
}

AudioEffectHolder* AudioManager::FindSpatializerPlugin()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    int count = 0;
    // Refreshes the list, so holders obtained earlier may be gone after this call.
    AudioEffectHolder** holders = GetEffectDefinitions(&count);
    for (int i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = holders[i]->GetDefinition();
        // Built-in types have no definition and are passed over. Name and spatializer flag must
        // both match: an ordinary effect with the chosen name is not accepted.
        if (definition != nullptr && (definition->flags & kAudioEffectSpatializer) != 0 &&
            m_SpatializerPlugin == definition->name)
            return holders[i];
    }
    return nullptr;
}

// --- Free functions -----------------------------------------------------------------------------------

AudioManager& GetAudioManager()
{
    // For callers that know the manager exists; code that may run without one uses
    // GetAudioManagerPtr and tests the result.
    return *static_cast<AudioManager*>(GetManagerInSlot(kAudioManagerSlot));
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerInSlotOrNull(kAudioManagerSlot));
}

// This and the getters below return null both when there is no manager and when the manager has no
// such object at present, so one test covers both cases.
FMOD::System* GetFMODSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetChannelGroup_FX_IgnoreVolume() : nullptr;
}

FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetChannelGroup_FX_UseVolume() : nullptr;
}

FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetChannelGroup_NoFX_IgnoreVolume() : nullptr;
}

FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetChannelGroup_NoFX_UseVolume() : nullptr;
}

void UpdateAudioManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
}

// Computes 1 - (1 - x)^(1/n), the share to apply per step so that n steps together cover the
// fraction x. For x = 0.75 and n = 2 the result is about 0.5, since two halvings leave 0.25. With
// n at or below zero the whole change is made at once. x must not exceed 1, as the sign of 1 - x
// is ignored.
float ComputeSmoothingCoefficient(float x, float n)
{
    if (n <= 0.0f)
        return 1.0f;
    const float v = 1.0f - x;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    // The logarithm is read from the float's bits: 0.25 has the exponent field 125, which gives
    // -2, and a mantissa of 1. For x = 1 the value 0 reads as exponent -127, so the result stays
    // finite.
    const int exponent = int((bits >> 23) & 0xFFu) - 127;
    uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float m = mantissa - 1.0f;
    // The cubic approximates log2(1 + m) for m from 0 to 1. It is 0 at m = 0 and its coefficients
    // add up to about 1 at m = 1, so there is no visible jump between powers of two.
    const float log2v = float(exponent) + 1.4379071f * m - 0.6322882f * m * m + 0.19438113f * m * m * m;
    return 1.0f - FastPow2(log2v / n);
}

void RequestAudioOutput(zsound::OutputType output)
{
    s_RequestedOutput = output;
}

void RequestAudioWavOutput(const char* path)
{
    // Null and an empty path both turn the WAV output off. The path is copied, so the caller's
    // string need not live on.
    s_RequestedWavPath = path != nullptr ? path : "";
}

void SetAudioConfigurationChangedHandler(AudioConfigurationChangedHandler handler)
{
    // Passing null brings back the managed notification.
    s_ConfigurationChangedHandler = handler;
}

void AttachAudioManagerClass()
{
    // Unlike the listener class, this one passes no class initializer, as it registers no message
    // handlers.
    AttachClassImplementation(kClassAudioManager, {&ProduceClassInstance<AudioManager>, int(sizeof(AudioManager)),
                                                   nullptr, nullptr, nullptr});
}
