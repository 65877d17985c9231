#pragma once
// ZentuEngine.LayerMask: a selection of layers, bit n for layer n (0 to 31). Converts to and from an
// int unchanged; the layer names come from the engine's tag manager through two internal calls.
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
struct LayerMask
{
    ZM_VALUE_TYPE(LayerMask, true)
    int32_t m_Mask;

    int32_t GetValue() const { return m_Mask; }
    void SetValue(int32_t value) { m_Mask = value; }
    static LayerMask FromInt(int32_t value) { return {value}; }
    static int32_t ToInt(LayerMask mask) { return mask.m_Mask; }

    // The layer's name; empty (and an error logged) outside 0..31.
    static System::String* LayerToName(int32_t layer);
    // The layer of that name, or -1.
    static int32_t NameToLayer(System::String* layerName);
    // The mask of the named layers; names no layer has add nothing. NullReferenceException for a null
    // array.
    static int32_t GetMask(zm::Array<System::String*>* layerNames);
};
} // namespace ZentuEngine
