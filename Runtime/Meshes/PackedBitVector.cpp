/*
 * Packs floats, unsigned integers and unit quaternions into a tight bit stream and unpacks them
 * again. The store methods size m_Data for the bit widths in use, push the items through BitWriter
 * and end with Flush; the load methods limit the count to what is stored and pull the items back
 * through BitReader. Writing and reading must agree on width and order item by item, since the
 * stream holds no markers between items.
 */
#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Serialization/TransferKindsAll.h"

namespace
{
// Appends items of a fixed bit width, least significant bit first.
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data) {}
    // Adds the item above the bits still pending, then emits the whole bytes. At most 7 bits wait
    // between calls, so with a 32-bit item the accumulator holds 39 bits at the most and fits its
    // 64. Width 32 has its own case because shifting a 32-bit 1 by 32 is undefined.
    void Write(uint32_t value, int bits)
    {
        if (bits == 0)
            return;
        uint64_t masked = bits == 32 ? value : (value & ((1u << bits) - 1u));
        m_Accumulator |= masked << m_Pending;
        m_Pending += bits;
        while (m_Pending >= 8)
        {
            *m_Data++ = uint8_t(m_Accumulator);
            m_Accumulator >>= 8;
            m_Pending -= 8;
        }
    }
    // Call once after the last Write, or up to 7 bits are lost. With nothing pending it writes
    // nothing, because m_Data then points past the last byte.
    void Flush()
    {
        if (m_Pending > 0)
            *m_Data = uint8_t(m_Accumulator);
    }

private:
    uint8_t* m_Data;
    uint64_t m_Accumulator = 0;
    int m_Pending = 0;
};

// Reads items of a fixed bit width from a stream the caller has checked to hold them.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size, uint64_t firstBit) : m_Data(data), m_Size(size), m_Bit(firstBit) {}
    uint32_t Read(int bits)
    {
        if (bits == 0)
            return 0;
        // The item begins shift bits into its first byte: stream bit 15 gives byte 1 and shift 7.
        // Copying the bytes straight into an integer relies on a little-endian machine.
        const size_t byte = size_t(m_Bit >> 3);
        const int shift = int(m_Bit & 7);
        uint64_t word = 0;
        // Up to 5 bytes hold a 32-bit item; near the end only the bytes that exist are read.
        const size_t available = std::min<size_t>(8, m_Size - byte);
        std::memcpy(&word, m_Data + byte, available);
        m_Bit += uint64_t(bits);
        const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1ull);
        return uint32_t((word >> shift) & mask);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint64_t m_Bit;
};

// Float to unsigned 32-bit by truncation, saturating; NaN gives 0.
uint32_t TruncateSaturating(float value)
{
    if (!(value >= 0.0f))
        return 0;
    // Reached by 32-bit float items: their top level 4294967295 rounds to 4294967296 as a float,
    // one more than the result type can hold.
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Number of bits needed to write the value: 0 gives 0, 5 gives 3, 8 gives 4.
int BitLength(uint32_t value)
{
    int bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// One pass finds the largest value for the width, a second one writes. Values 1, 9 and 4 take 4
// bits per item and 12 bits together, so (12 + 7) / 8 = 2 bytes. When the largest value is 0 the
// width is 0 and no bytes are stored.
template <class T>
void StoreIntsImpl(PackedBitVector& vector, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    const int bits = BitLength(largest);
    vector.m_NumItems = count;
    vector.m_BitSize = uint8_t(bits);
    vector.m_Data.ResizeWithValue(size_t((uint64_t(count) * bits + 7) / 8), 0);
    if (bits == 0)
        return;
    BitWriter writer(vector.m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
    writer.Flush();
}

template <class T>
uint32_t LoadIntsImpl(const PackedBitVector& vector, T* destination, uint32_t maxCount)
{
    if (!vector.IsConsistent())
        return 0;
    const int bits = vector.m_BitSize;
    const uint32_t count = std::min(maxCount, vector.m_NumItems);
    BitReader reader(vector.m_Data.data(), vector.m_Data.size(), 0);
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = T(reader.Read(bits));
    return count;
}
} // namespace

bool PackedBitVector::IsConsistent() const
{
    // The product is taken in 64 bits, since item count times width can exceed 32 bits.
    return m_BitSize <= 32 && (uint64_t(m_NumItems) * m_BitSize + 7) / 8 <= m_Data.size();
}

void PackedBitVector::StoreFloats(const float* source, uint32_t itemsPerChunk, uint32_t strideBytes,
                                  uint32_t chunkCount, int baseBits, bool adjust)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (uint32_t j = 0; j < chunkCount; ++j)
    {
        const float* chunk = reinterpret_cast<const float*>(base + size_t(j) * strideBytes);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            // Comparisons with NaN are false: a NaN never becomes the smallest or largest.
            if (chunk[i] < smallest)
                smallest = chunk[i];
            if (chunk[i] > largest)
                largest = chunk[i];
        }
    }
    m_Range = largest - smallest;
    m_Start = smallest;
    m_NumItems = itemsPerChunk * chunkCount;

    int bits = baseBits;
    // Adapts the width to the range so that the step size stays about the same: with baseBits 8, a
    // range of 4 gives 10 bits and a range of 0.25 gives 6.
    if (adjust && m_Range > 0.0f)
        bits += int(std::ceil(std::log2(m_Range)));
    // A tiny range with the adjustment can leave no bits at all: every item then unpacks to m_Start.
    bits = std::clamp(bits, 0, 32);
    if (largest == smallest)
        bits = 0;
    m_BitSize = uint8_t(bits);
    m_Data.ResizeWithValue(size_t((uint64_t(m_NumItems) * bits + 7) / 8), 0);
    if (bits == 0)
        return;

    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const float levels = float(bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u));
    BitWriter writer(m_Data.data());
    for (uint32_t j = 0; j < chunkCount; ++j)
    {
        const float* chunk = reinterpret_cast<const float*>(base + size_t(j) * strideBytes);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            float t = (chunk[i] - m_Start) * scale;
            // A NaN passes this clamp unchanged and TruncateSaturating makes it 0, so it loads as
            // m_Start.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            // Adding 0.5 turns the truncation into rounding to nearest. Values 0, 1 and 2 at 2
            // bits have 3 levels and become 0, 2 and 3, which load as 0, 1.33 and 2.
            const float q = levels * t + 0.5f;
            writer.Write(TruncateSaturating(q), bits);
        }
    }
    writer.Flush();
}

