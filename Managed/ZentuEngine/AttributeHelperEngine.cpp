#include "Managed/ZentuEngine/AttributeHelperEngine.h"

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// The class's own attributes of the attribute class, as instances, in declaration order.
template <class Visit>
void ForEachOwnAttribute(const zm::ClassRecord* klass, zm::ClassRecord* attributeClass, Visit&& visit)
{
    for (uint32_t i = 0; i < klass->customAttributeCount; ++i)
    {
        const zm::AttributeRecord& record = klass->customAttributes[i];
        if (!zm::IsSubclassOf(record.klass, attributeClass))
            continue;
        visit(record.create ? record.create() : zm::NewObject(record.klass));
    }
}
} // namespace

zm::Array<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* type)
{
    ZM_FRAME();
    System::Type* found[64];
    int count = 0;
    for (const zm::ClassRecord* klass = zm::NotNull(type)->Class(); klass; klass = klass->parent)
        ForEachOwnAttribute(klass, RequireComponent::StaticClass(), [&](System::Object* attribute) {
            auto* require = static_cast<RequireComponent*>(attribute);
            for (System::Type* required : {require->m_Type0, require->m_Type1, require->m_Type2})
                if (required && count < 64)
                    found[count++] = required;
        });
    if (count == 0)
        return nullptr;
    auto* result = zm::Array<System::Type*>::New(count);
    for (int i = 0; i < count; ++i)
        result->Data()[i] = found[i];
    return result;
}

System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    ZM_FRAME();
    for (zm::ClassRecord* klass = zm::NotNull(type)->Class(); klass; klass = klass->parent)
        for (uint32_t i = 0; i < klass->customAttributeCount; ++i)
            if (zm::IsSubclassOf(klass->customAttributes[i].klass, DisallowMultipleComponent::StaticClass()))
                return zm::TypeObjectOf(klass);
    return nullptr;
}

bool AttributeHelperEngine::CheckIsEditorScript(System::Type*)
{
    return false;
}

ZM_BEGIN_CLASS(AttributeHelperEngine, ZentuEngineImage, "ZentuEngine", "AttributeHelperEngine")
    ZM_METHOD(GetRequiredComponents, zm::MethodAttr::Private)
    ZM_METHOD(GetParentTypeDisallowingMultipleInclusion, zm::MethodAttr::Private)
    ZM_METHOD(CheckIsEditorScript, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
