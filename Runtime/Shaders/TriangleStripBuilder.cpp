/*
 * Converts a triangle list into one strip whose triangles keep their source winding. Init has
 * TriangleAdjacency link the triangles that share an edge, and Compute depends on that table: it
 * orders triangles by neighbour count, grows a strip from each one still untagged, then joins the
 * strips. m_Tags is the state shared between strips: GrowBestStrip marks the winning direction
 * there, while Track marks only a scratch copy, so losing directions leave no trace. Winding is
 * carried by position parity throughout, so one vertex inserted or dropped flips every triangle
 * after it.
 */
#include "Runtime/Shaders/TriangleStripBuilder.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
const uint32_t kFirstCellBytes = 4096;
// The edge number stored above these bits is 0 to 2, so a real link can never equal kNoLink, whose
// top two bits read 3.
const uint32_t kLinkIndexMask = 0x3FFFFFFFu;
const uint32_t kMaxTriangles = kLinkIndexMask; // a link keeps 30 bits of triangle index

// Hands out storage without filling it: the caller writes each element before reading it and frees
// the block under the same label. A count of zero still asks for one element, so an empty mesh
// takes the ordinary path.
template <class T>
T* AllocateArray(MemoryLabel label, size_t count)
{
    return static_cast<T*>(ZENTU_MALLOC(label, (count == 0 ? 1 : count) * sizeof(T)));
}

// Edge number of the unordered pair (x, y) in a triangle; -1 when the triangle has no such edge.
int FindEdge(const AdjacencyTriangle& triangle, uint32_t x, uint32_t y)
{
    const uint32_t* v = triangle.vertices;
    // This order is the edge numbering by which links are indexed and which LinkPair packs into
    // the top bits.
    const uint32_t pairs[3][2] = {{v[0], v[1]}, {v[0], v[2]}, {v[1], v[2]}};
    for (int edge = 0; edge < 3; ++edge)
    {
        if ((pairs[edge][0] == x && pairs[edge][1] == y) || (pairs[edge][0] == y && pairs[edge][1] == x))
            return edge;
    }
    return -1;
}

// True when the triangle has the directed edge (x, y) among (v0, v1), (v2, v0), (v1, v2).
bool HasDirectedEdge(const AdjacencyTriangle& triangle, uint32_t x, uint32_t y)
{
    const uint32_t* v = triangle.vertices;
    // Neighbours of equal winding run along their shared edge in opposite directions: (0, 1, 2)
    // goes from 1 to 2, (2, 1, 3) from 2 to 1. Track uses this to tell whether a strip may go on.
    return (v[0] == x && v[1] == y) || (v[2] == x && v[0] == y) || (v[1] == x && v[2] == y);
}
} // namespace

// ==== ChunkedUIntArray =========================================================================================

ChunkedUIntArray::ChunkedUIntArray(MemoryLabel label) : m_Label(label) {}

ChunkedUIntArray::~ChunkedUIntArray()
{
    for (Cell* cell = m_First; cell != nullptr;)
    {
        // Read before the cell that holds it is freed.
        Cell* next = cell->next;
        ZENTU_FREE(m_Label, cell->data);
        ZENTU_FREE(m_Label, cell);
        cell = next;
    }
    ZENTU_FREE(m_Label, m_Collapsed);
}

ChunkedUIntArray::Cell* ChunkedUIntArray::NewCell(uint32_t capacity)
{
    Cell* cell = static_cast<Cell*>(ZENTU_MALLOC(m_Label, sizeof(Cell)));
    cell->next = nullptr;
    cell->data = AllocateArray<uint32_t>(m_Label, capacity);
    cell->used = 0;
    cell->capacity = capacity;
    return cell;
}

// The first cell holds 4096 / 4 = 1024 values, the next 2048, then 4096. Only the last cell can
// have room, so no other is looked at.
void ChunkedUIntArray::Store(uint32_t value)
{
    if (m_Last == nullptr)
        m_First = m_Last = NewCell(kFirstCellBytes / sizeof(uint32_t));
    else if (m_Last->used == m_Last->capacity)
        m_Last = m_Last->next = NewCell(m_Last->capacity * 2);
    m_Last->data[m_Last->used++] = value;
    ++m_Count;
}

