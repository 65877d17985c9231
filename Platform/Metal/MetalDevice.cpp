/*
 * Creates the device and the objects made from it, checking descriptors before anything is built.
 * Bad input is answered in three ways: a texture is reported as a validation error and comes back
 * null, a sampler is reported but still made with a corrected value, and a pipeline fills in an
 * Error for the caller without touching the validation count. Functions looked up in a Library go
 * into a pipeline descriptor, so a failed lookup surfaces when the pipeline is made.
 */
#include "Platform/Metal/MetalDevice.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace mtl
{
Device::Device(std::string name) : m_Name(std::move(name)) {}

// Each call builds a new Device instead of handing back a shared one.
Ref<Device> CreateSystemDefaultDevice()
{
    return MakeRef<Device>("Zentu CPU Metal");
}

void Device::ReportValidationError(const char* format, ...)
{
    // Counted before formatting, so an error adds to the total whatever becomes of its text.
    m_ValidationErrors.fetch_add(1);
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // Bounded by the buffer: text beyond 1023 characters is cut off and the result stays
    // terminated.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    PrintErrorToConsole("Metal validation: %s\n", message);
}

// Passes null as the source bytes, where the overload below passes the caller's pointer. Neither
// checks the length here.
Ref<Buffer> Device::NewBuffer(size_t length)
{
    return MakeRef<Buffer>(*this, length, nullptr);
}

Ref<Buffer> Device::NewBuffer(const void* bytes, size_t length)
{
    return MakeRef<Buffer>(*this, length, bytes);
}

Ref<Texture> Device::NewTexture(const TextureDescriptor& d)
{
    const PixelFormatInfo info = GetPixelFormatInfo(d.pixelFormat);
    // Depth lengthens the mip chain only for 3D textures.
    uint32_t largest = d.width > d.height ? d.width : d.height;
    if (d.textureType == TextureType3D && d.depth > largest)
        largest = d.depth;
    // Counts the halvings down to 1: a 256 x 64 texture gives 256, 128, ... 1, so 9 levels at
    // most.
    uint32_t fullChain = 0;
    for (uint32_t size = largest; size != 0; size >>= 1)
        ++fullChain;
    const bool multisample = d.textureType == TextureType2DMultisample;
    // The first failing test names the problem, so a zero size is reported as such and not as a
    // bad level count.
    const char* problem = nullptr;
    if (!info.isValid)
        problem = "invalid pixel format";
    else if (d.width == 0 || d.height == 0 || d.depth == 0 || d.arrayLength == 0)
        problem = "zero size";
    else if (d.width > 16384 || d.height > 16384 || d.depth > 2048)
        problem = "size above the device limits";
    else if (d.mipmapLevelCount == 0 || d.mipmapLevelCount > fullChain)
        problem = "mipmap level count outside the chain";
    else if (d.sampleCount != 1 && d.sampleCount != 2 && d.sampleCount != 4)
        problem = "sample count other than 1, 2 or 4";
    else if (multisample != (d.sampleCount > 1))
        problem = "sample count does not match the texture type";
    else if (d.textureType == TextureTypeCube && d.width != d.height)
        problem = "cube faces are not square";
    if (problem != nullptr)
    {
        ReportValidationError("newTexture: %s (%s, %u x %u x %u, %u levels, %u samples)", problem,
                              PixelFormatName(d.pixelFormat), d.width, d.height, d.depth, d.mipmapLevelCount,
                              d.sampleCount);
        return {};
    }
    return MakeRef<Texture>(*this, d);
}

Ref<DepthStencilState> Device::NewDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    return MakeRef<DepthStencilState>(descriptor);
}

Ref<SamplerState> Device::NewSamplerState(const SamplerDescriptor& descriptor)
{
    SamplerDescriptor clamped = descriptor;
    // The caller still gets a sampler: 0 becomes 1 and 40 becomes 16. The message quotes the value
    // originally asked for.
    if (clamped.maxAnisotropy == 0 || clamped.maxAnisotropy > 16)
    {
        ReportValidationError("newSamplerState: anisotropy %u outside 1..16", descriptor.maxAnisotropy);
        clamped.maxAnisotropy = clamped.maxAnisotropy == 0 ? 1 : 16;
    }
    return MakeRef<SamplerState>(clamped);
}

// The queue holds its device through a Ref, but the command buffers it makes keep a plain pointer,
// so the device must outlive them.
Ref<CommandQueue> Device::NewCommandQueue()
{
    return MakeRef<CommandQueue>(*this);
}

