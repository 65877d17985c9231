#pragma once
// IEnlighten: the realtime global-illumination runtime (EnlightenRuntimeManager). Scene loading tells
// it about each loaded scene; the lightmap settings ask it to bring its systems in line after an
// unload; the material animation binding hands it animated emission colours. Main thread.
#include "Runtime/Core/Math/Color.h"

class Object;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // An animated emission colour of a dynamically lightmapped renderer; false when the renderer is not
    // part of the real-time lighting.
    virtual bool UpdateInstanceEmission(Object* renderer, const ColorRGBA& color) = 0;
    // The renderer's albedo must be rendered again; false when the renderer has no GI system.
    virtual bool RequestAlbedoUpdate(int rendererInstanceID) = 0;
    // The scene with this handle has been loaded: loads the GI data kept beside the scene.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Brings the runtime's systems in line with the current GI scene mapping; an empty folder after an
    // unload.
    virtual void SyncGIData(const char* folder) = 0;
    virtual void RequestAlbedoUpdateForAllSystems() = 0;
};
