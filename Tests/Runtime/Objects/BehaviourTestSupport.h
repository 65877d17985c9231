#pragma once
// What the behaviour, manager and tag tests share: a behaviour that joins the three script update
// managers under a chosen key and runs a test's code when called, a fixture that creates such
// behaviours on game objects, and the streamed and type-tree forms of an object.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"

class TestBehaviour : public Behaviour
{
public:
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
    {
    }

    void Update() override { Called("Update"); }
    void FixedUpdate() override { Called("FixedUpdate"); }
    void LateUpdate() override { Called("LateUpdate"); }

    std::string m_Label;
    int m_Key = 0;
    int m_RegisterCalls = 0;
    int m_UnregisterCalls = 0;
    // Runs inside the behaviour's update operations, with the operation's name.
    std::function<void(TestBehaviour&, const char*)> m_OnCall;

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void Called(const char* what);

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};

// The labels of the behaviours called, in call order, across all test behaviours.
std::vector<std::string>& CallLog();

class BehaviourTest : public GameObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A behaviour added to the game object and awakened the way AddComponent does it.
    TestBehaviour& AddBehaviour(GameObject& gameObject, const char* label, int key = 0);
    // Deletes a behaviour a test created (its game object keeps no reference in these tests' use).
    void DestroyBehaviour(TestBehaviour& behaviour);

private:
    std::vector<TestBehaviour*> m_Behaviours;
};

// The streamed form of an object, and a read of it; true when the read consumed every byte.
std::vector<uint8_t> WriteObjectBytes(Object& object, TransferFlags flags = kNoTransferFlags);
bool ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags);
// A type-tree-driven read of object from bytes stored with the layout stored.
bool ReadObjectSafe(Object& object, const TypeTree& stored, const std::vector<uint8_t>& bytes);
