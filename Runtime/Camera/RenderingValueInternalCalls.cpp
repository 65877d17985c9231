/*
 * Carries script calls over to native objects. Value types arrive as addresses and are changed in
 * place, while Gradient and CullingGroup objects hold an owning native pointer in a slot, which
 * the release functions free and null so that a repeated call finds nothing to do.
 */
#include "Runtime/Camera/RenderingValueInternalCalls.h"

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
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

void Gradient_Init(System::Object* self)
{
    ScriptingHolderSlot<GradientNEW>(self) = ZentuNew<GradientNEW>(kMemDefault);
}

void Gradient_Cleanup(System::Object* self)
{
    // Taken by reference, so that the null written below lands in the managed object's slot and
    // not in a local copy.
    GradientNEW*& record = ScriptingHolderSlot<GradientNEW>(self);
    if (record == nullptr)
        return;
    // The label has to match the one Gradient_Init allocated with.
    ZentuDelete(record, kMemDefault);
    record = nullptr;
}

void CullingGroup_Dispose(System::Object* self)
{
    if (self == nullptr)
        return;
    CullingGroup*& group = ScriptingHolderSlot<CullingGroup>(self);
    if (group == nullptr)
        return;
    // The group's own Dispose needs the live object, so it has to come before the delete.
    group->Dispose();
    ZentuDelete(group, kMemCulling);
    group = nullptr;
}

void CullingGroup_FinalizerFailure(System::Object* self)
{
    ErrorString(kCullingGroupNotDisposed);
    CullingGroup_Dispose(self);
}

// Gizmos are an editing aid: the player draws none.
void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void Gizmos_INTERNAL_set_color(const ColorRGBA*) {}
