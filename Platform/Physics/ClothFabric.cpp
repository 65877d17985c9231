// Cloth fabrics: the mesh's edges sorted into phases, bending constraints across shared edges, and the
// tethers to the nearest fixed particle.
#include <algorithm>
#include <cmath>
#include <queue>
#include <vector>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxCloth.h"

namespace
{
// Particles a fabric may hold: its indices are 16-bit in the engine's meshes.
constexpr PxU32 kMaxFabricParticles = 65536;

// Reads one corner of one polygon. A stride of zero means tightly packed: 3 corners of 16-bit
// indices give 6 bytes per polygon, 4 corners of 32-bit indices give 16. The element is widened to
// size_t before multiplying, so a large buffer does not wrap the offset at 32 bits.
PxU32 ReadIndex(const PxBoundedData& data, bool sixteenBit, PxU32 element, PxU32 corner, PxU32 corners)
{
    PxU32 stride = data.stride != 0 ? data.stride : corners * (sixteenBit ? 2u : 4u);
    const unsigned char* base = static_cast<const unsigned char*>(data.data) + size_t(element) * stride;
    if (sixteenBit)
        return reinterpret_cast<const PxU16*>(base)[corner];
    return reinterpret_cast<const PxU32*>(base)[corner];
}

// Does no range check of its own; isValid compares each index with points.count before the fabric
// is built from them.
PxVec3 ReadPoint(const PxClothMeshDesc& desc, PxU32 i)
{
    PxU32 stride = desc.points.stride != 0 ? desc.points.stride : sizeof(PxVec3);
    return *reinterpret_cast<const PxVec3*>(static_cast<const unsigned char*>(desc.points.data) + size_t(i) * stride);
}

PxReal ReadInverseMass(const PxClothMeshDesc& desc, PxU32 i)
{
    // A mesh without inverse masses is all free particles of inverse mass 1. It then has no fixed
    // particle, so it gets no tethers.
    if (desc.invMasses.data == nullptr)
        return 1.0f;
    PxU32 stride = desc.invMasses.stride != 0 ? desc.invMasses.stride : sizeof(PxReal);
    return *reinterpret_cast<const PxReal*>(static_cast<const unsigned char*>(desc.invMasses.data) + size_t(i) * stride);
}

// The mesh as polygons of three or four corners.
std::vector<std::vector<PxU32>> ReadPolygons(const PxClothMeshDesc& desc)
{
    bool sixteenBit = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    std::vector<std::vector<PxU32>> polygons;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        polygons.push_back({ReadIndex(desc.triangles, sixteenBit, t, 0, 3), ReadIndex(desc.triangles, sixteenBit, t, 1, 3),
                            ReadIndex(desc.triangles, sixteenBit, t, 2, 3)});
    for (PxU32 q = 0; q < desc.quads.count; ++q)
        polygons.push_back({ReadIndex(desc.quads, sixteenBit, q, 0, 4), ReadIndex(desc.quads, sixteenBit, q, 1, 4),
                            ReadIndex(desc.quads, sixteenBit, q, 2, 4), ReadIndex(desc.quads, sixteenBit, q, 3, 4)});
    return polygons;
}

struct Edge
{
    // a is the smaller index and b the larger, so two polygons that walk the edge in opposite
    // directions store the same pair.
    PxU32 a, b;
    // The corner across the edge in the polygon it came from (the far diagonal end for a quad).
    PxU32 opposite;
    // Leaves opposite out of the comparison: edges with the same ends count as equal and end up
    // adjacent after sorting, whichever polygon they came from.
    bool operator<(const Edge& other) const { return a != other.a ? a < other.a : b < other.b; }
};

// Each polygon's boundary edges, lower index first, sorted so that shared edges sit together.
std::vector<Edge> CollectEdges(const std::vector<std::vector<PxU32>>& polygons)
{
    std::vector<Edge> edges;
    for (const std::vector<PxU32>& polygon : polygons)
    {
        size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i)
        {
            // The modulo closes the loop from the last corner to the first. Triangle (5, 2, 9) at
            // i = 0 gives the ends 5 and 2, stored as a = 2, b = 5, with 9 as the opposite corner.
            PxU32 a = polygon[i], b = polygon[(i + 1) % n];
            // A polygon that repeats a corner yields an edge of no length there, which is dropped.
            if (a == b)
                continue;
            edges.push_back({std::min(a, b), std::max(a, b), polygon[(i + 2) % n]});
        }
    }
    // PxClothFabricCreate finds shared edges by comparing each entry with the one before it, so it
    // depends on this sort.
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The rest length is the distance between the two particles as the mesh describes them, so the
// cloth is at rest in the shape it was given in.
PxClothFabric::Constraint MakeConstraint(const PxClothMeshDesc& desc, PxU32 a, PxU32 b)
{
    return {a, b, (ReadPoint(desc, b) - ReadPoint(desc, a)).magnitude()};
}

// Shortest distances along the edges from every fixed particle, and which one is nearest.
void GeodesicAnchors(const PxClothMeshDesc& desc, const std::vector<Edge>& edges, std::vector<PxReal>& distance,
                     std::vector<PxU32>& anchor)
{
    PxU32 count = desc.points.count;
    std::vector<std::vector<std::pair<PxU32, PxReal>>> neighbours(count);
    // An edge shared by two polygons is listed twice among the neighbours. That costs a little
    // time but leaves the shortest distances unchanged.
    for (const Edge& edge : edges)
    {
        PxReal length = (ReadPoint(desc, edge.b) - ReadPoint(desc, edge.a)).magnitude();
        neighbours[edge.a].push_back({edge.b, length});
        neighbours[edge.b].push_back({edge.a, length});
    }
    typedef std::pair<PxReal, PxU32> Entry;
    // std::greater turns the queue into a min-heap, so the particle with the smallest distance so
    // far is taken first, as Dijkstra's algorithm requires.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (PxU32 i = 0; i < count; ++i)
        if (ReadInverseMass(desc, i) == 0)
        {
            // Every fixed particle starts at distance zero as its own anchor, so a single search
            // grows from all of them at once and each particle ends up with its nearest.
            distance[i] = 0;
            anchor[i] = i;
            open.push({0.0f, i});
        }
    while (!open.empty())
    {
        auto [d, i] = open.top();
        open.pop();
        // A particle is pushed again whenever its distance shrinks, and the older entries stay in
        // the queue. An entry longer than the recorded distance is such a leftover and is skipped.
        if (d > distance[i])
            continue;
        for (auto [j, length] : neighbours[i])
            if (d + length < distance[j])
            {
                distance[j] = d + length;
                anchor[j] = anchor[i];
                open.push({distance[j], j});
            }
    }
}

// Straight-line counterpart of GeodesicAnchors: it compares each particle with every fixed one and
// ignores the edges, so a particle may be tied to an anchor on a separate piece of cloth. The work
// grows with particles times fixed particles.
void EuclideanAnchors(const PxClothMeshDesc& desc, std::vector<PxReal>& distance, std::vector<PxU32>& anchor)
{
    PxU32 count = desc.points.count;
    std::vector<PxU32> fixed;
    for (PxU32 i = 0; i < count; ++i)
        if (ReadInverseMass(desc, i) == 0)
            fixed.push_back(i);
    for (PxU32 i = 0; i < count; ++i)
        for (PxU32 f : fixed)
        {
            PxReal d = (ReadPoint(desc, i) - ReadPoint(desc, f)).magnitude();
            // The strict comparison keeps the fixed particle with the lowest index when two are
            // equally near.
            if (d < distance[i])
            {
                distance[i] = d;
                anchor[i] = f;
            }
        }
}

template <class T>
T* KitCopy(const std::vector<T>& source)
{
    // An empty list becomes a null pointer, so readers must go by the counts and not by the
    // pointer.
    if (source.empty())
        return nullptr;
    T* copy = static_cast<T*>(KitAllocate(sizeof(T) * source.size()));
    std::copy(source.begin(), source.end(), copy);
    return copy;
}
} // namespace

