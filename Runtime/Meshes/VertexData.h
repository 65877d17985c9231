#pragma once
// VertexData: the vertices of a mesh in up to eight channels (position, normal, colour, four
// texture-coordinate sets, tangent; ShaderChannel), laid out in up to four streams inside one block.
//
// Layout rule: inside a stream the channels follow in channel-index order without gaps, so a stream's
// stride is the sum of its channels' sizes; streams follow one another in stream order, each starting
// at a 16-byte aligned offset. Five vertices of strides 24 and 12 in streams 0 and 1:
//
//   0                 120   128           188   204
//   | stream 0: 5 x 24 |pad | stream 1: 5 x 12 | 16 spare |
//
// The block is allocated under the VertexData label, 32-byte aligned, with 16 spare bytes beyond the
// data size, and starts as zero bytes: a resize keeps the contents, and new vertices and channels
// start as zero bytes.
//
// Who calls it: the mesh (Mesh.h) owns one inside its shared data; renderers that build geometry use
// the interleaved-layout helpers; the converting copy moves channels between layouts. Any thread may
// read a VertexData it holds; only its owner changes it. Costs: a layout change allocates one block
// and copies channel by channel, a block of vertices at a time so that each source line is read once.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/VertexChannelLayout.h"

// One stream: the channels it holds, where its first vertex starts in the block and its stride.
// Reserved bytes are always 0.
struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t reserved0;
    uint8_t reserved1;
    uint8_t stride;
    uint8_t reserved2;
};
static_assert(sizeof(StreamInfo) == 12, "stream records are twelve bytes");

// A (format, dimension) pair per channel: what a channel becomes when a layout adds it.
struct ChannelFormatDim
{
    uint8_t format;
    uint8_t dimension;
};
struct ChannelFormats
{
    ChannelFormatDim channels[kShaderChannelCount];
};

// Position float 3, normal float 3, colour 4 colour bytes, texture coordinates float 2, tangent float 4.
const ChannelFormats& GetDefaultChannelFormats();

// The channel descriptors and stream records of one layout, without the bytes: what the converting
// copy reads on both sides.
struct VertexStreamsLayout
{
    VertexChannelLayout channels;
    StreamInfo streams[kMaxVertexStreams];
};

// An (address, stride) walk over one channel of every vertex. Empty (null) when the channel does not
// have the expected format, has fewer components than asked for, or there is no block.
template <class T> class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* pointer, uint32_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    bool operator==(const StrideIterator& other) const { return m_Pointer == other.m_Pointer; }
    bool operator!=(const StrideIterator& other) const { return m_Pointer != other.m_Pointer; }
    bool IsNull() const { return m_Pointer == nullptr; }
    uint8_t* GetPointer() const { return m_Pointer; }
    uint32_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Pointer = nullptr;
    uint32_t m_Stride = 0;
};

class VertexData
{
public:
    VertexData() = default;
    // Builds the source's layout (its channels, streams and formats) and copies its bytes.
    VertexData(const VertexData& source);
    VertexData& operator=(const VertexData&) = delete;
    ~VertexData();

