#pragma once
// The vertex channel layout that crosses the device interface: for each of the eight vertex channels
// the stream it lives in, its byte offset inside one vertex of that stream, its component format and
// its component count. Meshes build it (Runtime/Meshes/VertexData.h), the device turns it into a
// vertex declaration (GfxDevice::GetVertexDeclaration), and declaration caches key on its 32 bytes,
// so it is plain bytes with no padding.
#include <cstdint>

// Vertex channels by index; a channel mask has bit (1 << index) for each.
enum ShaderChannel : int
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8
};

enum ShaderChannelMask : uint32_t
{
    kShaderChannelsNone = 0,
    kShaderChannelVertexMask = 1u << kShaderChannelVertex,
    kShaderChannelNormalMask = 1u << kShaderChannelNormal,
    kShaderChannelColorMask = 1u << kShaderChannelColor,
    kShaderChannelTexCoordsMask = 0x78,
    kShaderChannelTangentMask = 1u << kShaderChannelTangent,
    kShaderChannelsAll = 0xFF
};

// Component formats of a channel.
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,   // IEEE single
    kChannelFormatFloat16 = 1, // IEEE half
    kChannelFormatColor = 2,   // unsigned normalised byte (value / 255)
    kChannelFormatByte = 3,    // signed normalised byte (value / 127)
    kChannelFormatRaw32 = 4,   // four bytes copied without conversion
    kChannelFormatCount = 5
};

// Bytes of one component of the format; 0 for a value outside the table.
inline uint32_t GetVertexFormatSize(uint32_t format)
{
    static constexpr uint8_t kSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};
    return format < kChannelFormatCount ? kSizes[format] : 0;
}

enum
{
    kMaxVertexStreams = 4
};

// One channel of a layout, 4 bytes. A channel is absent when its dimension is 0.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;    // inside one vertex of the stream
    uint8_t format;    // VertexChannelFormat
    uint8_t dimension; // components, 1..4; 0 = absent

    bool IsValid() const { return dimension != 0; }
    uint32_t GetByteSize() const { return dimension * GetVertexFormatSize(format); }
};
static_assert(sizeof(ChannelInfo) == 4, "a channel descriptor is four bytes");

struct VertexChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelLayout) == 32, "a channel layout is a 32-byte key");
