/*
 * Opens, reloads and releases the sound behind a clip and hands out channels that play it.
 * SampleClip turns the clip's settings into a kit mode and asks the sound manager for a handle,
 * kept in m_Sound; AudioClip adds sounds opened from a download, and the stored fields. Awake and
 * InitStream go through ReloadSound, which picks between resource and download, while
 * ReloadFromDisk, LoadAudioData and CreateChannel call LoadSound directly. With audio disabled or
 * no audio manager, no sound is opened.
 */
#include "Runtime/Audio/AudioClip.h"

#include <cctype>
#include <cstring>

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/AudioDownloadFile.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioClip.cpp"

namespace
{
constexpr int kClipAudioTypeIT = 10;
constexpr int kClipAudioTypeMOD = 12;
constexpr int kClipAudioTypeOggVorbis = 14;
constexpr int kClipAudioTypeS3M = 17;
constexpr int kClipAudioTypeXM = 21;
// Awake mode bit under which a clip keeps its sound as it is.
constexpr int kClipAwakeKeepSound = 0x20;

// A missing audio manager counts as disabled audio, so callers need no null test for it.
bool ClipAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio;
}

// Chooses between FMOD_HARDWARE and FMOD_SOFTWARE in LoadSound; a format number not listed here
// gets FMOD_SOFTWARE.
bool ClipFormatDecodedInHardware(int compressionFormat)
{
    return compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8;
}
} // namespace

// --- SampleClip -------------------------------------------------------------------------------------------

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Frequency(0), m_Channels(0), m_BitsPerSample(0), m_IsTrackerFormat(false),
      m_Length(0.0f), m_LoadType(kDecompressOnLoad), m_SubsoundIndex(0), m_PreloadAudioData(true),
      m_LoadInBackground(false), m_Legacy3D(false), m_CompressionFormat(0), m_PlayCount(0),
      m_FromAudioDownloadKind(false), m_AudioDataLoaded(false)
{
}

SampleClip::~SampleClip() = default;

void SampleClip::CleanupBeforeDelete()
{
    // The node sits inside the clip, so it has to leave its list before the clip's memory goes.
    m_ModifiedNode.Unlink();
    Super::CleanupBeforeDelete();
}

void SampleClip::ReloadFromDisk()
{
    // Released first because LoadSound can return without assigning m_Sound; the clip then holds
    // no sound instead of the old one.
    m_Sound.Release();
    LoadSound();
}

