// References to engine records that are no engine objects: identity by address alone.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/NativeRecordReference.h"
#include "Platform/ManagedRuntime/String.h"

namespace
{
using ZentuEngine::NativeRecordReference;

// Writes the address field directly, so no engine record has to exist behind it. The tests rely on
// made-up addresses such as 0x1000, which only works while the calls under test compare or hash
// the address and do not read through it. Address 0 stands for a reference whose record is gone.
NativeRecordReference* ReferenceTo(uintptr_t address)
{
    auto* reference = zm::New<NativeRecordReference>();
    reference->nativeAddress = reinterpret_cast<void*>(address);
    return reference;
}
} // namespace

TEST(NativeRecordReference, EqualityIsDecidedByTheAddressAlone)
{
    NativeRecordReference* gone = ReferenceTo(0);
    NativeRecordReference* first = ReferenceTo(0x1000);
    // A separate managed object with the same address, so comparing the two object pointers could
    // not make them equal.
    NativeRecordReference* sameRecord = ReferenceTo(0x1000);
    NativeRecordReference* other = ReferenceTo(0x2000);
    struct Case
    {
        const char* what;
        NativeRecordReference* a;
        NativeRecordReference* b;
        bool equal;
    };
    const Case cases[] = {
        {"null and null", nullptr, nullptr, true},
        {"null and a gone record", nullptr, gone, true},
        {"a gone record and null", gone, nullptr, true},
        {"null and a record", nullptr, first, false},
        {"two objects for one record", first, sameRecord, true},
        {"two records", first, other, false},
        {"a gone record and a record", gone, first, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.equal, NativeRecordReference::Equal(c.a, c.b)) << c.what;
        EXPECT_EQ(!c.equal, NativeRecordReference::NotEqual(c.a, c.b)) << c.what;
    }
    EXPECT_FALSE(NativeRecordReference::IsSet(nullptr));
    EXPECT_FALSE(NativeRecordReference::IsSet(gone));
    EXPECT_TRUE(NativeRecordReference::IsSet(first));
    EXPECT_EQ(first->GetHashCode(), sameRecord->GetHashCode());
}

TEST(NativeRecordReference, EqualsTakesOtherClassesAsNullAndHashesTheLowAddressBits)
{
    NativeRecordReference* gone = ReferenceTo(0);
    NativeRecordReference* record = ReferenceTo(0x123456789abcULL);
    // A string is neither null nor a record reference. It is taken as null, so it equals the gone
    // reference and differs from the live one.
    System::Object* text = zm::NewString("state");
    EXPECT_TRUE(gone->Equals(text));
    EXPECT_FALSE(record->Equals(text));
    EXPECT_TRUE(gone->Equals(nullptr));
    EXPECT_TRUE(record->Equals(ReferenceTo(0x123456789abcULL)));
    // The address needs more than 32 bits: 0x123456789abc keeps its low half 0x56789abc, and the
    // 0x1234 above it is dropped.
    EXPECT_EQ(static_cast<int32_t>(0x56789abcU), record->GetHashCode());
}
