// The kit's collision meshes, the cooking that makes them and the reader of cooked data.
//
// Cooked data is the kit's own format, in the host's byte order:
//   header (24 bytes): magic "ZCMK", version, kind (1 triangle mesh, 2 convex mesh), vertex count,
//                      triangle count, reserved 0;
//   vertices: 3 × f32 each;
//   triangles: 3 × u16 each, then 0 or 2 bytes of padding to a multiple of 4;
//   triangle meshes only: the remap table, one u32 source triangle index per triangle.
// A convex mesh's triangles are its hull's surface, wound outward.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxCooking.h"
#include "Platform/Physics/PxPhysics.h"

namespace
{
// The number is stored in host byte order, so data cooked on a host of the opposite byte order
// fails the magic test instead of being misread.
constexpr PxU32 kCookedMagic = 0x4B4D435A; // "ZCMK"
constexpr PxU32 kCookedVersion = 1;
constexpr PxU32 kKindTriangleMesh = 1;
constexpr PxU32 kKindConvexMesh = 2;
// Cooked triangles hold 16-bit indices, and 65536 vertices is the most they can address (0 to
// 65535).
constexpr PxU32 kMaxVertices = 65536;
constexpr PxU32 kMaxHullVertices = 256;
// Far beyond any mesh 16-bit indices make sense for; bounds what a damaged header can ask for.
constexpr PxU32 kMaxTriangles = 1u << 22;

// Written and read as raw bytes, so the order and size of the fields are the file format itself. A
// change here needs a new kCookedVersion, or older data would pass the header checks with the
// wrong meaning.
struct CookedHeader
{
    PxU32 magic;
    PxU32 version;
    PxU32 kind;
    PxU32 vertexCount;
    PxU32 triangleCount;
    PxU32 reserved;
};
static_assert(sizeof(CookedHeader) == 24, "the cooked header is 24 bytes");

// Triangle bytes rounded up to a multiple of 4: three triangles take 18 bytes and are stored as
// 20, two take 12 and stay 12. Writer and reader both derive the padding from this, so they agree
// on where the next array starts.
size_t TrianglesBytes(PxU32 triangleCount)
{
    return (size_t(triangleCount) * sizeof(PxTriangle16) + 3) & ~size_t(3);
}

// An empty write succeeds without touching the stream, which is the usual case for the padding of
// an even triangle count. A short write counts as failure.
bool Write(PxOutputStream& stream, const void* bytes, size_t count)
{
    return count == 0 || stream.write(bytes, PxU32(count)) == PxU32(count);
}

// Reads in pieces, so a header that claims more than the stream holds fails at the stream's end
// rather than after one huge allocation.
bool Read(PxInputStream& stream, void* destination, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    while (count > 0)
    {
        PxU32 piece = PxU32(std::min<size_t>(count, 1u << 20));
        // A short read is final and is not retried, so the stream has to deliver the whole piece
        // whenever it still holds that much.
        if (stream.read(out, piece) != piece)
            return false;
        out += piece;
        count -= piece;
    }
    return true;
}

bool IsFinite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Copied with memcpy because the caller's stride may leave a point at an address not aligned for
// floats.
PxVec3 Point(const PxBoundedData& points, PxU32 i)
{
    PxVec3 p;
    std::memcpy(&p, static_cast<const unsigned char*>(points.data) + size_t(i) * points.stride, sizeof(PxVec3));
    return p;
}

// The count and stride are tested before any point is read. A larger stride is fine, the extra
// bytes between points are skipped; one below sizeof(PxVec3), zero included, would make points
// overlap and is refused.
bool PointsValid(const PxBoundedData& points, PxU32 maxCount)
{
    if (points.data == nullptr || points.count == 0 || points.count > maxCount || points.stride < sizeof(PxVec3))
        return false;
    for (PxU32 i = 0; i < points.count; ++i)
        if (!IsFinite(Point(points, i)))
            return false;
    return true;
}

// Widens both index sizes to 32 bits so callers can compare against the point count in one way.
// The stride separates triangles, while a triangle's three corners are always packed together.
PxU32 Index(const PxBoundedData& triangles, bool sixteenBit, PxU32 triangle, int corner)
{
    const unsigned char* at = static_cast<const unsigned char*>(triangles.data) + size_t(triangle) * triangles.stride;
    if (sixteenBit)
    {
        PxU16 v;
        std::memcpy(&v, at + corner * 2, 2);
        return v;
    }
    PxU32 v;
    std::memcpy(&v, at + corner * 4, 4);
    return v;
}

// Needs at least one vertex, since the box starts from vertices[0] and not from an empty range.
PxBounds3 BoundsOf(const PxVec3* vertices, PxU32 count)
{
    PxBounds3 b{vertices[0], vertices[0]};
    for (PxU32 i = 1; i < count; ++i)
    {
        const PxVec3& v = vertices[i];
        b.minimum = PxVec3(std::min(b.minimum.x, v.x), std::min(b.minimum.y, v.y), std::min(b.minimum.z, v.z));
        b.maximum = PxVec3(std::max(b.maximum.x, v.x), std::max(b.maximum.y, v.y), std::max(b.maximum.z, v.z));
    }
    return b;
}

// The order here must match ReadHeader, ReadMeshArrays and the remap read in createTriangleMesh.
// The chain stops at the first failed write, so a false result can leave part of the data in the
// stream. Convex meshes pass a null remap and end after the padding.
bool WriteCooked(PxOutputStream& stream, PxU32 kind, const PxVec3* vertices, PxU32 vertexCount,
                 const PxTriangle16* triangles, PxU32 triangleCount, const PxU32* remap)
{
    CookedHeader header{kCookedMagic, kCookedVersion, kind, vertexCount, triangleCount, 0};
    const PxU16 padding = 0;
    size_t triangleBytes = size_t(triangleCount) * sizeof(PxTriangle16);
    return Write(stream, &header, sizeof(header)) && Write(stream, vertices, size_t(vertexCount) * sizeof(PxVec3)) &&
           Write(stream, triangles, triangleBytes) &&
           Write(stream, &padding, TrianglesBytes(triangleCount) - triangleBytes) &&
           (remap == nullptr || Write(stream, remap, size_t(triangleCount) * sizeof(PxU32)));
}

// Reads and checks a header of the given kind; the counts it names are within the kit's limits.
bool ReadHeader(PxInputStream& stream, PxU32 kind, CookedHeader& header, const char* call)
{
    // The comma expression reports the error first and then returns false; the same form is used
    // for the other failures in this file.
    if (!Read(stream, &header, sizeof(header)))
        return KIT_INVALID(call, "the cooked data ends inside its header."), false;
    if (header.magic != kCookedMagic)
        return KIT_INVALID(call, "the data is not cooked mesh data."), false;
    if (header.version != kCookedVersion)
        return KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                         "%s: cooked data of version %u; the kit reads version %u.", call, header.version,
                         kCookedVersion),
               false;
    if (header.kind != kind)
        return KIT_INVALID(call, "the cooked data is of another mesh kind."), false;
    // The smallest solid is a tetrahedron, hence four vertices for a hull, while a triangle mesh
    // may be a single triangle with three.
    PxU32 maxVertices = kind == kKindConvexMesh ? kMaxHullVertices : kMaxVertices;
    PxU32 minVertices = kind == kKindConvexMesh ? 4 : 3;
    if (header.vertexCount < minVertices || header.vertexCount > maxVertices || header.triangleCount == 0 ||
        header.triangleCount > kMaxTriangles || header.reserved != 0)
        return KIT_INVALID(call, "the cooked data's counts are out of range."), false;
    return true;
}

