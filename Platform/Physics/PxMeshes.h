#pragma once
// The kit's collision meshes: triangle meshes (concave, for static and kinematic actors only),
// convex meshes (hulls of at most 256 vertices) and height fields (terrain). Triangle and convex meshes
// are made from data cooked by PxCooking; height fields straight from their samples.
//
// A mesh is shared: every shape that uses it holds a reference, and release() drops the creator's.
// The mesh is destroyed when the last reference goes, so releasing a mesh a shape still uses is safe.
//
// Made and released on the main thread; read-only afterwards.
#include <cstdint>

#include "Platform/Physics/PxBase.h"

class btBvhTriangleMeshShape;
class btHeightfieldTerrainShape;
class btTriangleIndexVertexArray;

// Points or indices handed to the kit: stride in bytes between elements, first element, count.
struct PxStridedData
{
    PxU32 stride = 0;
    const void* data = nullptr;
};
struct PxBoundedData : PxStridedData
{
    PxU32 count = 0;
};

struct PxMeshFlag
{
    enum Enum : PxU16
    {
        // Triangles are mirrored: the kit swaps each triangle's winding.
        eFLIPNORMALS = 1,
        e16_BIT_INDICES = 2
    };
};
typedef PxU16 PxMeshFlags;

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxMeshFlags flags = 0;
    PxStridedData materialIndices;
    PxReal convexEdgeThreshold = 0.001f;
    // Finite points, at least one triangle, every index inside the points.
    bool isValid() const;
};

struct PxConvexFlag
{
    enum Enum : PxU16
    {
        e16_BIT_INDICES = 1,
        eCOMPUTE_CONVEX = 2
    };
};
typedef PxU16 PxConvexFlags;

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags = 0;
    // The hull keeps at most this many vertices (at most 256).
    PxU16 vertexLimit = 256;
    // At least four finite points and eCOMPUTE_CONVEX (the kit always computes the hull itself).
    bool isValid() const;
};

struct PxConvexMeshCookingResult
{
    enum Enum
    {
        eSUCCESS = 0,
        eZERO_AREA_TEST_FAILED = 1,
        eFAILURE = 2
    };
};

struct PxTriangle16
{
    PxU16 v[3];
};

class PxTriangleMesh : public PxBase
{
public:
    PxU32 getNbVertices() const { return m_VertexCount; }
    const PxVec3* getVertices() const { return m_Vertices; }
    PxU32 getNbTriangles() const { return m_TriangleCount; }
    // Three 16-bit indices per triangle.
    const void* getTriangles() const { return m_Triangles; }
    PxMeshFlags getTriangleMeshFlags() const { return PxMeshFlag::e16_BIT_INDICES; }
    // For every triangle of the mesh, the index of the source triangle it was cooked from (cooking
    // drops degenerate triangles, so the two counts may differ).
    const PxU32* getTrianglesRemap() const { return m_Remap; }
    PxBounds3 getLocalBounds() const { return m_Bounds; }
    PxU32 getReferenceCount() const { return m_References; }
    void release() override;

    // Kit internals.
    PxTriangleMesh(PxU32 vertexCount, PxU32 triangleCount);
    ~PxTriangleMesh() override;
    bool Allocated() const { return m_Block != nullptr; }
    PxVec3* Vertices() { return m_Vertices; }
    PxTriangle16* Triangles() { return m_Triangles; }
    PxU32* Remap() { return m_Remap; }
    // Builds the bounds and the shared tree once the arrays are filled; false when out of memory.
    bool Build();
    btBvhTriangleMeshShape* GetTree() const { return m_Tree; }
    void AddReference() { ++m_References; }
    void RemoveReference();

private:
    PxU32 m_VertexCount;
    PxU32 m_TriangleCount;
    void* m_Block = nullptr;
    PxVec3* m_Vertices = nullptr;
    PxTriangle16* m_Triangles = nullptr;
    PxU32* m_Remap = nullptr;
    PxBounds3 m_Bounds;
    btTriangleIndexVertexArray* m_Arrays = nullptr;
    btBvhTriangleMeshShape* m_Tree = nullptr;
    PxU32 m_References = 1;
};

// A face of a convex mesh: its outward plane n·x + d = 0.
struct PxHullPlane
{
    PxVec3 n;
    PxReal d;
};

