#pragma once
// IAnimationBinding: a custom animation binding, through which animation clips drive properties of a
// class that are not plain serialized fields (a renderer's material slots and material values, say).
// The owning class registers one per binding type with the animation module
// (IAnimation::RegisterCustomBinding); the animation system turns a curve's attribute text into a
// binding key once, binds the key to a target, then gets and sets values every frame.
//
// Main thread.
#include <cstdint>

class Object;

// A curve bound to one object: the target and a 32-bit attribute word whose meaning the binding
// defines.
struct BoundCurve
{
    Object* targetObject;
    uint32_t attribute;
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetObjectReferenceValue(const BoundCurve& bound, int instanceID) const = 0;
    virtual int GetObjectReferenceValue(const BoundCurve& bound) const = 0;
    // False when the attribute is not this binding's; otherwise the key for BindValue.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, uint32_t& key) const = 0;
    // Fills the bound attribute word and answers the type of the value (a class ID, or 100002 for a
    // float); 0 when the key cannot be bound.
    virtual int BindValue(uint32_t key, BoundCurve& bound) const = 0;
};
