/*
 * Builds the exception and describes its class to the managed runtime. The default constructor
 * delegates to the message overload. The other two run the System::Exception constructor first and
 * then put the result code in this class's own m_HResult, the field get_HResult reads.
 */
#include "Managed/ZentuEngine/ZentuException.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
void ZentuException::ctor()
{
    // No result code is set here, as the overload does it.
    ctor(zm::NewString("The engine was used in a way it does not support."));
}

void ZentuException::ctor(System::String* message)
{
    System::Exception::ctor(message);
    m_HResult = kZentuExceptionResult;
}

void ZentuException::ctor(System::String* message, System::Exception* innerException)
{
    System::Exception::ctor(message, innerException);
    m_HResult = kZentuExceptionResult;
}

using ZentuExceptionDefaultCtor = void();
using ZentuExceptionMessageCtor = void(System::String*);
using ZentuExceptionInnerCtor = void(System::String*, System::Exception*);

ZM_BEGIN_CLASS(ZentuException, ZentuEngineImage, "ZentuEngine", "ZentuException")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_HResult, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, ZentuExceptionDefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, ZentuExceptionMessageCtor)
    ZM_CTOR_OVERLOAD(ctor, ZentuExceptionInnerCtor)
    ZM_PROPERTY_GET(HResult, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
