#pragma once
// ZentuEngine.ZentuException: what managed engine code throws when a script misuses the engine (a
// download's text asked for before it finished, a child index out of range). Every constructor marks
// it with the result code of an invalid pointer, so that code catching exceptions by result code can
// tell engine misuse from other failures.
#include <cstdint>

#include "Platform/ManagedRuntime/Exception.h"

namespace ZentuEngine
{
constexpr int32_t kZentuExceptionResult = int32_t(0x80004003u);

class ZentuException : public System::SystemException
{
    ZM_CLASS(ZentuException, System::SystemException)
public:
    int32_t m_HResult;

    // The default message.
    void ctor();
    void ctor(System::String* message);
    void ctor(System::String* message, System::Exception* innerException);
    int32_t get_HResult() { return m_HResult; }
};
} // namespace ZentuEngine
