#pragma once
// The dropdown's way to make sure its list template carries a component: the live one it has, or a new
// one. NullReferenceException for a null game object.
#include "Managed/ZentuEngine/GameObject.h"

namespace ZentuEngine::UI
{
template <class T> T* FindOrAddComponent(GameObject* gameObject)
{
    T* found = zm::NotNull(gameObject)->GetComponent<T>();
    if (Object::IsAlive(found))
        return found;
    return gameObject->AddComponent<T>();
}
} // namespace ZentuEngine::UI
