#pragma once
// TriangleStripBuilder: turns a triangle list (three vertex indices per triangle) into triangle
// strips and joins them with degenerate triangles into one strip, so that a mesh (the terrain's
// patches) can be drawn as a single strip. Four steps: a triangle adjacency table built with a radix
// sort of the edges, a greedy strip grower that tries three directions from each starting triangle,
// a fix of each strip's winding parity, and the joining.
//
// A list whose edge is shared by three or more triangles cannot be stripped: Init answers false.
// Every emitted triangle keeps the winding of its source triangle.
//
// Plain computation on the calling thread; memory under the temporary label. Linear in the number of
// triangles apart from the strip growth (each triangle is tagged once per tried direction).
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

// A growable store of 32-bit values in a chain of cells, the first of 4096 bytes, each next one
// twice as large: appending never moves what was stored.
class ChunkedUIntArray
{
public:
    explicit ChunkedUIntArray(MemoryLabel label);
    ~ChunkedUIntArray();
    ChunkedUIntArray(const ChunkedUIntArray&) = delete;
    ChunkedUIntArray& operator=(const ChunkedUIntArray&) = delete;

    void Store(uint32_t value);
    uint32_t Size() const { return m_Count; }
    // Copies the cells in order into one block: the given one (at least Size() values) or a block the
    // array makes once and owns. The pointer stays valid until the array ends.
    uint32_t* Collapse(uint32_t* block = nullptr);

private:
    struct Cell
    {
        Cell* next;
        uint32_t* data;
        uint32_t used;     // values
        uint32_t capacity; // values
    };
    Cell* NewCell(uint32_t capacity);

    MemoryLabel m_Label;
    Cell* m_First = nullptr;
    Cell* m_Last = nullptr;
    uint32_t m_Count = 0;
    uint32_t* m_Collapsed = nullptr;
};

// Sorts 32-bit keys by answering a rank array (indices in sorted order). The ranks of one sort are
// the starting order of the next sort of the same count, so successive sorts of different keys give
// a stable multi-key order in which the last key sorted is the primary one.
class RadixRankSorter
{
public:
    explicit RadixRankSorter(MemoryLabel label);
    ~RadixRankSorter();
    RadixRankSorter(const RadixRankSorter&) = delete;
    RadixRankSorter& operator=(const RadixRankSorter&) = delete;

    RadixRankSorter& Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    void Resize(uint32_t count);

    MemoryLabel m_Label;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
};

// Which triangles share an edge. A link holds the neighbour's index in its low 30 bits and, in its
// top two, which of the neighbour's edges is shared; all bits set means no neighbour. Edge 0 joins
// vertices 0 and 1, edge 1 joins 0 and 2, edge 2 joins 1 and 2.
struct AdjacencyTriangle
{
    uint32_t vertices[3];
    uint32_t links[3];
};

class TriangleAdjacency
{
public:
    static constexpr uint32_t kNoLink = 0xFFFFFFFFu;

    explicit TriangleAdjacency(MemoryLabel label) : m_Label(label) {}
    ~TriangleAdjacency();
    TriangleAdjacency(const TriangleAdjacency&) = delete;
    TriangleAdjacency& operator=(const TriangleAdjacency&) = delete;

    // From 16-bit indices when given, else 32-bit ones. False when an edge joins three or more
    // triangles.
    bool Build(uint32_t triangleCount, const uint16_t* indices16, const uint32_t* indices32);
    uint32_t GetTriangleCount() const { return m_TriangleCount; }
    const AdjacencyTriangle* GetTriangles() const { return m_Triangles; }

private:
    bool LinkPair(uint32_t first, uint32_t second, uint32_t smaller, uint32_t larger);

    MemoryLabel m_Label;
    uint32_t m_TriangleCount = 0;
    AdjacencyTriangle* m_Triangles = nullptr;
};

struct TriangleStripResult
{
    uint32_t stripCount;
    const uint32_t* stripLengths;
    const uint32_t* stripVertices; // the strips one after the other
};

class TriangleStripBuilder
{
public:
    explicit TriangleStripBuilder(MemoryLabel label = kMemTempAlloc);
    ~TriangleStripBuilder();
    TriangleStripBuilder(const TriangleStripBuilder&) = delete;
    TriangleStripBuilder& operator=(const TriangleStripBuilder&) = delete;

    // Frees any earlier state and builds the adjacency; false (and nothing to compute) on failure.
    bool Init(uint32_t triangleCount, const uint16_t* indices16, const uint32_t* indices32);
    // Builds the strips and joins them: the result is one strip, valid until the next Init or the
    // builder's end. False without an adjacency.
    bool Compute(TriangleStripResult& result);

private:
    void Release();
    uint32_t Track(uint32_t triangle, uint32_t a, uint32_t b, uint32_t parity, uint8_t* tags, uint32_t* vertices,
                   uint32_t* faces) const;
    void GrowBestStrip(uint32_t triangle, uint32_t* scratchVertices, uint32_t* scratchFaces, uint32_t* bestVertices,
                       uint32_t* bestFaces, uint8_t* scratchTags);
    void JoinStrips(uint32_t stripCount, const uint32_t* lengths, const uint32_t* vertices);

    MemoryLabel m_Label;
    TriangleAdjacency* m_Adjacency = nullptr;
    uint8_t* m_Tags = nullptr;
    ChunkedUIntArray* m_StripLengths = nullptr;
    ChunkedUIntArray* m_StripVertices = nullptr;
    uint32_t m_TotalLength = 0;
    ChunkedUIntArray* m_SingleStrip = nullptr;
};
