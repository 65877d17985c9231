#pragma once
// Vertex declarations of the OpenGL ES device and the binding of vertex channels to GL attributes.
//
// A declaration is a copy of the vertex channel layout it was made for; the cache hands out one
// declaration per distinct layout and owns them. BindVertexChannelsToAttributes points the GL vertex
// attributes at the channels a program reads, through the state cache (redundant calls never reach
// the driver), and disables the attribute arrays the draw does not feed.
//
// Attribute locations by target slot: 0 position, 1 colour (normalised), 2 normal, 4..11 texture
// coordinates 0..7 at locations 3..10, 12..27 generic attributes at 0..15 (normalised). Target 3
// (a texture coordinate without index) is refused with "Warning: unspecified texcoord bound\n"; a
// location at or above maxVertexAttribs with "Warning: Exceeds maximum vertex attributes.\n".
//
// GL context thread only. Binding costs one cache compare per channel.
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>

#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

enum
{
    kVertexAttributeTargetCount = 28
};

struct VertexDeclarationGLES
{
    VertexChannelLayout layout;
};

class VertexDeclarationCacheGLES
{
public:
    // The declaration of layout, made on first request; valid until the cache is destroyed or Clear.
    const VertexDeclarationGLES* GetDeclaration(const VertexChannelLayout& layout);
    void Clear() { m_Declarations.clear(); }
    size_t GetCount() const { return m_Declarations.size(); }

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const;
    };
    std::map<VertexChannelLayout, std::unique_ptr<VertexDeclarationGLES>, LayoutLess> m_Declarations;
};

// Which vertex channel (ShaderChannel) feeds each attribute target a program reads: the targets in
// targetMask, each from sourceChannel[target].
struct VertexAttributeSourcesGLES
{
    uint32_t targetMask = 0;
    int8_t sourceChannel[kVertexAttributeTargetCount] = {};
};

struct VertexStreamGLES
{
    const VertexBufferGLES* buffer;
    uint32_t stride;
};

// streams[0..streamCount): the draw's vertex streams. A channel whose stream index equals streamCount
// reads the device's constant-channel buffers instead (constantStreams[0] for the normal and tangent
// channels, [1] for the others, stride 8), which the caller has made at least vertexCount vertices long;
// with vertexCount 0 such channels are not bound. firstVertex offsets every attribute (0 with base-vertex
// draws).
// The inputs of one BindVertexChannelsToAttributes call and the API's attribute version after it: a
// draw with equal inputs while nothing else touched the attributes needs no rebinding.
struct VertexAttributeBindingKey
{
    const VertexDeclarationGLES* declaration;
    VertexAttributeSourcesGLES sources;
    uint32_t streamNames[kMaxVertexStreams];
    uint32_t strides[kMaxVertexStreams];
    uint32_t constantNames[2];
    uint32_t firstVertex;
    uint32_t streamCount;
    uint32_t hasVertices;
    uint32_t attributeVersion;
};
static_assert(std::has_unique_object_representations_v<VertexAttributeBindingKey>, "compared bytewise");

void BindVertexChannelsToAttributes(GLApi& api, const VertexAttributeSourcesGLES& sources,
                                    const VertexDeclarationGLES& declaration, const VertexStreamGLES* streams,
                                    uint32_t firstVertex, uint32_t streamCount, uint32_t vertexCount,
                                    const VertexStreamGLES constantStreams[2]);
