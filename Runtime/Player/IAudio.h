#pragma once
// IAudio: what the engine asks of the audio module (AudioModule), in slot order. The player loop calls
// FixedUpdate, Update and EndOfFrameUpdate, the pause code SetPause, the quit path OnApplicationQuit,
// single-mode scene activation OnSceneChange, the unloading of unused assets VideoTexturesUnloadUnused,
// and the scripting bridge's behaviour code the custom-filter slots. Registered through
// SetAudioInterface (ModuleInterfaces.h); main thread.
//
// The six slots that every module must answer are pure; the others have the answers of an engine
// without audio, so that a module standing in for audio in a test implements only what it records.
class AudioClip;
class AudioCustomFilter;
class MonoBehaviour;
class AudioDownload;
namespace FMOD
{
class DSP;
}

class IAudio
{
public:
    virtual ~IAudio() = default;
    // Slot 0: pauses or resumes every source for the listener; nothing when unchanged.
    virtual void SetListenerPaused(bool /*paused*/) {}
    // Slot 1: pauses or resumes the audio manager for the player; nothing when the value is unchanged.
    virtual void SetPause(bool paused) = 0;
    // Slot 2: inside every fixed step of the player loop.
    virtual void FixedUpdate() = 0;
    // Slot 3: once per frame, after the late update.
    virtual void Update() = 0;
    // Slot 4: the first stage of player shutdown (the video textures are shut down).
    virtual void OnApplicationQuit() = 0;
    // Slot 5: once per frame that renders with a valid graphics device (the video textures advance).
    virtual void EndOfFrameUpdate() = 0;
    // Slot 6: the unloading of unused assets.
    virtual void VideoTexturesUnloadUnused() {}
    // Slot 7: before a single-mode scene activation unloads the previous scene.
    virtual void OnSceneChange() = 0;
    // Slot 8.
    virtual void VideoTexturesHookB() {}
    // Slot 9: a clip streamed from a download; null when the stream cannot be set up.
    virtual AudioClip* CreateAudioClipFromDownload(AudioDownload* /*download*/, bool /*stream*/, bool /*secondFlag*/,
                                                   int /*audioType*/)
    {
        return nullptr;
    }
    // Slot 10: whether a URL's extension names a type that can be downloaded and played.
    virtual bool IsSupportedAudioURL(const char* /*url*/) { return false; }
    // Slots 11 to 15: the script filters of behaviours with an audio-filter method.
    virtual FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour* /*behaviour*/) { return nullptr; }
    virtual void DestroyCustomFilter(AudioCustomFilter* /*filter*/) {}
    virtual FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual void SetDSPBypass(FMOD::DSP* /*dsp*/, bool /*bypass*/) {}
    // Slot 16: the audio manager's awake with the mode.
    virtual void AwakeAudioManager(int /*mode*/) {}
};