void SampleClip::LoadSound()
{
    if (ClipAudioDisabled())
        return;
    // A clip that is not preloaded stays silent until LoadAudioData marks it, even when
    // CreateChannel asks for the sound.
    if (!m_PreloadAudioData && !m_AudioDataLoaded)
        return;
    if (m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;

    FMOD_MODE mode =
        FMOD_3D | FMOD_LOOP_NORMAL | (ClipFormatDecodedInHardware(m_CompressionFormat) ? FMOD_HARDWARE : FMOD_SOFTWARE);
    uint32_t flags = 0;
    // A tracker clip never gets FMOD_NONBLOCKING: when background loading is asked for, it logs
    // the error and goes on with a blocking load.
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        flags = m_LoadType == kCompressedInMemory ? SoundHandle::kFlagOneSoundPerChannel : 0;
        if (m_LoadInBackground)
            ErrorString("At present background loading of tracked music files is not supported and will therefore "
                        "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                        "when the scene is initialized.",
                        GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;

    // Short streams are cheaper held compressed; surround clips compressed in memory would decode every
    // channel at once, so they stream.
    int loadType = m_LoadType;
    // With two channels, a stream of 0.3 s becomes kCompressedInMemory and one of 0.5 s stays a
    // stream. With six channels, kCompressedInMemory becomes kStreaming unless m_CompressionFormat
    // is 0. Only the local loadType changes, so the stored m_LoadType is kept.
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;

    switch (loadType)
    {
    case kStreaming:
        mode |= FMOD_CREATESTREAM;
        flags = SoundHandle::kFlagOneSoundPerChannel;
        break;
    case kCompressedInMemory:
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
        break;
    case kDecompressOnLoad:
        mode |= FMOD_CREATESAMPLE;
        break;
    // A load type outside the three gives no sound, and the one held before is dropped too.
    default:
        m_Sound.Release();
        return;
    }
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, mode, flags, this, false);
}

// Answers true when the load was started or audio is disabled, false when the clip is preloaded or
// already marked loaded. True does not say that a sound was opened; GetLoadState tells how the
// load stands.
bool SampleClip::LoadAudioData()
{
    if (ClipAudioDisabled())
        return true;
    if (m_AudioDataLoaded || m_PreloadAudioData)
        return false;
    // Set before LoadSound, which returns at once for a clip that is neither preloaded nor marked
    // loaded.
    m_AudioDataLoaded = true;
    LoadSound();
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

// Undoes LoadAudioData. A preloaded clip answers false with an error, a clip not marked loaded
// answers false silently.
bool SampleClip::UnloadAudioData()
{
    if (ClipAudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ErrorString("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().",
                    GetInstanceID());
        return false;
    }
    if (!m_AudioDataLoaded)
        return false;
    // This only warns; a sound still loading is unloaded all the same.
    if (const SoundHandle::Instance* instance = m_Sound.GetInstance())
        if (instance->m_LoadState != SoundHandle::kLoadStateLoaded &&
            instance->m_LoadState != SoundHandle::kLoadStateFailed)
            WarningString("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a "
                          "lot, some scripts may be doing too many dynamic load/unload operations which will "
                          "negatively affect performance.",
                          GetInstanceID());
    // Once this is cleared, LoadSound does nothing for the clip until LoadAudioData is called
    // again.
    m_AudioDataLoaded = false;
    if (SoundManager* manager = GetSoundManager())
        manager->UnloadDynamicClip(this);
    else
        m_ModifiedNode.Unlink();
    return true;
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (ClipAudioDisabled())
        return SoundHandle::kLoadStateNone;
    return m_Sound.GetLoadState();
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (ClipAudioDisabled() || GetSoundManager() == nullptr)
        return SoundChannel();
    // An invalid handle gets one attempt at loading before the channel is made.
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    SoundChannelInstance* instance = channel.GetInstance();
    // The 64-bit start time goes to the kit as two 32-bit halves, high half first: 0x100000002 is
    // passed as 1 and 2. A start time of 0 sets no delay. The check function is called without the
    // macro because the text to log differs from the call as written.
    if (instance != nullptr && startTime != 0)
        CheckFMODResult(
            instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(startTime >> 32), uint32_t(startTime)),
            ZENTU_AUDIO_SOURCE_PATH, __LINE__,
            "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Zentu_HiWord(startTime), "
            "Zentu_LoWord(startTime))");
    return channel;
}

template <class TransferFunction> void SampleClip::Transfer(TransferFunction& transfer)
{
    // SampleClip adds no stored field of its own; AudioClip::Transfer stores the members inherited
    // from it.
    Super::Transfer(transfer);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(SampleClip)

// --- AudioClip --------------------------------------------------------------------------------------------

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode), m_Download(nullptr)
{
    m_FromAudioDownloadKind = true;
}

AudioClip::~AudioClip()
{
    // This frees the record; the reference to the download itself is given back earlier, by
    // DropDownload in CleanupBeforeDelete.
    ZentuDelete(m_Download, kMemAudio);
}

// Gives back the reference that InitStream took with Retain. The record's pointer is cleared
// first, so a second call does nothing, and the download forgets the clip before Release, after
// which it may no longer exist.
void AudioClip::DropDownload()
{
    if (m_Download == nullptr || m_Download->download == nullptr)
        return;
    AudioDownload* download = m_Download->download;
    m_Download->download = nullptr;
    download->SetAudioClip(nullptr);
    download->Release();
}

void AudioClip::CleanupBeforeDelete()
{
    // The kit reads a download on its own threads for as long as the sound lives: the sound goes before the
    // clip lets go of the download, not at the next update.
    if (m_Download != nullptr && m_Download->download != nullptr)
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeAndFreeNow(m_Sound.GetInstance());
    m_Sound.Release();
    DropDownload();
    m_ClipNode.Unlink();
    Super::CleanupBeforeDelete();
}

void AudioClip::Awake(AwakeMode mode)
{
    // The list test lets Awake run more than once without adding the clip twice.
    if (AudioManager* manager = GetAudioManagerPtr())
        if (!m_ClipNode.IsInList())
            manager->AddClip(*this);
    if ((int(mode) & kClipAwakeKeepSound) == 0)
        ReloadSound();
}

bool AudioClip::ReloadSound()
{
    if (ClipAudioDisabled())
        return false;
    // Without this release, a load that returns early would leave the old sound in place and the
    // reload would answer true.
    m_Sound.Release();
    SoundHandle sound = OpenSoundForReload();
    m_Sound = sound;
    return m_Sound.IsValid();
}

SoundHandle AudioClip::OpenSoundForReload()
{
    if (m_Download == nullptr || !m_Download->fromDownload)
    {
        // LoadSound fills m_Sound itself; returning it lets ReloadSound assign the same handle
        // back, so both routes end alike.
        LoadSound();
        return m_Sound;
    }
    AudioDownload* download = m_Download->download;
    SoundManager* manager = GetSoundManager();
    if (download == nullptr || manager == nullptr)
        return SoundHandle();
    // A download that is neither streamed nor complete gives no sound yet; a later reload opens it.
    if (!m_Download->streamInRealTime && download->GetProgress() < 1.0f)
        return SoundHandle();
    FMOD_RESULT result = FMOD_OK;
    FMOD::Sound* sound =
        CreateFMODSoundFromDownload(download, m_Download->audioType, m_Download->soundFormat, m_Frequency, m_Channels,
                                    m_Download->streamInRealTime, m_Download->compressed, &result);
    return manager->GetHandleFromFMODSound(sound, 0, this);
}

// Points the clip at a download: settles the audio type, takes a reference, then reloads. True
// means the download was accepted, not that a sound exists, since a download that is neither
// streamed nor complete gives none yet.
bool AudioClip::InitStream(AudioDownload* download, void*, bool streamInRealTime, bool compressed, int audioType)
{
    if (ClipAudioDisabled() || download == nullptr)
        return false;
    if (m_Download == nullptr)
    {
        m_Download = ZentuNew<DownloadRecord>(kMemAudio);
        // Zeroing leaves download null and fromDownload false, so if a check below refuses the
        // first download, reloads still use m_Resource.
        std::memset(static_cast<void*>(m_Download), 0, sizeof(DownloadRecord));
    }
    const char* url = download->GetURL() != nullptr ? download->GetURL() : "";
    char extension[32];
    GetURLExtension(url, extension, int(sizeof(extension)));
    // Lower case makes the type lookup independent of how the URL spells its extension. The cast
    // matters because tolower does not accept negative values other than EOF, which a signed char
    // could give.
    for (char* c = extension; *c != '\0'; ++c)
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
    // A type given by the caller wins; 0 means work it out from the extension.
    if (audioType != 0)
        m_Download->audioType = audioType;
    else
    {
        m_Download->audioType = GetAudioTypeFromExtension(extension);
        if (m_Download->audioType == 0)
        {
            const ScratchString message = FormatToScratchString(
                "Unable to determine the audio type from the URL (%s) . Please specify the type.", url);
            ErrorString(message.c_str(), GetInstanceID());
            return false;
        }
    }
    const int type = m_Download->audioType;
    if (streamInRealTime && (type == kClipAudioTypeIT || type == kClipAudioTypeMOD || type == kClipAudioTypeS3M ||
                             type == kClipAudioTypeXM))
    {
        ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
                    "they can play.",
                    GetInstanceID());
        return false;
    }
    // Refused whether or not streamInRealTime is set.
    if (type == kClipAudioTypeOggVorbis)
    {
        const ScratchString message =
            FormatToScratchString("Streaming of '%s' on this platform is not supported", extension);
        ErrorString(message.c_str(), GetInstanceID());
        return false;
    }
    // Passing the same download again takes no second reference, so each Retain here is matched by
    // one Release in DropDownload.
    if (m_Download->download != download)
    {
        DropDownload();
        download->SetAudioClip(this);
        download->Retain();
        m_Download->download = download;
    }
    // These fields must be set before ReloadSound, because OpenSoundForReload reads them to choose
    // the route and open the sound.
    m_Download->fromDownload = true;
    m_Download->streamInRealTime = streamInRealTime;
    m_Download->compressed = compressed;
    ReloadSound();
    return true;
}

template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping transfer ends with the base class; the fields below take no part in it.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    // The value passes through a local int and is copied back, so a read updates the member and a
    // write leaves it unchanged.
    int loadType = m_LoadType;
    transfer.Transfer(loadType, "m_LoadType");
    m_LoadType = loadType;
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    // The order of fields and the places of Align are the stored form: moving either makes
    // existing data read wrongly. This one follows a single bool, the next one three bools in a
    // row.
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    int compressionFormat = m_CompressionFormat;
    transfer.Transfer(compressionFormat, "m_CompressionFormat");
    m_CompressionFormat = compressionFormat;
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(AudioClip)

void AttachAudioClipClasses()
{
    // Both classes get a producer, so instances of either can be made through the class table.
    AttachClassImplementation(kClassSampleClip,
                              {&ProduceClassInstance<SampleClip>, int(sizeof(SampleClip)), nullptr, nullptr, nullptr});
    AttachClassImplementation(kClassAudioClip,
                              {&ProduceClassInstance<AudioClip>, int(sizeof(AudioClip)), nullptr, nullptr, nullptr});
}
