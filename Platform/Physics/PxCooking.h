#pragma once
// The cooking object: turns source meshes into the kit's collision meshes. One per foundation, made
// with the parameters the host cooks with; the mesh cooking calls join it with the mesh shapes.
//
// Main thread.
#include "Platform/Physics/PxMeshes.h"
#include "Platform/Physics/PxScene.h"
#include "Platform/Physics/PxStreams.h"

struct PxMeshPreprocessingFlag
{
    enum Enum : PxU32
    {
        eWELD_VERTICES = 1,
        eREMOVE_UNREFERENCED_VERTICES = 2,
        eREMOVE_DUPLICATED_TRIANGLES = 4,
        eDISABLE_CLEAN_MESH = 8
    };
};

struct PxPlatform
{
    enum Enum : PxU32
    {
        ePC = 0,
        eXENON = 1,
        ePLAYSTATION3 = 2,
        eARM = 3
    };
};

struct PxMeshCookingHint
{
    enum Enum : PxU32
    {
        eSIM_PERFORMANCE = 0,
        eCOOKING_PERFORMANCE = 1
    };
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& scale)
        : skinWidth(0.025f * scale.length), areaTestEpsilon(0.06f * scale.length * scale.length), scale(scale)
    {
    }

    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxTolerancesScale scale;
    PxU32 meshPreprocessParams = 0;
    PxMeshCookingHint::Enum meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
    PxReal meshWeldTolerance = 0.0f;
    PxReal meshSizePerformanceTradeOff = 0.55f;
};

class PxCooking
{
public:
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params) { m_Params = params; }
    // Cooks the triangles into the stream in the kit's cooked format: degenerate triangles (two equal
    // indices) are dropped, each kept triangle remembers its source index, eFLIPNORMALS swaps the
    // winding. False, with an invalid-parameter report, for an invalid descriptor.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;
    // Cooks the hull of the points (cut to the descriptor's vertex limit, at most 256). False, with a
    // report, for an invalid descriptor or points without volume.
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                        PxConvexMeshCookingResult::Enum* condition = nullptr) const;
    void release();

    // Kit internals.
    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);

private:
    PxCookingParams m_Params;
};

// Null, with an invalid-operation report, for another version than PX_PHYSICS_VERSION.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
