/*
 * Answers the engine's questions about a script class by walking from the class towards its bases
 * and reading the attribute records stored on each one. The three queries share
 * WalkBelowMonoBehaviour and differ in what their visitor collects: the last match, a list of
 * component types, or a flag. The visitor cannot end the walk, so each query keeps its state in
 * captured locals and decides after the walk what to return.
 */
#include "Managed/ZentuEngine/AttributeHelperEngine.h"

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// The class itself, then its bases, stopping before MonoBehaviour and after the root.
template <class Visit> void WalkBelowMonoBehaviour(zm::ClassRecord* klass, Visit&& visit)
{
    // For MonoBehaviour itself nothing is visited. For a class that does not derive from it, the
    // walk runs through the root and ends on the null parent.
    const zm::ClassRecord* stop = MonoBehaviour::StaticClass();
    for (; klass != nullptr && klass != stop; klass = klass->parent)
        visit(klass);
}

// IsSubclassOf makes attributes derived from attributeClass count too.
bool HasOwnAttribute(const zm::ClassRecord* klass, zm::ClassRecord* attributeClass)
{
    for (uint32_t i = 0; i < klass->customAttributeCount; ++i)
        if (zm::IsSubclassOf(klass->customAttributes[i].klass, attributeClass))
            return true;
    return false;
}

int OwnAttributeCount(const zm::ClassRecord* klass, zm::ClassRecord* attributeClass)
{
    int count = 0;
    for (uint32_t i = 0; i < klass->customAttributeCount; ++i)
        count += zm::IsSubclassOf(klass->customAttributes[i].klass, attributeClass) ? 1 : 0;
    return count;
}

// Builds a new attribute object on each call. The downcast is unchecked, so the caller must first
// have tested that record.klass is a TypeArgumentAttribute class.
TypeArgumentAttribute* MakeTypeArgument(const zm::AttributeRecord& record)
{
    return static_cast<TypeArgumentAttribute*>(record.create ? record.create() : zm::NewObject(record.klass));
}

zm::Array<System::Type*>* SlotsOf(TypeArgumentAttribute* attribute)
{
    auto* slots = zm::Array<System::Type*>::New(3);
    slots->Data()[0] = attribute->type0;
    slots->Data()[1] = attribute->type1;
    slots->Data()[2] = attribute->type2;
    return slots;
}
} // namespace

System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    ZM_FRAME();
    if (type == nullptr)
        return nullptr;
    // The walk goes from the class to its bases; the answer is the most basic one, so the last found.
    zm::ClassRecord* found = nullptr;
    WalkBelowMonoBehaviour(type->Class(), [&](zm::ClassRecord* klass) {
        // Overwriting is intended: with C : B : A and the attribute on C and A, found is C first
        // and A at the end.
        if (HasOwnAttribute(klass, DisallowMultipleInclusionAttribute::StaticClass()))
            found = klass;
    });
    return found ? zm::TypeObjectOf(found) : nullptr;
}

zm::Array<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* type)
{
    ZM_FRAME();
    if (type == nullptr)
        return nullptr;
    zm::ClassRecord* attributeClass = TypeArgumentAttribute::StaticClass();
    System::Collections::Generic::List<System::Type*>* found = nullptr;
    zm::Array<System::Type*>* fastPath = nullptr;
    WalkBelowMonoBehaviour(type->Class(), [&](zm::ClassRecord* klass) {
        for (uint32_t i = 0; i < klass->customAttributeCount && fastPath == nullptr; ++i)
        {
            const zm::AttributeRecord& record = klass->customAttributes[i];
            if (!zm::IsSubclassOf(record.klass, attributeClass))
                continue;
            TypeArgumentAttribute* attribute = MakeTypeArgument(record);
            // The shortcut holds only while no derived class has contributed. With B : A :
            // MonoBehaviour, B naming X and A naming Y, the list already exists at A and the
            // result is [X, Y]; if B has no such attribute, A alone gives [Y, null, null].
            if (found == nullptr && klass->parent == MonoBehaviour::StaticClass() &&
                OwnAttributeCount(klass, attributeClass) == 1)
            {
                // The return below leaves only the visitor, but the parent is MonoBehaviour, so
                // the walk ends here as well.
                fastPath = SlotsOf(attribute);
                return;
            }
            if (found == nullptr)
            {
                // Created before the slots are examined, so attributes whose slots are all null
                // give an empty array on this path, not null.
                found = zm::New<System::Collections::Generic::List<System::Type*>>();
                found->ctor();
            }
            for (System::Type* slot : {attribute->type0, attribute->type1, attribute->type2})
                if (slot != nullptr)
                    found->Add(slot);
        }
    });
    if (fastPath != nullptr)
        return fastPath;
    return found ? found->ToArray() : nullptr;
}

bool AttributeHelperEngine::CheckIsEditorScript(System::Type* type)
{
    ZM_FRAME();
    if (type == nullptr)
        return false;
    bool editorScript = false;
    WalkBelowMonoBehaviour(type->Class(), [&](zm::ClassRecord* klass) {
        // The flag is tested first, which skips the attribute scan for the remaining bases once a
        // match is found.
        editorScript = editorScript || HasOwnAttribute(klass, EditorScriptAttribute::StaticClass());
    });
    return editorScript;
}

ZM_BEGIN_CLASS(AttributeHelperEngine, ZentuEngineImage, "ZentuEngine", "AttributeHelperEngine")
    ZM_METHOD(GetParentTypeDisallowingMultipleInclusion, zm::MethodAttr::Private)
    ZM_METHOD(GetRequiredComponents, zm::MethodAttr::Private)
    ZM_METHOD(CheckIsEditorScript, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
