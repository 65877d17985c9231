#pragma once
// ZentuEngine.Object: the managed wrapper of an engine object. The scripting bridge reads and writes
// its first two fields by offset: the engine object's instance ID at byte 16 and the cached pointer to
// the engine object at byte 24 (null while unbound and after the engine object is gone). A destroyed
// object's wrapper keeps its instance ID, so two wrappers of one destroyed object still compare equal.
//
// Identity of engine objects is decided on those two fields alone: a destroyed object compares equal
// to null and is false as a truth value. Scripts use Equal, NotEqual and IsAlive where C# would write
// ==, != and the truth test; they are a few loads, no call into the engine.
#include <cstddef>
#include <cstdint>

#include "Managed/ZentuEngine/HideFlags.h"
#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Object : public System::Object
{
    ZM_CLASS(Object, System::Object)
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;

    void ctor();
    int32_t GetInstanceID() { return m_InstanceID; }
    void* GetCachedPtr() { return m_CachedPtr; }
    System::String* get_name();
    void set_name(System::String* value);
    void set_hideFlags(HideFlags value);
    // "name (type)", or "null" once the engine object is gone.
    System::String* ToString() override;
    // other taken as an engine object when it is one, else as null; then CompareObjects.
    bool Equals(System::Object* other) override;
    // The instance ID, alive or not.
    int32_t GetHashCode() override { return m_InstanceID; }

    // Both null; one null and the other destroyed; or equal instance IDs. Inline: scripts compare
    // engine objects in their hottest loops.
    static bool CompareObjects(Object* a, Object* b)
    {
        if (a == nullptr || b == nullptr)
            return a == b || (a != nullptr ? a : b)->m_CachedPtr == nullptr;
        return a->m_InstanceID == b->m_InstanceID;
    }
    static bool Equal(Object* a, Object* b) { return CompareObjects(a, b); }
    static bool NotEqual(Object* a, Object* b) { return !CompareObjects(a, b); }
    // The truth test: not null and not destroyed.
    static bool IsAlive(Object* object) { return object != nullptr && object->m_CachedPtr != nullptr; }
    // NullReferenceException for null.
    static bool IsNativeObjectAlive(Object* object) { return zm::NotNull(object)->m_CachedPtr != nullptr; }
    // ArgumentException with the message when argument is null.
    static void CheckNullArgument(System::Object* argument, System::String* message);

    static void Destroy(Object* object);
    static void Destroy(Object* object, float delay);
    static void DestroyImmediate(Object* object);
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static void DontDestroyOnLoad(Object* target);

    // A clone named after original with "(Clone)" appended (a game object or component with its whole
    // game object); ArgumentException for a null original, before anything is cloned.
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    template <class T> static T* Instantiate(T* original)
    {
        return CheckedCast<T>(Instantiate(static_cast<Object*>(original)));
    }

    // Live objects of the type, in the engine's order; assets, hidden objects and inactive game
    // objects left out.
    static zm::Array<Object*>* FindObjectsOfType(System::Type* type);
    // The first of FindObjectsOfType, or null; NullReferenceException when the engine gives no array.
    static Object* FindObjectOfType(System::Type* type);
    template <class T> static T* FindObjectOfType() { return CheckedCast<T>(FindObjectOfType(TypeOf<T>())); }
    template <class T> static zm::Array<T*>* FindObjectsOfType()
    {
        zm::Array<Object*>* found = FindObjectsOfType(TypeOf<T>());
        if (found == nullptr)
            return nullptr;
        zm::Array<T*>* typed = zm::Array<T*>::New(found->Length());
        for (int32_t i = 0; i < found->Length(); ++i)
            typed->Data()[i] = CheckedCast<T>(found->Data()[i]);
        return typed;
    }
};

// Natives and the bridge rely on these offsets.
static_assert(offsetof(Object, m_InstanceID) == zm::kWrapperInstanceIDOffset);
static_assert(offsetof(Object, m_CachedPtr) == zm::kWrapperNativePointerOffset);
} // namespace ZentuEngine
