#pragma once
// Command queues, command buffers and the render and blit encoders of the CPU Metal stand-in.
//
// Encoding only records. Commit executes the command buffer on the committing thread, in encoding
// order: each render pass performs its attachments' load actions (clear writes the clear value into
// the texture, load keeps it, don't-care leaves memory as it is), its draws are validated and kept
// as DrawRecords with the state they were issued with (nothing is rasterised), and its store
// actions run at the end (a multisample resolve averages the samples into the resolve texture).
// Blits copy texture memory and generate mip levels. Presents hand the drawable to its layer. The
// buffer then completes after the device's completion delay: its status becomes completed and its
// completion handlers run on the completion thread; WaitUntilCompleted blocks until then.
//
// An encoder must be ended before the next one is made from the same command buffer, and a
// command buffer is committed once; breaking either rule is a validation error and the call does
// nothing.
//
// Threads: one thread encodes and commits a command buffer; handlers run on the completion thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "Platform/Metal/MetalDevice.h"

namespace mtl
{
class Drawable;
class CommandBuffer;

struct RenderPassAttachmentDescriptor
{
    Ref<Texture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    uint32_t depthPlane = 0;
    LoadAction loadAction = LoadActionDontCare;
    StoreAction storeAction = StoreActionDontCare;
    Ref<Texture> resolveTexture;
    uint32_t resolveLevel = 0;
    uint32_t resolveSlice = 0;
};
struct RenderPassColorAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    ClearColor clearColor = {0.0, 0.0, 0.0, 1.0};
};
struct RenderPassDepthAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};
struct RenderPassStencilAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};
struct RenderPassDescriptor
{
    RenderPassColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

// What the render encoder recorded for one draw: the call and the state it was issued with. Only
// the first slots of each kind are kept (the engine's device uses vertex buffers 0 to 5, fragment
// buffer 0 and the first texture units); later slots are accepted but not recorded, which keeps a
// record small enough to copy per draw.
enum
{
    kRecordedVertexBuffers = 6,
    kRecordedFragmentBuffers = 2,
    kRecordedTextures = 4,
};
struct BufferBinding
{
    Borrowed<Buffer> buffer;
    size_t offset = 0;
};
struct DrawRecord
{
    PrimitiveType primitiveType = PrimitiveTypeTriangle;
    bool indexed = false;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    IndexType indexType = IndexTypeUInt16;
    BufferBinding indexBuffer;
    Borrowed<RenderPipelineState> pipeline;
    Borrowed<DepthStencilState> depthStencil;
    uint32_t stencilReference = 0;
    CullMode cullMode = CullModeNone;
    Winding frontFacing = WindingClockwise;
    TriangleFillMode fillMode = TriangleFillModeFill;
    float depthBias = 0.0f;
    float slopeScale = 0.0f;
    Viewport viewport = {};
    ScissorRect scissor = {};
    BufferBinding vertexBuffers[kRecordedVertexBuffers];
    BufferBinding fragmentBuffers[kRecordedFragmentBuffers];
    Borrowed<Texture> vertexTextures[kRecordedTextures];
    Borrowed<Texture> fragmentTextures[kRecordedTextures];
    Borrowed<SamplerState> fragmentSamplers[kRecordedTextures];
};
static_assert(std::is_trivially_copyable_v<DrawRecord>, "draw records are copied per draw");

// The draws of a pass in fixed blocks: appending never moves the records already kept (a growing
// array would copy them all again and again in a pass of thousands of draws).
class DrawRecordList
{
public:
    static constexpr size_t kBlockSize = 64;

    DrawRecord& Append(const DrawRecord& record)
    {
        if (m_Size % kBlockSize == 0)
            m_Blocks.push_back(std::make_unique<DrawRecord[]>(kBlockSize));
        DrawRecord& slot = m_Blocks.back()[m_Size % kBlockSize];
        slot = record;
        ++m_Size;
        return slot;
    }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const DrawRecord& operator[](size_t i) const { return m_Blocks[i / kBlockSize][i % kBlockSize]; }
    const DrawRecord& at(size_t i) const
    {
        if (i >= m_Size)
            throw std::out_of_range("DrawRecordList::at");
        return (*this)[i];
    }
    const DrawRecord& back() const { return (*this)[m_Size - 1]; }

private:
    std::vector<std::unique_ptr<DrawRecord[]>> m_Blocks;
    size_t m_Size = 0;
};

// One render pass as executed: its descriptor, its draws and every encoder call count. The pass keeps
// every object its draws used alive (retained once each time a binding changes to it).
struct RenderPassRecord
{
    RenderPassDescriptor descriptor;
    DrawRecordList draws;
    std::vector<Ref<Object>> retained;
    uint32_t stateCalls = 0; // every set...: call, for tests that check caching
    std::string label;
};

class RenderCommandEncoder : public Object
{
public:
    RenderCommandEncoder(CommandBuffer& owner, RenderPassRecord& pass);