// Fills the caller's arrays, which must already have room for the header's counts, and leaves the
// stream at the remap table if there is one. The values are checked afterwards because Build and
// HullMass look up vertices by these indices without testing them again.
bool ReadMeshArrays(PxInputStream& stream, const CookedHeader& header, PxVec3* vertices, PxTriangle16* triangles,
                    const char* call)
{
    size_t triangleBytes = size_t(header.triangleCount) * sizeof(PxTriangle16);
    PxU16 padding[2] = {};
    if (!Read(stream, vertices, size_t(header.vertexCount) * sizeof(PxVec3)) ||
        !Read(stream, triangles, triangleBytes) ||
        !Read(stream, padding, TrianglesBytes(header.triangleCount) - triangleBytes))
        return KIT_INVALID(call, "the cooked data ends before its counts say."), false;
    for (PxU32 i = 0; i < header.vertexCount; ++i)
        if (!IsFinite(vertices[i]))
            return KIT_INVALID(call, "the cooked data holds a vertex that is not finite."), false;
    for (PxU32 t = 0; t < header.triangleCount; ++t)
        for (PxU16 v : triangles[t].v)
            if (v >= header.vertexCount)
                return KIT_INVALID(call, "the cooked data holds an index past its vertices."), false;
    return true;
}

// Carves a block into consecutive 16-byte aligned arrays.
struct Carver
{
    // The next free byte. Alignment holds only if the block itself starts on a 16-byte boundary,
    // and nothing here knows where the block ends, so it must be sized as the sum of Rounded()
    // over the same arrays.
    unsigned char* at;
    template <class T> T* Take(size_t count)
    {
        T* result = reinterpret_cast<T*>(at);
        // Five PxVec3 take 60 bytes and move the cursor by 64, so the next array starts aligned.
        at += (count * sizeof(T) + 15) & ~size_t(15);
        return result;
    }
};

