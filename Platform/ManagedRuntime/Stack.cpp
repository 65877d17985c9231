/*
 * Registers both stack classes with the core library image. The generic one gets only a definition
 * record here, because its members are described inside the template in the header, while the
 * untyped one lists its own. A member added to the template must therefore be added to the list
 * below too before the untyped class declares it.
 */
#include "Platform/ManagedRuntime/Stack.h"

#include "Platform/ManagedRuntime/CoreLibrary.h"

namespace System::Collections::Generic
{
// The `1 suffix is the number of type parameters, matching the template's single T.
ZM_DEFINE_GENERIC(StackDefinition, CoreLibraryImage, "System.Collections.Generic", "Stack`1", System::Object);
} // namespace System::Collections::Generic

namespace System::Collections
{
// The untyped stack shares the generic one's code but stands directly below System.Object, with the
// same members.
ZM_BEGIN_CLASS(Stack, CoreLibraryImage, "System.Collections", "Stack")
    ZM_MANAGED_PARENT(System::Object)
    ZM_SERIALIZABLE()
    ZM_FIELD(_array, zm::FieldAttr::Private)
    ZM_FIELD(_size, zm::FieldAttr::Private)
    ZM_FIELD(_version, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(Count, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Peek, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Pop, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Push, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Clear, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Contains, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace System::Collections
