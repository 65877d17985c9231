#pragma once
// Character controllers: upright capsules moved by displacements through a scene without dynamics.
//
// A controller manager belongs to one scene (PxCreateControllerManager); its controllers each own a
// kinematic actor with one capsule shape in that scene, so queries and other bodies see them. A move
// first frees the capsule from any shape it starts in (pushed out along the shortest way, to the
// contact offset beyond the surface), then runs three passes in double precision:
//   up    the requested rise plus, when there is sideways motion, the step offset;
//   side  the sideways motion, sliding along what it meets (a non-walkable surface acts as an upright
//         wall, so it cannot be climbed);
//   down  the step offset again plus the requested fall.
// When the down pass comes to rest on a non-walkable surface after stepping up, the move is run again
// without the step, so a steep slope is never climbed by stepping onto it.
//
// Walkable means the touched face's normal has an up component of at least the slope limit (a
// cosine). The face normal comes from the triangle hit, or from a short ray at the hit point along the
// motion on convex shapes: the sweep's own normal tilts at edges and would make a low step look like a
// wall. Every sweep stops short so that about the contact offset stays between the capsule and what it
// touched.
//
// Each move reports the shapes (or other controllers) it touched, once per shape and at most 16 of
// them, to the report callback, after the passes and before it returns. Sweeps meet every shape kind,
// triangle meshes and height fields from the front of their triangles (holes let the capsule through).
//
// Main thread, outside a simulation.
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxFoundation.h"
#include "Platform/Physics/PxQuery.h"

class PxScene;
class PxMaterial;
class PxController;
class PxControllerManager;

// A position in double precision: controllers may walk far from the origin.
struct PxExtendedVec3
{
    PxExtendedVec3() = default;
    PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    double x = 0, y = 0, z = 0;
};

struct PxControllerCollisionFlag
{
    enum Enum : PxU8
    {
        eCOLLISION_SIDES = 1,
        eCOLLISION_UP = 2,
        eCOLLISION_DOWN = 4
    };
};
typedef PxU8 PxControllerCollisionFlags;

struct PxControllerNonWalkableMode
{
    enum Enum
    {
        ePREVENT_CLIMBING = 0,
        ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1
    };
};

struct PxCapsuleClimbingMode
{
    enum Enum
    {
        eEASY = 0,
        eCONSTRAINED = 1
    };
};

// What a move met. worldPos is the contact point, worldNormal points from the touched thing towards the
// capsule, dir and length are the motion of the pass that met it.
struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    PxReal length = 0;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFF;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() = default;
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};

// Whether two controllers collide with each other (false: they pass through).
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// The filtering of a move's sweeps: the filter data and callback go to every scene query (the
// controller's own shape is always skipped); the controller filter decides about other controllers.
struct PxControllerFilters
{
    PxControllerFilters() = default;
    PxControllerFilters(const PxFilterData* data, PxQueryFilterCallback* callback = nullptr,
                        PxControllerFilterCallback* controllerCallback = nullptr)
        : mFilterData(data), mFilterCallback(callback), mCCTFilterCallback(controllerCallback)
    {
    }
    const PxFilterData* mFilterData = nullptr;
    PxQueryFilterCallback* mFilterCallback = nullptr;
    PxQueryFlags mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};

// Kept for the interface: the kit's controllers have no obstacles.
class PxObstacleContext;

struct PxControllerShapeType
{
    enum Enum
    {
        eBOX = 0,
        eCAPSULE = 1
    };
};

class PxCapsuleControllerDesc
{
public:
    // Positive finite sizes, slope limit in [0, 1], contact offset above 0, step offset not negative,
    // a material, and an up direction of unit length (only +Y is supported).
    bool isValid() const;

    PxExtendedVec3 position;
    PxVec3 upDirection = PxVec3(0, 1, 0);
    // Cosine of the steepest walkable slope.
    PxReal slopeLimit = 0.707f;
    PxReal invisibleWallHeight = 0;
    PxReal maxJumpHeight = 0;
    PxReal contactOffset = 0.1f;
    PxReal stepOffset = 0.5f;
    PxReal density = 10.0f;
    PxReal scaleCoeff = 0.8f;
    PxReal volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxMaterial* material = nullptr;
    void* userData = nullptr;
    PxReal radius = 0;
    // Length of the cylinder between the two cap centres.
    PxReal height = 0;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxController
{
public:
    virtual ~PxController() = default;
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Takes the controller's actor out of its scene and destroys both.
    virtual void release() = 0;
    // Moves by disp; remaining motion shorter than minDist ends a pass. elapsedTime is kept for the
    // interface (the kit has no moving obstacles). Returns the collision flags.
    virtual PxControllerCollisionFlags move(const PxVec3& disp, PxReal minDist, PxReal elapsedTime,
                                            const PxControllerFilters& filters,
                                            const PxObstacleContext* obstacles = nullptr) = 0;
    // Teleports the capsule's centre; false for a position that is not finite.
    virtual bool setPosition(const PxExtendedVec3& position) = 0;
    virtual const PxExtendedVec3& getPosition() const = 0;
    virtual PxRigidDynamic* getActor() const = 0;
    virtual void setStepOffset(PxReal offset) = 0;
    virtual PxReal getStepOffset() const = 0;
    virtual PxReal getContactOffset() const = 0;
    virtual PxReal getSlopeLimit() const = 0;
    virtual PxVec3 getUpDirection() const = 0;
    // The kit keeps no per-move cache; kept for the interface.
    virtual void invalidateCache() = 0;
    virtual void* getUserData() const = 0;
    virtual PxControllerManager& getControllerManager() const = 0;
};

class PxCapsuleController : public PxController
{
public:
    // Both refuse values that are not positive and finite (the controller keeps its size).
    virtual bool setRadius(PxReal radius) = 0;
    virtual PxReal getRadius() const = 0;
    virtual bool setHeight(PxReal height) = 0;
    virtual PxReal getHeight() const = 0;
};

class PxControllerManager
{
public:
    virtual ~PxControllerManager() = default;
    // Releases every controller it still has, then itself.
    virtual void release() = 0;
    virtual PxScene& getScene() const = 0;
    virtual PxU32 getNbControllers() const = 0;
    virtual PxController* getController(PxU32 index) = 0;
    // Null (invalid parameter) for an invalid descriptor.
    virtual PxController* createController(const PxCapsuleControllerDesc& desc) = 0;
};

// The controller manager of a scene. The scene must outlive it.
PxControllerManager* PxCreateControllerManager(PxScene& scene);