class PxConvexMesh : public PxBase
{
public:
    PxU32 getNbVertices() const { return m_VertexCount; }
    const PxVec3* getVertices() const { return m_Vertices; }
    // The hull's surface as triangles (16-bit indices into the vertices), outward winding.
    PxU32 getNbTriangles() const { return m_TriangleCount; }
    const PxTriangle16* getTriangles() const { return m_Triangles; }
    PxBounds3 getLocalBounds() const { return m_Bounds; }
    // Volume, centre of mass and inertia about it at unit density.
    void getMassInformation(PxReal& mass, PxReal inertia[9], PxVec3& centerOfMass) const;
    PxU32 getReferenceCount() const { return m_References; }
    void release() override;

    // Kit internals.
    PxConvexMesh(PxU32 vertexCount, PxU32 triangleCount);
    ~PxConvexMesh() override;
    bool Allocated() const { return m_Block != nullptr; }
    PxVec3* Vertices() { return m_Vertices; }
    PxTriangle16* Triangles() { return m_Triangles; }
    // Bounds and face planes once the arrays are filled.
    void Build();
    PxU32 GetPlaneCount() const { return m_TriangleCount; }
    const PxHullPlane* GetPlanes() const { return m_Planes; }
    void AddReference() { ++m_References; }
    void RemoveReference();

private:
    PxU32 m_VertexCount;
    PxU32 m_TriangleCount;
    void* m_Block = nullptr;
    PxVec3* m_Vertices = nullptr;
    PxTriangle16* m_Triangles = nullptr;
    PxHullPlane* m_Planes = nullptr;
    PxBounds3 m_Bounds;
    PxU32 m_References = 1;
};

// One sample of a height field: the height and two material indices, one per triangle of the cell
// whose first corner it is; the top bit of the first index flips the cell's diagonal (tess flag). A
// triangle whose index (low seven bits) is kHeightFieldHoleMaterial is a hole: bodies, queries and
// controllers pass through it.
struct PxHeightFieldSample
{
    int16_t height = 0;
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;
};

constexpr PxU8 kHeightFieldHoleMaterial = 0x7F;

struct PxHeightFieldFormat
{
    enum Enum
    {
        eS16_TM = 1
    };
};

struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    // Row-major samples, nbRows × nbColumns of them.
    PxStridedData samples;
    // How far below the surface (negative) or above it the solid reaches.
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxU16 flags = 0;
    // At least 2 × 2 samples with a stride of at least one sample, a finite thickness.
    bool isValid() const;
};

class PxHeightField : public PxBase
{
public:
    PxU32 getNbRows() const { return m_Rows; }
    PxU32 getNbColumns() const { return m_Columns; }
    PxReal getThickness() const { return m_Thickness; }
    // The sample height at a row and column (clamped to the field).
    PxReal getHeight(PxU32 row, PxU32 column) const;
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const;
    // Whether triangle 0 or 1 of the cell whose first corner is (row, column) is a hole.
    bool IsHole(PxU32 row, PxU32 column, PxU32 triangle) const
    {
        const PxHeightFieldSample& sample = m_Samples[size_t(row) * m_Columns + column];
        return ((triangle == 0 ? sample.materialIndex0 : sample.materialIndex1) & 0x7F) == kHeightFieldHoleMaterial;
    }
    PxU32 getReferenceCount() const { return m_References; }
    void release() override;

    // Kit internals.
    PxHeightField(PxU32 rows, PxU32 columns, PxReal thickness);
    ~PxHeightField() override;
    bool Allocated() const { return m_Samples != nullptr; }
    PxHeightFieldSample* Samples() { return m_Samples; }
    const PxHeightFieldSample* GetSamples() const { return m_Samples; }
    // Float heights as Bullet reads them, with their range.
    const float* GetHeights() const { return m_Heights; }
    PxReal GetMinHeight() const { return m_MinHeight; }
    PxReal GetMaxHeight() const { return m_MaxHeight; }
    bool HasHoles() const { return m_HasHoles; }
    void Build();
    void AddReference() { ++m_References; }
    void RemoveReference();

private:
    PxU32 m_Rows;
    PxU32 m_Columns;
    PxReal m_Thickness;
    PxHeightFieldSample* m_Samples = nullptr;
    float* m_Heights = nullptr;
    PxReal m_MinHeight = 0;
    PxReal m_MaxHeight = 0;
    bool m_HasHoles = false;
    PxU32 m_References = 1;
};