// Exact, case-sensitive match; the first entry wins if names repeat. An unknown name gives null
// without a validation error.
Ref<Function> Library::NewFunction(const std::string& name) const
{
    for (const Entry& entry : m_Entries)
        if (entry.name == name)
            return MakeRef<Function>(entry.name, entry.type);
    return {};
}

Ref<RenderPipelineState> Device::NewRenderPipelineState(const RenderPipelineDescriptor& d, Ref<Error>& error)
{
    // Cleared first so an error left from an earlier call can't be mistaken for this one's; it
    // stays null on success.
    error.Reset();
    // An empty reason means no fault so far. Both loops below stop once it is set, so the first
    // fault found is the one returned.
    char reason[256] = {};
    // A vertex function is required, while a null fragment function is accepted.
    if (!d.vertexFunction)
        std::snprintf(reason, sizeof(reason), "No vertex function was set");
    else if (d.vertexFunction->GetFunctionType() != FunctionTypeVertex)
        std::snprintf(reason, sizeof(reason), "Function '%s' is not a vertex function",
                      d.vertexFunction->Name().c_str());
    else if (d.fragmentFunction && d.fragmentFunction->GetFunctionType() != FunctionTypeFragment)
        std::snprintf(reason, sizeof(reason), "Function '%s' is not a fragment function",
                      d.fragmentFunction->Name().c_str());
    else if (d.sampleCount != 1 && d.sampleCount != 2 && d.sampleCount != 4)
        std::snprintf(reason, sizeof(reason), "Sample count %u is not supported", d.sampleCount);
    else if (d.depthAttachmentPixelFormat != PixelFormatInvalid &&
             !GetPixelFormatInfo(d.depthAttachmentPixelFormat).isDepth)
        std::snprintf(reason, sizeof(reason), "%s is not a depth format",
                      PixelFormatName(d.depthAttachmentPixelFormat));
    else if (d.stencilAttachmentPixelFormat != PixelFormatInvalid &&
             !GetPixelFormatInfo(d.stencilAttachmentPixelFormat).isStencil)
        std::snprintf(reason, sizeof(reason), "%s is not a stencil format",
                      PixelFormatName(d.stencilAttachmentPixelFormat));
    // An invalid format marks an unused slot, which passes unless blending is enabled on it.
    for (int i = 0; i < kMaxColorAttachments && reason[0] == 0; ++i)
    {
        const RenderPipelineColorAttachmentDescriptor& a = d.colorAttachments[i];
        const PixelFormatInfo info = GetPixelFormatInfo(a.pixelFormat);
        if (a.pixelFormat != PixelFormatInvalid &&
            (!info.isValid || info.bytesPerPixel == 0 || info.isDepth || info.isStencil))
            std::snprintf(reason, sizeof(reason), "Colour attachment %d has the non-renderable format %s", i,
                          PixelFormatName(a.pixelFormat));
        else if (a.blendingEnabled && a.pixelFormat == PixelFormatInvalid)
            std::snprintf(reason, sizeof(reason), "Blending is enabled on colour attachment %d without a format", i);
    }
    if (d.hasVertexDescriptor)
        for (int i = 0; i < kMaxVertexAttributes && reason[0] == 0; ++i)
        {
            const VertexAttributeDescriptor& a = d.vertexDescriptor.attributes[i];
            if (a.format == VertexFormatInvalid)
                continue;
            // Must come before the layout lookup, which uses this index.
            if (a.bufferIndex >= kMaxBufferArguments)
            {
                std::snprintf(reason, sizeof(reason), "Attribute %d reads buffer %u", i, a.bufferIndex);
                break;
            }
            const VertexBufferLayoutDescriptor& layout = d.vertexDescriptor.layouts[a.bufferIndex];
            // A zero stride is accepted only for constant stepping. Otherwise the attribute must
            // end within the stride: 12 bytes at offset 12 end at 24, which fits stride 24 but not
            // 20.
            if (layout.stepFunction != VertexStepFunctionConstant && layout.stride == 0)
                std::snprintf(reason, sizeof(reason), "Attribute %d reads buffer %u, which has no layout", i,
                              a.bufferIndex);
            else if (layout.stride != 0 && a.offset + VertexFormatBytes(a.format) > layout.stride)
                std::snprintf(reason, sizeof(reason), "Attribute %d at offset %u does not fit stride %u", i, a.offset,
                              layout.stride);
        }
    if (reason[0] != 0)
    {
        error = MakeRef<Error>("Failed to create render pipeline state", reason);
        return {};
    }
    return MakeRef<RenderPipelineState>(d);
}
} // namespace mtl
