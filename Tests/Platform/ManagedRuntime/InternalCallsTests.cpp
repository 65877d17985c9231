// The internal-call table and the list that drives both of its sides.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/String.h"

namespace
{
// The two stubs exist to give the table distinct addresses; the tests compare the pointers and
// call neither. Their different return values keep the bodies distinct, so a linker that folds
// identical functions cannot merge them and blur the comparisons.
int NativeA()
{
    return 1;
}
int NativeB()
{
    return 2;
}
} // namespace

TEST(ManagedInternalCalls, AddAndResolveByFullKeyThenWithoutParameters)
{
    // All three registrations expect true, so these keys must be new to the table when the test
    // starts; a repeated key answers false, as checked further down.
    EXPECT_TRUE(zm::AddInternalCall("ZentuEngine.Probe::Plain", reinterpret_cast<const void*>(&NativeA)));
    EXPECT_TRUE(zm::AddInternalCall("ZentuEngine.Probe::Over(int)", reinterpret_cast<const void*>(&NativeB)));
    EXPECT_TRUE(zm::AddInternalCall("ZentuEngine.Probe::Over", reinterpret_cast<const void*>(&NativeA)));

    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Plain"), reinterpret_cast<const void*>(&NativeA));
    // The full key wins over the one without parameters.
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Over(int)"), reinterpret_cast<const void*>(&NativeB));
    // No entry has the key with (float), so the parameter list is dropped and the bare Over key
    // answers with NativeA, not the (int) overload's NativeB.
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Over(float)"), reinterpret_cast<const void*>(&NativeA));
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Plain(string,int)"), reinterpret_cast<const void*>(&NativeA));

    // A miss answers null instead of raising, also after the parameter list has been dropped.
    // Lookup is case-sensitive, and an empty or null name is simply a miss.
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Missing"), nullptr);
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Missing(int)"), nullptr);
    EXPECT_EQ(zm::ResolveInternalCall("zentuengine.probe::plain"), nullptr);
    EXPECT_EQ(zm::ResolveInternalCall(""), nullptr);
    EXPECT_EQ(zm::ResolveInternalCall(nullptr), nullptr);

    // Every key is registered once: a second registration is refused and changes nothing.
    size_t count = zm::InternalCallCount();
    // A different function is offered here, so that an overwrite would show up in the resolve that
    // follows.
    EXPECT_FALSE(zm::AddInternalCall("ZentuEngine.Probe::Plain", reinterpret_cast<const void*>(&NativeB)));
    EXPECT_EQ(zm::ResolveInternalCall("ZentuEngine.Probe::Plain"), reinterpret_cast<const void*>(&NativeA));
    // A null name and a null function are both refused, and the count taken above shows that
    // neither left an entry behind.
    EXPECT_FALSE(zm::AddInternalCall(nullptr, reinterpret_cast<const void*>(&NativeB)));
    EXPECT_FALSE(zm::AddInternalCall("ZentuEngine.Probe::Null", nullptr));
    EXPECT_EQ(zm::InternalCallCount(), count);
}

// One list drives the native declarations, their registration and the managed slots.
#define PROBE_INTERNAL_CALLS(X)                                                                             \
    X(Probe_Add, "ZentuEngine.Probe::Add", int32_t, (int32_t, int32_t))                                    \
    X(Probe_Length, "ZentuEngine.Probe::Length", int32_t, (System::String*))                               \
    X(Probe_Store, "ZentuEngine.Probe::Store(float)", void, (float, float*))

namespace Natives
{
// This expansion declares the natives. A definition below whose parameters differ from its list
// entry would be a separate overload and leave the declared function undefined, so the two must
// change together.
PROBE_INTERNAL_CALLS(ZM_DECLARE_NATIVE)

int32_t Probe_Add(int32_t a, int32_t b)
{
    return a + b;
}
int32_t Probe_Length(System::String* text)
{
    return zm::NotNull(text)->Length();
}
void Probe_Store(float value, float* out)
{
    *out = value;
}

void RegisterProbeCalls()
{
    ZM_REGISTER_NATIVES(PROBE_INTERNAL_CALLS)
}
} // namespace Natives

namespace Managed
{
PROBE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZM_DECLARE_SLOT(Probe_Unregistered, "ZentuEngine.Probe::Unregistered", void, ())
} // namespace Managed

TEST(ManagedInternalCalls, TheListDrivesNativesRegistrationAndSlots)
{
    // Registration has to come before the first call through a slot, because a slot whose key
    // cannot be resolved raises, as the last block shows.
    Natives::RegisterProbeCalls();
    using namespace Managed;
    EXPECT_EQ(ZM_INTERNAL_CALL(Probe_Add)(2, 40), 42);
    EXPECT_EQ(ZM_INTERNAL_CALL(Probe_Add)(-1, 1), 0); // the bound slot is reused
    EXPECT_EQ(ZM_INTERNAL_CALL(Probe_Length)(zm::NewString("kelp")), 4);
    float stored = 0;
    ZM_INTERNAL_CALL(Probe_Store)(2.5f, &stored);
    EXPECT_EQ(stored, 2.5f);

    // A null argument raises inside the native; a missing native raises at the call.
    try
    {
        ZM_INTERNAL_CALL(Probe_Length)(nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const zm::ManagedException& exception)
    {
        EXPECT_STREQ(exception.Exception()->GetClass()->name, "NullReferenceException");
    }
    try
    {
        ZM_INTERNAL_CALL(Probe_Unregistered)();
        ADD_FAILURE() << "no exception";
    }
    catch (const zm::ManagedException& exception)
    {
        EXPECT_STREQ(exception.Exception()->GetClass()->name, "MissingMethodException");
        // The message must carry the key, which is what tells a maintainer which native was not
        // registered.
        EXPECT_NE(zm::ToUTF8(exception.Exception()->_message).find("ZentuEngine.Probe::Unregistered"), std::string::npos);
    }
}
