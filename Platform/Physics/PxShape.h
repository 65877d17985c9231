#pragma once
// A shape: one geometry at a local pose on one actor, with its materials, flags, filter data and
// contact offset. Created by PxRigidActor::createShape and owned by that actor: detaching the shape
// or releasing the actor destroys it. A mesh or height field geometry keeps its mesh alive while the
// shape uses it.
//
// Triangle meshes and height fields have no inside: they collide only on static and kinematic
// actors; on a simulated body they still answer queries but never touch anything.
//
// Two shapes touch when their surfaces come within the sum of their contact offsets; the solver keeps
// them apart at the rest offset, which the kit holds at 0. A trigger shape is never solved: the scene
// reports the shapes that overlap it instead.
//
// Main thread, outside a simulation. Writes take effect at the next simulation.
#include "Platform/Physics/PxBase.h"
#include "Platform/Physics/PxFiltering.h"
#include "Platform/Physics/PxGeometry.h"

class PxMaterial;
class PxRigidActor;
class btCollisionShape;

struct PxShapeFlag
{
    enum Enum : PxU8
    {
        eSIMULATION_SHAPE = 1,
        eSCENE_QUERY_SHAPE = 2,
        eTRIGGER_SHAPE = 4,
        eVISUALIZATION = 8
    };
};
typedef PxU8 PxShapeFlags;

class PxShape : public PxBase
{
public:
    // Refused (invalid parameter, shape unchanged) for an invalid geometry or another geometry type.
    void setGeometry(const PxGeometry& geometry);
    PxGeometryType::Enum getGeometryType() const { return m_Geometry.getType(); }
    PxGeometryHolder getGeometry() const { return m_Geometry; }
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const;

    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return m_LocalPose; }

    // Writing simulation filter data makes the scene filter the shape's pairs again.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const { return m_SimulationFilterData; }
    void setQueryFilterData(const PxFilterData& data) { m_QueryFilterData = data; }
    PxFilterData getQueryFilterData() const { return m_QueryFilterData; }

    // At least one material.
    void setMaterials(PxMaterial* const* materials, PxU16 count);
    PxU16 getNbMaterials() const { return m_MaterialCount; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const;

    // A trigger shape must not also be a simulation shape (refused, invalid operation).
    void setFlags(PxShapeFlags flags);
    void setFlag(PxShapeFlag::Enum flag, bool value);
    PxShapeFlags getFlags() const { return m_Flags; }

    // 0.02 until set; not negative.
    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const { return m_ContactOffset; }
    // Kept at 0: the solver's target distance is touching.
    void setRestOffset(PxReal offset);
    PxReal getRestOffset() const { return 0.0f; }

    PxRigidActor* getActor() const { return m_Actor; }
    // Shapes belong to their actor: use PxRigidActor::detachShape.
    void release() override;

    void* userData = nullptr;

    // Kit internals.
    PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* const* materials, PxU16 count,
            PxShapeFlags flags, PxU32 serial);
    ~PxShape() override;
    btCollisionShape* GetBulletShape() const { return m_BulletShape; }
    PxU32 GetSerial() const { return m_Serial; }
    PxU32 GetFilterEpoch() const { return m_FilterEpoch; }
    void InvalidateFiltering();
    const PxMaterial* GetMaterial() const { return m_Materials[0]; }
    void Destroy();

private:
    void RebuildBulletShape();

    static constexpr int kMaxMaterials = 4;

    PxRigidActor* m_Actor;
    PxGeometryHolder m_Geometry;
    PxTransform m_LocalPose;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    PxMaterial* m_Materials[kMaxMaterials] = {};
    PxU16 m_MaterialCount = 0;
    PxShapeFlags m_Flags;
    PxReal m_ContactOffset = 0.02f;
    PxU32 m_Serial;
    PxU32 m_FilterEpoch = 0;
    btCollisionShape* m_BulletShape = nullptr;
};
