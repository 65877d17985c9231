// The module's registration: its internal calls join the bridge's table under their keys, bound to
// their own natives, with the class counts of the engine API.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Physics2D/Physics2DInternalCalls.h"
#include "Runtime/Physics2D/Physics2DModule.h"

namespace
{
TEST(Physics2DModule, RegistrationAddsTheInternalCallsToTheBridgesTable)
{
    // The key has to be unknown at this point, otherwise the lookups below could not show that
    // RegisterPhysics2DModule made the entries.
    EXPECT_EQ(nullptr, zm::ResolveInternalCall("ZentuEngine.Physics2D::INTERNAL_CALL_RaycastAll"));
    RegisterPhysics2DModule();

    const std::map<std::string, const void*> expected = {
        {"ZentuEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
         reinterpret_cast<const void*>(&Physics2D_INTERNAL_CALL_Internal_Raycast)},
        {"ZentuEngine.Physics2D::INTERNAL_CALL_RaycastAll",
         reinterpret_cast<const void*>(&Physics2D_INTERNAL_CALL_RaycastAll)},
        {"ZentuEngine.Collider2D::get_attachedRigidbody",
         reinterpret_cast<const void*>(&Collider2D_get_attachedRigidbody)},
    };
    for (const auto& [key, native] : expected)
    {
        EXPECT_EQ(native, zm::ResolveInternalCall(key.c_str())) << key;
        // A second registration must be refused even with another pointer. The address of the map
        // serves only as a non-null value that differs from the native.
        EXPECT_FALSE(zm::AddInternalCall(key.c_str(), &expected)) << key << " can be registered twice";
    }

    size_t count = 0;
    const InternalCallEntry* const* entries = GetModuleInternalCalls(&count);
    std::map<std::string, int> perClass;
    for (size_t i = 0; i < count; ++i)
    {
        // This is the reverse check: a native that the module lists without a row in the map above
        // fails here.
        EXPECT_EQ(1u, expected.count(entries[i]->key)) << entries[i]->key;
        ++perClass[InternalCallClassPart(entries[i]->key).c_str()];
    }
    // Comparing whole maps also catches a class with too many entries, since a key listed twice
    // would raise its count from 1 to 2.
    EXPECT_EQ((std::map<std::string, int>{{"Collider2D", 1}, {"Physics2D", 2}}), perClass);
}
} // namespace
