#pragma once
// SpriteRendererAnimationBinding: how animation clips swap a sprite renderer's sprite. Only an
// object-reference curve on "m_Sprite" binds (attribute word 0); its values are sprite instance IDs set
// through SpriteRenderer::SetSprite, so the bounds and texture properties follow the new sprite.
// Sprite renderers have no animated floats. Registered with the animation module (binding type 23 of
// class 212) at the renderer class's initialisation when that module exists.
//
// Main thread.
#include "Runtime/Player/IAnimationBinding.h"

class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetObjectReferenceValue(const BoundCurve& bound, int instanceID) const override;
    int GetObjectReferenceValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, uint32_t& key) const override;
    // Answers the class of the referenced objects (Sprite) for the key of "m_Sprite", else 0.
    int BindValue(uint32_t key, BoundCurve& bound) const override;
};

inline constexpr int kSpriteRendererBindingType = 23;

void RegisterSpriteRendererAnimationBinding();
void UnregisterSpriteRendererAnimationBinding();
