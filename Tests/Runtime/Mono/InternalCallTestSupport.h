#pragma once
// Helpers of the internal-call tests: what a native raised, global managers put in their slots for
// one test, and game objects that are destroyed afterwards.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/Exception.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

// "Namespace.Name: message" of the managed exception the call raised; empty when it raised none.
inline std::string RaisedBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const zm::ManagedException& raised)
    {
        System::Exception* exception = raised.Exception();
        zm::ClassRecord* klass = exception->GetClass();
        return std::string(klass->namespaze) + "." + klass->name + ": " +
               ScriptingStringToUTF8(exception->get_Message()).c_str();
    }
    return "";
}

inline std::string Text(System::String* string)
{
    return string ? ScriptingStringToUTF8(string).c_str() : "<null>";
}

// Global managers of the given classes in their slots for the life of the fixture, reset to their
// defaults; slots that were filled already keep their manager.
class InternalCallTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
        for (auto [slot, manager] : m_OwnManagers)
        {
            SetManagerInSlot(slot, nullptr);
            DeleteObject(manager);
        }
    }

    template <class Manager> Manager& Provide(int slot, int classID)
    {
        if (GameManager* existing = GetManagerInSlotOrNull(slot))
            return *static_cast<Manager*>(existing);
        auto* manager = static_cast<Manager*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerInSlot(slot, manager);
        m_OwnManagers.push_back({slot, manager});
        return *manager;
    }

    GameObject& NewGameObject(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags(name, active, 0, "Transform", nullptr);
        m_Objects.insert(m_Objects.begin(), gameObject.GetInstanceID());
        if (parent != nullptr)
            gameObject.GetTransform().SetParent(&parent->GetTransform());
        return gameObject;
    }
    void Adopt(Object& object) { m_Objects.insert(m_Objects.begin(), object.GetInstanceID()); }

    static System::Object* WrapperOf(Object& object) { return GetOrCreateScriptingWrapper(&object); }

private:
    std::vector<int> m_Objects;
    std::vector<std::pair<int, GameManager*>> m_OwnManagers;
};
