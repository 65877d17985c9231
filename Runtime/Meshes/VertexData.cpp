/*
 * Holds vertices in one zero-filled block divided into interleaved streams, and moves them between
 * layouts. BuildLayout works out offsets, strides and the total size from channel masks and
 * formats without touching the data; the copy constructor, Resize and RebuildAfterRead run it
 * before they allocate. Contents then travel through CopyVertexChannelsConverting, which plans one
 * copy per channel, joins neighbours and converts formats where needed. The remaining functions
 * describe external arrays and single-stream layouts in the same terms.
 */
#include "Runtime/Meshes/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// Added to each allocation behind the vertex bytes and zeroed with them, but not counted in
// m_DataSize.
constexpr size_t kSpareBytes = 16;
constexpr size_t kBlockAlignment = 32;

uint8_t* AllocateZeroedBlock(uint32_t dataSize)
{
    void* block = AllocateWithLabel(dataSize + kSpareBytes, kBlockAlignment, kMemVertexData);
    if (block != nullptr)
        std::memset(block, 0, dataSize + kSpareBytes);
    return static_cast<uint8_t*>(block);
}

// Rounds up to a multiple of 16: 36 becomes 48, and 48 stays 48.
uint32_t AlignTo16(uint32_t value)
{
    return (value + 15u) & ~15u;
}

// IEEE 754 half to single, keeping zeros, subnormals, infinities and NaNs.
float HalfToSingle(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    // Exponent 31 marks infinity or NaN, and the kept mantissa tells them apart. Normal numbers
    // move from bias 15 to bias 127, hence the 112: 0x3C00 has exponent 15, becomes 127 and reads
    // as 1.0.
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Normalise the subnormal: shift until the hidden bit appears.
        exponent = 113;
        // Ends because the mantissa is not zero here. The smallest subnormal, mantissa 1, shifts
        // ten times and ends with exponent 103, which is 2 to the power -24.
        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}

uint8_t FloatToColorByte(float x)
{
    // NaN is caught here because converting it to an integer is undefined. In range values round
    // to nearest: 0.5 gives 128.
    if (x < 0.0f || std::isnan(x))
        return 0;
    if (x > 1.0f)
        return 255;
    return uint8_t(x * 255.0f + 0.5f);
}

int8_t FloatToSignedByte(float x)
{
    // The clamp below would let NaN through, so it is handled first.
    if (std::isnan(x))
        return 0;
    x = std::min(std::max(x, -1.0f), 1.0f);
    // Rounds to nearest within -127 to 127; -1.0 gives floor(-126.5) = -127, so -128 is not
    // produced.
    return int8_t(std::floor(x * 127.0f + 0.5f));
}

float ReadComponentAsFloat(uint8_t format, const uint8_t* source)
{
    switch (format)
    {
    case kChannelFormatFloat16:
    {
        uint16_t half;
        std::memcpy(&half, source, 2);
        return HalfToSingle(half);
    }
    case kChannelFormatColor:
        return float(*source) / 255.0f;
    case kChannelFormatByte:
        // The factor is 1/127, the reverse of FloatToSignedByte: 127 reads as about 1.0, and a
        // stored -128 as slightly below -1.
        return float(int8_t(*source)) * 0.007874016f;
    default:
    {
        float value;
        std::memcpy(&value, source, 4);
        return value;
    }
    }
}

// Same-format runs: the common sizes get fixed-size copies that the compiler turns into moves.
template <size_t Size>
void CopyFixed(uint32_t count, const uint8_t* source, uint32_t sourceStride, uint8_t* destination,
               uint32_t destinationStride)
{
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
        std::memcpy(destination, source, Size);
}

void CopySameFormat(uint32_t count, uint32_t copyBytes, uint32_t zeroBytes, const uint8_t* source,
                    uint32_t sourceStride, uint8_t* destination, uint32_t destinationStride)
{
    // The fixed sizes apply only when no tail needs zeroing. Joined channels reach the larger
    // ones: two three-float channels and a four-byte colour make 12 + 12 + 4 = 28. Other sizes,
    // such as 20, fall through to the general loop.
    if (zeroBytes == 0)
    {
        switch (copyBytes)
        {
        case 4:
            return CopyFixed<4>(count, source, sourceStride, destination, destinationStride);
        case 8:
            return CopyFixed<8>(count, source, sourceStride, destination, destinationStride);
        case 12:
            return CopyFixed<12>(count, source, sourceStride, destination, destinationStride);
        case 16:
            return CopyFixed<16>(count, source, sourceStride, destination, destinationStride);
        case 24:
            return CopyFixed<24>(count, source, sourceStride, destination, destinationStride);
        case 28:
            return CopyFixed<28>(count, source, sourceStride, destination, destinationStride);
        case 32:
            return CopyFixed<32>(count, source, sourceStride, destination, destinationStride);
        default:
            break;
        }
    }
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
    {
        std::memcpy(destination, source, copyBytes);
        std::memset(destination + copyBytes, 0, zeroBytes);
    }
}

