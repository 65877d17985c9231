#pragma once
// IEnlighten: the realtime global-illumination runtime (EnlightenRuntimeManager). Scene loading tells
// it about each loaded scene; the lightmap settings ask it to bring its systems in line after an
// unload. Main thread.
class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // The scene with this handle has been loaded: loads the GI data kept beside the scene.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Brings the runtime's systems in line with the current GI scene mapping; an empty folder after an
    // unload.
    virtual void UpdateSystems(const char* folder) = 0;
};