// Must round exactly as Carver::Take does, otherwise the last array carved would run past the
// block.
size_t Rounded(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

// The hull vertex furthest along direction, climbing the hull's edges from start: on a convex hull a
// vertex with no neighbour further along is the furthest of all.
int FurthestAlong(const btConvexHullComputer& hull, const btAlignedObjectArray<int>& firstEdge, int start,
                  const btVector3& direction)
{
    int best = start;
    btScalar bestDot = hull.vertices[best].dot(direction);
    // A first edge of -1 marks a vertex without edges, as when the hull has shrunk to a single
    // point; there is nowhere to climb then.
    for (bool climbed = true; climbed && firstEdge[best] >= 0;)
    {
        climbed = false;
        const btConvexHullComputer::Edge* first = &hull.edges[firstEdge[best]];
        const btConvexHullComputer::Edge* edge = first;
        do
        {
            const int neighbour = edge->getTargetVertex();
            const btScalar dot = hull.vertices[neighbour].dot(direction);
            // Strictly greater, so every move raises the dot product: the climb can't circle among
            // equal vertices and must end.
            if (dot > bestDot)
            {
                bestDot = dot;
                best = neighbour;
                climbed = true;
                // The ring being walked belongs to the vertex just left, so the outer loop starts
                // again on the new vertex's own edges.
                break;
            }
            edge = edge->getNextEdgeOfVertex();
        } while (edge != first);
    }
    return best;
}

// Hull vertices extreme along a spread of directions: a subset that keeps the hull's outline.
void PickExtremes(const btConvexHullComputer& hull, PxU32 limit, btAlignedObjectArray<btVector3>& picked)
{
    const int count = hull.vertices.size();
    btAlignedObjectArray<int> firstEdge;
    firstEdge.resize(count, -1);
    // Any outgoing edge will do as an entry point, because getNextEdgeOfVertex leads round all the
    // others. Later edges simply overwrite earlier ones.
    for (int e = 0; e < hull.edges.size(); ++e)
        firstEdge[hull.edges[e].getSourceVertex()] = e;
    btAlignedObjectArray<bool> taken;
    taken.resize(count, false);
    // Directions spread evenly over the whole sphere (golden-angle spiral), one per vertex allowed;
    // two directions may pick the same vertex, which leaves the hull a little smaller than allowed.
    // Neighbouring directions have nearby extremes, so each climb starts from the last one's.
    int best = 0;
    for (PxU32 k = 0; k < limit; ++k)
    {
        // Heights are the middles of equal slices of the sphere's axis: a limit of 4 gives 0.75,
        // 0.25, -0.25 and -0.75. Equal slices have equal area, which keeps the directions even.
        double y = 1.0 - 2.0 * (k + 0.5) / limit;
        // The radius that puts the direction on the unit sphere; the max keeps rounding from
        // handing sqrt a negative number.
        double r = std::sqrt(std::max(0.0, 1.0 - y * y));
        double phi = k * 2.399963229728653;
        best = FurthestAlong(hull, firstEdge, best,
                             btVector3(float(r * std::cos(phi)), float(y), float(r * std::sin(phi))));
        if (!taken[best])
        {
            taken[best] = true;
            picked.push_back(hull.vertices[best]);
        }
    }
}
} // namespace