// Conversions have float on one side. Half floats can be read but not written, and the two byte
// formats do not convert into each other. Equal formats return false too, so callers test for them
// first.
bool IsConvertible(uint8_t from, uint8_t to)
{
    if (to == kChannelFormatFloat)
        return from == kChannelFormatFloat16 || from == kChannelFormatColor || from == kChannelFormatByte;
    if (from == kChannelFormatFloat)
        return to == kChannelFormatColor || to == kChannelFormatByte;
    return false;
}

void ConvertChannel(uint32_t count, const ChannelInfo& from, const uint8_t* source, uint32_t sourceStride,
                    const ChannelInfo& to, uint8_t* destination, uint32_t destinationStride)
{
    // The smaller dimension decides how many components are converted. Three floats going into a
    // four-byte colour convert three and leave the fourth byte zero, not 255.
    const uint32_t converted = std::min(from.dimension, to.dimension);
    const uint32_t sourceSize = GetVertexFormatSize(from.format);
    const uint32_t destinationSize = GetVertexFormatSize(to.format);
    const uint32_t zeroBytes = (to.dimension - converted) * destinationSize;
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, destination += destinationStride)
    {
        for (uint32_t c = 0; c < converted; ++c)
        {
            const uint8_t* in = source + c * sourceSize;
            uint8_t* out = destination + c * destinationSize;
            if (to.format == kChannelFormatFloat)
            {
                const float value = ReadComponentAsFloat(from.format, in);
                std::memcpy(out, &value, 4);
                continue;
            }
            // IsConvertible leaves float as the only source format once the target is not float.
            // The memcpy avoids assuming that the component is aligned.
            float value;
            std::memcpy(&value, in, 4);
            if (to.format == kChannelFormatColor)
                *out = FloatToColorByte(value);
            else
                *out = uint8_t(FloatToSignedByte(value));
        }
        std::memset(destination + converted * destinationSize, 0, zeroBytes);
    }
}

// Places the channels in stream 0, for stored data that has a channel mask but no channel
// descriptions.
const uint32_t kSingleStreamMasks[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
} // namespace

const ChannelFormats& GetDefaultChannelFormats()
{
    // Indexed by channel number, so the order matters. With all eight channels a vertex takes 12 +
    // 12 + 4 + 4 * 8 + 16 = 76 bytes.
    static const ChannelFormats kDefaults = {{
        {kChannelFormatFloat, 3},
        {kChannelFormatFloat, 3},
        {kChannelFormatColor, 4},
        {kChannelFormatFloat, 2},
        {kChannelFormatFloat, 2},
        {kChannelFormatFloat, 2},
        {kChannelFormatFloat, 2},
        {kChannelFormatFloat, 4},
    }};
    return kDefaults;
}