// Without a block, this frees the one made by an earlier such call, which ends that pointer; a
// block passed in is neither kept nor freed. The cells stay as they are, so storing may go on, but
// later values appear only in the next Collapse.
uint32_t* ChunkedUIntArray::Collapse(uint32_t* block)
{
    if (block == nullptr)
    {
        ZENTU_FREE(m_Label, m_Collapsed);
        m_Collapsed = AllocateArray<uint32_t>(m_Label, m_Count);
        block = m_Collapsed;
    }
    uint32_t* out = block;
    for (const Cell* cell = m_First; cell != nullptr; cell = cell->next)
    {
        std::memcpy(out, cell->data, cell->used * sizeof(uint32_t));
        out += cell->used;
    }
    return block;
}

// ==== RadixRankSorter =========================================================================================

RadixRankSorter::RadixRankSorter(MemoryLabel label) : m_Label(label) {}

RadixRankSorter::~RadixRankSorter()
{
    ZENTU_FREE(m_Label, m_Ranks);
    ZENTU_FREE(m_Label, m_Ranks2);
}

// The old ranks are dropped, not copied: Sort writes the identity order right after.
void RadixRankSorter::Resize(uint32_t count)
{
    ZENTU_FREE(m_Label, m_Ranks);
    ZENTU_FREE(m_Label, m_Ranks2);
    m_Ranks = AllocateArray<uint32_t>(m_Label, count);
    m_Ranks2 = AllocateArray<uint32_t>(m_Label, count);
    m_Capacity = count;
}

// A radix sort from the lowest byte up that moves ranks and leaves the keys alone. Each pass is
// stable, so keys equal in one byte keep the order set by the lower bytes and by earlier sorts.
// Take GetRanks after the last Sort: the two rank arrays trade places between passes.
RadixRankSorter& RadixRankSorter::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    // Earlier ranks are a starting order only for the same count: ranks of a longer sort would
    // index past these keys.
    if (count > m_Capacity || count != m_Count)
    {
        if (count > m_Capacity)
            Resize(count);
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
        m_Count = count;
    }
    if (count == 0)
        return *this;

    // One walk over the keys counts for all four passes; reordering the ranks changes no count.
    uint32_t histograms[4][256];
    std::memset(histograms, 0, sizeof(histograms));
    bool sorted = true;
    uint32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[m_Ranks[i]];
        for (int byte = 0; byte < 4; ++byte)
            ++histograms[byte][(key >> (8 * byte)) & 0xFF];
        // Keys are checked in the current rank order, so an order left by an earlier sort may
        // already be the answer. Build's owners ascend from the start and cost no pass.
        if (signedKeys ? int32_t(key) < int32_t(previous) : key < previous)
            sorted = false;
        previous = key;
    }
    if (sorted)
        return *this;

    uint32_t offsets[256];
    for (int byte = 0; byte < 4; ++byte)
    {
        const uint32_t* histogram = histograms[byte];
        const uint32_t shift = uint32_t(8 * byte);
        // When all keys share this byte, the pass would only copy the ranks. Keys all below 65536
        // skip the upper two passes this way.
        if (histogram[(keys[m_Ranks[0]] >> shift) & 0xFF] == count)
            continue;
        if (byte == 3 && signedKeys)
        {
            // Negative keys (top byte 128..255) come first.
            uint32_t offset = 0;
            for (int value = 128; value < 256; ++value)
            {
                offsets[value] = offset;
                offset += histogram[value];
            }
            // For the keys 0 and -1 the top bytes are 0 and 255: offsets[255] is 0 and offsets[0]
            // is 1, which puts -1 first.
            for (int value = 0; value < 128; ++value)
            {
                offsets[value] = offset;
                offset += histogram[value];
            }
        }
        else
        {
            uint32_t offset = 0;
            for (int value = 0; value < 256; ++value)
            {
                offsets[value] = offset;
                offset += histogram[value];
            }
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t rank = m_Ranks[i];
            // Taking the slot and then advancing it places equal bytes in the order they are met,
            // which keeps the pass stable.
            m_Ranks2[offsets[(keys[rank] >> shift) & 0xFF]++] = rank;
        }
        std::swap(m_Ranks, m_Ranks2);
    }
    return *this;
}