// Checks everything the cooking relies on, reading each index once. The least strides are three
// packed indices, 6 or 12 bytes. Indices are compared unsigned, so a negative 32-bit index shows
// up as a huge one and is refused.
bool PxTriangleMeshDesc::isValid() const
{
    bool sixteenBit = (flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    if (!PointsValid(points, kMaxVertices) || triangles.data == nullptr || triangles.count == 0 ||
        triangles.count > kMaxTriangles || triangles.stride < (sixteenBit ? 6u : 12u))
        return false;
    for (PxU32 t = 0; t < triangles.count; ++t)
        for (int c = 0; c < 3; ++c)
            if (Index(triangles, sixteenBit, t, c) >= points.count)
                return false;
    return true;
}

// The input may hold far more points than vertexLimit, up to 1 << 24, because only the finished
// hull has to meet the limit. Ready-made hulls aren't accepted: without eCOMPUTE_CONVEX the
// descriptor is invalid.
bool PxConvexMeshDesc::isValid() const
{
    return (flags & PxConvexFlag::eCOMPUTE_CONVEX) != 0 && vertexLimit >= 4 && vertexLimit <= kMaxHullVertices &&
           points.count >= 4 && PointsValid(points, 1u << 24);
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    if (!desc.isValid())
        return KIT_INVALID("PxCooking::cookTriangleMesh",
                           "the descriptor is not valid (finite points, at most 65536, at least one triangle, "
                           "indices inside the points)."),
               false;
    bool sixteenBit = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    PxU32 count = desc.triangles.count;
    // One block holds all three working arrays, so a single KitFree ends them. It is sized for
    // every source triangle, though fewer may be kept.
    void* block = KitAllocate(Rounded(sizeof(PxVec3) * desc.points.count) + Rounded(sizeof(PxTriangle16) * count) +
                              Rounded(sizeof(PxU32) * count));
    if (block == nullptr)
        return KIT_REPORT(PxErrorCode::eOUT_OF_MEMORY, "PxCooking::cookTriangleMesh: out of memory."), false;
    Carver carve{static_cast<unsigned char*>(block)};
    PxVec3* vertices = carve.Take<PxVec3>(desc.points.count);
    PxTriangle16* triangles = carve.Take<PxTriangle16>(count);
    PxU32* remap = carve.Take<PxU32>(count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
        vertices[i] = Point(desc.points, i);
    PxU32 kept = 0;
    for (PxU32 t = 0; t < count; ++t)
    {
        PxU32 a = Index(desc.triangles, sixteenBit, t, 0), b = Index(desc.triangles, sixteenBit, t, 1),
              c = Index(desc.triangles, sixteenBit, t, 2);
        // A triangle that repeats an index has no area and is dropped. Corners with different
        // indices at the same position are not caught here.
        if (a == b || b == c || a == c)
            continue;
        // Exchanging two corners reverses the winding and with it the side the triangle faces.
        if (flip)
            std::swap(b, c);
        triangles[kept] = PxTriangle16{{PxU16(a), PxU16(b), PxU16(c)}};
        // Records which source triangle this one came from, since dropping shifts the numbers: if
        // triangle 1 of three is degenerate, kept ends at 2 and remap holds 0, 2.
        remap[kept++] = t;
    }
    bool written = false;
    if (kept == 0)
        KIT_INVALID("PxCooking::cookTriangleMesh", "every triangle is degenerate.");
    else if (desc.points.count < 3)
        KIT_INVALID("PxCooking::cookTriangleMesh", "a triangle mesh needs at least three points.");
    else
        written = WriteCooked(stream, kKindTriangleMesh, vertices, desc.points.count, triangles, kept, remap);
    KitFree(block);
    return written;
}

// Computes the hull, thins it if it has too many vertices, splits its faces into triangles, and
// writes them once the solid is known to have volume. The condition starts as eFAILURE, so an exit
// that sets nothing else, a failed write included, reports that.
bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream,
                               PxConvexMeshCookingResult::Enum* condition) const
{
    if (condition != nullptr)
        *condition = PxConvexMeshCookingResult::eFAILURE;
    if (!desc.isValid())
        return KIT_INVALID("PxCooking::cookConvexMesh", "the descriptor is not valid (at least four finite points, "
                                                        "eCOMPUTE_CONVEX, a vertex limit of 4 to 256)."),
               false;
    btAlignedObjectArray<btVector3> points;
    points.resize(int(desc.points.count));
    for (PxU32 i = 0; i < desc.points.count; ++i)
        points[int(i)] = ToBullet(Point(desc.points, i));
    btConvexHullComputer hull;
    // The stride is that of btVector3, which carries a fourth float after x, y and z. The two
    // zeros ask for a hull that isn't shrunk.
    hull.compute(&points[0].x(), sizeof(btVector3), points.size(), 0, 0);
    if (PxU32(hull.vertices.size()) > desc.vertexLimit)
    {
        btAlignedObjectArray<btVector3> picked;
        PickExtremes(hull, desc.vertexLimit, picked);
        // The hull is built afresh because its edges and faces must refer to the reduced set. At
        // most vertexLimit points go in, so no more than that can come out.
        hull.compute(&picked[0].x(), sizeof(btVector3), picked.size(), 0, 0);
    }
    const PxU32 vertexCount = PxU32(hull.vertices.size());
    btAlignedObjectArray<PxTriangle16> triangles;
    btAlignedObjectArray<PxVec3> vertices;
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(ToKit(hull.vertices[i]));
    // The plain average of the hull's vertices, which lies inside any hull with volume. It serves
    // as an inner reference point for winding and volume and is not the centre of mass.
    btVector3 centre(0, 0, 0);
    for (int i = 0; i < hull.vertices.size(); ++i)
        centre += hull.vertices[i];
    if (vertexCount > 0)
        centre /= btScalar(vertexCount);
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        int a = first->getSourceVertex();
        // Fans the face out from corner a until an edge leads back to it. A face a, b, c, d gives
        // (a, b, c) and (a, c, d); the edge from d to a ends the walk.
        for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace(); e->getTargetVertex() != a;
             e = e->getNextEdgeOfFace())
        {
            int b = e->getSourceVertex(), c = e->getTargetVertex();
            btVector3 normal = (hull.vertices[b] - hull.vertices[a]).cross(hull.vertices[c] - hull.vertices[a]);
            // Corners in a line give a zero normal, which has no direction to judge the winding
            // by, and no area to keep.
            if (normal.length2() <= 0)
                continue;
            // Outward winding whichever way the hull walks its faces.
            if (normal.dot(hull.vertices[a] - centre) < 0)
                std::swap(b, c);
            triangles.push_back(PxTriangle16{{PxU16(a), PxU16(b), PxU16(c)}});
        }
    }
    // A flat or degenerate set of points has no volume to collide with.
    PxReal volume = 0;
    // Adds up the tetrahedra between the centre and each surface triangle, each a triple product
    // divided by 6. Outward winding makes the terms positive for a proper solid.
    for (int t = 0; t < triangles.size(); ++t)
    {
        const PxTriangle16& tri = triangles[t];
        volume += ToKit(hull.vertices[tri.v[0]] - centre)
                      .dot(ToKit((hull.vertices[tri.v[1]] - centre).cross(hull.vertices[tri.v[2]] - centre))) /
                  6.0f;
    }
    PxBounds3 bounds = BoundsOf(&vertices[0], vertexCount > 0 ? vertexCount : 1);
    PxVec3 extent = bounds.maximum - bounds.minimum;
    PxReal size = std::max(extent.x, std::max(extent.y, extent.z));
    // The threshold grows with the cube of the largest extent, so the test doesn't depend on the
    // units: a 1 × 1 × 0.001 plate passes with volume 0.001, one 1e-7 thick fails. Writing it as a
    // negated comparison also turns away a volume that is not a number.
    if (vertexCount < 4 || triangles.size() < 4 || !(volume > 1e-6f * size * size * size))
    {
        if (condition != nullptr)
            *condition = PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED;
        return KIT_INVALID("PxCooking::cookConvexMesh", "the points span no volume."), false;
    }
    if (!WriteCooked(stream, kKindConvexMesh, &vertices[0], vertexCount, &triangles[0], PxU32(triangles.size()),
                     nullptr))
        return false;
    if (condition != nullptr)
        *condition = PxConvexMeshCookingResult::eSUCCESS;
    return true;
}