// Builds a fresh layout from the source's masks and formats instead of copying its size. A source
// whose block is larger than its layout needs, which RebuildAfterRead permits, therefore becomes a
// tight copy. A source without a block passes on its layout and count alone.
VertexData::VertexData(const VertexData& source)
{
    uint32_t streamMasks[kMaxVertexStreams];
    GetStreamChannelMasks(source, streamMasks);
    BuildLayout(source.m_VertexCount, source.m_CurrentChannels, 0, streamMasks,
                ExtractChannelFormats(source.GetChannelLayout()));
    if (source.m_Data == nullptr)
        return;
    m_Data = AllocateZeroedBlock(m_DataSize);
    // Equal sizes mean the rebuilt layout matches the source, so the block can be copied whole;
    // otherwise the channels are copied one by one.
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannelsConverting(m_VertexCount, m_CurrentChannels, source.m_Layout, source.m_Data, m_Layout,
                                     m_Data);
}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::BuildLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                             const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormats& formats)
{
    // Additions win over removals: a channel named in both masks stays, with the added format.
    const uint32_t wanted = addChannels | (m_CurrentChannels & ~removeChannels);
    const VertexChannelLayout previous = m_Layout.channels;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    uint32_t runningOffset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Layout.streams[s];
        stream = StreamInfo{};
        const uint32_t mask = wanted & streamMasks[s];
        if (mask == 0)
            continue;
        // Rebuilt from the channels that found a stream, so a wanted channel missing from
        // streamMasks is dropped. The masks should not overlap, as a channel has one stream and
        // offset.
        m_CurrentChannels |= mask;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& info = m_Layout.channels.channels[c];
            // Added channels take the requested format; kept ones retain their own, whatever
            // formats says about them.
            if (addChannels & (1u << c))
            {
                info.format = formats.channels[c].format;
                info.dimension = formats.channels[c].dimension;
            }
            else
            {
                info.format = previous.channels[c].format;
                info.dimension = previous.channels[c].dimension;
            }
            info.stream = uint8_t(s);
            // Offsets and strides are stored in a byte, which limits a stream's vertex to 255
            // bytes. Channels of three floats, three floats and a four-byte colour land at 0, 12
            // and 24, with a stride of 28.
            info.offset = uint8_t(stride);
            stride += info.GetByteSize();
        }
        // Streams start on 16-byte boundaries: after 3 vertices of 28 bytes, 84 in total, the next
        // one begins at 96. The end of the last stream is not padded.
        runningOffset = AlignTo16(runningOffset);
        stream.channelMask = mask;
        stream.offset = runningOffset;
        stream.stride = uint8_t(stride);
        m_VertexSize += stride;
        runningOffset += vertexCount * stride;
    }
    // Channels that are gone are reset, so no stale format or offset remains to upset the bytewise
    // layout comparison in Resize.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Layout.channels.channels[c] = ChannelInfo{};
    }
    m_VertexCount = vertexCount;
    m_DataSize = runningOffset;
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormats& formats)
{
    // BuildLayout overwrites the members in place, and the old block can be read only with its old
    // description.
    const VertexStreamsLayout oldLayout = m_Layout;
    const uint32_t oldChannels = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    BuildLayout(vertexCount, addChannels, removeChannels, streamMasks, formats);
    // The new layout and a count of zero stay in force; just the block goes.
    if (vertexCount == 0)
    {
        FreeData();
        return;
    }
    // Stream offsets depend on the vertex count, but a single stream starts at 0 for every count.
    // Such data keeps its layout when only the count changes, and the block can be resized without
    // moving channels.
    if (oldData != nullptr && std::memcmp(&oldLayout, &m_Layout, sizeof(m_Layout)) == 0)
    {
        m_Data = static_cast<uint8_t*>(
            ReallocateWithLabel(oldData, m_DataSize + kSpareBytes, kBlockAlignment, kMemVertexData));
        // Clears from the end of the kept bytes through the spare ones. Growing from 10 to 12
        // vertices of 28 bytes keeps 280 and clears 72; shrinking clears old vertex bytes that now
        // lie in the spare area.
        const uint32_t keep = std::min(oldSize, m_DataSize);
        std::memset(m_Data + keep, 0, m_DataSize + kSpareBytes - keep);
        return;
    }
    m_Data = AllocateZeroedBlock(m_DataSize);
    if (oldData != nullptr)
    {
        // Copies what both layouts share, for the smaller count. New channels and added vertices
        // keep the zeros of the fresh block, and the old block is freed after this read.
        CopyVertexChannelsConverting(std::min(oldCount, vertexCount), oldChannels & m_CurrentChannels, oldLayout,
                                     oldData, m_Layout, m_Data);
        FreeWithLabel(oldData, kMemVertexData);
    }
}

// Exchanges the block pointers together with their descriptions, so ownership moves without
// copying vertices.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Layout, other.m_Layout);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

void VertexData::FreeData()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    // Nulling the pointer makes a second call, such as the one from the destructor, harmless.
    // Layout, count and size are left for the caller to update.
    m_Data = nullptr;
}

