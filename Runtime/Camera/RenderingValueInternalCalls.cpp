#include "Runtime/Camera/RenderingValueInternalCalls.h"

#include "Platform/ManagedRuntime/Object.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
// The managed Gradient's one field, the record pointer, right behind the object header.
GradientNEW*& GradientRecordSlot(System::Object* holder)
{
    return *reinterpret_cast<GradientNEW**>(reinterpret_cast<char*>(holder) + zm::kObjectHeaderSize);
}
} // namespace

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
    GradientRecordSlot(self) = ZentuNew<GradientNEW>(kMemDefault);
}

void Gradient_Cleanup(System::Object* self)
{
    GradientNEW*& record = GradientRecordSlot(self);
    if (record == nullptr)
        return;
    ZentuDelete(record, kMemDefault);
    record = nullptr;
}

// Gizmos are an editing aid: the player draws none.
void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void Gizmos_INTERNAL_set_color(const ColorRGBA*) {}