// A constructor can't return failure, so a failed allocation leaves m_Block null, and the creator
// checks Allocated() before using the arrays. Their contents are not set here; createTriangleMesh
// reads them in and then calls Build().
PxTriangleMesh::PxTriangleMesh(PxU32 vertexCount, PxU32 triangleCount)
    : PxBase(PxConcreteType::eTRIANGLE_MESH), m_VertexCount(vertexCount), m_TriangleCount(triangleCount)
{
    m_Block = KitAllocate(Rounded(sizeof(PxVec3) * vertexCount) + Rounded(sizeof(PxTriangle16) * triangleCount) +
                          Rounded(sizeof(PxU32) * triangleCount));
    if (m_Block == nullptr)
        return;
    Carver carve{static_cast<unsigned char*>(m_Block)};
    m_Vertices = carve.Take<PxVec3>(vertexCount);
    m_Triangles = carve.Take<PxTriangle16>(triangleCount);
    m_Remap = carve.Take<PxU32>(triangleCount);
}

PxTriangleMesh::~PxTriangleMesh()
{
    // The order matters: the tree refers to the index arrays, and those point into the block, so
    // each goes before what it refers to.
    KitDelete(m_Tree);
    KitDelete(m_Arrays);
    KitFree(m_Block);
}

// Call once, after the arrays are filled and checked. Bullet keeps pointers to the vertices and
// indices and doesn't copy them, so they must stay in place as long as the tree lives. On false
// the caller releases the mesh.
bool PxTriangleMesh::Build()
{
    m_Bounds = BoundsOf(m_Vertices, m_VertexCount);
    btIndexedMesh part;
    part.m_numTriangles = int(m_TriangleCount);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Triangles);
    part.m_triangleIndexStride = sizeof(PxTriangle16);
    part.m_numVertices = int(m_VertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Vertices);
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    m_Arrays = KitNew<btTriangleIndexVertexArray>();
    if (m_Arrays == nullptr)
        return false;
    // The index type is passed again because addIndexedMesh overwrites the part's own with this
    // argument, whose default is 32-bit integers.
    m_Arrays->addIndexedMesh(part, PHY_SHORT);
    // The two flags ask for quantized bounds in the tree and for the tree to be built at once.
    m_Tree = KitNew<btBvhTriangleMeshShape>(m_Arrays, true, true);
    return m_Tree != nullptr;
}

