#pragma once
// SampleClip (class 271) and AudioClip (class 83): the asset that holds one piece of sound. SampleClip owns
// the opened sound (a SoundHandle) and opens, loads and unloads it on demand and starts channels on it;
// AudioClip adds the serialized settings and the path of clips fed by a download.
//
// Serialized (AudioClip): the name, "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample",
// "m_Length", "m_IsTrackerFormat" (aligned), "m_SubsoundIndex", "m_PreloadAudioData", "m_LoadInBackground",
// "m_Legacy3D" (aligned), "m_Resource" (StreamedResource), "m_CompressionFormat" (aligned). Stored values
// are outside input: a resource that is missing, short or garbage logs the open error and leaves the clip
// silent.
//
// Main thread only. Every operation does nothing (false, an empty handle or channel) while audio is
// disabled or the kit system is not open.
#include "Runtime/Audio/AudioLinks.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Core/Utilities/StreamedResource.h"
#include "Runtime/Objects/NamedObject.h"

class AudioDownload;

class SampleClip : public NamedObject, public AudioClipLink
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(SampleClip, NamedObject)

public:
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    ~SampleClip() override;

    int GetClassIDVirtual() const override { return kClassSampleClip; }
    void CleanupBeforeDelete() override;

    // Opens the sound into m_Sound when the clip preloads or its data was loaded on demand.
    void LoadSound();
    // On-demand loading of clips that do not preload.
    bool LoadAudioData();
    bool UnloadAudioData();
    virtual SoundHandle::LoadState GetLoadState() const;
    // A channel on the clip's sound (opened first when there is none); startDSPClock 0 starts at once,
    // else at that kit clock.
    SoundChannel CreateChannel(bool paused, uint64_t startDSPClock);

    const SoundHandle& GetSound() const { return m_Sound; }
    bool IsAudioDataLoaded() const { return m_AudioDataLoaded; }

    // AudioClipLink: a reset reads the clip again; closing the system drops its sound.
    void ReloadFromDisk() override;
    void ReleaseSound() override { m_Sound.Release(); }

    int m_Frequency;
    int m_Channels;
    int m_BitsPerSample;
    bool m_IsTrackerFormat;
    float m_Length;
    int m_LoadType;
    SoundHandle m_Sound;
    int m_SubsoundIndex;
    bool m_PreloadAudioData;
    bool m_LoadInBackground;
    bool m_Legacy3D;
    StreamedResource m_Resource;
    int m_CompressionFormat;
    // Incremented by a source each time it starts the clip; no audio operation reads it.
    int m_PlayCount;
    // Cleared by the audio module for downloads of another kind; no audio operation reads it.
    bool m_FromAudioDownloadKind;

protected:
    bool m_AudioDataLoaded;
};

class AudioClip : public SampleClip
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(AudioClip, SampleClip)

public:
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    int GetClassIDVirtual() const override { return kClassAudioClip; }
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;

    // Drops the sound and opens it again; false when none could be opened.
    bool ReloadSound();
    // Prepares a clip fed by download (provider unused, null); audioType 0 takes the type from the URL's
    // extension. False, with an error against the clip, for a type that cannot be streamed.
    bool InitStream(AudioDownload* download, void* provider, bool streamInRealTime, bool compressed, int audioType);
    void ReloadFromDisk() override { ReloadSound(); }

    // The download record, null for clips loaded from asset files.
    struct DownloadRecord
    {
        int audioType;
        int soundFormat;
        AudioDownload* download;
        bool fromDownload;
        bool streamInRealTime;
        bool compressed;
    };
    const DownloadRecord* GetDownloadRecord() const { return m_Download; }

private:
    SoundHandle OpenSoundForReload();
    void DropDownload();

    DownloadRecord* m_Download;
};

ZENTU_OBJECT_CLASS_TRAITS(SampleClip)
ZENTU_OBJECT_CLASS_TRAITS(AudioClip)

void AttachAudioClipClasses();
