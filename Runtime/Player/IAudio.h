#pragma once
// IAudio: what the core asks of the audio module (AudioModule). The player loop calls the update
// steps every frame, the pause code SetPause, the quit path OnApplicationQuit and single-mode scene
// activation OnSceneChange. Registered through SetAudioInterface (ModuleInterfaces.h); main thread.
class IAudio
{
public:
    virtual ~IAudio() = default;
    // Inside every fixed step of the player loop.
    virtual void FixedUpdate() = 0;
    // Once per frame, after the late update.
    virtual void Update() = 0;
    // Once per frame that renders with a valid graphics device.
    virtual void EndOfFrameUpdate() = 0;
    // Pauses or resumes the audio manager; nothing when the value is unchanged.
    virtual void SetPause(bool paused) = 0;
    virtual void OnApplicationQuit() = 0;
    // Before a single-mode scene activation unloads the previous scene.
    virtual void OnSceneChange() = 0;
};
