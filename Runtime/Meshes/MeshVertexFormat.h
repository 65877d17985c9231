#pragma once
// MeshVertexFormat: one layout of the eight vertex channels, shared by every mesh and every piece of
// dynamic geometry with byte-identical channel descriptors, with the device vertex declarations it
// has handed out cached per requested channel mask. Draw paths ask the format of their vertex data for
// the declaration matching the channels the applied pass reads; channels the pass reads but the data
// lacks are aliased to a lower texture-coordinate set, or read from the device's default-value
// buffers (GfxDevice::GetDefaultVertexBuffer) when the device can default them
// (GraphicsCaps::defaultableVertexChannels), or left absent.
//
// Main thread only, no lock (the device runs on the main thread). Costs: a declaration lookup is a
// binary search in a small sorted array and allocates nothing on a hit; a format lookup is one
// ordered-map search by the 32-byte key. Formats live until shutdown; declarations belong to the
// device.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

class MeshVertexFormat
{
public:
    // useRealDevice: ask the device that talks to the GPU instead of the main-thread device.
    MeshVertexFormat(uint32_t id, const VertexChannelLayout& layout, bool useRealDevice);
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    // The declaration for the requested channels, with an additional mesh's streams after this
    // format's when additional is given. The request is first restricted to the channels that can be
    // served (present here or in the additional format, defaultable by the device, or texture
    // coordinates that may alias), so requests differing elsewhere share one entry. Null when there
    // is no device or it makes no declaration.
    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* additional = nullptr);
    // 1 + the highest stream number of a present channel; 1 with no channel.
    uint32_t GetStreamCount() const;

    uint32_t GetID() const { return m_ID; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const VertexChannelLayout& GetChannelLayout() const { return m_Layout; }
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

private:
    struct DeclarationEntry
    {
        uint64_t key; // restricted mask | additional format's id << 32
        VertexDeclaration* declaration;
    };
    VertexDeclaration* CreateVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* additional) const;

    uint32_t m_ID;
    uint32_t m_AvailableChannels;
    VertexChannelLayout m_Layout;
    dynamic_array<DeclarationEntry> m_Declarations;
    bool m_UseRealDevice;
};

struct ChannelLayoutLess
{
    bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The format of an equal layout, else a new one with the next id (the first is 1).
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelLayout& layout);
    // The format of one interleaved stream holding the masked channels in their default formats.
    MeshVertexFormat* GetFormatForChannelMask(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    typedef std::map<VertexChannelLayout, MeshVertexFormat*, ChannelLayoutLess,
                     stl_allocator<std::pair<const VertexChannelLayout, MeshVertexFormat*>, kMemVertexData>>
        FormatMap;
    FormatMap m_Formats;
    uint32_t m_LastID = 0;
};

// The process-wide manager ("Managers" / "MeshVertexFormatManager"), made by the start-up callbacks
// and destroyed by the shut-down ones; made on demand when asked before start-up.
MeshVertexFormatManager& GetMeshVertexFormatManager();

// A holder of one channel mask and its shared format, fetched on first use and kept (the line, trail
// and GUI texture drawing keep one each).
struct StaticVertexFormat
{
    uint32_t channelMask;
    MeshVertexFormat* format;
};
MeshVertexFormat* GetStaticVertexFormat(StaticVertexFormat& holder);

// Appends one default-value stream per kind (normal and tangent; everything else) for the channels
// the shader reads, the mesh lacks and the device can default, sized for vertexCount vertices, in
// channel order: the same order in which the declaration numbers its default streams.
void AddDefaultChannelStreamsForMissingChannels(MeshBuffers& buffers, uint32_t vertexCount, uint32_t shaderChannels,
                                                uint32_t meshChannels);
// The same for a draw range: vertex count = base vertex + first vertex + vertex count.
void AddDefaultChannelStreams(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t shaderChannels,
                              uint32_t meshChannels);
