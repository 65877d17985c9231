#pragma once
// What the physics object tests share: a fixture with the time and physics managers in their slots,
// game objects made the engine's way and destroyed after each test, a captured log, and a loop that
// runs frames the way the player loop runs its physics slots.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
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

// FNV-1a over the bits of every body's world position and rotation.
uint64_t HashTransforms(const std::vector<GameObject*>& objects);
