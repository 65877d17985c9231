/*
 * Holds the single global list of enabled lights and runs searches over it. Lights link themselves
 * in through their own list node, so adding and removing work on the light's node. GetLightManager
 * needs CreateLightManager to have run, while the pointer getter and the brightest-light search
 * accept that there is no manager.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"

namespace
{
LightManager* s_LightManager = nullptr;
}

void LightManager::Add(Light& light) { m_Lights.PushBack(light.GetListNode()); }

void LightManager::Remove(Light& light) { light.GetListNode().Unlink(); }

dynamic_array<Light*> LightManager::GetLightsOfTypeInLayer(int type, int layer)
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    // Masking with 31 keeps the shift inside 32 bits: layer 33 tests bit 1.
    const uint32_t bit = 1u << (uint32_t(layer) & 31u);
    m_Lights.ForEach([&](Light& light) {
        if (light.GetType() == type && (light.GetCullingMask() & bit) != 0)
            lights.push_back(&light);
    });
    return lights;
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = ZentuNew<LightManager>(kMemRenderer);
}

void DestroyLightManager()
{
    if (s_LightManager != nullptr)
        ZentuDelete(s_LightManager, kMemRenderer);
    s_LightManager = nullptr;
}

LightManager& GetLightManager() { return *s_LightManager; }
LightManager* GetLightManagerPtr() { return s_LightManager; }

Light* FindBrightestDirectionalLight(bool onlyCandidates)
{
    if (s_LightManager == nullptr)
        return nullptr;
    dynamic_array<Light*> directional(kMemTempAlloc);
    s_LightManager->GetAllLights().ForEach([&](Light& light) {
        if (light.GetType() == kLightDirectional && (!onlyCandidates || IsLightCandidate(light, 0xFFFFFFFFu)))
            directional.push_back(&light);
    });
    // The index counts within the filtered array, so it is mapped back through it.
    const int index = FindMainDirectionalLightIndex(directional.data(), int(directional.size()));
    return index >= 0 ? directional[size_t(index)] : nullptr;
}
