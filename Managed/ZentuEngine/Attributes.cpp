/*
 * Registers the attribute classes and the serialization callback interface with the managed
 * runtime, so that they exist there under the ZentuEngine namespace. There is no logic of its own:
 * the constructors are defined inline in the header, and the macros tie them and the fields to
 * their managed names. AttributeHelperEngine depends on some of these classes when it compares a
 * script's attribute records with them.
 */
#include "Managed/ZentuEngine/Attributes.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
using MenuPathCtor = void(System::String*);
using MenuPathOrderCtor = void(System::String*, int32_t);
using SpacingDefaultCtor = void();
using SpacingHeightCtor = void(float);

// Classes with an empty body are pure markers: their presence on a class, field or method is the
// whole message. The others list the fields that hold their arguments. Where a constructor is
// overloaded, a signature alias from above selects the form, as for ComponentMenuPathAttribute,
// whose path-only form stores order 0, and FieldSpacingAttribute, whose empty form stores 8.
// TypeArgumentAttribute registers one constructor, which fills type0 alone.
// ISerializationCallbackReceiver is an interface, so its two methods are registered by name and
// signature with no C++ body behind them.
ZM_BEGIN_CLASS(SerializeField, ZentuEngineImage, "ZentuEngine", "SerializeField")
ZM_END_CLASS()

ZM_BEGIN_CLASS(SerializePrivateVariables, ZentuEngineImage, "ZentuEngine", "SerializePrivateVariables")
ZM_END_CLASS()

ZM_BEGIN_CLASS(TypeArgumentAttribute, ZentuEngineImage, "ZentuEngine", "TypeArgumentAttribute")
    ZM_FIELD(type0, zm::FieldAttr::Public)
    ZM_FIELD(type1, zm::FieldAttr::Public)
    ZM_FIELD(type2, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(DisallowMultipleInclusionAttribute, ZentuEngineImage, "ZentuEngine",
               "DisallowMultipleInclusionAttribute")
ZM_END_CLASS()

ZM_BEGIN_CLASS(EditorScriptAttribute, ZentuEngineImage, "ZentuEngine", "EditorScriptAttribute")
ZM_END_CLASS()

ZM_BEGIN_CLASS(InternalCallMarkerAttribute, ZentuEngineImage, "ZentuEngine", "InternalCallMarkerAttribute")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ComponentMenuPathAttribute, ZentuEngineImage, "ZentuEngine", "ComponentMenuPathAttribute")
    ZM_FIELD(menuPath, zm::FieldAttr::Private)
    ZM_FIELD(order, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, MenuPathCtor)
    ZM_CTOR_OVERLOAD(ctor, MenuPathOrderCtor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(FieldTooltipAttribute, ZentuEngineImage, "ZentuEngine", "FieldTooltipAttribute")
    ZM_FIELD(tooltip, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(FieldSpacingAttribute, ZentuEngineImage, "ZentuEngine", "FieldSpacingAttribute")
    ZM_FIELD(height, zm::FieldAttr::Public)
    ZM_CTOR_OVERLOAD(ctor, SpacingDefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, SpacingHeightCtor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ValueRangeAttribute, ZentuEngineImage, "ZentuEngine", "ValueRangeAttribute")
    ZM_FIELD(min, zm::FieldAttr::Public)
    ZM_FIELD(max, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(IntPairAttribute, ZentuEngineImage, "ZentuEngine", "IntPairAttribute")
    ZM_FIELD(first, zm::FieldAttr::Public)
    ZM_FIELD(second, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(IntFlagAttribute, ZentuEngineImage, "ZentuEngine", "IntFlagAttribute")
    ZM_FIELD(value, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(SharedBetweenAnimatorsAttribute, ZentuEngineImage, "ZentuEngine", "SharedBetweenAnimatorsAttribute")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ImageEffectOpaque, ZentuEngineImage, "ZentuEngine", "ImageEffectOpaque")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ImageEffectTransformsToLDR, ZentuEngineImage, "ZentuEngine", "ImageEffectTransformsToLDR")
ZM_END_CLASS()

ZM_BEGIN_INTERFACE(ISerializationCallbackReceiver, ZentuEngineImage, "ZentuEngine", "ISerializationCallbackReceiver")
    ZM_ABSTRACT_METHOD(OnBeforeSerialize, void(), zm::MethodAttr::Public)
    ZM_ABSTRACT_METHOD(OnAfterDeserialize, void(), zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AssemblyIsEditorAssembly, ZentuEngineImage, "ZentuEngine", "AssemblyIsEditorAssembly")
ZM_END_CLASS()
} // namespace ZentuEngine
