/*
 * Checks the links between native objects and their managed wrappers: a wrapper stores the
 * instance ID of its object, and the object holds a GC handle that leads to the wrapper. The tests
 * follow these links through creation, binding, lookup by ID, a race between threads and
 * destruction. Objects made by NewRegistered belong to the test that asked for them, which deletes
 * them itself.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/RectTransform.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Tests/Runtime/Mono/MonoTestEnvironment.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// The instance ID must be set before registration, because the registry finds objects by it.
TestObject* NewRegistered(int classID)
{
    TestObject* object = NewTestObject(classID);
    TakeNextRuntimeInstanceID(*object);
    SetClassIDBitsAndRegister(*object);
    return object;
}
} // namespace

TEST(ScriptingWrapper, NullWrapperReadsAsNoObject)
{
    EXPECT_EQ(0, GetInstanceIDFromWrapper(nullptr));
    EXPECT_EQ(nullptr, GetNativeObjectFromWrapper(nullptr));
    EXPECT_EQ(nullptr, GetOrCreateScriptingWrapper(nullptr));
}

TEST(ScriptingWrapper, CreatedOnceBoundAndOfTheNearestManagedClass)
{
    TestObject* transform = NewRegistered(kClassTransform);
    System::Object* wrapper = GetOrCreateScriptingWrapper(transform);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, GetOrCreateScriptingWrapper(transform));
    EXPECT_EQ(ZentuEngine::Transform::StaticClass(), wrapper->GetClass());
    EXPECT_EQ(transform, GetNativeObjectFromWrapper(wrapper));
    EXPECT_EQ(transform->GetInstanceID(), GetInstanceIDFromWrapper(wrapper));
    EXPECT_NE(0u, transform->GetScriptingObjectHandle());
    EXPECT_EQ(wrapper, GetScriptingObjectFromGCHandle(uint32_t(transform->GetScriptingObjectHandle())));

    // Destroyed: the managed side sees no engine object, but the ID stays for comparisons.
    int instanceID = transform->GetInstanceID();
    DeleteObject(transform);
    EXPECT_EQ(nullptr, GetNativeObjectFromWrapper(wrapper));
    EXPECT_EQ(instanceID, GetInstanceIDFromWrapper(wrapper));
}

// The wrapper of a script behaviour is its script instance. Without one the answer is null, not a
// bare wrapper made from the class ID.
TEST(ScriptingWrapper, ScriptBehaviourWithoutInstanceHasNone)
{
    TestObject* behaviour = NewRegistered(kClassMonoBehaviour);
    EXPECT_EQ(nullptr, GetOrCreateScriptingWrapper(behaviour));
    DeleteObject(behaviour);
}

TEST(ScriptingWrapper, WrapperClassComesFromTheClassTableOrItsBases)
{
    EXPECT_EQ(ZentuEngine::Behaviour::StaticClass(), CreateScriptingObjectForClassID(kClassBehaviour)->GetClass());
    EXPECT_EQ(ZentuEngine::Transform::StaticClass(), CreateScriptingObjectForClassID(kClassTransform)->GetClass());
    EXPECT_EQ(ZentuEngine::RectTransform::StaticClass(),
              CreateScriptingObjectForClassID(kClassRectTransform)->GetClass());
    EXPECT_EQ(ZentuEngine::Object::StaticClass(), CreateScriptingObjectForClassID(kClassObject)->GetClass());
    // -1 names no class, so no object is created.
    EXPECT_EQ(nullptr, CreateScriptingObjectForClassID(-1));
}

TEST(ScriptingWrapper, BindingKeepsAWrapperTheObjectAlreadyHas)
{
    TestObject* object = NewRegistered(kClassComponent);
    System::Object* first = GetOrCreateScriptingWrapper(object);
    // Plays out a lost race by hand: the object already has first when late arrives. Binding
    // returns first, and late keeps the instance ID 0, so it names no object.
    System::Object* late = CreateScriptingObjectForClassID(kClassComponent);
    EXPECT_EQ(first, BindScriptingWrapper(late, *object));
    EXPECT_EQ(0, GetInstanceIDFromWrapper(late));
    DeleteObject(object);
}

TEST(ScriptingWrapper, ThreadsCreatingTheSameWrappersEndWithOneEach)
{
    std::vector<TestObject*> objects;
    for (int i = 0; i < 64; ++i)
        objects.push_back(NewRegistered(kClassComponent));
    std::vector<System::Object*> seen[2];
    // Each thread fills only its own vector, seen[0] or seen[1], so the two compete over nothing
    // but the wrappers. Both walk the 64 objects in the same order, which makes them likely to ask
    // for the same one at about the same time.
    auto run = [&](int side)
    {
        for (TestObject* object : objects)
            seen[side].push_back(GetOrCreateScriptingWrapper(object));
    };
    std::thread other(run, 1);
    run(0);
    other.join();
    for (size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_NE(nullptr, seen[0][i]);
        EXPECT_EQ(seen[0][i], seen[1][i]);
        // Agreement between the threads is not enough; the wrapper both got must also be the one
        // the object keeps.
        EXPECT_EQ(seen[0][i], objects[i]->GetCachedScriptingObject());
    }
    for (TestObject* object : objects)
        DeleteObject(object);
}

TEST(ScriptingWrapper, InstanceIDsResolveToWrappersOnBothReadPaths)
{
    TestObject* object = NewRegistered(kClassComponent);
    // With and without the manager-load flag the answers must agree, for ID 0, for a live object
    // and for unknown IDs of either sign.
    for (uint32_t flags : {0u, uint32_t(kTransferManagerLoad)})
    {
        EXPECT_EQ(nullptr, InstanceIDToScriptingWrapper(0, nullptr, flags));
        EXPECT_EQ(GetOrCreateScriptingWrapper(object),
                  InstanceIDToScriptingWrapper(object->GetInstanceID(), nullptr, flags));
        // Nothing in memory and no persistent manager: nothing to wrap.
        EXPECT_EQ(nullptr, InstanceIDToScriptingWrapper(-987654, nullptr, flags));
        EXPECT_EQ(nullptr, InstanceIDToScriptingWrapper(987654, nullptr, flags));
    }
    DeleteObject(object);
}

TEST(ScriptingWrapper, ManagedPeerIsMadeOnceAndPointsBackAtItsRecord)
{
    struct Holder
    {
        uintptr_t handle;
        int payload;
    };
    // A handle of 0 means that no peer exists yet. The first call stores one here, and the second
    // returns the same peer.
    Holder holder = {0, 5};
    EXPECT_EQ(nullptr, GetOrCreateManagedPeer(nullptr, ZentuEngine::Object::StaticClass()));
    System::Object* peer = GetOrCreateManagedPeer(&holder, ZentuEngine::Object::StaticClass());
    ASSERT_NE(nullptr, peer);
    EXPECT_NE(0u, holder.handle);
    EXPECT_EQ(peer, GetOrCreateManagedPeer(&holder, ZentuEngine::Object::StaticClass()));
    // The record's address is expected 16 bytes into the peer, so this check depends on the
    // managed object's layout.
    EXPECT_EQ(static_cast<void*>(&holder), *reinterpret_cast<void**>(reinterpret_cast<char*>(peer) + 16));
    // holder is a plain struct without a destructor, so the handle has to be released by hand.
    FreeScriptingGCHandle(uint32_t(holder.handle));
}

TEST(ScriptingWrapper, DestroyedWrappersOfOneObjectCompareEqualByID)
{
    TestObject* object = NewRegistered(kClassComponent);
    System::Object* wrapper = GetOrCreateScriptingWrapper(object);
    // A second wrapper that names the same object, as a stored reference read later would.
    System::Object* other = CreateScriptingObjectForClassID(kClassComponent);
    SetWrapperInstanceID(other, object->GetInstanceID());
    DeleteObject(object);
    EXPECT_TRUE(wrapper->Equals(other));
    EXPECT_EQ(wrapper->GetHashCode(), other->GetHashCode());
    // Being destroyed does not make wrappers alike: shifting the ID by 2 is enough to make these
    // two unequal.
    SetWrapperInstanceID(other, GetInstanceIDFromWrapper(other) - 2);
    EXPECT_FALSE(wrapper->Equals(other));
    // Anything that is no engine object counts as null, which a destroyed object equals.
    EXPECT_TRUE(wrapper->Equals(CreateScriptingString("x")));
}
