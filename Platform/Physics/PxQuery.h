#pragma once
// Scene queries: rays, sweeps and overlaps against the shapes of a scene, with the host's filter.
//
// A query walks the scene's broadphase (Bullet's traversal order), takes each actor's shapes that carry
// eSCENE_QUERY_SHAPE and whose actor kind the query flags select, asks the filter's preFilter (with
// ePREFILTER), tests the shape exactly, then asks postFilter (with ePOSTFILTER). Without a filter every
// hit is a block. The closest block hit goes to the callback's block; touch hits go to its touch buffer,
// and whenever that buffer is full, and once at the end for the rest, processTouches receives them
// (answering false ends the query). Touches farther than the final block are dropped from the last
// batch. eANY_HIT ends the query at the first block found.
//
// Answers read the poses after the last fetchResults. Main thread, outside a simulation; a query
// allocates nothing beyond the scene's scratch arrays.
#include "Platform/Physics/PxFiltering.h"
#include "Platform/Physics/PxFoundation.h"
#include "Platform/Physics/PxGeometry.h"

class PxShape;
class PxRigidActor;

struct PxHitFlag
{
    enum Enum : PxU16
    {
        ePOSITION = 1,
        eNORMAL = 2,
        eDISTANCE = 4,
        eUV = 8,
        // Sweeps: a shape the geometry already overlaps at its start is answered at distance 0 with this
        // flag in the hit and the direction that frees the geometry as its normal. Without it such a
        // shape (or, on meshes, such a triangle) is passed by.
        eSTART_OVERLAP = 0x200
    };
};
typedef PxU16 PxHitFlags;

struct PxQueryFlag
{
    enum Enum : PxU16
    {
        eSTATIC = 1,
        eDYNAMIC = 2,
        ePREFILTER = 4,
        ePOSTFILTER = 8,
        eANY_HIT = 16
    };
};
typedef PxU16 PxQueryFlags;

struct PxQueryHitType
{
    enum Enum : PxU32
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2
    };
};

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& fd, PxQueryFlags f) : data(fd), flags(f) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    // 0xFFFFFFFF: the kit's geometries have no faces.
    PxU32 faceIndex = 0xFFFFFFFF;
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    // Away from the shape hit, towards the ray or the swept geometry.
    PxVec3 normal;
    PxReal distance = 3.4028235e38f;
};

struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0, v = 0;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

// Kept for the interface; the kit has no query cache.
struct PxQueryCache
{
};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

template <class HitType> class PxHitCallback
{
public:
    PxHitCallback(HitType* touchBuffer, PxU32 touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~PxHitCallback() = default;
    // A batch of touches; true continues the query.
    virtual bool processTouches(const HitType* buffer, PxU32 count) = 0;
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

// A callback that keeps what fits: the block and the first batch of touches.
template <class HitType, int TouchCount = 0> class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    PxHitBuffer() : PxHitCallback<HitType>(TouchCount > 0 ? m_Storage : nullptr, PxU32(TouchCount)) {}
    bool processTouches(const HitType*, PxU32) override { return false; }

private:
    HitType m_Storage[TouchCount > 0 ? TouchCount : 1];
};

typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxSweepHit> PxSweepCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;
