#pragma once
// The attributes through which scripts tell the engine how to treat their classes and fields:
// SerializeField (a private field that is serialized anyway), SerializePrivateVariables (every
// private field of the class is), RequireComponent (components added with the script) and
// DisallowMultipleComponent (one instance of the script per game object). The engine reads them by
// class through the runtime's attribute queries.
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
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

class RequireComponent : public System::Attribute
{
    ZM_CLASS(RequireComponent, System::Attribute)
public:
    System::Type* m_Type0;
    System::Type* m_Type1;
    System::Type* m_Type2;
    void ctor(System::Type* type0) { m_Type0 = type0; }
};

class DisallowMultipleComponent : public System::Attribute
{
    ZM_CLASS(DisallowMultipleComponent, System::Attribute)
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

// The engine's own exception, raised by natives for engine-level failures.
class ZentuException : public System::Exception
{
    ZM_CLASS(ZentuException, System::Exception)
};
} // namespace ZentuEngine