    void SetViewport(const Viewport& viewport);
    void SetScissorRect(const ScissorRect& rect);
    void SetRenderPipelineState(RenderPipelineState* pipeline);
    void SetDepthStencilState(DepthStencilState* state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(CullMode mode);
    void SetFrontFacingWinding(Winding winding);
    void SetDepthBias(float bias, float slopeScale, float clamp);
    void SetTriangleFillMode(TriangleFillMode mode);
    void SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetVertexTexture(Texture* texture, uint32_t index);
    void SetFragmentTexture(Texture* texture, uint32_t index);
    void SetVertexSamplerState(SamplerState* sampler, uint32_t index);
    void SetFragmentSamplerState(SamplerState* sampler, uint32_t index);
    void DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount);
    void DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType, Buffer* indexBuffer,
                               size_t indexBufferOffset);
    void EndEncoding();

    bool IsEnded() const { return m_Ended; }
    // The state the next draw records (tests read it back).
    const DrawRecord& CurrentState() const { return m_State; }

private:
    bool CheckOpen(const char* operation);
    // Keeps object alive with the pass when a binding changes to it.
    template <class T> void Bind(Borrowed<T>& slot, T* object);
    bool ValidateDraw(uint32_t firstVertex, uint32_t vertexEnd);

    CommandBuffer* m_Owner;
    RenderPassRecord* m_Pass;
    DrawRecord m_State;
    bool m_Ended = false;
};

class BlitCommandEncoder : public Object
{
public:
    explicit BlitCommandEncoder(CommandBuffer& owner) : m_Owner(&owner) {}
    // Same pixel format and sample count on both sides; both regions inside their textures.
    void CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin,
                         Size sourceSize, Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel,
                         Origin destinationOrigin);
    // Box-filters every level from the one above it (8-bit unorm, half and float colour formats).
    void GenerateMipmaps(Texture* texture);
    void EndEncoding();
    bool IsEnded() const { return m_Ended; }

private:
    CommandBuffer* m_Owner;
    bool m_Ended = false;
};

enum CommandBufferStatus : uint32_t
{
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusCommitted = 2,
    CommandBufferStatusCompleted = 4,
};

class CommandBuffer : public Object
{
public:
    explicit CommandBuffer(Device& device) : m_Device(&device) {}

    // Null (a validation error) while another encoder is open or after commit.
    Ref<RenderCommandEncoder> RenderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor);
    Ref<BlitCommandEncoder> BlitCommandEncoderNew();
    void AddCompletedHandler(std::function<void(CommandBuffer&)> handler);
    void PresentDrawable(Drawable* drawable);
    void Commit();
    void WaitUntilCompleted();
    CommandBufferStatus Status() const;

    Device& GetDevice() const { return *m_Device; }
    // Every render pass encoded so far, with its recorded draws (filled as it is encoded).
    const std::vector<std::unique_ptr<RenderPassRecord>>& RenderPasses() const { return m_Passes; }

    // For the encoders.
    void Enqueue(std::function<void()> command) { m_Commands.push_back(std::move(command)); }
    bool IsCommitted() const { return m_Committed; }
    void EncoderEnded() { m_OpenEncoder = nullptr; }

private:
    friend class CompletionThread;
    bool CanEncode(const char* operation);
    void Complete();

    Device* m_Device;
    std::vector<std::function<void()>> m_Commands;
    std::vector<std::unique_ptr<RenderPassRecord>> m_Passes;
    std::vector<std::function<void(CommandBuffer&)>> m_Handlers;
    Object* m_OpenEncoder = nullptr;
    bool m_Committed = false;
    mutable std::mutex m_Mutex;
    std::condition_variable m_CompletedSignal;
    CommandBufferStatus m_Status = CommandBufferStatusNotEnqueued;
};

class CommandQueue : public Object
{
public:
    explicit CommandQueue(Device& device) : m_Device(&device) {}
    Ref<CommandBuffer> NewCommandBuffer() { return MakeRef<CommandBuffer>(*m_Device); }
    Device& GetDevice() const { return *m_Device; }

private:
    Ref<Device> m_Device;
};

// Blocks until every command buffer committed so far has completed and the completion thread has
// released it. Whoever tears down what those buffers' handlers touch (a device, the process's
// memory) waits on this first.
void WaitForCommittedCommandBuffers();
} // namespace mtl
