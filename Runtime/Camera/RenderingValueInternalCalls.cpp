#include "Runtime/Camera/RenderingValueInternalCalls.h"

#include "Runtime/Objects/TagManager.h"

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    return GetTagManager().SortingLayerValueFromID(uint32_t(id));
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBA* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbientLight(*color);
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBA* color,
                                                                     SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}

void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

// Gizmos are an editing aid: the player draws none.
void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void Gizmos_INTERNAL_set_color(const ColorRGBA*) {}
