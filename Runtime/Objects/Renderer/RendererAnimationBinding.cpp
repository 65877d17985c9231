/*
 * Lets animation curves drive a renderer's material slots and its material property overrides.
 * GenerateBinding turns a curve's attribute text into a 32-bit key, BindValue turns that key into
 * the attribute word of a BoundCurve, and the getters and setters decode that word on each access
 * without going back to the text. The slot binding carries the slot number unchanged through both
 * steps, while the property binding swaps a name hash for a property id. Both binding objects are
 * held in file-level pointers, which also record whether registration has happened.
 */
#include "Runtime/Objects/Renderer/RendererAnimationBinding.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/Renderer/Renderer.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/IEnlighten.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
constexpr char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr char kMaterialPropertyPrefix[] = "material.";

RendererAnimationBinding* s_SlotBinding = nullptr;
RendererMaterialAnimationBinding* s_PropertyBinding = nullptr;
FastPropertyName s_EmissionColor;

// The cast is unchecked, so targetObject must point to a Renderer; both bindings are registered
// for kClassRenderer only.
Renderer& TargetRenderer(const BoundCurve& bound)
{
    return *static_cast<Renderer*>(bound.targetObject);
}

MaterialPropertyKind KindOf(uint32_t attribute)
{
    return MaterialPropertyKind(attribute >> kMaterialPropertyKindShift);
}

// The mask drops the kind bits that the shift leaves above the component: 0x60000005 >> 28 is 6,
// and 6 & 3 gives component 2, while KindOf reads 1 (colour) from the same word.
int ComponentOf(uint32_t attribute)
{
    return int((attribute >> kMaterialPropertyComponentShift) & 3u);
}

// Writes the id straight into the name without a lookup, so it is meaningful only for a bound
// attribute word; in a key the same bits hold a hash.
FastPropertyName PropertyOf(uint32_t attribute)
{
    FastPropertyName name;
    name.index = int32_t(attribute & kMaterialPropertyMask);
    return name;
}

// The component suffix: r, g, b, a make colour components, x, y, z, w vector components.
bool ParseComponent(char letter, MaterialPropertyKind& kind, int& component)
{
    // strchr also matches the terminating zero of the string it searches, so a '\0' letter would
    // be found in both; the tests below rule it out.
    const char* colour = std::strchr("rgba", letter);
    const char* vector = std::strchr("xyzw", letter);
    if (letter != '\0' && colour != nullptr)
    {
        kind = kMaterialPropertyColor;
        component = int(colour - "rgba");
        return true;
    }
    if (letter != '\0' && vector != nullptr)
    {
        kind = kMaterialPropertyVector;
        component = int(vector - "xyzw");
        return true;
    }
    return false;
}
} // namespace

void RendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int instanceID) const
{
    Renderer& renderer = TargetRenderer(bound);
    // The slot is checked on each access and not at bind time, so a curve bound to slot 3 does
    // nothing while the renderer has two materials and takes effect once it has four.
    if (bound.attribute < uint32_t(renderer.GetMaterialCount()))
        renderer.SetMaterialAt(instanceID, int(bound.attribute));
}

int RendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    Renderer& renderer = TargetRenderer(bound);
    if (bound.attribute < uint32_t(renderer.GetMaterialCount()))
        return renderer.GetMaterial(int(bound.attribute));
    return 0;
}

bool RendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve,
                                               uint32_t& key) const
{
    // sizeof counts the terminating zero, which must not take part in the prefix comparison.
    const size_t prefixLength = sizeof(kMaterialSlotPrefix) - 1;
    if (!isObjectReferenceCurve || std::strncmp(attribute, kMaterialSlotPrefix, prefixLength) != 0)
        return false;
    const char* digits = attribute + prefixLength;
    const char* close = std::strchr(digits, ']');
    // Refuses a missing bracket and empty brackets. The limit of nine digits keeps the largest
    // slot at 999999999, so the sum below cannot overflow 32 bits.
    if (close == nullptr || close == digits || close - digits > 9)
        return false;
    // Only decimal digits: a slot text that does not parse is refused instead of read as slot 0.
    uint32_t slot = 0;
    for (const char* c = digits; c != close; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        // For "12" the slot goes 0, 1, 12.
        slot = slot * 10 + uint32_t(*c - '0');
    }
    key = slot;
    return true;
}

int RendererAnimationBinding::BindValue(uint32_t key, BoundCurve& bound) const
{
    bound.attribute = key;
    return kBoundMaterialReference;
}

// Only looks at existing overrides and never creates them, unlike SetFloatValue. A property that
// is absent under the bound kind reads as 0.
float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    const ShaderPropertyBlock* properties = TargetRenderer(bound).GetCustomProperties();
    if (properties == nullptr)
        return 0.0f;
    const FastPropertyName name = PropertyOf(bound.attribute);
    switch (KindOf(bound.attribute))
    {
    case kMaterialPropertyFloat:
        if (const float* value = properties->GetFloat(name))
            return *value;
        return 0.0f;
    case kMaterialPropertyVector:
        if (const float* value = properties->GetVector(name))
            return value[ComponentOf(bound.attribute)];
        return 0.0f;
    case kMaterialPropertyColor:
    {
        ColorRGBA color;
        if (properties->GetColor(name, color))
            return (&color.r)[ComponentOf(bound.attribute)];
        return 0.0f;
    }
    }
    return 0.0f;
}

