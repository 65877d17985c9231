/*
 * Tests the native functions that answer questions about managed classes and objects: internal
 * calls found by key, component rules and names of script classes, and the search for wrappers
 * reachable from a root. Class records cross the interface as opaque handles, so the tests cast
 * them on the way in and back on the way out. The last test builds a registered native object,
 * obtains its wrapper, and runs a liveness pass in the order begin, walk, end before deleting the
 * object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/BridgeInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Persistence/UnloadScriptingHooks.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// The handle is the record's own address under another pointer type, so ClassOf undoes this cast
// exactly and null stays null.
ScriptingClassPtr Opaque(zm::ClassRecord* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}
zm::ClassRecord* ClassOf(ScriptingClassPtr klass)
{
    return reinterpret_cast<zm::ClassRecord*>(klass);
}
} // namespace

TEST(ScriptingBridgeHooks, BridgeNativesAreRegisteredUnderTheirKeys)
{
    EXPECT_NE(nullptr,
              zm::ResolveInternalCall("ZentuEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler"));
    EXPECT_NE(nullptr, zm::ResolveInternalCall("ZentuEngine.Debug::Internal_Log"));
}

TEST(ScriptingBridgeHooks, ComponentRulesReadTheScriptsAttributes)
{
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    ASSERT_TRUE(GetRequiredComponentsOfScript(Opaque(TestSpearGun::StaticClass()), required));
    ASSERT_EQ(3u, required.size());
    // The order of the list is checked as well as its content, so a change that collects the
    // attributes in another order fails here.
    EXPECT_EQ(TestDiver::StaticClass(), ClassOf(required[0]));
    EXPECT_EQ(ZentuEngine::Component::StaticClass(), ClassOf(required[1]));
    EXPECT_EQ(ZentuEngine::Behaviour::StaticClass(), ClassOf(required[2]));
    required.clear();
    EXPECT_FALSE(GetRequiredComponentsOfScript(Opaque(TestDiver::StaticClass()), required));

    EXPECT_EQ(TestHarpoonGun::StaticClass(),
              ClassOf(GetParentTypeDisallowingMultipleInclusion(Opaque(TestSpearGun::StaticClass()))));
    EXPECT_EQ(nullptr, GetParentTypeDisallowingMultipleInclusion(Opaque(TestDiver::StaticClass())));

    EXPECT_EQ(ZentuEngine::MonoBehaviour::StaticClass(), ClassOf(GetMonoBehaviourScriptingClass()));
    // The namespace and a dot come first, but an empty namespace adds no leading dot.
    EXPECT_STREQ("Deep.TestDeepDiver", GetScriptingClassFullName(Opaque(TestDeepDiver::StaticClass())));
    EXPECT_STREQ("TestDiver", GetScriptingClassFullName(Opaque(TestDiver::StaticClass())));
    EXPECT_TRUE(IsScriptingSubclassOf(Opaque(TestDeepDiver::StaticClass()), GetMonoBehaviourScriptingClass()));
    EXPECT_EQ(TestDiver::StaticClass(),
              ClassOf(GetScriptingClassOfTypeObject(GetScriptingTypeObject(TestDiver::StaticClass()))));
    EXPECT_EQ(ZentuEngine::Transform::StaticClass(), ClassOf(GetScriptingClassForClassID(kClassTransform)));
}

TEST(ScriptingBridgeHooks, UnloadingFindsWrappersReachableFromARoot)
{
    TestObject* object = NewTestObject(kClassComponent);
    TakeNextRuntimeInstanceID(*object);
    SetClassIDBitsAndRegister(*object);
    void* wrapper = GetScriptingWrapper(object);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(object->GetInstanceID(), GetInstanceIDFromWrapper(wrapper));

    System::Array* root = CreateScriptingArray(System::Object::StaticClass(), 2);
    SetScriptingArrayReferenceElement(root, 0, static_cast<System::Object*>(wrapper));
    // The string shares the array with the wrapper, so the walk meets a managed object that has no
    // engine object behind it.
    SetScriptingArrayReferenceElement(root, 1, CreateScriptingString("not an engine object"));
    std::vector<void*> found;
    void* pass = BeginScriptingLivenessCalculation(
        kClassObject, 16,
        [](void* const* wrappers, int count, void* userData)
        {
            // The lambda captures nothing, so the vector arrives through userData. Appending keeps
            // earlier results if the callback runs more than once.
            auto* out = static_cast<std::vector<void*>*>(userData);
            out->insert(out->end(), wrappers, wrappers + count);
        },
        &found);
    ASSERT_NE(nullptr, pass);
    ScriptingLivenessFromRoot(pass, root);
    EndScriptingLivenessCalculation(pass);
    // Comparing the whole vector also shows that neither the array nor the string is reported, and
    // that the wrapper appears once.
    EXPECT_EQ(std::vector<void*>{wrapper}, found);
    DeleteObject(object);
}