void PxTriangleMesh::release()
{
    RemoveReference();
}

void PxTriangleMesh::RemoveReference()
{
    // The object may be gone after this, so nothing may touch a member once it has run.
    if (--m_References == 0)
        delete this;
}

// Laid out like the triangle mesh's block, but with a plane per triangle in place of the remap
// table. A null block again means failure, to be checked through Allocated().
PxConvexMesh::PxConvexMesh(PxU32 vertexCount, PxU32 triangleCount)
    : PxBase(PxConcreteType::eCONVEX_MESH), m_VertexCount(vertexCount), m_TriangleCount(triangleCount)
{
    m_Block = KitAllocate(Rounded(sizeof(PxVec3) * vertexCount) + Rounded(sizeof(PxTriangle16) * triangleCount) +
                          Rounded(sizeof(PxHullPlane) * triangleCount));
    if (m_Block == nullptr)
        return;
    Carver carve{static_cast<unsigned char*>(m_Block)};
    m_Vertices = carve.Take<PxVec3>(vertexCount);
    m_Triangles = carve.Take<PxTriangle16>(triangleCount);
    m_Planes = carve.Take<PxHullPlane>(triangleCount);
}

PxConvexMesh::~PxConvexMesh()
{
    KitFree(m_Block);
}

// Makes one plane per triangle, not per face, so a box of 12 triangles has 12 planes, equal in
// pairs. The normals point outward only because the cooked triangles are wound that way.
void PxConvexMesh::Build()
{
    m_Bounds = BoundsOf(m_Vertices, m_VertexCount);
    for (PxU32 t = 0; t < m_TriangleCount; ++t)
    {
        const PxVec3& a = m_Vertices[m_Triangles[t].v[0]];
        PxVec3 n = (m_Vertices[m_Triangles[t].v[1]] - a).cross(m_Vertices[m_Triangles[t].v[2]] - a);
        PxReal length = n.magnitude();
        // A triangle without area has no normal; the fixed up direction avoids a division by zero.
        n = length > 0 ? n * (1.0f / length) : PxVec3(0, 1, 0);
        // A point p is outside where n·p + d is positive. For a face at x = 2 facing +x, d is -2,
        // and the point (3, 0, 0) gives 1.
        m_Planes[t] = PxHullPlane{n, -n.dot(a)};
    }
}

