#pragma once
// The two custom animation bindings of renderers, registered for class Renderer with the animation
// module when it is present:
//   type 21, RendererAnimationBinding: which material sits in a slot ("m_Materials.Array.data[<slot>]",
//            object-reference curves); the attribute word is the slot.
//   type 22, RendererMaterialAnimationBinding: one value of a material property ("material.<name>" for
//            a float, "material.<name>.<r|g|b|a|x|y|z|w>" for one component), written into the
//            renderer's property overrides so the shared materials stay untouched.
//
// The material-property attribute word:
//    31 30 29 28 27                                              0
//   +-----+-----+------------------------------------------------+
//   | kind| comp|  property: name hash (key) / property id (bound) |
//   +-----+-----+------------------------------------------------+
//   kind 0 vector component, 1 colour component, 2 float; comp 0-3 for r/x, g/y, b/z, a/w.
//
// Main thread.
#include <cstdint>

#include "Runtime/Player/IAnimationBinding.h"

enum RendererBindingType
{
    kRendererMaterialSlotBinding = 21,
    kRendererMaterialPropertyBinding = 22
};

enum MaterialPropertyKind : uint32_t
{
    kMaterialPropertyVector = 0,
    kMaterialPropertyColor = 1,
    kMaterialPropertyFloat = 2
};

constexpr uint32_t kMaterialPropertyMask = 0x0FFFFFFF;
constexpr int kMaterialPropertyComponentShift = 28;
constexpr int kMaterialPropertyKindShift = 30;
// The value types BindValue answers.
constexpr int kBoundMaterialReference = 21;
constexpr int kBoundFloatValue = 100002;

class RendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    // Slots at or beyond the material count are left alone.
    void SetObjectReferenceValue(const BoundCurve& bound, int instanceID) const override;
    // 0 for a slot at or beyond the material count.
    int GetObjectReferenceValue(const BoundCurve& bound) const override;
    // Object-reference curves on "m_Materials.Array.data[<decimal slot>]" only.
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, uint32_t& key) const override;
    int BindValue(uint32_t key, BoundCurve& bound) const override;
};

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    // From the overrides when they hold the property; else 0 (materials are not readable yet).
    float GetFloatValue(const BoundCurve& bound) const override;
    // Into the overrides (created on demand); the blue emission component of a dynamically
    // lightmapped renderer also reaches the real-time lighting.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int) const override {}
    int GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, uint32_t& key) const override;
    // The key's name hash becomes the registered property's id; 0 when no registered name has it.
    int BindValue(uint32_t key, BoundCurve& bound) const override;
};

// Called by the Renderer class's initialise and cleanup callbacks.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
