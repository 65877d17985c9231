/*
 * Expands strips of 16-bit indices into triangle lists and, the other way, turns a list into one
 * strip. The expanding functions share ConvertStrip; AppendStrip sizes its array with
 * CountStripTriangles first, so both must agree on which triangles are degenerate.
 * TriangleListToSingleStrip runs a local TriangleStripBuilder and copies the strip out before the
 * builder ends.
 */
#include "Runtime/Shaders/TriangleStripConversion.h"

#include <utility>

#include "Runtime/Shaders/TriangleStripBuilder.h"

namespace
{
// The strip 0 1 2 3 gives 0 1 2 and 2 1 3. The output must not overlap the strip, since it fills
// faster than the strip is read.
template <class Index>
uint32_t ConvertStrip(const uint16_t* strip, uint32_t indexCount, Index* output)
{
    uint32_t written = 0;
    // Adding 2 to i, not taking it from indexCount, keeps counts of 0 and 1 from wrapping.
    for (uint32_t i = 0; i + 2 < indexCount; ++i)
    {
        const uint16_t a = strip[i];
        const uint16_t b = strip[i + 1];
        const uint16_t c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        // Parity follows the strip position, so skipped triangles still count.
        output[written++] = (i & 1) ? b : a;
        output[written++] = (i & 1) ? a : b;
        output[written++] = c;
    }
    return written;
}

template <class Index>
void AppendStrip(const uint16_t* strip, uint32_t indexCount, dynamic_array<Index>& output)
{
    const size_t start = output.size();
    output.resize_uninitialized(start + size_t(CountStripTriangles(strip, indexCount)) * 3);
    // The address is taken after the resize, which may move the storage.
    ConvertStrip(strip, indexCount, output.data() + start);
}
} // namespace

uint32_t CountStripTriangles(const uint16_t* strip, uint32_t indexCount)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i + 2 < indexCount; ++i)
    {
        const uint16_t a = strip[i];
        const uint16_t b = strip[i + 1];
        const uint16_t c = strip[i + 2];
        if (a != b && a != c && b != c)
            ++count;
    }
    return count;
}

uint32_t StripToTriangleList(const uint16_t* strip, uint32_t indexCount, uint16_t* output)
{
    return ConvertStrip(strip, indexCount, output);
}

uint32_t StripToTriangleList32(const uint16_t* strip, uint32_t indexCount, uint32_t* output)
{
    return ConvertStrip(strip, indexCount, output);
}

void AppendStripAsTriangles16(const uint16_t* strip, uint32_t indexCount, dynamic_array<uint16_t>& output)
{
    AppendStrip(strip, indexCount, output);
}

void AppendStripAsTriangles32(const uint16_t* strip, uint32_t indexCount, dynamic_array<uint32_t>& output)
{
    AppendStrip(strip, indexCount, output);
}

bool TriangleListToSingleStrip(const uint32_t* triangles, uint32_t indexCount, dynamic_array<uint32_t>& output)
{
    output.clear();
    if (indexCount == 0)
        return false;
    TriangleStripBuilder builder(kMemTempAlloc);
    TriangleStripResult result;
    // The division drops leftover indices: 7 make 2 triangles.
    if (!builder.Init(indexCount / 3, nullptr, triangles) || !builder.Compute(result) || result.stripCount != 1)
        return false;
    const uint32_t length = result.stripLengths[0];
    if (output.capacity() != length)
    {
        // A fresh block of exactly the strip's size replaces the old storage.
        dynamic_array<uint32_t> exact(output.GetLabel());
        exact.Reserve(length);
        output = std::move(exact);
    }
    output.AssignRange(result.stripVertices, result.stripVertices + length);
    return true;
}