// Gives the volume, centre of mass and inertia tensor about that centre for the scaled hull at
// density 1. It needs a closed surface wound outward; the origin may lie outside the hull, because
// triangles facing it then subtract what the far ones add too much. It works in doubles to limit
// rounding in those cancelling sums.
void HullMass(const PxConvexMesh& mesh, const PxVec3& scale, double& volume, double centre[3], double tensor[3][3])
{
    // Signed tetrahedra from the origin to each surface triangle: volume, first and second moments.
    const PxVec3* vertices = mesh.getVertices();
    const PxTriangle16* triangles = mesh.getTriangles();
    double first[3] = {}, second[3][3] = {};
    volume = 0;
    for (PxU32 t = 0; t < mesh.getNbTriangles(); ++t)
    {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const PxVec3& v = vertices[triangles[t].v[k]];
            p[k][0] = double(v.x) * scale.x;
            p[k][1] = double(v.y) * scale.y;
            p[k][2] = double(v.z) * scale.z;
        }
        // Six times the signed volume of the tetrahedron. For corners (1,0,0), (0,1,0) and (0,0,1)
        // it is 1: the volume is 1/6, each first moment 1/24, and so the centre is at 1/4 on each
        // axis.
        double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                     p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                     p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        volume += det / 6.0;
        for (int i = 0; i < 3; ++i)
        {
            first[i] += det * (p[0][i] + p[1][i] + p[2][i]) / 24.0;
            for (int j = 0; j < 3; ++j)
            {
                // The product of the corner sums plus the sum of the corner products, over 120, is
                // the exact integral. In the same tetrahedron it gives 2/120 on the diagonal and
                // 1/120 off it.
                double s = (p[0][i] + p[1][i] + p[2][i]) * (p[0][j] + p[1][j] + p[2][j]);
                for (int k = 0; k < 3; ++k)
                    s += p[k][i] * p[k][j];
                second[i][j] += det * s / 120.0;
            }
        }
    }
    // Without a positive volume there is nothing to divide by, and the centre stays at the origin.
    for (int i = 0; i < 3; ++i)
        centre[i] = volume > 0 ? first[i] / volume : 0.0;
    // Second moments about the centre, then the inertia tensor I = tr(C)·1 − C.
    double c[3][3];
    // The parallel axis shift: moments taken about the origin lose the share that comes from the
    // centre's offset.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i][j] = second[i][j] - volume * centre[i] * centre[j];
    double trace = c[0][0] + c[1][1] + c[2][2];
    // For a unit cube each diagonal entry of C is 1/12, so the trace is 3/12 and the inertia 3/12
    // - 1/12 = 1/6.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tensor[i][j] = (i == j ? trace : 0.0) - c[i][j];
}

