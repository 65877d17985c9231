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
    };
};

struct PxRaycastHit;

class PxGeometryQuery
{
public:
    // The ray against one geometry at a pose: at most one hit (maxHits ≥ 1), written to rayHits. A ray
    // starting inside the geometry hits at distance 0 with the normal against the ray. Returns the count.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                         const PxTransform& pose, PxReal maxDist, PxU16 hitFlags, PxU32 maxHits, PxRaycastHit* rayHits);
    // The world box of a geometry at a pose, scaled about its centre by inflation.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
};
