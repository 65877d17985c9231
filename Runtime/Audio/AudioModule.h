#pragma once
// The audio module: the engine's IAudio (AudioModule), which forwards the player loop's, the pause
// code's, shutdown's and the scripting bridge's requests to the audio manager, the sound manager and
// the script filters, and keeps the list of video textures it advances each frame.
//
// RegisterAudioModule (the player's module list, once at start-up on the main thread, before any script
// runs) registers the AudioSource natives and the start-up and shutdown callbacks: start-up installs
// the module as the engine's audio interface, shutdown removes and frees it.
#include "Runtime/Player/IAudio.h"

// A texture that plays a stream, as the module advances it. No class of this engine is one yet; the
// list the module walks stays empty until one registers.
class VideoTextureLink
{
public:
    virtual bool IsPlaying() const = 0;
    virtual void SetUpdatedThisFrame(bool updated) = 0;
    // Once per rendered frame while playing.
    virtual void AdvanceFrame() = 0;
    // Shutdown: stops the stream, then the texture leaves the device (not forced) and is uploaded again.
    virtual void Stop() = 0;
    virtual void UnloadFromDevice(bool forced) = 0;
    virtual void UploadToDevice() = 0;
    // The unloading of unused assets and the two scene hooks.
    virtual void ReleaseUnusedFrames() = 0;
    virtual void OnSceneHookA() = 0;
    virtual void OnSceneHookB() = 0;

protected:
    ~VideoTextureLink() = default;
};
void AddVideoTexture(VideoTextureLink& texture);
void RemoveVideoTexture(VideoTextureLink& texture);

class AudioModule : public IAudio
{
public:
    void SetListenerPaused(bool paused) override;
    void SetPause(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void OnApplicationQuit() override;
    void EndOfFrameUpdate() override;
    void VideoTexturesUnloadUnused() override;
    void OnSceneChange() override;
    void VideoTexturesHookB() override;
    // A new clip fed by download (AudioClip::InitStream); null, with the clip's message, when the download
    // cannot feed one.
    AudioClip* CreateAudioClipFromDownload(AudioDownload* download, bool stream, bool secondFlag,
                                           int audioType) override;
    bool IsSupportedAudioURL(const char* url) override;
    FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    void SetDSPBypass(FMOD::DSP* dsp, bool bypass) override;
    void AwakeAudioManager(int mode) override;
};

void RegisterAudioModule();
void CreateAudioModule();
void DestroyAudioModule();