// Writes one value or one component, refreshes the block's hash, then tells the real-time lighting
// if an emission colour may have been completed.
void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer& renderer = TargetRenderer(bound);
    ShaderPropertyBlock& properties = renderer.GetOrCreateCustomProperties();
    const FastPropertyName name = PropertyOf(bound.attribute);
    const int component = ComponentOf(bound.attribute);
    switch (KindOf(bound.attribute))
    {
    case kMaterialPropertyFloat: properties.SetFloat(name, value); break;
    case kMaterialPropertyVector: properties.SetComponent(name, 4, component, value); break;
    case kMaterialPropertyColor: properties.SetColorComponent(name, 4, component, value); break;
    }
    // Has to follow the write, so that the hash covers the new value.
    properties.ComputeHash();

    // Blue is the last of the three colour channels a colour curve sets, so the lighting hears once.
    if (component != 2 || name != s_EmissionColor || renderer.GetLightmapIndexDynamic() > 0xFFFD)
        return;
    // The whole colour is read back from the overrides because this call carries only one channel;
    // red and green must already have been written for the lighting to get this frame's colour.
    IEnlighten* lighting = GetEnlightenInterface();
    ColorRGBA color;
    if (lighting != nullptr && properties.GetColor(name, color))
        lighting->UpdateInstanceEmission(&renderer, color);
}

// Packs kind, component and name hash into the key. "material._Color.g" gives kind 1 and component
// 1, so the key is 0x50000000 plus the low 28 bits of the hash of "_Color"; "material._Cutoff" has
// no suffix and gives kind 2, component 0, so 0x80000000 plus its hash bits.
bool RendererMaterialAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve,
                                                       uint32_t& key) const
{
    const size_t prefixLength = sizeof(kMaterialPropertyPrefix) - 1;
    if (isObjectReferenceCurve || std::strncmp(attribute, kMaterialPropertyPrefix, prefixLength) != 0)
        return false;
    const char* property = attribute + prefixLength;
    const char* dot = std::strchr(property, '.');
    MaterialPropertyKind kind = kMaterialPropertyFloat;
    int component = 0;
    // The suffix must be exactly one letter. dot[1] is tested first so that dot[2] is not read
    // beyond the end of the text. As the search stops at the first dot, a property name that
    // itself contains a dot is refused.
    if (dot != nullptr && (dot[1] == '\0' || dot[2] != '\0' || !ParseComponent(dot[1], kind, component)))
        return false;
    const std::string name(property, dot != nullptr ? size_t(dot - property) : std::strlen(property));
    if (name.empty())
        return false;
    // The returned id is dropped: the key carries the name's hash, and BindValue finds the id from
    // that hash.
    FastPropertyName::NameToID(name.c_str());
    key = (PropertyNameHash(name.c_str()) & kMaterialPropertyMask) | uint32_t(component) << kMaterialPropertyComponentShift |
          uint32_t(kind) << kMaterialPropertyKindShift;
    return true;
}

int RendererMaterialAnimationBinding::BindValue(uint32_t key, BoundCurve& bound) const
{
    const int32_t id = FastPropertyName::FindByNameHash(key & kMaterialPropertyMask);
    // Only ordinary names fit the 28 bits; built-in ids carry kind bits of their own.
    if (id < 0 || (uint32_t(id) & ~kMaterialPropertyMask) != 0)
        return 0;
    // Kind and component pass through unchanged and only the low 28 bits are replaced: key
    // 0x50ABCDEF with id 7 becomes 0x50000007. On the failure path above, bound is left as it was.
    bound.attribute = uint32_t(id) | (key & ~kMaterialPropertyMask);
    return kBoundFloatValue;
}

void RegisterRendererAnimationBindings()
{
    // Runs before the early return, so the name is set even when there is no animation module.
    s_EmissionColor.Init("_EmissionColor");
    IAnimation* animation = GetAnimationInterface();
    // The slot pointer stands for both bindings, as they are created and deleted together; a
    // repeated call therefore registers nothing twice.
    if (animation == nullptr || s_SlotBinding != nullptr)
        return;
    s_SlotBinding = ZentuNew<RendererAnimationBinding>(kMemRenderer);
    s_PropertyBinding = ZentuNew<RendererMaterialAnimationBinding>(kMemRenderer);
    animation->RegisterCustomBinding(kClassRenderer, kRendererMaterialSlotBinding, s_SlotBinding);
    animation->RegisterCustomBinding(kClassRenderer, kRendererMaterialPropertyBinding, s_PropertyBinding);
}

// Undoes the registration; does nothing if no bindings were created.
void UnregisterRendererAnimationBindings()
{
    if (s_SlotBinding == nullptr)
        return;
    if (IAnimation* animation = GetAnimationInterface())
    {
        animation->UnregisterCustomBinding(kClassRenderer, kRendererMaterialSlotBinding);
        animation->UnregisterCustomBinding(kClassRenderer, kRendererMaterialPropertyBinding);
    }
    // Deleted only after the module has been told to drop them, since it was given these same
    // pointers. If the module is already gone, the objects are still freed.
    ZentuDelete(s_SlotBinding, kMemRenderer);
    ZentuDelete(s_PropertyBinding, kMemRenderer);
    // Cleared so that a later register call gets past its early return and a second unregister
    // call stops at its own.
    s_SlotBinding = nullptr;
    s_PropertyBinding = nullptr;
}
