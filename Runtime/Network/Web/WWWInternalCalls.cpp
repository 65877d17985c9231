/*
 * Connects the managed WWW object to the engine's WWW request. WWW_InitWWW converts the managed
 * arguments, creates the request and stores its pointer inside the managed object; the getters
 * fetch that pointer through LiveRequest and turn the results into managed objects. A null pointer
 * there means that no request is held, and that one field is all the state these functions share.
 */
#include "Runtime/Network/Web/WWWInternalCalls.h"

#include <climits>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Network/Web/WWW.h"

namespace
{
// Returns the field directly behind the object header by reference, so that callers can replace or
// clear the pointer in place.
WWW*& RequestSlot(System::Object* self)
{
    return *reinterpret_cast<WWW**>(reinterpret_cast<char*>(ScriptingNullGuard(self)) + zm::kObjectHeaderSize);
}

WWW& LiveRequest(System::Object* self)
{
    WWW* request = RequestSlot(self);
    if (request == nullptr)
        RaiseNullReferenceExceptionFormatted("WWW class has already been disposed.");
    return *request;
}
} // namespace

void WWW_InitWWW(System::Object* self, System::String* url, System::Array* postData, System::Array* headers)
{
    WWW*& slot = RequestSlot(self);
    HeaderMap headerMap;
    const int headerCount = GetScriptingArrayLength(headers);
    // Steps by pairs: with five entries i takes 0 and 2, and the fifth is not read. A repeated
    // name keeps its last value.
    for (int i = 0; i + 1 < headerCount; i += 2)
    {
        auto* name = static_cast<System::String*>(GetScriptingArrayReferenceElement(headers, i));
        auto* value = static_cast<System::String*>(GetScriptingArrayReferenceElement(headers, i + 1));
        headerMap[ScriptingStringToUTF8(name)] = ScriptingStringToUTF8(value);
    }
    const EngineString urlText = ScriptingStringToUTF8(url);
    const int postLength = GetScriptingArrayLength(postData);
    const void* postBytes = postLength > 0 ? ScriptingArrayElementAddress(postData, 0, 1) : nullptr;
    // Without a body the length passed is -1, not 0.
    WWW* request = WWW::Create(urlText.c_str(), postBytes, postBytes ? postLength : -1, headerMap);
    if (slot != nullptr)
        slot->Release();
    slot = request;
}

void WWW_DestroyWWW(System::Object* self, bool cancel)
{
    WWW*& slot = RequestSlot(self);
    WWW* request = slot;
    if (request == nullptr)
        return;
    // Cleared before Cancel and Release, so the object already counts as released while they run.
    // Release gives up this object's reference; a pending wait may still hold its own.
    slot = nullptr;
    if (cancel)
        request->Cancel();
    request->Release();
}

System::String* WWW_get_responseHeadersString(System::Object* self)
{
    return CreateScriptingString(LiveRequest(self).GetResponseHeaders().c_str());
}

System::Array* WWW_get_bytes(System::Object* self)
{
    WWW& request = LiveRequest(self);
    if (request.GetRequestType() == 2)
    {
        ErrorString("WWWCached data can only be accessed using the assetBundle property!");
        return nullptr;
    }
    const bool ready = request.IsDone() || request.GetError() != nullptr;
    const uint64_t size = ready ? request.GetSize() : 0;
    // Managed array lengths are ints, so a larger size would not survive the cast below.
    if (size > static_cast<uint64_t>(INT_MAX))
    {
        ErrorString("WWW: the download is too large for a managed byte array.");
        return CreateScriptingArray(zm::ClassOf<uint8_t>(), 0);
    }
    System::Array* bytes = CreateScriptingArray(zm::ClassOf<uint8_t>(), static_cast<int>(size));
    if (size > 0)
        std::memcpy(ScriptingArrayElementAddress(bytes, 0, 1), request.GetData(), static_cast<size_t>(size));
    return bytes;
}

System::String* WWW_get_error(System::Object* self)
{
    const char* error = LiveRequest(self).GetError();
    return error != nullptr ? CreateScriptingString(error) : nullptr;
}

bool WWW_get_isDone(System::Object* self)
{
    return LiveRequest(self).IsDone();
}
