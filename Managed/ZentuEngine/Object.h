#pragma once
// ZentuEngine.Object: the managed wrapper of an engine object. The scripting bridge reads and writes
// its first two fields by offset: the engine object's instance ID at byte 16 and the cached pointer to
// the engine object at byte 24 (null while unbound and after the engine object is gone). A destroyed
// object's wrapper keeps its instance ID, so two wrappers of one destroyed object still compare equal.
#include <cstddef>
#include <cstdint>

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
    System::String* get_name();
    void set_name(System::String* value);
    void set_hideFlags(int32_t value);
    // "name (type)", or "null" once the engine object is gone.
    System::String* ToString() override;

    static void Destroy(Object* object, float delay);
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static void DontDestroyOnLoad(Object* target);
    static Object* Instantiate(Object* original);
    // Same class of engine object identity: equal instance IDs (the same wrapper included).
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override { return m_InstanceID; }
};

// Natives and the bridge rely on these offsets.
static_assert(offsetof(Object, m_InstanceID) == 16);
static_assert(offsetof(Object, m_CachedPtr) == 24);
} // namespace ZentuEngine
