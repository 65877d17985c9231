/*
 * Layouts are interned by their raw bytes, so equal layouts yield the same declaration pointer and
 * callers can compare pointers. Binding then walks the target mask, follows each target through
 * its source channel to a stream, and sets one GL attribute per usable channel. Channels that
 * cannot be fed are skipped, and a closing pass over the locations turns off the arrays this call
 * did not set.
 */
#include "Runtime/GfxDevice/GLES/VertexDeclarationGLES.h"

#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"

// The order means nothing beyond telling layouts apart. It compares whole objects, so any padding
// in the layout would count as well.
bool VertexDeclarationCacheGLES::LayoutLess::operator()(const VertexChannelLayout& a,
                                                        const VertexChannelLayout& b) const
{
    return std::memcmp(&a, &b, sizeof(VertexChannelLayout)) < 0;
}

const VertexDeclarationGLES* VertexDeclarationCacheGLES::GetDeclaration(const VertexChannelLayout& layout)
{
    // operator[] inserts an empty entry for a new layout, so one lookup serves both the hit and
    // the miss.
    std::unique_ptr<VertexDeclarationGLES>& entry = m_Declarations[layout];
    if (entry == nullptr)
        entry = std::make_unique<VertexDeclarationGLES>(VertexDeclarationGLES{layout});
    return entry.get();
}

namespace
{
// The attribute location of a target slot, -1 for the unindexed texture coordinate.
int AttributeLocation(int target, bool& normalised)
{
    normalised = target == 1 || target >= 12;
    if (target <= 2)
        return target;
    if (target == 3)
        return -1;
    // Closes the gap left by target 3: target 4 goes to location 3, target 11 to 10.
    if (target <= 11)
        return target - 1;
    return target - 12;
}
} // namespace

void BindVertexChannelsToAttributes(GLApi& api, const VertexAttributeSourcesGLES& sources,
                                    const VertexDeclarationGLES& declaration, const VertexStreamGLES* streams,
                                    uint32_t firstVertex, uint32_t streamCount, uint32_t vertexCount,
                                    const VertexStreamGLES constantStreams[2])
{
    const int maxAttributes = api.Caps().maxVertexAttribs;
    uint32_t used = 0;
    // The shift ends the loop once no requested target remains at or above this one.
    for (int target = 0; target < kVertexAttributeTargetCount && (sources.targetMask >> target) != 0; ++target)
    {
        if ((sources.targetMask & (1u << target)) == 0)
            continue;
        const int channel = sources.sourceChannel[target];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration.layout.channels[channel];
        if (info.dimension == 0 || info.stream > streamCount || (info.stream == streamCount && vertexCount == 0))
            continue;
        const bool constant = info.stream == streamCount;
        const VertexStreamGLES& stream =
            constant ? constantStreams[channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 0 : 1]
                     : streams[info.stream];
        if (stream.buffer == nullptr)
            continue;
        const uint32_t stride = constant ? 8u : stream.stride;
        const DataBufferGLES* data = stream.buffer->GetDataBuffer();
        const GLuint name = data != nullptr ? data->GetName() : 0;
        const int components = info.format == kChannelFormatColor ? 4 : info.dimension;
        bool normalised = false;
        const int location = AttributeLocation(target, normalised);
        if (location < 0)
        {
            PrintToConsole("Warning: unspecified texcoord bound\n");
            continue;
        }
        // Raw 32-bit data overrides the normalised choice, because its bits must arrive as
        // integers.
        int kind = normalised ? kGLAttributeNormalized : kGLAttributeFloat;
        if (info.format == kChannelFormatRaw32)
            kind = kGLAttributeInteger;
        if (location >= maxAttributes)
        {
            PrintToConsole("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        // Computed in 64 bits: first vertex 100, stride 32 and channel offset 12 give byte 3212.
        api.SetVertexAttribute(location, name, kind, components, info.format, static_cast<int>(stride),
                               info.offset + static_cast<uint64_t>(firstVertex) * stride);
        used |= 1u << location;
    }
    // Starts at 1, so location 0 is never disabled here.
    for (int location = 1; location < maxAttributes && location < kGLMaxVertexAttributes; ++location)
        if ((used & (1u << location)) == 0)
            api.DisableVertexAttribute(location);
}
