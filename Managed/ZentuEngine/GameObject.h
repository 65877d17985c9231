#pragma once
// ZentuEngine.GameObject: an object of a scene that holds components. Members are internal calls
// through the slots of their keys (ObjectInternalCalls.h) or compositions of them; the component walks
// over children and parents are managed code over the transform hierarchy.
#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/SendMessageOptions.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class Component;
class Transform;

class GameObject : public Object
{
    ZM_CLASS(GameObject, Object)
public:
    // A new active game object with a Transform, named "New Game Object" or name.
    void ctor();
    void ctor(System::String* name);
    // Then a component of each type in order; a null array raises NullReferenceException after the
    // game object exists.
    void ctor(System::String* name, zm::Array<System::Type*>* components);

    GameObject* get_gameObject() { return this; }
    Transform* get_transform();
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SetActive(bool value);
    int32_t get_layer();
    void set_layer(int32_t value);
    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);

    // The first component of the type on this game object, inactive ones included; null when none.
    Component* GetComponent(System::Type* type);
    // Depth first in child order; an object inactive in the hierarchy gives nothing of its own.
    Component* GetComponentInChildren(System::Type* type);
    // This object, then its parents up to the root, each only while active in the hierarchy.
    Component* GetComponentInParent(System::Type* type);
    Component* AddComponent(System::Type* componentType);

    // The fast path: the engine writes the first T straight into the slot; no cast follows.
    template <class T> T* GetComponent()
    {
        System::Object* slot[2] = {nullptr, nullptr};
        GetComponentFastPath(TypeOf<T>(), &slot[1]);
        return static_cast<T*>(slot[0]);
    }
    template <class T> T* GetComponentInChildren() { return CheckedCast<T>(GetComponentInChildren(TypeOf<T>())); }
    template <class T> T* GetComponentInParent() { return CheckedCast<T>(GetComponentInParent(TypeOf<T>())); }
    // The new component when it is a T, else null.
    template <class T> T* AddComponent()
    {
        return CastOrNull<T>(reinterpret_cast<System::Object*>(AddComponent(TypeOf<T>())));
    }
    template <class T> zm::Array<T*>* GetComponentsInChildren(bool includeInactive)
    {
        return zm::Array<T*>::FromArray(static_cast<System::Array*>(
            GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, nullptr)));
    }
    template <class T>
    void GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, results);
    }
    template <class T> void GetComponentsInParent(bool includeInactive, System::Collections::Generic::List<T*>* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, results);
    }
    template <class T> void GetComponents(System::Collections::Generic::List<T*>* results)
    {
        GetComponentsInternal(TypeOf<T>(), false, false, true, false, results);
    }

    void SendMessage(System::String* methodName);
    void SendMessage(System::String* methodName, System::Object* value);
    void SendMessage(System::String* methodName, SendMessageOptions options);
    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);

    static GameObject* Find(System::String* name);
    static GameObject* FindWithTag(System::String* tag);
    static GameObject* FindGameObjectWithTag(System::String* tag) { return FindWithTag(tag); }
    static zm::Array<GameObject*>* FindGameObjectsWithTag(System::String* tag);

    void GetComponentFastPath(System::Type* type, void* addressBehindResult);
    // An array (typed as the type or as Component), or null after filling results when it is given.
    System::Object* GetComponentsInternal(System::Type* type, bool typedArray, bool recursive, bool includeInactive,
                                          bool searchUpward, System::Object* results);
};
} // namespace ZentuEngine
