/*
 * Turns vertex channel layouts into device vertex declarations and supplies the default-value
 * streams that go with them. The manager keeps one format per distinct layout; a format restricts
 * a requested channel mask to what can be served, looks the result up in its sorted cache and
 * builds a declaration on a miss. A declaration numbers streams as own, then additional, then
 * default. The functions that append default streams to a draw's buffers walk the channels in the
 * same ascending order, so the mesh's own and additional streams must already be in the buffers
 * when they run.
 */
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
RegisteredStatic<MeshVertexFormatManager> s_Manager("Managers", "MeshVertexFormatManager", 0, kMemVertexData);

// Where a defaulted channel reads inside its 8-byte default vertex: the normal/tangent buffer holds
// the normal at 0 and the tangent at 4; the other holds white at 0 and zero at 4.
constexpr uint8_t kDefaultChannelOffsets[kShaderChannelCount] = {4, 0, 0, 4, 4, 4, 4, 4};

// The values double as indices into the two-entry arrays that track default streams, and the
// device receives them as the kind of buffer to return.
enum DefaultStreamKind
{
    kDefaultStreamOther = 0,
    kDefaultStreamNormalTangent = 1
};

DefaultStreamKind DefaultKindOf(int channel)
{
    return (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? kDefaultStreamNormalTangent
                                                                                 : kDefaultStreamOther;
}

// Relies on the texture-coordinate channels being numbered consecutively; the aliasing in
// CreateVertexDeclaration also needs them in ascending order.
bool IsTexCoordChannel(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

uint32_t PresentChannels(const VertexChannelLayout& layout)
{
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (layout.channels[c].IsValid())
            mask |= 1u << c;
    }
    return mask;
}
} // namespace

MeshVertexFormat::MeshVertexFormat(uint32_t id, const VertexChannelLayout& layout, bool useRealDevice)
    : m_ID(id), m_AvailableChannels(PresentChannels(layout)), m_Layout(layout), m_Declarations(kMemVertexData),
      m_UseRealDevice(useRealDevice)
{
}

