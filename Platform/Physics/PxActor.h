#pragma once
// Actors: rigid statics (never move unless teleported) and rigid dynamics (simulated bodies, or
// kinematic bodies moved by targets). An actor carries shapes, kept in the order they were created.
// Created by PxPhysics, put into one scene with PxScene::addActor; release() takes it out of its scene
// and destroys it with its shapes.
//
// Poses are the actor frame's; a dynamic body's mass frame (centre of mass and principal axes of
// inertia) sits at its centre-of-mass local pose inside it. Velocities are those of the centre of mass.
//
// A value that is not finite, a rotation that is not of unit length, a negative mass, inertia or
// damping is refused with an invalid-parameter report naming the call; the actor keeps its state.
//
// Main thread, outside a simulation.
#include "Platform/Physics/PxBase.h"
#include "Platform/Physics/PxFiltering.h"
#include "Platform/Physics/PxGeometry.h"
#include "Platform/Physics/PxShape.h"

class PxScene;
class PxPhysics;
class PxMaterial;
class btRigidBody;
class btCompoundShape;

struct PxActorType
{
    enum Enum : PxU16
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
        eCLOTH = 5
    };
};

// Selects actor types in scene lists.
struct PxActorTypeSelectionFlag
{
    enum Enum : PxU16
    {
        eRIGID_STATIC = 1,
        eRIGID_DYNAMIC = 2,
        eCLOTH = 32
    };
};
typedef PxU16 PxActorTypeSelectionFlags;

struct PxActorFlag
{
    enum Enum : PxU8
    {
        eVISUALIZATION = 1,
        eDISABLE_GRAVITY = 2
    };
};
typedef PxU8 PxActorFlags;

class PxActor : public PxBase
{
public:
    PxActorType::Enum getType() const { return m_Type; }
    PxScene* getScene() const { return m_Scene; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const { return m_ActorFlags; }
    // The box around every shape, scaled about its centre by inflation.
    PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const;

    void* userData = nullptr;

protected:
    PxActor(PxConcreteType::Enum concrete, PxActorType::Enum type) : PxBase(concrete), m_Type(type) {}

    PxActorType::Enum m_Type;
    PxScene* m_Scene = nullptr;
    PxActorFlags m_ActorFlags = PxActorFlag::eVISUALIZATION;
};

class PxRigidActor : public PxActor
{
public:
    PxTransform getGlobalPose() const;
    // Teleports the actor. autowake wakes a sleeping dynamic actor in a scene.
    void setGlobalPose(const PxTransform& pose, bool autowake = true);

    // The new shape carries the materials (at least one) and the flags. Null for an invalid geometry.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                         PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eSIMULATION_SHAPE);
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eSIMULATION_SHAPE);
    // Destroys the shape. Its trigger pairs are reported lost with the removed flag; wakeOnLostTouch
    // wakes the actors it touched.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return static_cast<PxU32>(m_ShapeCount); }
    // Shapes in creation order, from start on; returns the number written.
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    void release() override;

    // Kit internals.
    btRigidBody* GetBody() const { return m_Body; }
    btCompoundShape* GetCompound() const { return m_Compound; }
    PxPhysics& GetPhysics() const { return *m_Physics; }
    PxU32 GetSerial() const { return m_Serial; }
    PxShape* GetShape(int index) const { return m_Shapes[index]; }
    int GetShapeCount() const { return m_ShapeCount; }
    void SetScene(PxScene* scene) { m_Scene = scene; }
    // Dynamic and not kinematic.
    bool IsSimulated() const;
    // Rebuilds the shape's place among the actor's collision children after a geometry or pose change.
    void ShapeChanged(PxShape& shape);
    // The transform from the actor frame to the frame Bullet simulates (the mass frame for a body).
    const PxTransform& GetBodyFrame() const { return m_BodyFrame; }
    void SetBodyFrame(const PxTransform& frame);
    void UpdateCollisionShape();

protected:
    PxRigidActor(PxPhysics& physics, PxConcreteType::Enum concrete, PxActorType::Enum type, const PxTransform& pose);
    ~PxRigidActor() override;
    void DestroyShapes();

