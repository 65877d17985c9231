#pragma once
// Cloth: a fabric (the rest shape of a triangle mesh cut into constraint phases, plus tethers) and the
// cloth actors made from it, simulated by a small position-based solver in the actor's own frame.
//
// A cloth actor's particles live in the frame of its global pose. Each simulate moves that frame to the
// target pose; the particles keep the share of that motion given by the inertia scales (1: they stay
// where they were in the world, 0: they move rigidly with the frame). Per solver iteration (the solver
// frequency is iterations per second) the particles are integrated with gravity and damping, then the
// phases' distance constraints, the tethers, the motion and separation constraints and the collision
// spheres and capsules act on them, in that order. Motion constraints, separation constraints and
// collision spheres set between two steps are reached gradually over the next step, from the values
// before, unless clearInterpolation makes them current at once.
//
// Particles with inverse weight 0 are fixed: only setParticles moves them.
//
// Main thread, outside a simulation of the cloth's scene. Cost per iteration: linear in particles,
// constraints and particles × collision shapes.
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxMeshes.h"

struct PxClothParticle
{
    PxVec3 pos;
    // 0: fixed.
    PxReal invWeight = 0;
};

struct PxClothFabricPhaseType
{
    enum Enum : PxU32
    {
        eINVALID = 0,
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        eBENDING = 3,
        eSHEARING = 4,
        eCOUNT = 5
    };
};

struct PxClothMeshDesc
{
    PxBoundedData points;
    // The PxReal inverse weight of each point; absent: all 1.
    PxStridedData invMasses;
    PxBoundedData triangles;
    PxBoundedData quads;
    PxMeshFlags flags = 0;
    // Finite points, at most 65,536 of them, and every index inside the points.
    bool isValid() const;
};

// The rest shape: distance constraints grouped by phase type, and for each particle its tether to the
// nearest fixed particle (along the mesh's edges when geodesic).
class PxClothFabric : public PxBase
{
public:
    PxU32 getNbParticles() const { return m_ParticleCount; }
    PxU32 getNbPhases() const;
    // Constraints of the phase type.
    PxU32 getNbConstraints(PxClothFabricPhaseType::Enum type) const;
    PxU32 getNbTethers() const { return m_TetherCount; }
    void release() override;

    // Kit internals: use PxClothFabricCreate.
    struct Constraint
    {
        PxU32 a, b;
        PxReal restLength;
    };
    struct Tether
    {
        PxU32 particle, anchor;
        PxReal length;
    };
    PxClothFabric();
    ~PxClothFabric() override;
    Constraint* m_Constraints = nullptr;
    // Constraints of phase type t occupy [m_PhaseStart[t], m_PhaseStart[t + 1]).
    PxU32 m_PhaseStart[PxClothFabricPhaseType::eCOUNT + 1] = {};
    Tether* m_Tethers = nullptr;
    PxU32 m_TetherCount = 0;
    PxU32 m_ParticleCount = 0;
    // Cloth actors made from it; release waits for the last one.
    PxU32 m_Users = 0;
    bool m_Released = false;
};

class PxPhysics;
// The fabric of a triangle (and quad) mesh. Edges are sorted into phases against gravityDirection:
// mostly along it vertical, across it horizontal; the far diagonal of two triangles sharing an edge
// is a bending constraint. Null, with an invalid-parameter report, for an invalid description.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDirection,
                                   bool useGeodesicTether = true);

struct PxClothFlag
{
    enum Enum : PxU32
    {
        eGPU = 1,
        // Particles moving through a collision sphere in one iteration are caught at its surface.
        eSWEPT_CONTACT = 2,
        eSCENE_COLLISION = 4
    };
};
typedef PxU32 PxClothFlags;

struct PxClothStretchConfig
{
    // Fraction of the error removed per iteration, in [0, 1].
    PxReal stiffness = 1.0f;
    PxReal stiffnessMultiplier = 1.0f;
    // Lengths between rest × compressionLimit and rest × stretchLimit are left alone.
    PxReal compressionLimit = 1.0f;
    PxReal stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    PxReal stiffness = 1.0f;
    // A particle may move as far as tether length × stretchLimit from its anchor.
    PxReal stretchLimit = 1.0f;
};