uint32_t PackedBitVector::LoadFloats(float* destination, uint32_t itemsPerChunk, uint32_t strideBytes,
                                     uint32_t firstItem, int64_t chunkCount) const
{
    if (itemsPerChunk == 0 || !IsConsistent() || firstItem >= m_NumItems)
        return 0;
    // Counts whole chunks: 7 stored items, read from item 1 on in chunks of 3, give 2.
    const uint32_t available = (m_NumItems - firstItem) / itemsPerChunk;
    const uint32_t chunks = chunkCount < 0 ? m_NumItems / itemsPerChunk
                                           : uint32_t(std::min<int64_t>(chunkCount, int64_t(0xFFFFFFFFu)));
    const uint32_t count = std::min(chunks, available);
    const int bits = m_BitSize;
    const double step =
        bits > 0 ? double(m_Range) / double(bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u)) : double(m_Range);
    BitReader reader(m_Data.data(), m_Data.size(), uint64_t(firstItem) * bits);
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (uint32_t j = 0; j < count; ++j)
    {
        float* chunk = reinterpret_cast<float*>(out + size_t(j) * strideBytes);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
            chunk[i] = float(step * double(reader.Read(bits)) + double(m_Start));
    }
    return count;
}

void PackedBitVector::StoreInts(const uint32_t* values, uint32_t count)
{
    StoreIntsImpl(*this, values, count);
}

void PackedBitVector::StoreInts(const uint16_t* values, uint32_t count)
{
    StoreIntsImpl(*this, values, count);
}

uint32_t PackedBitVector::LoadInts(uint32_t* destination, uint32_t maxCount) const
{
    return LoadIntsImpl(*this, destination, maxCount);
}

uint32_t PackedBitVector::LoadInts(uint16_t* destination, uint32_t maxCount) const
{
    return LoadIntsImpl(*this, destination, maxCount);
}

// ---- quaternions ---------------------------------------------------------------------------------
// 32 bits per quaternion: a 3-bit header (index m of the left-out largest component, bit 2 its sign),
// then the other three components in index order, the one at (m + 1) mod 4 with 9 bits, the others
// with 10:
//
//   bit 0  2 3                                  31
//       |hdr| comp a | comp b | comp c |
//        3     9/10     9/10     9/10   = 32

namespace
{
int QuaternionComponentBits(int k, int m)
{
    return k == (m + 1) % 4 ? 9 : 10;
}
} // namespace

void PackedBitVector::StoreQuaternions(const float* quaternions, uint32_t count)
{
    m_NumItems = count;
    // The component widths are fixed, so no item width is stored. With width 0 IsConsistent
    // accepts whatever byte count there is; this form is checked with IsConsistentQuaternions.
    m_BitSize = 0;
    m_Data.ResizeWithValue(size_t(count) * 4, 0);
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* q = quaternions + size_t(i) * 4;
        int m = 0;
        float largest = -1.0f;
        for (int k = 0; k < 4; ++k)
        {
            // Strictly greater: the lower index wins ties, and a NaN never wins.
            if (std::fabs(q[k]) > largest)
            {
                largest = std::fabs(q[k]);
                m = k;
            }
        }
        writer.Write(uint32_t(m) | (q[m] < 0.0f ? 4u : 0u), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == m)
                continue;
            const int bits = QuaternionComponentBits(k, m);
            float t = (q[k] + 1.0f) * 0.5f;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            // Truncates without rounding: a component of 0 at 10 bits gives 511.5, is stored as
            // 511 and loads as about -0.001.
            writer.Write(TruncateSaturating(float((1u << bits) - 1u) * t), bits);
        }
    }
    writer.Flush();
}

void PackedBitVector::LoadQuaternions(float* destination) const
{
    const uint32_t count = std::min<uint32_t>(m_NumItems, uint32_t(m_Data.size() / 4));
    BitReader reader(m_Data.data(), m_Data.size(), 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        float* q = destination + size_t(i) * 4;
        const uint32_t header = reader.Read(3);
        const int m = int(header & 3);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == m)
                continue;
            const int bits = QuaternionComponentBits(k, m);
            const uint32_t u = reader.Read(bits);
            q[k] = float(double(u) / (double((1u << bits) - 1u) * 0.5) - 1.0);
            sum += q[k] * q[k];
        }
        // Relies on unit length. The left-out component of a unit quaternion is at least 0.5 in
        // size, so the squares of the other three add up to about 0.75 at most.
        q[m] = std::sqrt(1.0f - sum);
        if (header & 4)
            q[m] = -q[m];
    }
}