    // Recomputes every descriptor, stream record, the vertex size, the channel set and the data size
    // for vertexCount vertices holding add + (current - remove), each stream s taking the wanted
    // channels of streamMasks[s]; channels in add take their (format, dimension) from formats, the
    // others keep theirs. A wanted channel that lies in no stream mask is dropped. The block is left
    // as it is.
    void BuildLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                     const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormats& formats);
    // BuildLayout, keeping the contents of the channels that stay for the vertices that stay.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                const uint32_t streamMasks[kMaxVertexStreams], const ChannelFormats& formats);
    // Exchanges every field.
    void Swap(VertexData& other);
    // Frees the block; the layout, the count and the size stay.
    void FreeData();
    // Reverses the bytes of every float and half component in place (data of the other byte order).
    void SwapByteOrder();
    // Writes defaults into vertices [first, first + count) of the masked channels: white in the colour
    // channel (1.0 for float and half, 255 for colour bytes, 127 for signed bytes), zero elsewhere.
    void FillChannelDefaults(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);

    // After the reader stored descriptors, channel set and data size: rebuilds the layout from the
    // stored descriptors (their streams, formats and dimensions; stored offsets and strides are not
    // trusted), or from the stored channel set in one stream with default formats when no descriptor
    // has a dimension, then allocates a zeroed block of storedDataSize (+16) for the reader to fill.
    // Returns the block (null for a size of 0). Stored values are outside data: a descriptor with an
    // unknown format, more than 4 components or a stream above 3, or a data size smaller than the
    // layout needs, leaves the record empty (no channels, no vertices) and returns null; the reader
    // reports the file.
    uint8_t* RebuildAfterRead(uint32_t vertexCount, uint32_t storedChannels, const VertexChannelLayout& storedLayout,
                              uint32_t storedDataSize);

    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return m_Layout.channels.channels[channel].dimension != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Layout.channels.channels[channel]; }
    const VertexChannelLayout& GetChannelLayout() const { return m_Layout.channels; }
    const VertexStreamsLayout& GetStreamsLayout() const { return m_Layout; }
    const StreamInfo& GetStream(int stream) const { return m_Layout.streams[stream]; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelStride(int channel) const { return m_Layout.streams[GetChannel(channel).stream].stride; }
    // Address of the channel in vertex; null without a block.
    uint8_t* GetChannelPointer(int channel, uint32_t vertex = 0) const;

    template <class T>
    StrideIterator<T> MakeStrideIterator(int channel, uint8_t format, int minDimension, uint32_t startVertex = 0) const
    {
        const ChannelInfo& info = GetChannel(channel);
        if (m_Data == nullptr || info.format != format || info.dimension < minDimension)
            return StrideIterator<T>();
        return StrideIterator<T>(GetChannelPointer(channel, startVertex), GetChannelStride(channel));
    }
    template <class T> StrideIterator<T> MakeEndIterator(int channel, uint8_t format, int minDimension) const
    {
        return MakeStrideIterator<T>(channel, format, minDimension, m_VertexCount);
    }

private:
    uint8_t* RejectStoredLayout();

    VertexStreamsLayout m_Layout = {};
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
};

// Copies the masked channels of count vertices from one layout to another, one channel at a time,
// converting formats: same formats copy (extra destination components zeroed); half, colour bytes
// and signed bytes widen to float; float narrows to colour bytes (clamped to 0..1, x 255 + 0.5
// truncated) and to signed bytes (clamped to -1..1, floor(x x 127 + 0.5)). Any other pair logs
// "Unsupported conversion of vertex formats" once for the channel and leaves it unchanged. Channels
// absent on either side are skipped.
void CopyVertexChannelsConverting(uint32_t vertexCount, uint32_t channelMask, const VertexStreamsLayout& source,
                                  const uint8_t* sourceData, const VertexStreamsLayout& destination,
                                  uint8_t* destinationData);
// The converting copy between two VertexData of at least vertexCount vertices.
void ConvertVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                               VertexData& destination);
// The layout of a caller's tightly packed array holding one channel: stream 0 alone, stride =
// dimension x component size. The converting copy then reads into or out of the array.
VertexStreamsLayout DescribeExternalArray(uint32_t vertexCount, int channel, uint8_t format, uint8_t dimension);

ChannelFormats ExtractChannelFormats(const VertexChannelLayout& layout);
void GetStreamChannelMasks(const VertexData& data, uint32_t streamMasks[kMaxVertexStreams]);
// Offset of each masked channel in one interleaved vertex (channel-index order) into offsets when
// given; returns the stride.
uint32_t ComputeInterleavedOffsets(uint32_t channelMask, const ChannelFormats& formats,
                                   uint8_t offsets[kShaderChannelCount] = nullptr);
// One interleaved stream 0 for the masked channels; returns the stride (0 for an empty mask).
uint32_t BuildInterleavedChannelLayout(uint32_t channelMask, const ChannelFormats& formats, VertexChannelLayout& out);
// Interleaved stream 0 for the union of both masks; a channel takes the primary format when its bit
// is in the primary mask, else the secondary one. Returns the stride.
uint32_t BuildChannelLayoutForMasks(uint32_t primaryMask, const ChannelFormats& primaryFormats, uint32_t secondaryMask,
                                    const ChannelFormats& secondaryFormats, VertexChannelLayout& out);
void CopyChannelLayout(VertexChannelLayout& destination, const VertexChannelLayout& source);
// The byte-wise order of the 32-byte keys (unsigned bytes).
bool CompareChannelLayoutLess(const VertexChannelLayout& a, const VertexChannelLayout& b);