// ==== TriangleAdjacency =======================================================================================

TriangleAdjacency::~TriangleAdjacency()
{
    ZENTU_FREE(m_Label, m_Triangles);
}

// Links both sides of one shared edge. For triangle 0 = (0, 1, 2) and triangle 1 = (2, 1, 3) with
// edge (1, 2), edgeA is 2 and edgeB is 0, so a.links[2] becomes 1 and b.links[0] becomes 0 | 2 <<
// 30 = 0x80000000. A triangle without the edge gives false, which makes Build fail.
bool TriangleAdjacency::LinkPair(uint32_t first, uint32_t second, uint32_t smaller, uint32_t larger)
{
    AdjacencyTriangle& a = m_Triangles[first];
    AdjacencyTriangle& b = m_Triangles[second];
    const int edgeA = FindEdge(a, smaller, larger);
    const int edgeB = FindEdge(b, smaller, larger);
    if (edgeA < 0 || edgeB < 0)
        return false;
    a.links[edgeA] = second | (uint32_t(edgeB) << 30);
    b.links[edgeB] = first | (uint32_t(edgeA) << 30);
    return true;
}

// Finds neighbours by sorting all edges and pairing equal ones. The old table goes first, so a
// failed Build leaves an empty one.
bool TriangleAdjacency::Build(uint32_t triangleCount, const uint16_t* indices16, const uint32_t* indices32)
{
    ZENTU_FREE(m_Label, m_Triangles);
    m_Triangles = nullptr;
    m_TriangleCount = 0;
    // Dividing by 3 keeps triangleCount * 3 within 30 bits, so neither the edge count nor t * 3 +
    // k can wrap.
    if (triangleCount > kMaxTriangles / 3 || (indices16 == nullptr && indices32 == nullptr))
        return false;

    const uint32_t edgeCount = triangleCount * 3;
    AdjacencyTriangle* triangles = AllocateArray<AdjacencyTriangle>(m_Label, triangleCount);
    uint32_t* smaller = AllocateArray<uint32_t>(m_Label, edgeCount);
    uint32_t* larger = AllocateArray<uint32_t>(m_Label, edgeCount);
    uint32_t* owners = AllocateArray<uint32_t>(m_Label, edgeCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        uint32_t v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = indices16 != nullptr ? indices16[t * 3 + k] : indices32[t * 3 + k];
        triangles[t] = AdjacencyTriangle{{v[0], v[1], v[2]}, {kNoLink, kNoLink, kNoLink}};
        const uint32_t pairs[3][2] = {{v[0], v[1]}, {v[0], v[2]}, {v[1], v[2]}};
        for (int edge = 0; edge < 3; ++edge)
        {
            // Ordering the ends makes (2, 1) and (1, 2) the same key, so two triangles meet at
            // their edge whatever their windings.
            smaller[t * 3 + edge] = std::min(pairs[edge][0], pairs[edge][1]);
            larger[t * 3 + edge] = std::max(pairs[edge][0], pairs[edge][1]);
            owners[t * 3 + edge] = t;
        }
    }
    // LinkPair writes through m_Triangles, so the table must be in place before the runs are
    // walked.
    m_Triangles = triangles;
    m_TriangleCount = triangleCount;

    // Ordered by (larger, smaller, triangle): equal edges end up side by side, in triangle order.
    RadixRankSorter sorter(m_Label);
    const uint32_t* ranks = sorter.Sort(owners, edgeCount, true).Sort(smaller, edgeCount, true)
                                .Sort(larger, edgeCount, true).GetRanks();
    bool ok = true;
    uint32_t runTriangles[2] = {0, 0};
    uint32_t runSize = 0;
    // A run of equal edges is complete only when a different edge follows, so its key is read at
    // ranks[i - 1]; the extra turn at i == edgeCount closes the last run. A run of one is a border
    // edge and keeps kNoLink.
    for (uint32_t i = 0; i <= edgeCount && ok; ++i)
    {
        const bool sameEdge = i < edgeCount && runSize > 0 && smaller[ranks[i]] == smaller[ranks[i - 1]] &&
                              larger[ranks[i]] == larger[ranks[i - 1]];
        if (!sameEdge)
        {
            if (runSize == 2)
                ok = LinkPair(runTriangles[0], runTriangles[1], smaller[ranks[i - 1]], larger[ranks[i - 1]]);
            runSize = 0;
            if (i == edgeCount)
                break;
        }
        if (runSize == 2)
        {
            ok = false; // a third triangle on one edge
            break;
        }
        runTriangles[runSize++] = owners[ranks[i]];
    }
    ZENTU_FREE(m_Label, smaller);
    ZENTU_FREE(m_Label, larger);
    ZENTU_FREE(m_Label, owners);
    if (!ok)
    {
        ZENTU_FREE(m_Label, m_Triangles);
        m_Triangles = nullptr;
        m_TriangleCount = 0;
    }
    return ok;
}