uint8_t* VertexData::GetChannelPointer(int channel, uint32_t vertex) const
{
    if (m_Data == nullptr)
        return nullptr;
    const ChannelInfo& info = GetChannel(channel);
    const StreamInfo& stream = m_Layout.streams[info.stream];
    // The vertex index is widened before the multiplication, so large blocks do not wrap at 32
    // bits on 64-bit builds. Neither the channel's presence nor the vertex range is checked here.
    return m_Data + stream.offset + info.offset + size_t(vertex) * stream.stride;
}

void VertexData::SwapByteOrder()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Layout.streams)
    {
        if (stream.stride == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = GetChannel(c);
                const uint32_t size = GetVertexFormatSize(info.format);
                // Byte formats have no byte order. This is why the block is walked by component
                // instead of being swapped in words, which would reorder colour bytes.
                if (info.format != kChannelFormatFloat && info.format != kChannelFormatFloat16)
                    continue;
                uint8_t* component = vertex + info.offset;
                for (uint32_t d = 0; d < info.dimension; ++d, component += size)
                    std::reverse(component, component + size);
            }
        }
    }
}

void VertexData::FillChannelDefaults(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    // Absent channels have no storage to fill, so they are masked out.
    channelMask &= m_CurrentChannels;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = GetChannel(c);
        const uint32_t size = GetVertexFormatSize(info.format);
        // Holds the bytes of one component, zero except for the colour channel, which gets the
        // format's value for one. A four-component byte colour becomes 255, 255, 255, 255.
        uint8_t white[4] = {};
        if (c == kShaderChannelColor)
        {
            switch (info.format)
            {
            case kChannelFormatFloat:
            {
                const float one = 1.0f;
                std::memcpy(white, &one, 4);
                break;
            }
            case kChannelFormatFloat16:
                white[1] = 0x3C; // 1.0 as a half, little end first
                break;
            case kChannelFormatColor:
                white[0] = 255;
                break;
            case kChannelFormatByte:
                white[0] = 127;
                break;
            default:
                break;
            }
        }
        const uint32_t stride = GetChannelStride(c);
        // Filling starts at firstVertex; the caller keeps firstVertex + vertexCount within the
        // allocated vertices.
        uint8_t* out = GetChannelPointer(c, firstVertex);
        for (uint32_t v = 0; v < vertexCount; ++v, out += stride)
        {
            for (uint32_t d = 0; d < info.dimension; ++d)
                std::memcpy(out + d * size, white, size);
        }
    }
}

// Recreates the layout from a stored description and returns a zeroed block of the stored size.
// Null means either a rejected layout, which also resets the count, or a stored size of zero,
// which keeps the layout.
uint8_t* VertexData::RebuildAfterRead(uint32_t vertexCount, uint32_t storedChannels,
                                      const VertexChannelLayout& storedLayout, uint32_t storedDataSize)
{
    FreeData();
    m_Layout = VertexStreamsLayout{};
    m_CurrentChannels = 0;
    uint32_t streamMasks[kMaxVertexStreams] = {};
    uint32_t present = 0;
    uint64_t largestStride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = storedLayout.channels[c];
        if (info.dimension == 0)
            continue;
        // The stream number has to be checked before it indexes streamMasks below.
        if (info.dimension > 4 || info.format >= kChannelFormatCount || info.stream >= kMaxVertexStreams)
            return RejectStoredLayout();
        present |= 1u << c;
        streamMasks[info.stream] |= 1u << c;
        // Summed over the streams in 64 bits, so the size test below runs before BuildLayout's
        // 32-bit arithmetic could wrap. That test assumes at least 16 * 8 = 128 bytes per vertex,
        // so more than 33554431 vertices are refused even for a narrow layout.
        largestStride += info.GetByteSize();
    }
    // Stored sizes are outside data: the layout they describe must fit the stored bytes.
    if (uint64_t(vertexCount) * std::max<uint64_t>(largestStride, 16 * 8) + 64 > 0xFFFFFFFFull)
        return RejectStoredLayout();
    // Channel descriptions take precedence over the plain mask. Without them, the mask is laid out
    // in one stream with the default formats.
    if (present != 0)
        BuildLayout(vertexCount, present, ~present, streamMasks, ExtractChannelFormats(storedLayout));
    else
        BuildLayout(vertexCount, storedChannels & kShaderChannelsAll, 0, kSingleStreamMasks,
                    GetDefaultChannelFormats());
    // Too few stored bytes would leave channel pointers reaching past the block. Surplus bytes are
    // accepted, and m_DataSize keeps the stored size.
    if (storedDataSize < m_DataSize)
        return RejectStoredLayout();
    m_DataSize = storedDataSize;
    if (storedDataSize != 0)
        m_Data = AllocateZeroedBlock(storedDataSize);
    return m_Data;
}

