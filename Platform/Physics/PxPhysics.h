#pragma once
// The physics object: the factory of scenes, actors and materials. One per foundation.
//
// Materials are listed in creation order; the first one made is the one the host treats as its
// default material.
//
// Main thread.
#include "Platform/Physics/PxActor.h"
#include "Platform/Physics/PxCloth.h"
#include "Platform/Physics/PxMaterial.h"
#include "Platform/Physics/PxMeshes.h"
#include "Platform/Physics/PxScene.h"
#include "Platform/Physics/PxStreams.h"

class PxPhysics
{
public:
    // Null (invalid parameter) for an invalid descriptor: a CPU dispatcher and a filter shader are
    // required.
    PxScene* createScene(const PxSceneDesc& desc);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // A cloth actor of the fabric with its first particles (one per fabric particle, in the pose's frame).
    // Null, with an invalid-parameter report, for a pose that is not sane or particles that are not finite.
    PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                         PxClothFlags flags);
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    // Meshes from cooked data. The data is checked (format, version, kind, every count and index
    // against the bytes the stream gives); anything else answers null with an invalid-parameter report.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    // Null, with an invalid-parameter report, for an invalid descriptor.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxU32 getNbMaterials() const { return static_cast<PxU32>(m_MaterialCount); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxFoundation& getFoundation() const { return *m_Foundation; }
    // Releases every scene, actor and material made from it.
    void release();

    // Kit internals.
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale);
    ~PxPhysics();
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);
    PxU32 NextSerial() { return ++m_Serial; }
    void MaterialReleased(PxMaterial& material);
    void SceneReleased(PxScene& scene);

private:
    PxFoundation* m_Foundation;
    PxTolerancesScale m_Scale;
    PxMaterial** m_Materials = nullptr;
    int m_MaterialCount = 0;
    int m_MaterialCapacity = 0;
    PxScene** m_Scenes = nullptr;
    int m_SceneCount = 0;
    int m_SceneCapacity = 0;
    PxU32 m_Serial = 0;
};

// Creates the physics object. Null, with an invalid-operation report, for another version than
// PX_PHYSICS_VERSION or a second physics object; null without a report while the test switch below
// is on. trackOutstandingAllocations and profileZoneManager are accepted and unused.
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);
// The kit's extensions need no set-up; these answer true and do nothing.
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

// Test switch: while on, PxCreatePhysics answers null, as if the kit could not start. Tests of the
// host's kit-absent paths turn it on.
void PxSetCreatePhysicsFailsForTesting(bool fails);
