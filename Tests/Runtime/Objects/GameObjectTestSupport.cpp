/*
 * Implements the recording side of the object model tests. The message handlers and the Awake and
 * Deactivate overrides store each call in the component, in the shared event log or in both, and
 * only then run the test's callback. The fixture creates game objects and components, keeps them
 * in one list ordered for deletion, and empties the log before each test.
 * RegisterTestMessageHandlers has to run before the message tables are built.
 */
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

// The static inside the function gives all tests one log, created at the first call. Callers get a
// reference, so they can clear it as well as read it.
std::vector<ObjectModelEvent>& EventLog()
{
    static std::vector<ObjectModelEvent> log;
    return log;
}

// The call is recorded before the callback runs. A callback can therefore read its own mode from
// m_AwakeModes.back(), and events that it causes come later in the log.
void TestComponent::Awake(AwakeMode mode)
{
    m_AwakeModes.push_back(mode);
    EventLog().push_back({GetInstanceID(), "Awake", mode});
    if (m_OnAwake)
        m_OnAwake(*this);
}

void TestComponent::Deactivate(int mode)
{
    EventLog().push_back({GetInstanceID(), "Deactivate", mode});
    if (m_OnDeactivate)
        m_OnDeactivate(*this);
}

std::vector<std::string> TestComponent::ReceivedNames() const
{
    std::vector<std::string> names;
    for (const ReceivedMessage& message : m_Received)
        names.push_back(message.name);
    return names;
}

namespace
{
// Reduces the message parameter to one number: an int is stored as it is, a component as its
// instance ID. A null component and any other parameter type give 0. The cast is unchecked, so the
// receiver has to be a TestComponent.
void Record(void* receiver, const std::string& name, MessageData& data)
{
    TestComponent& component = *static_cast<TestComponent*>(receiver);
    int32_t value = data.parameterType == MessageIdentifier::kParameterInt ? data.GetInt() : 0;
    if (data.parameterType == kClassComponent)
        value = data.GetObject() != nullptr ? data.GetObject()->GetInstanceID() : 0;
    component.m_Received.push_back({name, value});
    if (component.m_OnMessage)
        component.m_OnMessage(component, name);
}

void RecordMessage(void* receiver, int messageID, MessageData& data)
{
    Record(receiver, GetMessageHandlerTable()->MessageName(messageID), data);
}

// The prefix shows which handler ran when a class and its base both handle the same message.
void RecordOwnMessage(void* receiver, int messageID, MessageData& data)
{
    Record(receiver, std::string("own:") + GetMessageHandlerTable()->MessageName(messageID), data);
}

void RecordScriptMessage(void* receiver, int messageID, MessageData& data)
{
    Record(receiver, std::string("script:") + GetMessageHandlerTable()->MessageName(messageID), data);
}

// Answers by exact name from m_ScriptMethods. With that list empty, the component claims no script
// method at all.
bool ScriptDefinesMethod(void* receiver, int messageID)
{
    const TestComponent& component = *static_cast<TestComponent*>(receiver);
    const char* name = GetMessageHandlerTable()->MessageName(messageID);
    for (const std::string& method : component.m_ScriptMethods)
    {
        if (method == name)
            return true;
    }
    return false;
}
} // namespace

void RegisterTestMessageHandlers()
{
    for (const MessageIdentifier* message :
         {&kOnLayersChanged, &kOnDidAddComponent, &kOnDidRemoveComponent, &kOnTransformChanged,
          &kOnTransformParentChanged, &kOnTransformChildrenChanged, &kOnBeforeTransformParentChanged,
          &kOnApplicationPause, &kOnRectTransformDimensionsChange, &kOnRectTransformRemoved})
        RegisterMessageHandler(kClassMeshFilter, *message, &RecordMessage, message->parameterClassID);
    RegisterMessageHandler(kClassRenderer, kOnTransformChanged, &RecordMessage, MessageIdentifier::kParameterInt);
    RegisterMessageHandler(kClassRenderer, kOnLayersChanged, &RecordMessage, 0);
    RegisterMessageHandler(kClassTrailRenderer, kOnLayersChanged, &RecordOwnMessage, 0);
    RegisterScriptMessageHandlers(kClassMonoBehaviour, &RecordScriptMessage, &ScriptDefinesMethod);
    RegisterMessageHandler(kClassAudioSource, kOnDidAddComponent, &RecordMessage, kClassMesh);
}

void GameObjectTest::SetUp()
{
    // Cleared at the start rather than at the end, since deleting the objects of the previous test
    // may itself have logged events.
    EventLog().clear();
}

void GameObjectTest::TearDown()
{
    // Game objects first: their destructors unlink them from the active lists while the neighbours
    // they link to still exist or have unlinked themselves.
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        DeleteObject(*it);
    m_Created.clear();
}

GameObject& GameObjectTest::NewGameObject(const char* name, bool activate)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    // Stored before the set-up steps, so TearDown also deletes a game object whose set-up did not
    // finish.
    m_Created.push_back(gameObject);
    gameObject->Reset();
    gameObject->SetName(name);
    Transform& transform = NewDetachedTransform();
    gameObject->AddComponentInternal(&transform);
    gameObject->Awake(kAwakeAddedFromCode);
    if (activate)
        gameObject->Activate();
    return *gameObject;
}

GameObject& GameObjectTest::NewChild(GameObject& parent, const char* name)
{
    GameObject& child = NewGameObject(name);
    // The child was activated on its own before it gets its parent. EXPECT is used because ASSERT
    // returns without a value and cannot stand in a function that returns a reference.
    EXPECT_TRUE(child.GetTransform().SetParent(&parent.GetTransform(), Transform::kLocalPositionStays));
    return child;
}

Transform& GameObjectTest::NewDetachedTransform()
{
    Transform* transform =
        static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
    // Components go to the front and game objects to the back. Two calls of NewGameObject give T2,
    // T1, G1, G2, and TearDown walks backwards: G2, G1, T1, T2.
    m_Created.insert(m_Created.begin(), transform);
    transform->Reset();
    return *transform;
}

TestComponent& GameObjectTest::NewDetachedComponent(int classID)
{
    // Built by hand because ProduceObject would create the class registered for the ID, not a
    // TestComponent posing as it. The instance ID therefore has to be taken in a separate step.
    void* memory = AllocateWithLabel(sizeof(TestComponent), 16, kMemBaseObject);
    TestComponent* component = new (memory) TestComponent(kMemBaseObject, kCreateObjectDefault, classID);
    TakeNextRuntimeInstanceID(*component);
    m_Created.insert(m_Created.begin(), component);
    return *component;
}

TestComponent& GameObjectTest::AddComponent(GameObject& gameObject, int classID)
{
    TestComponent& component = NewDetachedComponent(classID);
    gameObject.AddComponentInternal(&component);
    return component;
}