namespace
{
// One channel (or a run of neighbouring same-format channels) of the converting copy.
struct ChannelCopy
{
    // Used for converting copies. In a joined run, from and to still describe its first channel,
    // so the byte counts are what matters there.
    ChannelInfo from;
    ChannelInfo to;
    // Counted from the start of the data block, with the stream's own offset included.
    uint32_t sourceOffset;
    uint32_t sourceStride;
    uint32_t destinationOffset;
    uint32_t destinationStride;
    uint32_t copyBytes; // same-format runs
    // Bytes cleared per vertex where the destination has more components than the source.
    uint32_t zeroBytes;
    bool convert;
};

// Vertices per block: the copies walk the vertices in blocks so that every channel of a block is
// copied while its source lines are still in the cache, instead of one pass over the whole block per
// channel. Channels never overlap, so the result is the same as copying channel after channel.
constexpr uint32_t kCopyBlockVertices = 256;
} // namespace

// Leaves an empty object without channels, vertices or block, and returns null so that
// RebuildAfterRead can pass the result straight on.
uint8_t* VertexData::RejectStoredLayout()
{
    FreeData();
    m_Layout = VertexStreamsLayout{};
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    return nullptr;
}

// Works in two steps: it first plans the copies and joins neighbouring ones, then runs the plan
// over blocks of vertices. The two data blocks must not overlap, and both must hold vertexCount
// vertices in their layouts.
void CopyVertexChannelsConverting(uint32_t vertexCount, uint32_t channelMask, const VertexStreamsLayout& source,
                                  const uint8_t* sourceData, const VertexStreamsLayout& destination,
                                  uint8_t* destinationData)
{
    if (sourceData == nullptr || destinationData == nullptr)
        return;
    ChannelCopy copies[kShaderChannelCount];
    int copyCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = source.channels.channels[c];
        const ChannelInfo& to = destination.channels.channels[c];
        // A channel missing on either side is skipped, and the destination bytes keep their
        // contents.
        if (!from.IsValid() || !to.IsValid())
            continue;
        const bool same = from.format == to.format;
        if (!same && !IsConvertible(from.format, to.format))
        {
            // The failure costs this channel alone; the remaining ones are still copied.
            ErrorString("Unsupported conversion of vertex formats");
            continue;
        }
        ChannelCopy copy = {};
        copy.from = from;
        copy.to = to;
        copy.sourceOffset = source.streams[from.stream].offset + from.offset;
        copy.sourceStride = source.streams[from.stream].stride;
        copy.destinationOffset = destination.streams[to.stream].offset + to.offset;
        copy.destinationStride = destination.streams[to.stream].stride;
        copy.convert = !same;
        if (same)
        {
            const uint32_t size = GetVertexFormatSize(from.format);
            const uint32_t copied = std::min(from.dimension, to.dimension);
            copy.copyBytes = copied * size;
            copy.zeroBytes = (to.dimension - copied) * size;
        }
        // A whole-component copy that continues the previous one on both sides joins it.
        ChannelCopy* previous = copyCount > 0 ? &copies[copyCount - 1] : nullptr;
        // Three floats at offset 0 and three at 12, alike on both sides, become one 24-byte copy.
        // Narrowing four floats to three breaks the run, because the source continues at 16 and
        // not at 12. A zeroed tail rules out joining too, since one copy clears only after its
        // last byte.
        if (previous != nullptr && !previous->convert && !copy.convert && previous->zeroBytes == 0 &&
            copy.zeroBytes == 0 && previous->sourceStride == copy.sourceStride &&
            previous->destinationStride == copy.destinationStride &&
            previous->sourceOffset + previous->copyBytes == copy.sourceOffset &&
            previous->destinationOffset + previous->copyBytes == copy.destinationOffset)
        {
            previous->copyBytes += copy.copyBytes;
            continue;
        }
        copies[copyCount++] = copy;
    }

    for (uint32_t first = 0; first < vertexCount; first += kCopyBlockVertices)
    {
        // The last block may be short: 600 vertices are handled as 256, 256 and 88.
        const uint32_t count = std::min(kCopyBlockVertices, vertexCount - first);
        for (int i = 0; i < copyCount; ++i)
        {
            const ChannelCopy& copy = copies[i];
            const uint8_t* in = sourceData + copy.sourceOffset + size_t(first) * copy.sourceStride;
            uint8_t* out = destinationData + copy.destinationOffset + size_t(first) * copy.destinationStride;
            if (copy.convert)
                ConvertChannel(count, copy.from, in, copy.sourceStride, copy.to, out, copy.destinationStride);
            else
                CopySameFormat(count, copy.copyBytes, copy.zeroBytes, in, copy.sourceStride, out,
                               copy.destinationStride);
        }
    }
}