// ==== TriangleStripBuilder ====================================================================================

TriangleStripBuilder::TriangleStripBuilder(MemoryLabel label) : m_Label(label) {}

TriangleStripBuilder::~TriangleStripBuilder()
{
    Release();
}

void TriangleStripBuilder::Release()
{
    ZentuDelete(m_Adjacency, m_Label);
    ZentuDelete(m_StripLengths, m_Label);
    ZentuDelete(m_StripVertices, m_Label);
    ZentuDelete(m_SingleStrip, m_Label);
    ZENTU_FREE(m_Label, m_Tags);
    // Init and the destructor both come through here, so a pointer left set would be freed again.
    m_Adjacency = nullptr;
    m_StripLengths = m_StripVertices = m_SingleStrip = nullptr;
    m_Tags = nullptr;
    m_TotalLength = 0;
}

bool TriangleStripBuilder::Init(uint32_t triangleCount, const uint16_t* indices16, const uint32_t* indices32)
{
    Release();
    m_Adjacency = ZentuNew<TriangleAdjacency>(m_Label, m_Label);
    if (!m_Adjacency->Build(triangleCount, indices16, indices32))
    {
        ZentuDelete(m_Adjacency, m_Label);
        m_Adjacency = nullptr;
        return false;
    }
    return true;
}

// Extends a strip over edge (a, b) of the triangle and answers the vertices written, at least 3;
// faces gets two fewer. Parity 0 means the source winding runs a, b, c, parity 1 that it runs b,
// a, c. From (0, 1), the triangles (0, 1, 2) and (2, 1, 3) give 0 1 2 3. The starting triangle's
// own tag is not checked, which the second call in GrowBestStrip relies on.
uint32_t TriangleStripBuilder::Track(uint32_t triangle, uint32_t a, uint32_t b, uint32_t parity, uint8_t* tags,
                                     uint32_t* vertices, uint32_t* faces) const
{
    const AdjacencyTriangle* triangles = m_Adjacency->GetTriangles();
    uint32_t count = 0;
    uint32_t faceCount = 0;
    vertices[count++] = a;
    vertices[count++] = b;
    for (;;)
    {
        const AdjacencyTriangle& current = triangles[triangle];
        const uint32_t* v = current.vertices;
        const uint32_t c = (v[0] != a && v[0] != b) ? v[0] : ((v[1] != a && v[1] != b) ? v[1] : v[2]);
        vertices[count++] = c;
        faces[faceCount++] = triangle;
        tags[triangle] = 1;
        const int edge = FindEdge(current, b, c);
        if (edge < 0 || current.links[edge] == TriangleAdjacency::kNoLink)
            break;
        const uint32_t next = current.links[edge] & kLinkIndexMask;
        // Covers triangles of finished strips and of this one, so a closed ring of triangles ends
        // here too.
        if (tags[next])
            break;
        // At parity 0 the current triangle runs from b to c, so a neighbour of equal winding runs
        // from c to b; at parity 1 both are turned round. A neighbour wound the other way ends the
        // strip.
        const bool continues =
            parity == 0 ? HasDirectedEdge(triangles[next], c, b) : HasDirectedEdge(triangles[next], b, c);
        if (!continues)
            break;
        parity ^= 1;
        a = b;
        b = c;
        triangle = next;
    }
    return count;
}

