#pragma once
// BlendshapePropertyBinding: how animation clips drive a skinned mesh renderer's blend-shape weights.
// A curve attribute "blendShape.<channel name>" becomes the CRC-32 of the channel name; binding finds
// the renderer's mesh channel with that name hash, whose weight the curve then reads and writes.
// Registered with the animation module (binding type 20 of class 137) at the renderer class's
// initialisation when that module exists.
//
// Main thread.
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Player/IAnimationBinding.h"

class Object;

class BlendshapePropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int) const override {}
    int GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, uint32_t& key) const override;
    // The bound channel's index becomes the attribute word; 0 without a mesh or such a channel.
    int BindValue(uint32_t key, BoundCurve& bound) const override;

    // "m_BlendShapeWeights.Array.data[<i>]" on a skinned renderer whose mesh has channel i: the curve
    // attribute "blendShape.<name of channel i>"; "" for anything else.
    static EngineString SerializedPathToCurveAttribute(Object& target, const char* path);
    static EngineString CurveAttributeToSerializedPath(const BoundCurve& bound);
};

inline constexpr int kBlendShapeBindingType = 20;

void RegisterBlendshapePropertyBinding();
void UnregisterBlendshapePropertyBinding();
