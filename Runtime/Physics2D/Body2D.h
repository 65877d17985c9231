#pragma once
// Body2D: the record of a 2D rigid body component (class ID 50) that the 2D manager steps, writes back,
// interpolates and gives its mass (Body2DMass.h). The player registers no such class, so in a shipped
// scene none exists and the world holds only its ground body; programs that register the class (the
// tests) get bodies that behave as the manager expects.
//
// A body owns one Box2D body while it is awake and its game object active (user data = this Body2D).
// It sits in the manager's body list of its transform depth (parents first, 63 for anything deeper)
// and, with an interpolation mode, in the interpolation list from the next step on.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

class b2Body;
class b2Joint;
class Body2D;

// Class IDs of the 2D classes that have no row in the class table (stored files know them).
constexpr int kClassBody2D = 50;
constexpr int kClassContactModifier2D = 248;

struct Body2DPoseHistory
{
    IntrusiveListNode<Body2DPoseHistory> link{this};
    Body2D* body = nullptr;
    Vector3f previousPosition{0, 0, 0};
    Quaternionf previousRotation = Quaternionf::identity();
    Vector3f currentPosition{0, 0, 0};
    Quaternionf currentRotation = Quaternionf::identity();
    Vector3f latestPosition{0, 0, 0};
    Quaternionf latestRotation = Quaternionf::identity();
    Vector2f pendingVelocity;
    float pendingAngularVelocity = 0.0f; // radians per second
    uint8_t writing = 0;
    uint8_t historyValid = 0;
    uint8_t linearPending = 0;
    uint8_t angularPending = 0;
};

class Body2D : public Component
{
public:
    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };
    enum FreezeFlags : uint32_t
    {
        kFreezeX = 1,
        kFreezeY = 2,
        kFreezeRotation = 4
    };
    enum BodyType
    {
        kStatic = 0,
        kKinematic = 1,
        kDynamic = 2
    };

    Body2D(MemoryLabel label, ObjectCreationMode mode);
    ~Body2D() override;

    int GetClassIDVirtual() const override { return kClassBody2D; }
    // Creates the Box2D body at the transform's pose when the world exists and the game object is active.
    void Awake(AwakeMode mode) override;
    void Deactivate(int mode) override;
    void CleanupBeforeDelete() override;

    b2Body* GetBox2DBody() const { return m_Body; }
    // Has a Box2D body and it takes part in the simulation.
    bool IsSimulated() const;

    // Velocities as scripts see them: the pending value while one waits for the next step.
    Vector2f GetVelocity() const;
    float GetAngularVelocity() const; // degrees per second
    // Queue a velocity for the next step (the component's setters).
    void SetPendingAngularVelocity(float radiansPerSecond);
    void SetPendingLinearDrag(float drag);
    void SetAngularDrag(float drag);

    void SetBodyType(BodyType type);
    // Mass, explicit inertia and centre of mass, and the freeze flags; each resets the body's mass.
    void SetMass(float mass);
    void SetInertia(float inertia);
    void SetCentreOfMass(const Vector2f& centre);
    void SetFreezeFlags(uint32_t flags);
    // Joins or leaves the interpolation list at the next step.
    void SetInterpolation(Interpolation mode);

    // The step's operations (Physics2DManager::Step).
    void ShiftPoseHistory();
    void ApplyPendingLinearState();
    void ApplyPendingAngularState();
    // A NaN or infinite pose: back to the origin at rest, joints made anew.
    void ResetInvalidPose();
    void RecreateJoints();

    // Fields the manager and the mass reset read, in record order.
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    uint32_t m_FreezeFlags;
    uint8_t m_Interpolation;
    uint8_t m_CentreOfMassSet;
    uint8_t m_InertiaSet;
    Vector2f m_CentreOfMass;
    float m_Inertia;
    b2Body* m_Body;
    b2Joint* m_FreezeXJoint;
    b2Joint* m_FreezeYJoint;
    Body2DPoseHistory m_PoseHistory;

    IntrusiveListNode<Body2D> m_ListLink{this};
    BodyType m_BodyType;

private:
    void CreateBox2DBody();
    void DestroyBox2DBody();
};

template <>
struct ObjectClassTraits<Body2D>
{
    static constexpr int kClassID = kClassBody2D;
    static const char* GetPPtrTypeString() { return "PPtr<Body2D>"; }
};

// A behaviour in the manager's fixed-step list: stepped before the world while its target is set.
class FixedStepBehaviour2D
{
public:
    virtual ~FixedStepBehaviour2D() = default;
    virtual void FixedUpdate(float deltaTime) = 0;

    IntrusiveListNode<FixedStepBehaviour2D> m_Link{this};
    void* m_Target = nullptr;
};

// A joint component: stored as its Box2D joint's user data so that a body reset can rebuild it.
class JointComponent2D : public Behaviour
{
public:
    JointComponent2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    virtual void CreateJoint() = 0;
    virtual void DestroyJoint(bool keepState) = 0;
};
