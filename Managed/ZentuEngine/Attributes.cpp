#include "Managed/ZentuEngine/Attributes.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"

namespace ZentuEngine
{
ZM_BEGIN_CLASS(SerializeField, ZentuEngineImage, "ZentuEngine", "SerializeField")
ZM_END_CLASS()

ZM_BEGIN_CLASS(SerializePrivateVariables, ZentuEngineImage, "ZentuEngine", "SerializePrivateVariables")
ZM_END_CLASS()

ZM_BEGIN_CLASS(RequireComponent, ZentuEngineImage, "ZentuEngine", "RequireComponent")
    ZM_FIELD(m_Type0, zm::FieldAttr::Public)
    ZM_FIELD(m_Type1, zm::FieldAttr::Public)
    ZM_FIELD(m_Type2, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(DisallowMultipleComponent, ZentuEngineImage, "ZentuEngine", "DisallowMultipleComponent")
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

ZM_BEGIN_CLASS(ZentuException, ZentuEngineImage, "ZentuEngine", "ZentuException")
    ZM_SERIALIZABLE()
ZM_END_CLASS()
} // namespace ZentuEngine
