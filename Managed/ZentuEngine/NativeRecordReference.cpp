/*
 * Compares references to engine-owned records by address, treating a null reference and one with a
 * null address as the same thing. Operators, Equals and the truth test all go through Equal, so
 * the rule has one home.
 */
#include "Managed/ZentuEngine/NativeRecordReference.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
bool NativeRecordReference::Equal(NativeRecordReference* a, NativeRecordReference* b)
{
    if (a == nullptr && b == nullptr)
        return true;
    // With one side null, the answer is whether the other side's record is gone; its pointer is
    // known to be non-null here.
    if (a == nullptr)
        return b->nativeAddress == nullptr;
    if (b == nullptr)
        return a->nativeAddress == nullptr;
    return a->nativeAddress == b->nativeAddress;
}

bool NativeRecordReference::Equals(System::Object* other)
{
    // Tests the class before the cast; null and objects of other classes become null.
    NativeRecordReference* reference = other && zm::IsSubclassOf(other->GetClass(), StaticClass(), false)
                                           ? static_cast<NativeRecordReference*>(other)
                                           : nullptr;
    return Equal(reference, this);
}

int32_t NativeRecordReference::GetHashCode()
{
    // Equal references hash alike, and a null address gives 0. The hash changes when the engine
    // clears the address, so a key stored earlier may no longer be found.
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nativeAddress)));
}

ZM_BEGIN_CLASS(NativeRecordReference, ZentuEngineImage, "ZentuEngine", "NativeRecordReference")
    ZM_FIELD(nativeAddress, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
    ZM_METHOD_AS(Equal, "op_Equality", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(NotEqual, "op_Inequality", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(IsSet, "op_Implicit", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine
