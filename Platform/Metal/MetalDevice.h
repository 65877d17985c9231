#pragma once
// The device of the CPU Metal stand-in and the immutable objects it makes: libraries compiled from
// shading-language source with their functions, render pipeline states, depth-stencil states and
// sampler states, plus buffers, textures and command queues (MetalResources.h,
// MetalCommandBuffer.h).
//
// Nothing here runs shader code. A library is checked by our own small front-end (comments,
// balanced brackets, "#error" and "#warning" directives, the vertex, fragment and kernel functions it
// declares); a pipeline state is validated against its functions and vertex layout; draws are then
// validated and recorded with their state by the render encoders.
//
// Validation errors (misuse that the real framework would reject or that would read out of bounds)
// are counted per device and logged, never abort: ValidationErrorCount lets tests see them.
//
// Threads: creating objects is safe from any thread; the completion thread runs command-buffer
// completion handlers after CompletionDelay.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"
#include "Platform/Metal/MetalTypes.h"

namespace mtl
{
class CommandQueue;

// The error a failed (or warned) creation hands back.
class Error : public Object
{
public:
    Error(std::string description, std::string failureReason)
        : m_Description(std::move(description)), m_FailureReason(std::move(failureReason))
    {
    }
    const std::string& LocalizedDescription() const { return m_Description; }
    const std::string& LocalizedFailureReason() const { return m_FailureReason; }

private:
    std::string m_Description;
    std::string m_FailureReason;
};

enum FunctionType : uint32_t
{
    FunctionTypeVertex = 1,
    FunctionTypeFragment = 2,
    FunctionTypeKernel = 3,
};

class Function : public Object
{
public:
    Function(std::string name, FunctionType type) : m_Name(std::move(name)), m_Type(type) {}
    const std::string& Name() const { return m_Name; }
    FunctionType GetFunctionType() const { return m_Type; }

private:
    std::string m_Name;
    FunctionType m_Type;
};

class Library : public Object
{
public:
    struct Entry
    {
        std::string name;
        FunctionType type;
    };
    explicit Library(std::vector<Entry> entries) : m_Entries(std::move(entries)) {}
    // A new function for a declared entry point; null for a name the source does not declare.
    Ref<Function> NewFunction(const std::string& name) const;
    const std::vector<Entry>& Entries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
};

struct VertexAttributeDescriptor
{
    VertexFormat format = VertexFormatInvalid;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};
struct VertexBufferLayoutDescriptor
{
    uint32_t stride = 0;
    VertexStepFunction stepFunction = VertexStepFunctionPerVertex;
    uint32_t stepRate = 1;
};
enum
{
    kMaxVertexAttributes = 31,
    kMaxBufferArguments = 31,
    kMaxColorAttachments = 8,
    kMaxTextureArguments = 32,
    kMaxSamplerArguments = 16,
};
struct VertexDescriptor
{
    VertexAttributeDescriptor attributes[kMaxVertexAttributes];
    VertexBufferLayoutDescriptor layouts[kMaxBufferArguments];
};

struct RenderPipelineColorAttachmentDescriptor
{
    PixelFormat pixelFormat = PixelFormatInvalid;
    bool blendingEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperationAdd;
    BlendOperation alphaBlendOperation = BlendOperationAdd;
    BlendFactor sourceRGBBlendFactor = BlendFactorOne;
    BlendFactor sourceAlphaBlendFactor = BlendFactorOne;
    BlendFactor destinationRGBBlendFactor = BlendFactorZero;
    BlendFactor destinationAlphaBlendFactor = BlendFactorZero;
    uint32_t writeMask = ColorWriteMaskAll;
};

struct RenderPipelineDescriptor
{
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    bool hasVertexDescriptor = false;
    VertexDescriptor vertexDescriptor;
    RenderPipelineColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    PixelFormat depthAttachmentPixelFormat = PixelFormatInvalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormatInvalid;
    uint32_t sampleCount = 1;
    std::string label;
};

class RenderPipelineState : public Object
{
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& descriptor) : m_Descriptor(descriptor)
    {
        SetLabel(descriptor.label);
    }
    const RenderPipelineDescriptor& Descriptor() const { return m_Descriptor; }

private:
    RenderPipelineDescriptor m_Descriptor;
};

struct StencilDescriptor
{
    CompareFunction stencilCompareFunction = CompareFunctionAlways;
    StencilOperation stencilFailureOperation = StencilOperationKeep;
    StencilOperation depthFailureOperation = StencilOperationKeep;
    StencilOperation depthStencilPassOperation = StencilOperationKeep;
    uint32_t readMask = 0xFFFFFFFFu;
    uint32_t writeMask = 0xFFFFFFFFu;
};
struct DepthStencilDescriptor
{
    CompareFunction depthCompareFunction = CompareFunctionAlways;
    bool depthWriteEnabled = false;
    bool hasFrontFaceStencil = false; // without one the face has no stencil test
    StencilDescriptor frontFaceStencil;
    bool hasBackFaceStencil = false;
    StencilDescriptor backFaceStencil;
    std::string label;
};
class DepthStencilState : public Object
{
public:
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor) : m_Descriptor(descriptor)
    {
        SetLabel(descriptor.label);
    }
    const DepthStencilDescriptor& Descriptor() const { return m_Descriptor; }

private:
    DepthStencilDescriptor m_Descriptor;
};

struct SamplerDescriptor
{
    SamplerMinMagFilter minFilter = SamplerMinMagFilterNearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilterNearest;
    SamplerMipFilter mipFilter = SamplerMipFilterNotMipmapped;
    uint32_t maxAnisotropy = 1;
    SamplerAddressMode sAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressModeClampToEdge;
    std::string label;
};
class SamplerState : public Object
{
public:
    explicit SamplerState(const SamplerDescriptor& descriptor) : m_Descriptor(descriptor)
    {
        SetLabel(descriptor.label);
    }
    const SamplerDescriptor& Descriptor() const { return m_Descriptor; }

private:
    SamplerDescriptor m_Descriptor;
};

class Device : public Object
{
public:
    explicit Device(std::string name);

    const std::string& Name() const { return m_Name; }

    Ref<Buffer> NewBuffer(size_t length);
    Ref<Buffer> NewBuffer(const void* bytes, size_t length);
    // Null (and a validation error) for a descriptor the device cannot make: invalid format, zero
    // size, a sample count other than 1, 2 or 4, a level count above the full chain.
    Ref<Texture> NewTexture(const TextureDescriptor& descriptor);
    // Compiles source. Errors give a null library and an error; warnings give a library and an error.
    Ref<Library> NewLibrary(const std::string& source, Ref<Error>& error);
    // Null with an error when the functions, the vertex layout or the formats do not fit together.
    Ref<RenderPipelineState> NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, Ref<Error>& error);
    Ref<DepthStencilState> NewDepthStencilState(const DepthStencilDescriptor& descriptor);
    Ref<SamplerState> NewSamplerState(const SamplerDescriptor& descriptor);
    Ref<CommandQueue> NewCommandQueue();

    // Counts and logs ("Metal validation: ...") one misuse.
    void ReportValidationError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint32_t ValidationErrorCount() const { return m_ValidationErrors.load(); }

    // How long the simulated GPU takes before a committed command buffer completes (its handlers run
    // on the completion thread then). 0 by default; tests raise it to show that nothing waits.
    void SetCompletionDelay(std::chrono::microseconds delay) { m_CompletionDelayUs.store(delay.count()); }
    std::chrono::microseconds CompletionDelay() const { return std::chrono::microseconds(m_CompletionDelayUs.load()); }

private:
    std::string m_Name;
    std::atomic<uint32_t> m_ValidationErrors{0};
    std::atomic<int64_t> m_CompletionDelayUs{0};
};

// The system's default device: the stand-in always has one (named "Zentu CPU Metal").
Ref<Device> CreateSystemDefaultDevice();
} // namespace mtl
