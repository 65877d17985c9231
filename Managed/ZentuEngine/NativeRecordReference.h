#pragma once
// ZentuEngine.NativeRecordReference: the managed face of a record the engine owns that is no engine
// object (no instance ID, not in the object registry), such as a legacy animation component's per-clip
// play state. It holds the record's address and nothing else; the engine writes it, and a null address
// means the record is gone. Identity follows the address alone: a reference whose record is gone
// compares equal to null, and two references to one record are equal.
//
// Crossing to natives it is that one address, copied out before the call and back after it.
#include <cstddef>
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class NativeRecordReference : public System::Object
{
    ZM_CLASS(NativeRecordReference, System::Object)
public:
    void* nativeAddress;

    void ctor() {}
    static bool Equal(NativeRecordReference* a, NativeRecordReference* b);
    static bool NotEqual(NativeRecordReference* a, NativeRecordReference* b) { return !Equal(a, b); }
    // The truth test; false for null, raising nothing.
    static bool IsSet(NativeRecordReference* reference) { return !Equal(reference, nullptr); }
    // other taken as a reference when it is one, else as null.
    bool Equals(System::Object* other) override;
    // The low 32 bits of the address.
    int32_t GetHashCode() override;
};

static_assert(offsetof(NativeRecordReference, nativeAddress) == 16);
} // namespace ZentuEngine