// The destination must already be sized and laid out; nothing is allocated here, and channels it
// lacks are skipped.
void ConvertVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                               VertexData& destination)
{
    CopyVertexChannelsConverting(vertexCount, channelMask, source.GetStreamsLayout(), source.GetDataPtr(),
                                 destination.GetStreamsLayout(), destination.GetDataPtr());
}

// Describes a tightly packed array of one channel as stream 0, so that a plain array can take part
// in the converting copy. Three floats give a stride of 12. The count is not needed, as no second
// stream follows.
VertexStreamsLayout DescribeExternalArray(uint32_t /*vertexCount*/, int channel, uint8_t format, uint8_t dimension)
{
    VertexStreamsLayout layout = {};
    ChannelInfo& info = layout.channels.channels[channel];
    info.format = format;
    info.dimension = dimension;
    layout.streams[0].channelMask = 1u << channel;
    layout.streams[0].stride = uint8_t(info.GetByteSize());
    return layout;
}

ChannelFormats ExtractChannelFormats(const VertexChannelLayout& layout)
{
    ChannelFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats.channels[c] = {layout.channels[c].format, layout.channels[c].dimension};
    return formats;
}

// Gives the stream split in the form BuildLayout expects, which lets a copy keep its channels in
// the same streams.
void GetStreamChannelMasks(const VertexData& data, uint32_t streamMasks[kMaxVertexStreams])
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        streamMasks[s] = data.GetStream(s).channelMask;
}

uint32_t ComputeInterleavedOffsets(uint32_t channelMask, const ChannelFormats& formats,
                                   uint8_t offsets[kShaderChannelCount])
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        // A null offsets array asks for the stride alone; entries of channels outside the mask are
        // not written. With the default formats, mask 13 gives offsets 0, 12 and 16 and a stride
        // of 24.
        if (offsets != nullptr)
            offsets[c] = uint8_t(stride);
        stride += formats.channels[c].dimension * GetVertexFormatSize(formats.channels[c].format);
    }
    return stride;
}

uint32_t BuildInterleavedChannelLayout(uint32_t channelMask, const ChannelFormats& formats, VertexChannelLayout& out)
{
    // The secondary mask is empty, so the second formats argument is not consulted.
    return BuildChannelLayoutForMasks(channelMask, formats, 0, formats, out);
}

uint32_t BuildChannelLayoutForMasks(uint32_t primaryMask, const ChannelFormats& primaryFormats, uint32_t secondaryMask,
                                    const ChannelFormats& secondaryFormats, VertexChannelLayout& out)
{
    out = VertexChannelLayout{};
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        if (((primaryMask | secondaryMask) & bit) == 0)
            continue;
        // A channel in both masks takes the primary format. Offsets follow the channel number, not
        // the mask a channel came from.
        const ChannelFormatDim& pair = (primaryMask & bit) ? primaryFormats.channels[c] : secondaryFormats.channels[c];
        ChannelInfo& info = out.channels[c];
        info.stream = 0;
        info.offset = uint8_t(stride);
        info.format = pair.format;
        info.dimension = pair.dimension;
        stride += info.GetByteSize();
    }
    return stride;
}

void CopyChannelLayout(VertexChannelLayout& destination, const VertexChannelLayout& source)
{
    std::memcpy(&destination, &source, sizeof(VertexChannelLayout));
}

// Compares raw bytes, which gives a consistent order for sorting or lookup but says nothing about
// which layout is smaller.
bool CompareChannelLayoutLess(const VertexChannelLayout& a, const VertexChannelLayout& b)
{
    return std::memcmp(&a, &b, sizeof(VertexChannelLayout)) < 0;
}