// A sphere a particle may not leave (motion) or enter (separation), in the cloth's frame.
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    PxReal radius = 0;
};
struct PxClothParticleSeparationConstraint
{
    PxVec3 pos;
    PxReal radius = 0;
};
struct PxClothCollisionSphere
{
    PxVec3 pos;
    PxReal radius = 0;
};

struct PxDataAccessFlag
{
    enum Enum : PxU32
    {
        eREADABLE = 1,
        eWRITABLE = 2
    };
};
typedef PxU32 PxDataAccessFlags;

// The cloth's own particle arrays while locked: current and previous positions, in the cloth's frame.
// Writes through a writable lock act at once; its unlock wakes the cloth.
class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();

    // Kit internals.
    class PxCloth* m_Cloth = nullptr;
};

class PxCloth : public PxActor
{
public:
    PxClothFabric* getFabric() const { return m_Fabric; }
    PxU32 getNbParticles() const { return m_ParticleCount; }
    // Both arrays hold getNbParticles entries; previous null means the same as current (at rest).
    void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles);
    // Null when the scene simulates or the data is locked already.
    PxClothParticleData* lockParticleData(PxDataAccessFlags flags = PxDataAccessFlag::eREADABLE);

    // Null removes them; otherwise getNbParticles entries.
    void setMotionConstraints(const PxClothParticleMotionConstraint* motionConstraints);
    // The target constraints; false when there are none.
    bool getMotionConstraints(PxClothParticleMotionConstraint* motionConstraintsBuffer) const;
    PxU32 getNbMotionConstraints() const { return m_Motion ? m_ParticleCount : 0; }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* separationConstraints);
    PxU32 getNbSeparationConstraints() const { return m_Separation ? m_ParticleCount : 0; }

    // Replaces every sphere (at most 32); capsules whose spheres are gone are dropped.
    void setCollisionSpheres(const PxClothCollisionSphere* spheresBuffer, PxU32 count);
    PxU32 getNbCollisionSpheres() const { return m_SphereCount; }
    // A capsule (a cone when the radii differ) between two spheres by index.
    void addCollisionCapsule(PxU32 first, PxU32 second);
    PxU32 getNbCollisionCapsules() const { return m_CapsuleCount; }

    // Where the frame goes during the next simulate.
    void setTargetPose(const PxTransform& pose);
    // Moves the frame at once, the particles with it.
    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const { return m_Pose; }
    // Constraints and spheres set since the last step become current without interpolation.
    void clearInterpolation();

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config);
    PxClothTetherConfig getTetherConfig() const { return m_Tether; }
    // Per axis of the cloth's frame: the fraction of velocity lost per 1/60 s, in [0, 1].
    void setDampingCoefficient(const PxVec3& damping);
    PxVec3 getDampingCoefficient() const { return m_Damping; }
    void setLinearInertiaScale(const PxVec3& scale);
    void setAngularInertiaScale(const PxVec3& scale);
    // Linear and angular inertia scale both.
    void setInertiaScale(PxReal scale);
    PxVec3 getLinearInertiaScale() const { return m_LinearInertia; }
    PxVec3 getAngularInertiaScale() const { return m_AngularInertia; }
    // [0, 1]: the share of a touching particle's sliding taken away.
    void setFrictionCoefficient(PxReal friction);
    PxReal getFrictionCoefficient() const { return m_Friction; }
    // Particles touching a collision shape count as (1 + scale) times heavier in the distance constraints.
    void setCollisionMassScale(PxReal scale);
    PxReal getCollisionMassScale() const { return m_CollisionMassScale; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    PxClothFlags getClothFlags() const { return m_Flags; }
    // Points inside triangles that collide too: for each, four indices (three particles and a weight
    // triple), weights as triples of barycentric weights. 0 virtual particles removes them.
    void setVirtualParticles(PxU32 numVirtualParticles, const PxU32* indices, PxU32 numWeights,
                             const PxVec3* weights);
    PxU32 getNbVirtualParticles() const { return m_VirtualCount; }
    // Iterations per second, at least one per simulate.
    void setSolverFrequency(PxReal frequency);
    PxReal getSolverFrequency() const { return m_SolverFrequency; }
    // A cloth whose particles all move slower than this for 0.4 s sleeps until moved; 0 never sleeps.
    void setSleepLinearVelocity(PxReal threshold);
    PxReal getSleepLinearVelocity() const { return m_SleepVelocity; }
    bool isSleeping() const { return m_Sleeping; }
    void wakeUp();
    void putToSleep() { m_Sleeping = true; }

    // The particles' box in world space, scaled about its centre by inflation.
    PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const;
    void release() override;

    // Kit internals: use PxPhysics::createCloth.
    PxCloth(PxPhysics& physics, const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles,
            PxClothFlags flags);
    ~PxCloth() override;
    void SetScene(PxScene* scene) { m_Scene = scene; }
    PxU32 GetSerial() const { return m_Serial; }
    // One simulate of dt under the scene's gravity. Simulation task.
    void Step(PxReal dt, const PxVec3& gravity);
    void UnlockParticles();

private:
    struct Capsule
    {
        PxU32 first, second;
    };
    struct VirtualParticle
    {
        PxU32 a, b, c, weight;
    };
    void MoveFrame(const PxTransform& from, const PxTransform& to);
    void Integrate(PxReal dt, const PxVec3& gravity, PxReal dampingScale);
    void SolveDistances(PxClothFabricPhaseType::Enum type);
    void SolveTethers();
    void SolveMotion(PxReal t);
    void SolveSeparation(PxReal t);
    void SolveCollision(PxReal t);
    bool PushOutOfShapes(PxVec3& position, const PxVec3& previous, PxReal t, PxVec3& normal) const;
    PxReal InverseWeight(PxU32 particle) const;
    void UpdateSleep(PxReal dt);

    PxPhysics* m_Physics;
    PxU32 m_Serial;
    PxClothFabric* m_Fabric;
    PxU32 m_ParticleCount;
    PxClothParticle* m_Current;
    PxClothParticle* m_Previous;
    PxClothParticleData m_LockData;
    bool m_Locked = false;
    bool m_LockWritable = false;
    bool* m_Touching;

    // Constraint arrays: [0] the start of the step, [1] its target.
    PxClothParticleMotionConstraint* m_MotionArrays[2];
    PxClothParticleSeparationConstraint* m_SeparationArrays[2];
    bool m_Motion = false;
    bool m_MotionStart = false;
    bool m_Separation = false;
    bool m_SeparationStart = false;
    static constexpr PxU32 kMaxSpheres = 32;
    static constexpr PxU32 kMaxCapsules = 32;
    PxClothCollisionSphere m_Spheres[2][kMaxSpheres];
    PxU32 m_SphereCount = 0;
    PxU32 m_StartSphereCount = 0;
    Capsule m_Capsules[kMaxCapsules];
    PxU32 m_CapsuleCount = 0;
    VirtualParticle* m_Virtual = nullptr;
    PxU32 m_VirtualCount = 0;
    PxVec3* m_VirtualWeights = nullptr;
    PxU32 m_VirtualWeightCount = 0;

    PxTransform m_Pose;
    PxTransform m_TargetPose;
    PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    PxVec3 m_Damping;
    PxVec3 m_LinearInertia = PxVec3(1, 1, 1);
    PxVec3 m_AngularInertia = PxVec3(1, 1, 1);
    PxReal m_Friction = 0;
    PxReal m_CollisionMassScale = 0;
    PxClothFlags m_Flags;
    PxReal m_SolverFrequency = 60.0f;
    PxReal m_SleepVelocity = 0;
    PxReal m_QuietTime = 0;
    bool m_Sleeping = false;
};