uint32_t MeshVertexFormat::GetStreamCount() const
{
    // Gaps count too: channels on streams 0 and 2 give 3, so streams numbered after this format's
    // never collide with its own.
    uint32_t count = 1;
    for (const ChannelInfo& info : m_Layout.channels)
    {
        if (info.IsValid())
            count = std::max(count, uint32_t(info.stream) + 1);
    }
    return count;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* additional)
{
    // Texture coordinates stay in the mask even when absent here, because a lower set may stand in
    // for them.
    uint32_t servable = m_AvailableChannels | GetGraphicsCaps().defaultableVertexChannels | kShaderChannelTexCoordsMask;
    if (additional != nullptr)
        servable |= additional->m_AvailableChannels;
    const uint32_t restricted = channelMask & servable;
    // The additional format's id fills the upper half: mask 0x09 with id 3 gives 0x300000009.
    // Manager ids start at 1, so an upper half of 0 means no additional format.
    const uint64_t key = uint64_t(restricted) | (additional != nullptr ? uint64_t(additional->m_ID) << 32 : 0);

    DeclarationEntry* first = m_Declarations.begin();
    DeclarationEntry* last = m_Declarations.end();
    DeclarationEntry* found =
        std::lower_bound(first, last, key, [](const DeclarationEntry& entry, uint64_t k) { return entry.key < k; });
    if (found != last && found->key == key)
        return found->declaration;

    VertexDeclaration* declaration = CreateVertexDeclaration(restricted, additional);
    // No device yet, or it made nothing: ask again next time rather than keep a null.
    if (declaration == nullptr)
        return nullptr;
    // The position is kept as an index because growing the array may move it, which would leave
    // found pointing at old memory.
    const size_t index = size_t(found - first);
    m_Declarations.resize_uninitialized(m_Declarations.size() + 1, true);
    DeclarationEntry* slot = m_Declarations.begin() + index;
    // Shifts the tail up by one to keep the keys sorted for the binary search. Inserting at index
    // 1 of 3 entries makes the size 4 and moves 4 - 1 - 1 = 2 entries; the ranges overlap, hence
    // memmove.
    std::memmove(slot + 1, slot, (m_Declarations.size() - 1 - index) * sizeof(DeclarationEntry));
    *slot = DeclarationEntry{key, declaration};
    return declaration;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(uint32_t channelMask,
                                                             const MeshVertexFormat* additional) const
{
    uint32_t nextStream = GetStreamCount();
    VertexChannelLayout additionalLayout = {};
    if (additional != nullptr)
    {
        additionalLayout = additional->m_Layout;
        for (ChannelInfo& info : additionalLayout.channels)
        {
            // With two streams of its own, this format moves the additional format's stream 0 to
            // 2. Only the local copy changes; the additional format is shared and keeps its
            // numbering.
            if (info.IsValid())
                info.stream = uint8_t(info.stream + nextStream);
        }
        nextStream += additional->GetStreamCount();
    }

    const uint32_t defaultable = GetGraphicsCaps().defaultableVertexChannels;
    VertexChannelLayout output = {};
    int defaultStreams[2] = {-1, -1};
    ChannelInfo lastTexCoord = {};
    // Stops after the highest requested bit; an empty mask runs no iteration and yields a layout
    // with no channels.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channelMask; ++c)
    {
        ChannelInfo source = m_Layout.channels[c];
        // A channel present in both formats is read from the additional one.
        if (additional != nullptr && additionalLayout.channels[c].IsValid())
            source = additionalLayout.channels[c];
        // Must come before the skip below: a set that was not requested can still serve a higher
        // one. If only set 2 is requested and only set 0 exists, set 2 reads set 0's data.
        if (IsTexCoordChannel(c) && source.IsValid())
            lastTexCoord = source;
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (source.IsValid())
            output.channels[c] = source;
        else if (IsTexCoordChannel(c) && lastTexCoord.IsValid())
            output.channels[c] = lastTexCoord;
        else if (defaultable & (1u << c))
        {
            int& stream = defaultStreams[DefaultKindOf(c)];
            // The first channel of a kind claims the next stream number and later ones share it.
            // For a one-stream mesh lacking normal, colour and tangent, the normal takes stream 1,
            // the colour stream 2, and the tangent reads stream 1 at offset 4.
            if (stream < 0)
                stream = int(nextStream++);
            output.channels[c] = ChannelInfo{uint8_t(stream), kDefaultChannelOffsets[c], kChannelFormatColor, 4};
        }
    }

    // A draw hands the device at most kMaxVertexStreams streams; a channel read from a stream past them
    // would make the device read a stream that is not bound, so it stays absent.
    for (ChannelInfo& info : output.channels)
    {
        if (info.IsValid() && info.stream >= kMaxVertexStreams)
        {
            // One report for the whole process, shared by all formats, so a mesh drawn every frame
            // does not flood the log.
            static bool s_ReportedStreamOverflow = false;
            if (!s_ReportedStreamOverflow)
                ErrorString("A draw needs more vertex streams than a draw can bind; the channels past them are "
                            "left out");
            s_ReportedStreamOverflow = true;
            info = ChannelInfo{};
        }
    }
    GfxDevice* device = m_UseRealDevice ? PeekRealGfxDevice() : PeekGfxDevice();
    return device != nullptr ? device->GetVertexDeclaration(output) : nullptr;
}

bool ChannelLayoutLess::operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const
{
    return CompareChannelLayoutLess(a, b);
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    // Frees the formats only; their declarations belong to the device. Pointers handed out
    // earlier, including those kept in StaticVertexFormat holders, end here.
    for (auto& entry : m_Formats)
        ZentuDelete(entry.second, kMemVertexData);
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelLayout& layout)
{
    // The search yields the first layout not ordered before the requested one, which is either the
    // match or the place to insert, so it also serves as the insertion hint.
    FormatMap::iterator found = m_Formats.lower_bound(layout);
    if (found != m_Formats.end() && std::memcmp(&found->first, &layout, sizeof(layout)) == 0)
        return found->second;
    MeshVertexFormat* format = ZentuNew<MeshVertexFormat>(kMemVertexData, ++m_LastID, layout, false);
    m_Formats.emplace_hint(found, layout, format);
    return format;
}

MeshVertexFormat* MeshVertexFormatManager::GetFormatForChannelMask(uint32_t channelMask)
{
    VertexChannelLayout layout;
    BuildInterleavedChannelLayout(channelMask, GetDefaultChannelFormats(), layout);
    return GetMeshVertexFormat(layout);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return *s_Manager.GetOrCreate();
}

MeshVertexFormat* GetStaticVertexFormat(StaticVertexFormat& holder)
{
    // The mask is read only while the pointer is null; changing it afterwards has no effect on the
    // format returned.
    if (holder.format == nullptr)
        holder.format = GetMeshVertexFormatManager().GetFormatForChannelMask(holder.channelMask);
    return holder.format;
}

void AddDefaultChannelStreamsForMissingChannels(MeshBuffers& buffers, uint32_t vertexCount, uint32_t shaderChannels,
                                                uint32_t meshChannels)
{
    // For example, shader channels 0x0F, mesh channels 0x09 and defaultable channels 0x06 leave
    // 0x06.
    const uint32_t missing = shaderChannels & ~meshChannels & GetGraphicsCaps().defaultableVertexChannels;
    GfxDevice* device = PeekGfxDevice();
    bool added[2] = {false, false};
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= missing; ++c)
    {
        if ((missing & (1u << c)) == 0)
            continue;
        const DefaultStreamKind kind = DefaultKindOf(c);
        // The stream limit is the same one at which CreateVertexDeclaration drops channels, and it
        // keeps the write below inside the streams array.
        if (added[kind] || buffers.streamCount >= kMaxVertexStreams)
            continue;
        added[kind] = true;
        // Without a device the slot is still taken, with a null buffer and the 8-byte stride of a
        // default vertex, so the stream count does not depend on the device.
        VertexStreamSource source = {nullptr, 8};
        if (device != nullptr)
            source = device->GetDefaultVertexBuffer(kind, vertexCount);
        buffers.streams[buffers.streamCount++] = source;
    }
}

void AddDefaultChannelStreams(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t shaderChannels,
                              uint32_t meshChannels)
{
    // The buffer must reach the last vertex the range can address, not just hold the range's own
    // count: base 100, first 20 and count 30 ask for 150 vertices.
    AddDefaultChannelStreamsForMissingChannels(buffers, range.baseVertex + range.firstVertex + range.vertexCount,
                                               shaderChannels, meshChannels);
}
