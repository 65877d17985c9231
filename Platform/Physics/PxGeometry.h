#pragma once
// Shape geometries. Sizes are in the shape's own frame; a capsule lies along its local X axis (radius
// and half the length of the segment between the two cap centres). Values must be finite and
// positive for a shape to accept them.
#include "Platform/Physics/PxFoundation.h"

struct PxGeometryType
{
    enum Enum : PxI32
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eINVALID = -1
    };
};

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    explicit PxBoxGeometry(const PxVec3& half) : PxGeometry(PxGeometryType::eBOX), halfExtents(half) {}
    bool isValid() const;

    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const;

    PxReal radius = 0;
};

class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(PxReal r, PxReal halfH) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(halfH) {}
    bool isValid() const;

    PxReal radius = 0;
    PxReal halfHeight = 0;
};

class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;

// A mesh's scale along its own axes; the rotation is kept as given and must be the identity (the kit
// scales along the mesh's axes only). A negative or zero factor is refused.
struct PxMeshScale
{
    PxMeshScale() = default;
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isValid() const;

    PxVec3 scale = PxVec3(1, 1, 1);
    PxQuat rotation;
};

class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
    bool isValid() const;

    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxU8 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh)
    {
    }
    bool isValid() const;

    PxMeshScale scale;
    PxU8 meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
};

// A height field laid out with rows along X and columns along Z from the shape's origin, heights
// along Y: a sample's position is (row × rowScale, height × heightScale, column × columnScale).
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* field, PxU16 flags, PxReal heightScale_, PxReal rowScale_, PxReal columnScale_)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(heightScale_),
          rowScale(rowScale_), columnScale(columnScale_), heightFieldFlags(flags)
    {
    }
    bool isValid() const;

    PxHeightField* heightField = nullptr;
    PxReal heightScale = 1;
    PxReal rowScale = 1;
    PxReal columnScale = 1;
    PxU16 heightFieldFlags = 0;
};

// Holds any geometry by value (what a shape keeps and hands back).
class PxGeometryHolder
{
public:
    PxGeometryHolder() : m_Any() {}
    explicit PxGeometryHolder(const PxGeometry& geometry) : m_Any() { storeAny(geometry); }
    PxGeometryType::Enum getType() const { return m_Any.getType(); }
    const PxGeometry& any() const { return m_Any; }
    const PxBoxGeometry& box() const { return m_Box; }
    const PxSphereGeometry& sphere() const { return m_Sphere; }
    const PxCapsuleGeometry& capsule() const { return m_Capsule; }
    const PxConvexMeshGeometry& convexMesh() const { return m_ConvexMesh; }
    const PxTriangleMeshGeometry& triangleMesh() const { return m_TriangleMesh; }
    const PxHeightFieldGeometry& heightField() const { return m_HeightField; }
    // False (nothing stored) for a kind the kit does not have.
    bool storeAny(const PxGeometry& geometry);

private:
    struct Invalid : PxGeometry
    {
        Invalid() : PxGeometry(PxGeometryType::eINVALID) {}
    };
    union
    {
        Invalid m_Any;
        PxBoxGeometry m_Box;
        PxSphereGeometry m_Sphere;
        PxCapsuleGeometry m_Capsule;
        PxConvexMeshGeometry m_ConvexMesh;
        PxTriangleMeshGeometry m_TriangleMesh;
        PxHeightFieldGeometry m_HeightField;
    };
};

struct PxRaycastHit;

class PxGeometryQuery
{
public:
    // The ray against one geometry at a pose: at most one hit (maxHits ≥ 1), written to rayHits. A ray
    // starting inside the geometry hits at distance 0 with the normal against the ray. Returns the count.
    // Triangle meshes and height fields are hit on the front of their triangles only; a triangle
    // mesh's face index is the source triangle's (through the mesh's remap table).
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                         const PxTransform& pose, PxReal maxDist, PxU16 hitFlags, PxU32 maxHits, PxRaycastHit* rayHits);
    // The world box of a geometry at a pose, scaled about its centre by inflation.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
};