// Grows forwards and backwards from each of the triangle's three directed edges and stores the
// longest result; on a tie the earlier edge stays. The triangle must be untagged in m_Tags.
void TriangleStripBuilder::GrowBestStrip(uint32_t triangle, uint32_t* scratchVertices, uint32_t* scratchFaces,
                                         uint32_t* bestVertices, uint32_t* bestFaces, uint8_t* scratchTags)
{
    const uint32_t triangleCount = m_Adjacency->GetTriangleCount();
    const uint32_t* v = m_Adjacency->GetTriangles()[triangle].vertices;
    const uint32_t starts[3][2] = {{v[0], v[1]}, {v[2], v[0]}, {v[1], v[2]}};
    uint32_t bestLength = 0;
    uint32_t bestForward = 0;
    for (const auto& start : starts)
    {
        // Marks left by the previous direction would block triangles that are still free.
        std::memcpy(scratchTags, m_Tags, triangleCount);
        const uint32_t forward = Track(triangle, start[0], start[1], 0, scratchTags, scratchVertices, scratchFaces);
        // Reversed, the strip ends with the starting triangle as c, b, a at forward - 3. The
        // second Track starts there with parity 1 and rewrites those three vertices and that face,
        // hence the 3 taken off the length: forward 5 and backward 4 make 6 vertices for 4
        // triangles.
        std::reverse(scratchVertices, scratchVertices + forward);
        std::reverse(scratchFaces, scratchFaces + (forward - 2));
        const uint32_t backward = Track(triangle, scratchVertices[forward - 3], scratchVertices[forward - 2], 1,
                                        scratchTags, scratchVertices + forward - 3, scratchFaces + forward - 3);
        const uint32_t length = forward + backward - 3;
        if (length > bestLength)
        {
            bestLength = length;
            bestForward = forward;
            std::memcpy(bestVertices, scratchVertices, length * sizeof(uint32_t));
            std::memcpy(bestFaces, scratchFaces, (length - 2) * sizeof(uint32_t));
        }
    }
    for (uint32_t i = 0; i < bestLength - 2; ++i)
        m_Tags[bestFaces[i]] = 1;

    // The strip's first triangle must keep the winding of its source: an odd forward part leaves
    // the starting triangle at a position of the wrong parity.
    uint32_t length = bestLength;
    if (bestForward & 1)
    {
        // An odd bestForward is 3 here, so at most one triangle follows the starting one and
        // swapping the middle vertices is enough: c b a d becomes c a b d, which stands for (c, a,
        // b) and (b, a, d).
        if (length == 3 || length == 4)
            std::swap(bestVertices[1], bestVertices[2]);
        else
        {
            // Reversed again, the starting triangle reads a, b, c and begins at length -
            // bestForward. For lengths 5 and 5 that is 0, which is even; for 6 and 5 it is 1, so
            // doubling the first vertex moves it to 2 and adds one degenerate triangle.
            std::reverse(bestVertices, bestVertices + length);
            if ((length - bestForward) & 1)
            {
                // Runs downwards so that each value is copied before its slot is overwritten.
                for (uint32_t i = length; i > 0; --i)
                    bestVertices[i] = bestVertices[i - 1];
                ++length;
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i)
        m_StripVertices->Store(bestVertices[i]);
    m_StripLengths->Store(length);
}

// Repeating the last vertex of one strip and the first of the next leaves only degenerate
// triangles between them. Strips 0 1 2 and 3 4 5 give 0 1 2 2 3 3 3 4 5: the bridge brings the
// total to 5, so a further 3 is stored and the second strip starts at 6.
void TriangleStripBuilder::JoinStrips(uint32_t stripCount, const uint32_t* lengths, const uint32_t* vertices)
{
    m_SingleStrip = ZentuNew<ChunkedUIntArray>(m_Label, m_Label);
    uint32_t total = 0;
    uint32_t previousLast = 0;
    for (uint32_t s = 0; s < stripCount; ++s)
    {
        const uint32_t* strip = vertices;
        const uint32_t length = lengths[s];
        vertices += length;
        uint32_t first = 0;
        if (s > 0)
        {
            m_SingleStrip->Store(previousLast);
            m_SingleStrip->Store(strip[0]);
            total += 2;
            // Keep every strip starting at an even position, so its windings survive the join.
            if (total & 1)
            {
                // A strip that opens with a doubled vertex needs no filler: the copy just stored,
                // at an even position, stands in for strip[0].
                if (strip[1] == strip[0])
                    first = 1;
                else
                {
                    m_SingleStrip->Store(strip[0]);
                    ++total;
                }
            }
        }
        for (uint32_t i = first; i < length; ++i)
            m_SingleStrip->Store(strip[i]);
        total += length - first;
        previousLast = strip[length - 1];
    }
    m_TotalLength = total;
}

// Needs a successful Init and may be repeated on the same adjacency; each run first frees the
// previous strips, which ends the earlier result.
bool TriangleStripBuilder::Compute(TriangleStripResult& result)
{
    if (m_Adjacency == nullptr)
        return false;
    const uint32_t triangleCount = m_Adjacency->GetTriangleCount();
    const AdjacencyTriangle* triangles = m_Adjacency->GetTriangles();
    ZentuDelete(m_StripLengths, m_Label);
    ZentuDelete(m_StripVertices, m_Label);
    ZentuDelete(m_SingleStrip, m_Label);
    m_SingleStrip = nullptr;
    m_StripLengths = ZentuNew<ChunkedUIntArray>(m_Label, m_Label);
    m_StripVertices = ZentuNew<ChunkedUIntArray>(m_Label, m_Label);
    ZENTU_FREE(m_Label, m_Tags);
    m_Tags = AllocateArray<uint8_t>(m_Label, triangleCount);
    std::memset(m_Tags, 0, triangleCount);

    uint32_t* degrees = AllocateArray<uint32_t>(m_Label, triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        degrees[t] = 0;
        for (uint32_t link : triangles[t].links)
            degrees[t] += link != TriangleAdjacency::kNoLink ? 1 : 0;
    }
    RadixRankSorter sorter(m_Label);
    // Triangles with the fewest neighbours become starting points first, and ties keep index
    // order. The order lives in the sorter, which must outlast the loop below.
    const uint32_t* order = sorter.Sort(degrees, triangleCount, true).GetRanks();

    // A strip has at most every triangle plus two vertices, and one repeated vertex.
    const size_t scratchSize = size_t(triangleCount) + 4;
    uint32_t* scratchVertices = AllocateArray<uint32_t>(m_Label, scratchSize);
    uint32_t* scratchFaces = AllocateArray<uint32_t>(m_Label, scratchSize);
    uint32_t* bestVertices = AllocateArray<uint32_t>(m_Label, scratchSize);
    uint32_t* bestFaces = AllocateArray<uint32_t>(m_Label, scratchSize);
    uint8_t* scratchTags = AllocateArray<uint8_t>(m_Label, triangleCount);

    uint32_t stripCount = 0;
    for (uint32_t i = 0; i < triangleCount; ++i)
    {
        const uint32_t triangle = order[i];
        // A start is untagged and its own strip tags it, so each triangle lands in exactly one
        // strip.
        if (m_Tags[triangle])
            continue;
        GrowBestStrip(triangle, scratchVertices, scratchFaces, bestVertices, bestFaces, scratchTags);
        ++stripCount;
    }
    ZENTU_FREE(m_Label, degrees);
    ZENTU_FREE(m_Label, scratchVertices);
    ZENTU_FREE(m_Label, scratchFaces);
    ZENTU_FREE(m_Label, bestVertices);
    ZENTU_FREE(m_Label, bestFaces);
    ZENTU_FREE(m_Label, scratchTags);

    JoinStrips(stripCount, m_StripLengths->Collapse(), m_StripVertices->Collapse());
    // The result points into the builder, at m_TotalLength and at the block owned by
    // m_SingleStrip, so the caller must copy what it wants to keep.
    result.stripCount = 1;
    result.stripLengths = &m_TotalLength;
    result.stripVertices = m_SingleStrip->Collapse();
    return true;
}
