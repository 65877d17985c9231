#pragma once
// A camera's shadow maps of the current render, by light: the first pass that needs a light's map
// renders it, later passes of the same camera render (additive passes, light passes) reuse it. When
// the camera has rendered, the maps go back to the temporary render-texture pool.
//
// Main thread; one cache per camera, empty between camera renders.
#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/STLAllocator.h"

class RenderTexture;

// What the render loops keep of a rendered shadow map.
struct ShadowMapResult
{
    RenderTexture* shadowMap;
    Matrix4x4f shadowMatrices[4];
    float splitDistances[5];
    Vector4f splitSpheres[4];
    int32_t cascadeCount;
};

class CameraShadowMapCache
{
public:
    static CameraShadowMapCache* Create();
    static void Destroy(CameraShadowMapCache* cache);

    // The record of the light (its instance ID; 0 for no light), or null.
    const ShadowMapResult* FindCachedShadowMap(int32_t lightInstanceID) const;
    // A light that already has a record keeps it; the new one is dropped.
    void CacheShadowMapForLight(const ShadowMapResult& result, int32_t lightInstanceID);
    // Gives every cached map back to the temporary pool and forgets all records.
    void ReleaseCachedShadowMaps();
    size_t GetCount() const { return m_Maps.size(); }

private:
    typedef std::pair<const int32_t, ShadowMapResult> Entry;
    std::map<int32_t, ShadowMapResult, std::less<int32_t>, stl_allocator<Entry, kMemShadow>> m_Maps;
};
