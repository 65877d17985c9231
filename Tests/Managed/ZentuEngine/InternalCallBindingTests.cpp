// Binding an internal call from a managed wrapper: the full key, then the bare one, once per slot;
// a registration under the full key taking precedence; a missing native raising instead of calling.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Object.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
#define BINDING_PROBE_CALLS(X)                                                                                         \
    X(BindingProbe_Twice, "ZentuEngine.BindingProbe::Twice(System.Int32)", int32_t, (int32_t))                         \
    X(BindingProbe_Named, "ZentuEngine.BindingProbe::Named(System.String)", int32_t, (int32_t))                        \
    X(BindingProbe_Absent, "ZentuEngine.BindingProbe::Absent(System.Single)", int32_t, (int32_t))

int32_t BindingProbe_Twice(int32_t value)
{
    return value * 2;
}
int32_t BindingProbe_Named(int32_t value)
{
    return value + 1;
}
int32_t BindingProbeNamedFullKey(int32_t value)
{
    return value + 100;
}

BINDING_PROBE_CALLS(ZM_DECLARE_SLOT)

// Two managed members over one internal call share its slot.
int32_t TwiceFromFirstMember(int32_t value)
{
    return ZM_INTERNAL_CALL(BindingProbe_Twice)(value);
}
int32_t TwiceFromSecondMember(int32_t value)
{
    return ZM_INTERNAL_CALL(BindingProbe_Twice)(value);
}

void RegisterBindingProbes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // As the engine registers: the bare key only (BindingProbe_Absent has no native).
    ASSERT_TRUE(zm::AddInternalCallWithoutParameters("ZentuEngine.BindingProbe::Twice(System.Int32)",
                                                     reinterpret_cast<const void*>(&BindingProbe_Twice)));
    ASSERT_TRUE(zm::AddInternalCallWithoutParameters("ZentuEngine.BindingProbe::Named(System.String)",
                                                     reinterpret_cast<const void*>(&BindingProbe_Named)));
    // ... and one registered under its full key as well.
    ASSERT_TRUE(zm::AddInternalCall("ZentuEngine.BindingProbe::Named(System.String)",
                                    reinterpret_cast<const void*>(&BindingProbeNamedFullKey)));
}
} // namespace

TEST(InternalCallBinding, FirstCallLooksUpTheFullKeyThenTheBareOneAndLaterCallsNone)
{
    RegisterBindingProbes();
    EXPECT_EQ(reinterpret_cast<const void*>(&BindingProbe_Twice),
              zm::ResolveInternalCall("ZentuEngine.BindingProbe::Twice"));

    uint64_t before = zm::InternalCallLookupCount();
    EXPECT_EQ(14, TwiceFromFirstMember(7));
    EXPECT_EQ(2u, zm::InternalCallLookupCount() - before) << "full key, then the bare key";

    before = zm::InternalCallLookupCount();
    EXPECT_EQ(6, TwiceFromFirstMember(3));
    EXPECT_EQ(8, TwiceFromSecondMember(4));
    EXPECT_EQ(0u, zm::InternalCallLookupCount() - before) << "a bound slot looks nothing up, from any member";
}

TEST(InternalCallBinding, ARegistrationUnderTheFullKeyWinsInOneLookup)
{
    RegisterBindingProbes();
    uint64_t before = zm::InternalCallLookupCount();
    EXPECT_EQ(105, ZM_INTERNAL_CALL(BindingProbe_Named)(5));
    EXPECT_EQ(1u, zm::InternalCallLookupCount() - before);
}

TEST(InternalCallBinding, AMissingNativeRaisesMissingMethodExceptionNamingTheFullKeyEveryTime)
{
    RegisterBindingProbes();
    const std::string expected = "System.MissingMethodException: No native function is registered for the internal "
                                 "call 'ZentuEngine.BindingProbe::Absent(System.Single)'.";
    EXPECT_EQ(expected, RaisedBy([] { ZM_INTERNAL_CALL(BindingProbe_Absent)(1); }));
    // The slot stays empty rather than holding a null function, so the second call raises as well.
    EXPECT_EQ(expected, RaisedBy([] { ZM_INTERNAL_CALL(BindingProbe_Absent)(1); }));
}

TEST(InternalCallBinding, EngineListsNameParameterListsButTheTableHoldsBareKeys)
{
    // The engine API's wrappers bind by full key: the table answers it through the bare registration.
    EXPECT_NE(nullptr, zm::ResolveInternalCall("ZentuEngine.Transform::INTERNAL_get_position"));
    GameObject& gameObject = CreateGameObject("Binder", "Transform", nullptr);
    auto* managed = static_cast<ZentuEngine::Object*>(GetOrCreateScriptingWrapper(&gameObject));
    EXPECT_EQ("Binder", Text(managed->get_name()));
    uint64_t before = zm::InternalCallLookupCount();
    EXPECT_EQ("Binder", Text(managed->get_name()));
    EXPECT_EQ(0u, zm::InternalCallLookupCount() - before);
    DestroyObjectImmediate(&gameObject);
}