bool PxClothMeshDesc::isValid() const
{
    if (points.data == nullptr || points.count == 0 || points.count > kMaxFabricParticles)
        return false;
    // The pointers are checked before ReadPolygons dereferences them further down. A mesh with
    // neither triangles nor quads passes.
    if ((triangles.count != 0 && triangles.data == nullptr) || (quads.count != 0 && quads.data == nullptr))
        return false;
    for (PxU32 i = 0; i < points.count; ++i)
    {
        PxReal inverseMass = ReadInverseMass(*this, i);
        if (!ReadPoint(*this, i).isFinite() || !std::isfinite(inverseMass) || inverseMass < 0)
            return false;
    }
    for (const std::vector<PxU32>& polygon : ReadPolygons(*this))
        for (PxU32 index : polygon)
            if (index >= points.count)
                return false;
    return true;
}

PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDirection,
                                   bool useGeodesicTether)
{
    if (!desc.isValid() || !gravityDirection.isFinite())
    {
        KIT_INVALID("PxClothFabricCreate", "the mesh description is not valid.");
        return nullptr;
    }
    // A zero gravity vector is accepted; the test keeps the division below from dividing by zero.
    PxReal gravityLength = gravityDirection.magnitude();
    PxVec3 down = gravityLength > 0 ? gravityDirection * (1.0f / gravityLength) : PxVec3();

    std::vector<Edge> edges = CollectEdges(ReadPolygons(desc));
    std::vector<PxClothFabric::Constraint> phases[PxClothFabricPhaseType::eCOUNT];
    for (size_t i = 0; i < edges.size(); ++i)
    {
        const Edge& edge = edges[i];
        // Relies on the sorted order. Triangles (0, 1, 2) and (2, 1, 3) both give edge 1-2, with
        // opposite corners 0 and 3; the second occurrence adds the bending constraint 0-3 and no
        // second stretch constraint.
        bool repeated = i > 0 && edges[i - 1].a == edge.a && edges[i - 1].b == edge.b;
        if (repeated)
        {
            // The second polygon on this edge: the far corners of the two keep the fold from closing.
            if (edges[i - 1].opposite != edge.opposite)
                phases[PxClothFabricPhaseType::eBENDING].push_back(MakeConstraint(desc, edges[i - 1].opposite, edge.opposite));
            continue;
        }
        PxClothFabric::Constraint constraint = MakeConstraint(desc, edge.a, edge.b);
        PxVec3 direction = ReadPoint(desc, edge.b) - ReadPoint(desc, edge.a);
        // Edges within 45 degrees of gravity carry the cloth's weight.
        bool vertical = constraint.restLength > 0 && std::fabs(direction.dot(down)) > 0.70710677f * constraint.restLength;
        phases[vertical ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL].push_back(constraint);
    }
    bool sixteenBit = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    // The two diagonals of each quad, corners 0-2 and 1-3, resist shearing. Triangles add nothing
    // here.
    for (PxU32 q = 0; q < desc.quads.count; ++q)
        for (PxU32 corner = 0; corner < 2; ++corner)
            phases[PxClothFabricPhaseType::eSHEARING].push_back(
                MakeConstraint(desc, ReadIndex(desc.quads, sixteenBit, q, corner, 4),
                               ReadIndex(desc.quads, sixteenBit, q, corner + 2, 4)));

    PxClothFabric* fabric = new PxClothFabric();
    fabric->m_ParticleCount = desc.points.count;
    std::vector<PxClothFabric::Constraint> all;
    // Joins the phases into one array in enum order. Phase t occupies m_PhaseStart[t] up to
    // m_PhaseStart[t + 1], so equal neighbouring starts mean an empty phase, and the extra entry
    // at eCOUNT closes the last one.
    for (PxU32 type = 0; type < PxClothFabricPhaseType::eCOUNT; ++type)
    {
        fabric->m_PhaseStart[type] = PxU32(all.size());
        all.insert(all.end(), phases[type].begin(), phases[type].end());
    }
    fabric->m_PhaseStart[PxClothFabricPhaseType::eCOUNT] = PxU32(all.size());
    fabric->m_Constraints = KitCopy(all);

    // Infinity marks a particle that no anchor has reached. It stays so when nothing is fixed, or
    // when the geodesic search finds no path along the edges.
    std::vector<PxReal> distance(desc.points.count, INFINITY);
    std::vector<PxU32> anchor(desc.points.count, 0);
    if (useGeodesicTether)
        GeodesicAnchors(desc, edges, distance, anchor);
    else
        EuclideanAnchors(desc, distance, anchor);
    std::vector<PxClothFabric::Tether> tethers;
    // Fixed particles need no tether, and unreached ones have no anchor to be tied to, so the
    // tether count may be below the particle count.
    for (PxU32 i = 0; i < desc.points.count; ++i)
        if (ReadInverseMass(desc, i) > 0 && std::isfinite(distance[i]))
            tethers.push_back({i, anchor[i], distance[i]});
    fabric->m_Tethers = KitCopy(tethers);
    fabric->m_TetherCount = PxU32(tethers.size());
    return fabric;
}

PxClothFabric::PxClothFabric() : PxBase(PxConcreteType::eCLOTH_FABRIC)
{
}

PxClothFabric::~PxClothFabric()
{
    KitFree(m_Constraints);
    KitFree(m_Tethers);
}

// Counts the phases that hold at least one constraint, so the result can be smaller than eCOUNT.
PxU32 PxClothFabric::getNbPhases() const
{
    PxU32 count = 0;
    for (PxU32 type = 0; type < PxClothFabricPhaseType::eCOUNT; ++type)
        count += m_PhaseStart[type + 1] > m_PhaseStart[type] ? 1 : 0;
    return count;
}

PxU32 PxClothFabric::getNbConstraints(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? m_PhaseStart[type + 1] - m_PhaseStart[type] : 0;
}

// With users left, the fabric is just marked as released and stays alive; it is deleted here when
// nobody uses it.
void PxClothFabric::release()
{
    m_Released = true;
    if (m_Users == 0)
        delete this;
}
