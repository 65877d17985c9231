#pragma once
// The binding records of an animation clip: one GenericBinding per animated value (which object by
// path hash, which property by attribute hash or transform channel, which class and custom binding),
// and the binding constant that holds them with the objects the clip's object-reference values can
// take. The clip's reads fill them; the property-binding code resolves them against a hierarchy.
//
// Stored forms: "GenericBinding" path ("unsigned int"), attribute ("unsigned int"), script
// ("PPtr<Object>"), classID ("UInt16"), customType ("UInt8"), isPPtrCurve ("UInt8"): 24 stream bytes
// with no alignment. "AnimationClipBindingConstant" genericBindings ("vector" of "GenericBinding"),
// pptrCurveMapping ("vector" of "PPtr<Object>").
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"

// The attribute of a Transform binding.
enum TransformBindingAttribute : uint32_t
{
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
};

struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

template <>
struct MinimumStreamedSize<GenericBinding>
{
    static constexpr size_t kValue = 24;
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};
