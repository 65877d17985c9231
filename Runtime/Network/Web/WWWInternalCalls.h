#pragma once
// The natives of the managed ZentuEngine.WWW: the managed object keeps its engine request (WWW, one
// reference) in its first field; these start, read and release it. Keys in ZENTU_WWW_INTERNAL_CALLS
// (the bridge's list form); RegisterWebModule registers them.
//
// Main thread (scripts). Every member but InitWWW and DestroyWWW raises NullReferenceException "WWW
// class has already been disposed." once the request was released.

namespace System
{
class Array;
class Object;
class String;
} // namespace System

// Starts the request: headers holds names and values alternately (an unpaired last name is left out);
// an empty or null postData makes a GET. A request the object already held is released first.
void WWW_InitWWW(System::Object* self, System::String* url, System::Array* postData, System::Array* headers);
// Releases the request (cancelling it first when asked); nothing when already released.
void WWW_DestroyWWW(System::Object* self, bool cancel);
System::String* WWW_get_responseHeadersString(System::Object* self);
// The received bytes once done or failed, else an empty array; null (with a log line) for a cached
// download, whose bytes only its asset bundle gives out.
System::Array* WWW_get_bytes(System::Object* self);
System::String* WWW_get_error(System::Object* self);
bool WWW_get_isDone(System::Object* self);

#define ZENTU_WWW_INTERNAL_CALLS(X)                                                                                   \
    X(WWW_InitWWW, "ZentuEngine.WWW::InitWWW", void,                                                                   \
      (System::Object * self, System::String * url, System::Array * postData, System::Array * headers))               \
    X(WWW_DestroyWWW, "ZentuEngine.WWW::DestroyWWW", void, (System::Object * self, bool cancel))                      \
    X(WWW_get_responseHeadersString, "ZentuEngine.WWW::get_responseHeadersString", System::String*,                   \
      (System::Object * self))                                                                                         \
    X(WWW_get_bytes, "ZentuEngine.WWW::get_bytes", System::Array*, (System::Object * self))                           \
    X(WWW_get_error, "ZentuEngine.WWW::get_error", System::String*, (System::Object * self))                          \
    X(WWW_get_isDone, "ZentuEngine.WWW::get_isDone", bool, (System::Object * self))
