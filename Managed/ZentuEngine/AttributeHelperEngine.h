#pragma once
// ZentuEngine.AttributeHelperEngine: what the engine asks about a script class's attributes when a
// script component is added. The scripting manager looks these up once at start-up.
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class AttributeHelperEngine : public System::Object
{
    ZM_CLASS(AttributeHelperEngine, System::Object)
public:
    // The types of every RequireComponent attribute of the class and its bases (the class's own
    // first), null types left out; null when there is none.
    static zm::Array<System::Type*>* GetRequiredComponents(System::Type* klass);
    // The nearest class, from the class itself upwards, that carries DisallowMultipleComponent; null
    // when none does.
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* klass);
    // The player holds no editor scripts: always false.
    static bool CheckIsEditorScript(System::Type* klass);
};
} // namespace ZentuEngine
