#pragma once
// What the physics object tests share: a fixture with the time and physics managers in their slots,
// game objects made the engine's way and destroyed after each test, a captured log, and a loop that
// runs frames the way the player loop runs its physics slots.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/ConsoleCapture.h"

class PhysicsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with the named components (class names), at a world position.
    GameObject& MakeObject(const char* name, std::initializer_list<const char*> components,
                           const Vector3f& position = Vector3f(0, 0, 0));
    template <class T>
    T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentByClassID(ObjectClassTraits<T>::kClassID));
    }
    // A static ground box 40 × 1 × 40 with its top at y = 0.
    GameObject& MakeGround();
    void Step(int count = 1);

    PhysicsManager& Manager() { return GetPhysicsManager(); }
    ConsoleCapture m_Log;

private:
    std::vector<int> m_Created;
};

// Runs frames like the player loop: the time update, the fixed steps with the physics slots, then the
// interpolation slot. Counts the calls of each slot.
class FrameRunner
{
public:
    FrameRunner();
    ~FrameRunner();
    void RunFrame(double seconds);

    int beforeStepsCalls = 0;
    int stepCalls = 0;
    int interpolationCalls = 0;
    std::vector<int> stepsPerFrame;
};

// A collider of a class the physics library does not implement yet (the mesh collider's ID), with a box
// for its geometry, that records whether its body was kinematic each time its shape was built.
class RecordingCollider : public Collider
{
public:
    RecordingCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    int GetClassIDVirtual() const override { return kClassMeshCollider; }
    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override {}
    void TransformChanged(uint32_t changeMask) override
    {
        ++transformChanges;
        Collider::TransformChanged(changeMask);
    }

    std::vector<bool> kinematicAtCreate;
    int transformChanges = 0;
};
void AttachRecordingColliderClass();

// A component (the tree's class ID, unused by physics) that logs the physics messages its game object
// receives as "Object:Message(argument)" into MessageLog(), and answers the message-interest mask the
// test sets. Collision messages log the side they reach: "Object:OnCollisionEnter(other, flipped)".
class MessageRecorder : public Component
{
public:
    MessageRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassTree; }
    uint32_t GetMessageInterest() const override { return interest; }
    // Changes the interest and tells the game object.
    void SetInterest(uint32_t mask);

    uint32_t interest = 0;
    // Called inside each delivery, for tests that act from a receiver.
    std::function<void(const char* message)> onMessage;
    // The last contact record received.
    ContactReportRecord lastContact{};
    // The force "OnJointBreak" carried last.
    float lastBreakForce = 0;
};
template <>
struct ObjectClassTraits<MessageRecorder>
{
    static constexpr int kClassID = kClassTree;
    static const char* GetPPtrTypeString() { return "PPtr<Tree>"; }
};
void AttachMessageRecorderClass();

// A joint component (the canvas renderer's class ID, unused by physics) whose kit joint the test builds.
class TestJoint : public Joint
{
public:
    TestJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}
    int GetClassIDVirtual() const override { return kClassCanvasRenderer; }
};
template <>
struct ObjectClassTraits<TestJoint>
{
    static constexpr int kClassID = kClassCanvasRenderer;
    static const char* GetPPtrTypeString() { return "PPtr<CanvasRenderer>"; }
};
void AttachTestJointClass();
std::vector<std::string>& MessageLog();

// FNV-1a over the bits of every body's world position and rotation.
uint64_t HashTransforms(const std::vector<GameObject*>& objects);
