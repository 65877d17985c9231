#pragma once
// Managed classes the runtime's tests describe: small stand-ins for the engine's managed API (enough
// for the documented example to compile as written) and classes that exercise each macro.
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Registration.h"

ZM_DECLARE_IMAGE(EngineTestImage);
ZM_DECLARE_IMAGE(GameImage);

namespace ZentuEngine
{
// The engine-object wrapper: instance ID and cached native pointer right after the header.
class Object : public System::Object
{
    ZM_CLASS(Object, System::Object)
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};

class Component : public Object
{
    ZM_CLASS(Component, Object)
};

class Transform : public Component
{
    ZM_CLASS(Transform, Component)
};

class Behaviour : public Component
{
    ZM_CLASS(Behaviour, Component)
};

class MonoBehaviour : public Behaviour
{
    ZM_CLASS(MonoBehaviour, Behaviour)
public:
    void ctor() { constructedByBase = true; }
    bool constructedByBase;
};

class SerializeField : public System::Attribute
{
    ZM_CLASS(SerializeField, System::Attribute)
};

struct Vector3
{
    ZM_VALUE_TYPE(Vector3, true)
    float x;
    float y;
    float z;
};

enum class Space : int32_t
{
    World = 0,
    Self = 1,
};
ZM_DECLARE_ENUM(Space);

// A value type holding a reference: it must be scanned wherever it lies.
struct NamedValue
{
    ZM_VALUE_TYPE(NamedValue, false)
    System::String* name;
    int32_t value;
};
} // namespace ZentuEngine

// The example of the design note, as written there.
class Diver : public ZentuEngine::MonoBehaviour {
    ZM_CLASS(Diver, ZentuEngine::MonoBehaviour)
public:
    float swimSpeed;                      // serialized: public field
    ZentuEngine::Transform* lookPivot;    // serialized reference
    void ctor();
    void Update();
};

// Exercises what the example does not: overloads, static members, value, ref and out parameters,
// properties, interfaces, attributes, the static constructor and a nested class.
class Harpoon : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Harpoon, ZentuEngine::MonoBehaviour)
public:
    int32_t shots;
    ZentuEngine::Vector3 aim;
    ZentuEngine::Space space;
    System::String* label;
    zm::Array<float>* ranges;
    Harpoon* next;
    static int32_t s_Created;
    static System::String* s_Name;

    void ctor();
    void Fire();
    void Fire(int32_t count);
    int32_t Scale(int32_t a, float b);
    ZentuEngine::Vector3 Offset(ZentuEngine::Vector3 by);
    void Swap(int32_t& a, int32_t& b);
    bool TryName(System::String*& name);
    static System::String* Describe(System::String* text);
    int32_t get_Shots() { return shots; }
    void set_Shots(int32_t value) { shots = value; }
    bool MoveNext();
    System::Object* get_Current() { return label; }
    void Reset() {}
    static void StaticConstructor();
    // Counts static-constructor runs for the tests.
    static int s_ClassConstructorRuns;

    class Barb : public System::Object
    {
        ZM_CLASS(Barb, System::Object)
    };
};

// A static constructor that throws.
class BrokenSetup : public System::Object
{
    ZM_CLASS(BrokenSetup, System::Object)
public:
    static void StaticConstructor();
};

class HarpoonEvent : public System::MulticastDelegate
{
    ZM_CLASS(HarpoonEvent, System::MulticastDelegate)
};
