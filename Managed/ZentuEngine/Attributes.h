#pragma once
// The attributes through which scripts, the UI library and the engine's managed API tell the engine
// how to treat their classes, fields and methods:
//   SerializeField, SerializePrivateVariables   private fields serialized anyway (one, or all of a class)
//   TypeArgumentAttribute               up to three component types added with the script
//   DisallowMultipleInclusionAttribute  one instance of the script per game object
//   EditorScriptAttribute               a class that only the editor runs
//   InternalCallMarkerAttribute         a managed method implemented by a native
//   ComponentMenuPathAttribute          where a component class shows in the add-component menu
//   FieldTooltipAttribute, FieldSpacingAttribute, ValueRangeAttribute, IntPairAttribute,
//   IntFlagAttribute                    how the inspector draws a field
// The engine reads them by class through AttributeHelperEngine and the runtime's attribute queries.
#include <cstdint>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class SerializeField : public System::Attribute
{
    ZM_CLASS(SerializeField, System::Attribute)
};

class SerializePrivateVariables : public System::Attribute
{
    ZM_CLASS(SerializePrivateVariables, System::Attribute)
};

class TypeArgumentAttribute : public System::Attribute
{
    ZM_CLASS(TypeArgumentAttribute, System::Attribute)
public:
    System::Type* type0;
    System::Type* type1;
    System::Type* type2;
    void ctor(System::Type* type) { type0 = type; }
};

class DisallowMultipleInclusionAttribute : public System::Attribute
{
    ZM_CLASS(DisallowMultipleInclusionAttribute, System::Attribute)
};

class EditorScriptAttribute : public System::Attribute
{
    ZM_CLASS(EditorScriptAttribute, System::Attribute)
};

class InternalCallMarkerAttribute : public System::Attribute
{
    ZM_CLASS(InternalCallMarkerAttribute, System::Attribute)
};

class ComponentMenuPathAttribute : public System::Attribute
{
    ZM_CLASS(ComponentMenuPathAttribute, System::Attribute)
public:
    System::String* menuPath;
    int32_t order;
    void ctor(System::String* path) { ctor(path, 0); }
    void ctor(System::String* path, int32_t menuOrder)
    {
        menuPath = path;
        order = menuOrder;
    }
};

class FieldTooltipAttribute : public System::Attribute
{
    ZM_CLASS(FieldTooltipAttribute, System::Attribute)
public:
    System::String* tooltip;
    void ctor(System::String* text) { tooltip = text; }
};

// Space above a field in the inspector, in points.
class FieldSpacingAttribute : public System::Attribute
{
    ZM_CLASS(FieldSpacingAttribute, System::Attribute)
public:
    float height;
    void ctor() { ctor(8.0f); }
    void ctor(float spacing) { height = spacing; }
};

class ValueRangeAttribute : public System::Attribute
{
    ZM_CLASS(ValueRangeAttribute, System::Attribute)
public:
    float min;
    float max;
    void ctor(float low, float high)
    {
        min = low;
        max = high;
    }
};

class IntPairAttribute : public System::Attribute
{
    ZM_CLASS(IntPairAttribute, System::Attribute)
public:
    int32_t first;
    int32_t second;
    void ctor(int32_t a, int32_t b)
    {
        first = a;
        second = b;
    }
};

class IntFlagAttribute : public System::Attribute
{
    ZM_CLASS(IntFlagAttribute, System::Attribute)
public:
    int32_t value;
    void ctor() { value = 1; }
};

// On a StateMachineBehaviour class: one instance serves every animator that uses the state machine.
class SharedBetweenAnimatorsAttribute : public System::Attribute
{
    ZM_CLASS(SharedBetweenAnimatorsAttribute, System::Attribute)
};

// On a script's OnRenderImage: the effect runs after the opaque geometry, before the transparent.
class ImageEffectOpaque : public System::Attribute
{
    ZM_CLASS(ImageEffectOpaque, System::Attribute)
};

// On a script's OnRenderImage: the effect turns a high-dynamic-range image into a displayable one, so
// the effects after it get ordinary textures.
class ImageEffectTransformsToLDR : public System::Attribute
{
    ZM_CLASS(ImageEffectTransformsToLDR, System::Attribute)
};

// Implemented by script classes that want to hear about serialization: OnBeforeSerialize before their
// fields are written, OnAfterDeserialize after they were read.
struct ISerializationCallbackReceiver
{
    ZM_INTERFACE(ISerializationCallbackReceiver)
};

// On an assembly: its scripts belong to the editor, and a player does not load them.
class AssemblyIsEditorAssembly : public System::Attribute
{
    ZM_CLASS(AssemblyIsEditorAssembly, System::Attribute)
};
} // namespace ZentuEngine
