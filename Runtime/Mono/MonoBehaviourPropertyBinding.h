#pragma once
// The animation binding through which animation curves drive a script behaviour's enabled state: the
// attribute "m_Enabled" on a float curve reads 1 or 0 and writes enabled when the value is away from 0
// by more than 0.001. One process-wide binding, registered for class 114 when the MonoBehaviour class
// is initialised and the animation module is there.
//
// Main thread.
#include "Runtime/Player/IAnimationBinding.h"

class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int) const override {}
    int GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, uint32_t& key) const override;
    // The boolean value type of the engine's binding type codes.
    int BindValue(uint32_t key, BoundCurve& bound) const override;
};

// The binding type under which the behaviour binding is registered, and the value type it answers.
constexpr int kMonoBehaviourEnabledBinding = 24;
constexpr int kBoundBoolValue = 100001;

void RegisterMonoBehaviourPropertyBinding();
// Unregisters (when the animation module is still there) and frees it.
void CleanupMonoBehaviourPropertyBinding();