    PxPhysics* m_Physics;
    btRigidBody* m_Body = nullptr;
    btCompoundShape* m_Compound = nullptr;
    PxShape** m_Shapes = nullptr;
    int m_ShapeCount = 0;
    int m_ShapeCapacity = 0;
    PxU32 m_Serial;
    PxTransform m_BodyFrame;
};

class PxRigidStatic : public PxRigidActor
{
public:
    // Kit internals: use PxPhysics::createRigidStatic.
    PxRigidStatic(PxPhysics& physics, const PxTransform& pose);
};

struct PxForceMode
{
    enum Enum : PxI32
    {
        eFORCE = 0,
        eIMPULSE = 1,
        eVELOCITY_CHANGE = 2,
        eACCELERATION = 3
    };
};

struct PxRigidBodyFlag
{
    enum Enum : PxU8
    {
        eKINEMATIC = 1,
        // Kept and reported; the kit's continuous detection does not act on it yet.
        eENABLE_CCD = 4
    };
};
typedef PxU8 PxRigidBodyFlags;

class PxRigidBody : public PxRigidActor
{
public:
    // 0 means infinite mass.
    void setMass(PxReal mass);
    PxReal getMass() const { return m_Mass; }
    PxReal getInvMass() const { return m_Mass > 0 ? 1.0f / m_Mass : 0.0f; }
    // Principal moments in the mass frame; a 0 component means infinite inertia about that axis.
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxVec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    // The mass frame in the actor frame.
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const { return m_BodyFrame; }

    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);

    // Forces are gathered and act at the next simulation: a force or an acceleration over that step, an
    // impulse or a velocity change at its start. Ignored for kinematic bodies and outside a scene.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void clearForce();
    void clearTorque();

    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    PxRigidBodyFlags getRigidBodyFlags() const { return m_BodyFlags; }

    // Kit internals.
    bool HasPendingForces() const { return m_PendingForces; }
    void ApplyPendingForces();

protected:
    PxRigidBody(PxPhysics& physics, const PxTransform& pose);
    void PushMassToBullet();

    PxReal m_Mass = 1.0f;
    PxVec3 m_Inertia = PxVec3(1, 1, 1);
    PxRigidBodyFlags m_BodyFlags = 0;
    bool m_PendingForces = false;
    PxVec3 m_Force, m_Torque, m_LinearImpulse, m_AngularImpulse;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    // Drag: each simulation scales the velocity by max(0, 1 - damping × dt).
    void setLinearDamping(PxReal damping);
    PxReal getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(PxReal damping);
    PxReal getAngularDamping() const { return m_AngularDamping; }

    // A body whose mass-normalised kinetic energy stays under the threshold for the scene's wake
    // counter reset time falls asleep (with the bodies it touches that are also at rest).
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const { return m_SleepThreshold; }
    void setWakeCounter(PxReal seconds);
    PxReal getWakeCounter() const { return m_WakeCounter; }
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

    // The pose a kinematic body reaches at the end of the next simulation (and only that one).
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;

    // The scene runs the largest position count of its bodies; the velocity count is kept.
    void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters = 1);
    void getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const;

    // Kit internals: use PxPhysics::createRigidDynamic.
    PxRigidDynamic(PxPhysics& physics, const PxTransform& pose);
    bool HasKinematicTarget() const { return m_HasTarget; }
    void ClearKinematicTarget() { m_HasTarget = false; }
    PxReal m_WakeCounter = 0.4f;
    bool m_WasSleeping = false;
    bool m_Pending = false;

private:
    PxReal m_LinearDamping = 0.0f;
    PxReal m_AngularDamping = 0.05f;
    PxReal m_SleepThreshold = 0.005f;
    PxU32 m_PositionIterations = 4;
    PxU32 m_VelocityIterations = 1;
    bool m_HasTarget = false;
    PxTransform m_Target;
};

class PxRigidBodyExt
{
public:
    // Sets the mass and derives the centre of mass, the principal axes and moments from the body's
    // shapes at uniform density (simulation shapes only unless includeNonSimShapes). With massLocalPose
    // the centre of mass is taken from there. A body without such shapes keeps its mass frame.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
};
