/*
 * Connects animation curves to a sprite renderer's sprite reference. GenerateBinding turns the
 * attribute name into a key, BindValue turns that key into a bound attribute plus the class of its
 * values, and the get and set calls then act on the bound target. Registration and unregistration
 * share one heap instance through s_SpriteBinding.
 */
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
constexpr uint32_t kSpriteAttribute = 0;

SpriteRendererAnimationBinding* s_SpriteBinding = nullptr;

// The cast is unchecked and relies on the binding being registered for kClassSpriteRenderer
// targets.
SpriteRenderer& BoundSpriteRenderer(const BoundCurve& bound)
{
    return *static_cast<SpriteRenderer*>(bound.targetObject);
}
} // namespace

void SpriteRendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int instanceID) const
{
    BoundSpriteRenderer(bound).SetSprite(instanceID);
}

int SpriteRendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    return BoundSpriteRenderer(bound).GetSpriteInstanceID();
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve,
                                                     uint32_t& key) const
{
    if (!isObjectReferenceCurve || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    key = kSpriteAttribute;
    return true;
}

int SpriteRendererAnimationBinding::BindValue(uint32_t key, BoundCurve& bound) const
{
    if (key != kSpriteAttribute)
        return 0;
    bound.attribute = kSpriteAttribute;
    return kClassSprite;
}

void RegisterSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // Without the module nothing is allocated, so a later call can still register; a repeated call
    // changes nothing.
    if (animation == nullptr || s_SpriteBinding != nullptr)
        return;
    s_SpriteBinding = ZentuNew<SpriteRendererAnimationBinding>(kMemRenderer);
    animation->RegisterCustomBinding(kClassSpriteRenderer, kSpriteRendererBindingType, s_SpriteBinding);
}

void UnregisterSpriteRendererAnimationBinding()
{
    if (s_SpriteBinding == nullptr)
        return;
    // The module has to drop its pointer before the delete below, which happens even when the
    // module is gone.
    if (IAnimation* animation = GetAnimationInterface())
        animation->UnregisterCustomBinding(kClassSpriteRenderer, kSpriteRendererBindingType);
    ZentuDelete(s_SpriteBinding, kMemRenderer);
    s_SpriteBinding = nullptr;
}
