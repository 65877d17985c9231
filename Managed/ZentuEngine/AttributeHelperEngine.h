#pragma once
// ZentuEngine.AttributeHelperEngine: what the engine asks about a script class's attributes when a
// script component is added. The scripting manager looks these up by name once at start-up. Each walks
// the class and its bases up to, not including, MonoBehaviour, reading every class's own attributes
// (inherited ones would count a base's attribute twice). A null type answers null, null and false.
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class AttributeHelperEngine : public System::Object
{
    ZM_CLASS(AttributeHelperEngine, System::Object)
public:
    // The most basic class of the walk that carries DisallowMultipleInclusionAttribute; null when none.
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
    // The types named by the TypeArgumentAttribute instances of the walk, in walk and attribute order,
    // null types left out; null when there is none. A class directly under MonoBehaviour with a single
    // such attribute gives the attribute's three slots as they are, nulls included.
    static zm::Array<System::Type*>* GetRequiredComponents(System::Type* type);
    // True when a class of the walk carries EditorScriptAttribute.
    static bool CheckIsEditorScript(System::Type* type);
};
} // namespace ZentuEngine
