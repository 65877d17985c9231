#pragma once
// What the game-object, message and transform tests share: components of a chosen class that record
// what the object model does to them, message tables built once with a fixed set of test handlers,
// and a fixture that creates game objects the engine's way and deletes them after each test.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"

// Handlers of the test tables:
//   MeshFilter      records layer, component, transform, application-pause and rect-transform messages
//   Renderer        records OnTransformChanged and OnLayersChanged (MeshRenderer inherits them)
//   TrailRenderer   its own OnLayersChanged, recorded as "own:OnLayersChanged"
//   MonoBehaviour   the script fallback, recorded as "script:<name>"; answers the query from
//                   m_ScriptMethods
//   AudioSource     OnDidAddComponent with a wrong parameter type (dropped when the tables are built)
//   Camera          nothing
struct ReceivedMessage
{
    std::string name;
    int32_t value;
};

// One line per notable call, in call order, across all test components and game objects.
struct ObjectModelEvent
{
    int instanceID;
    std::string what;
    int value;
    bool operator==(const ObjectModelEvent& other) const
    {
        return instanceID == other.instanceID && what == other.what && value == other.value;
    }
};
std::vector<ObjectModelEvent>& EventLog();

class TestComponent : public Component
{
public:
    TestComponent(MemoryLabel label, ObjectCreationMode mode, int classID) : Component(label, mode), m_ClassID(classID) {}
    ~TestComponent() override
    {
        if (m_OnDestroy)
            m_OnDestroy();
    }
    int GetClassIDVirtual() const override { return m_ClassID; }
    void Awake(AwakeMode mode) override;
    void Deactivate(int mode) override;
    void WillDestroy() override { EventLog().push_back({GetInstanceID(), "WillDestroy", 0}); }
    uint32_t GetMessageInterest() const override { return m_Interest; }
    void SetMessageInterest(uint32_t mask) override { m_InterestCalls.push_back(mask); }

    int m_ClassID;
    uint32_t m_Interest = 0;
    std::vector<uint32_t> m_InterestCalls;
    std::vector<int> m_AwakeModes;
    std::vector<ReceivedMessage> m_Received;
    std::vector<std::string> m_ScriptMethods;
    std::function<void(TestComponent&)> m_OnAwake;
    std::function<void(TestComponent&)> m_OnDeactivate;
    std::function<void(TestComponent&, const std::string&)> m_OnMessage;
    // Runs in the destructor, on whichever thread frees the component.
    std::function<void()> m_OnDestroy;

    std::vector<std::string> ReceivedNames() const;
};

// Registers the handlers of the test classes (the recording handlers above); a test environment passes
// it to the start-up as its step before the message tables are built.
void RegisterTestMessageHandlers();

class GameObjectTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game object with a Transform, named; activated when asked.
    GameObject& NewGameObject(const char* name, bool activate = true);
    // name under parent (SetParent keeping local values).
    GameObject& NewChild(GameObject& parent, const char* name);
    TestComponent& NewDetachedComponent(int classID);
    TestComponent& AddComponent(GameObject& gameObject, int classID);
    Transform& NewDetachedTransform();
    static Transform& TransformOf(GameObject& gameObject) { return gameObject.GetTransform(); }

private:
    std::vector<Object*> m_Created;
};
