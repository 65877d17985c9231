#pragma once
// The list of lights that are enabled on active game objects, in the order they became so: the only
// source of lights for light culling, the brightest-light search of the render settings and the
// terrain's tree lighting. One global instance between CreateLightManager and DestroyLightManager, which the
// render settings' class initialisation and clean-up call (lights come and go with scenes, the list stays).
//
// Main thread only; culling jobs read the lights while the main thread waits for them.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

class Light;

class LightManager
{
public:
    typedef IntrusiveList<Light> LightList;

    // Appends the light at the end, unlinking it first when it is linked.
    void Add(Light& light);
    // Unlinks the light when it is linked.
    void Remove(Light& light);
    LightList& GetAllLights() { return m_Lights; }
    bool IsEmpty() const { return m_Lights.IsEmpty(); }
    int Count() const { return m_Lights.Count(); }
    // The lights of that type whose culling mask has the layer's bit (layer taken modulo 32).
    dynamic_array<Light*> GetLightsOfTypeInLayer(int type, int layer);

private:
    LightList m_Lights;
};

void CreateLightManager();
void DestroyLightManager();
LightManager& GetLightManager();
LightManager* GetLightManagerPtr();

// The main directional light among the manager's directional lights (only light-culling candidates
// for any layer when asked), or null.
Light* FindBrightestDirectionalLight(bool onlyCandidates);