// The mass equals the volume, that is density 1 and no scale, so a caller with another density
// multiplies both mass and inertia by it. The tensor is symmetric, so row or column order makes no
// difference.
void PxConvexMesh::getMassInformation(PxReal& mass, PxReal inertia[9], PxVec3& centerOfMass) const
{
    double volume, centre[3], tensor[3][3];
    HullMass(*this, PxVec3(1, 1, 1), volume, centre, tensor);
    mass = PxReal(volume);
    centerOfMass = PxVec3(PxReal(centre[0]), PxReal(centre[1]), PxReal(centre[2]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inertia[i * 3 + j] = PxReal(tensor[i][j]);
}

void PxConvexMesh::release()
{
    RemoveReference();
}

void PxConvexMesh::RemoveReference()
{
    if (--m_References == 0)
        delete this;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    static const char* const kCall = "PxPhysics::createTriangleMesh";
    CookedHeader header;
    if (!ReadHeader(stream, kKindTriangleMesh, header, kCall))
        return nullptr;
    // ReadHeader has already bounded both counts, which limits the size of this allocation.
    PxTriangleMesh* mesh = new PxTriangleMesh(header.vertexCount, header.triangleCount);
    if (mesh == nullptr || !mesh->Allocated())
    {
        KIT_REPORT(PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createTriangleMesh: out of memory.");
        if (mesh != nullptr)
            mesh->release();
        return nullptr;
    }
    bool read = ReadMeshArrays(stream, header, mesh->Vertices(), mesh->Triangles(), kCall);
    // The remap table follows the triangles in the stream, so it can be read only after
    // ReadMeshArrays has succeeded.
    if (read && !Read(stream, mesh->Remap(), size_t(header.triangleCount) * sizeof(PxU32)))
    {
        KIT_INVALID(kCall, "the cooked data ends inside its remap table.");
        read = false;
    }
    // Build comes last because the tree is made from the vertices and indices, which must be
    // complete and in range by then.
    if (!read || !mesh->Build())
    {
        mesh->release();
        return nullptr;
    }
    return mesh;
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    static const char* const kCall = "PxPhysics::createConvexMesh";
    CookedHeader header;
    if (!ReadHeader(stream, kKindConvexMesh, header, kCall))
        return nullptr;
    PxConvexMesh* mesh = new PxConvexMesh(header.vertexCount, header.triangleCount);
    if (mesh == nullptr || !mesh->Allocated())
    {
        KIT_REPORT(PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createConvexMesh: out of memory.");
        if (mesh != nullptr)
            mesh->release();
        return nullptr;
    }
    if (!ReadMeshArrays(stream, header, mesh->Vertices(), mesh->Triangles(), kCall))
    {
        mesh->release();
        return nullptr;
    }
    // Has no failure to report: the planes' memory came with the block, and the indices were
    // checked just before.
    mesh->Build();
    return mesh;
}
