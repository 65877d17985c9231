/*
 * Records passes, draws and copies into a command buffer, runs the queued commands on the thread
 * that calls Commit, and signals completion later from another thread. A command buffer has one
 * encoder open at a time; encoders check their calls, then add draw records to the pass or
 * closures to the owner's command list. Commit runs that list in order and hands the buffer to the
 * completion thread, which calls the handlers and then wakes the waiters. Failed checks are
 * reported through the device, and the rejected work is not recorded.
 */
#include "Platform/Metal/MetalCommandBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <thread>

#include "Platform/Metal/MetalLayer.h"
#include "Platform/Metal/MetalPixelOps.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace mtl
{
// ==== Completion thread ==========================================================================
// One thread for the process completes committed command buffers in commit order, each no earlier
// than its device's completion delay after its commit.
class CompletionThread
{
public:
    // The instance, and with it the thread, comes into being at the first call. The flag is raised
    // after construction, so a true Started() means there is an instance to talk to.
    static CompletionThread& Get()
    {
        static CompletionThread instance;
        s_Started.store(true, std::memory_order_release);
        return instance;
    }
    // Answers without creating the instance, which Get() would do.
    static bool Started() { return s_Started.load(std::memory_order_acquire); }
    // The queue holds its own reference, so a buffer lives until it is completed even when its
    // creator lets go of it right after the commit.
    void Schedule(Ref<CommandBuffer> buffer, std::chrono::steady_clock::time_point due)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back({std::move(buffer), due});
        m_Signal.notify_one();
    }
    // Waits for the queue and for the buffer in progress, and buffers scheduled meanwhile prolong
    // the wait. It must not be called from a completed handler: m_Completing stays set until the
    // handler returns, so the wait would never end.
    void WaitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [this] { return m_Queue.empty() && !m_Completing; });
    }
    // The flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. Run() then finishes what is queued before it returns and the
    // join succeeds.
    ~CompletionThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
            m_Signal.notify_one();
        }
        m_Thread.join();
    }

private:
    struct Pending
    {
        Ref<CommandBuffer> buffer;
        std::chrono::steady_clock::time_point due;
    };
    CompletionThread() : m_Thread([this] { Run(); }) {}
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            // With something queued a stop request does not end the loop; the thread leaves only
            // when the queue is empty as well.
            m_Signal.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Queue.empty())
                return; // stopping with nothing left
            // Only the front is looked at, which keeps commit order when delays differ: with the
            // first buffer due at 10 ms and the second at 4 ms, the second completes right after
            // the first. Stopping skips the remaining delays.
            const auto due = m_Queue.front().due;
            if (!m_Stop && std::chrono::steady_clock::now() < due)
            {
                m_Signal.wait_until(lock, due);
                // The wait may end early, through a new buffer, a stop or a spurious wake-up, so
                // everything is tested again.
                continue;
            }
            Ref<CommandBuffer> buffer = std::move(m_Queue.front().buffer);
            m_Queue.pop_front();
            m_Completing = true;
            // Handlers run without the queue's mutex, so one that commits another command buffer
            // can get through Schedule() without a deadlock.
            lock.unlock();
            buffer->Complete();
            // Released before m_Completing is cleared: this may be the last reference, and whoever
            // waits for idle relies on the buffer and what it holds being gone by then.
            buffer.Reset();
            lock.lock();
            m_Completing = false;
            if (m_Queue.empty())
                m_Idle.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Signal;
    std::condition_variable m_Idle;
    std::deque<Pending> m_Queue;
    bool m_Completing = false; // a buffer taken off the queue is still being completed or released
    bool m_Stop = false;
    // Declared after the mutex, the signals and the flags, because members are built in
    // declaration order and the thread uses them as soon as it starts.
    std::thread m_Thread;
    static std::atomic<bool> s_Started;
};

std::atomic<bool> CompletionThread::s_Started{false};

namespace
{
// Buffers still in flight when the program shuts down are released into the engine's allocators:
// finish them while those still exist (the thread itself only stops after main returns).
void FinishCommittedCommandBuffersAtShutdown(void*)
{
    // A run that committed nothing has no thread, and Get() would start one in the middle of
    // shutdown just to find an empty queue.
    if (CompletionThread::Started())
        CompletionThread::Get().WaitUntilIdle();
}

const InitCleanupRegistration s_ShutdownWait(nullptr, &FinishCommittedCommandBuffersAtShutdown);
} // namespace

// Covers the buffers of every device, since they share one completion thread. Unlike the shutdown
// hook it starts that thread if there is none yet, and then returns at once.
void WaitForCommittedCommandBuffers()
{
    CompletionThread::Get().WaitUntilIdle();
}

// ==== Command buffer ================================================================================
bool CommandBuffer::CanEncode(const char* operation)
{
    // Commit has already run and cleared the command list, so a command recorded now would never
    // execute.
    if (m_Committed)
    {
        m_Device->ReportValidationError("%s on a committed command buffer", operation);
        return false;
    }
    // Encoders put their commands into one shared list; one open encoder at a time keeps the
    // commands of a pass together and in the order of encoding.
    if (m_OpenEncoder != nullptr)
    {
        m_Device->ReportValidationError("%s while another encoder is open", operation);
        return false;
    }
    return true;
}

namespace
{
// Attachments are written at their level and slice (3D textures: the depth plane), every sample.
void ForEachAttachmentImage(const RenderPassAttachmentDescriptor& a, const std::function<void(uint8_t*, size_t)>& f)
{
    Texture& texture = *a.texture;
    // Bytes of one depth plane at this level, which is also the step between planes: 64 x 64
    // pixels of 4 bytes make 16384, so plane 2 starts at byte 32768.
    const size_t plane =
        PixelFormatImageBytes(texture.GetPixelFormat(), texture.LevelWidth(a.level), texture.LevelHeight(a.level));
    for (uint32_t sample = 0; sample < texture.SampleCount(); ++sample)
        if (uint8_t* image = texture.ImageData(a.slice, a.level, sample))
            f(image + size_t(a.depthPlane) * plane, plane);
}

// Encodes the clear value into a single pixel and repeats it over the plane of each sample. When
// the value cannot be encoded for the format, the attachment keeps its contents.
void ClearAttachment(const RenderPassAttachmentDescriptor& a, const ClearColor& color, double depth, uint32_t stencil)
{
    // Room for the widest plain pixel, four 32-bit channels.
    uint8_t pixel[16];
    const PixelFormat format = a.texture->GetPixelFormat();
    if (!EncodeClearValue(format, color, depth, stencil, pixel, sizeof(pixel)))
        return;
    const size_t pixelBytes = GetPixelFormatInfo(format).bytesPerPixel;
    ForEachAttachmentImage(a,
                           [&](uint8_t* image, size_t bytes)
                           {
                               for (size_t offset = 0; offset < bytes; offset += pixelBytes)
                                   std::memcpy(image + offset, pixel, pixelBytes);
                           });
}

// Averages the samples of one level into a single-sample texture. It runs during Commit, so a
// mismatch of format or size is reported then and not when the pass is created; the target is left
// as it was.
void ResolveAttachment(Device& device, const RenderPassAttachmentDescriptor& a)
{
    Texture& source = *a.texture;
    Texture* target = a.resolveTexture.Get();
    if (target == nullptr || target->GetPixelFormat() != source.GetPixelFormat() ||
        target->LevelWidth(a.resolveLevel) != source.LevelWidth(a.level) ||
        target->LevelHeight(a.resolveLevel) != source.LevelHeight(a.level) || target->SampleCount() != 1)
    {
        device.ReportValidationError("multisample resolve of \"%s\" without a matching resolve texture",
                                     source.Label().c_str());
        return;
    }
    uint8_t* destination = target->ImageData(a.resolveSlice, a.resolveLevel);
    if (destination == nullptr)
        return;
    const uint8_t* samples[4] = {};
    // The count is capped to the length of the pointer array above.
    const int count = int(std::min<uint32_t>(source.SampleCount(), 4));
    for (int s = 0; s < count; ++s)
        samples[s] = source.ImageData(a.slice, a.level, uint32_t(s));
    const size_t pixels = size_t(source.LevelWidth(a.level)) * source.LevelHeight(a.level);
    // Rows follow each other without padding, so the level can be averaged as one run of width
    // times height pixels.
    AveragePixels(source.GetPixelFormat(), samples, count, destination, pixels);
}

// A missing attachment is fine, since a pass need not fill its slots. For a present one the level,
// slice and plane must exist, because the clear and resolve steps compute addresses from them
// without testing again.
bool CheckAttachment(Device& device, const RenderPassAttachmentDescriptor& a, const char* which)
{
    if (!a.texture)
        return true;
    const Texture& t = *a.texture;
    if (a.level >= t.MipmapLevelCount() || a.slice >= t.SliceCount() || a.depthPlane >= t.LevelDepth(a.level))
    {
        device.ReportValidationError("%s attachment level %u slice %u outside \"%s\"", which, a.level, a.slice,
                                     t.Label().c_str());
        return false;
    }
    if (a.storeAction == StoreActionMultisampleResolve && !a.resolveTexture)
    {
        device.ReportValidationError("%s attachment resolves without a resolve texture", which);
        return false;
    }
    return true;
}
} // namespace

// Checks the whole descriptor before it records anything, so a refused pass leaves no trace in the
// command list. The caller gets an empty reference then and has to test for it.
Ref<RenderCommandEncoder> CommandBuffer::RenderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor)
{
    if (!CanEncode("renderCommandEncoderWithDescriptor"))
        return {};
    bool valid = CheckAttachment(*m_Device, descriptor.depthAttachment, "depth") &&
                 CheckAttachment(*m_Device, descriptor.stencilAttachment, "stencil");
    // Once one attachment has failed, the rest are not checked, so a bad descriptor yields one
    // error.
    for (const RenderPassColorAttachmentDescriptor& color : descriptor.colorAttachments)
        valid = valid && CheckAttachment(*m_Device, color, "colour");
    if (!valid)
        return {};
    // Each record has its own allocation: the encoder and the queued closures keep its address,
    // which must not move when later passes make the list grow.
    m_Passes.push_back(std::make_unique<RenderPassRecord>());
    RenderPassRecord& pass = *m_Passes.back();
    // Copied because the clears and resolves read it during Commit, when the caller's descriptor
    // may have changed or be gone.
    pass.descriptor = descriptor;
    // The load actions run when the pass starts executing.
    Enqueue(
        [&pass]
        {
            const RenderPassDescriptor& d = pass.descriptor;
            // Load actions other than clear need no work here: the texture's memory simply keeps
            // what it held.
            for (const RenderPassColorAttachmentDescriptor& color : d.colorAttachments)
                if (color.texture && color.loadAction == LoadActionClear)
                    ClearAttachment(color, color.clearColor, 0.0, 0);
            if (d.depthAttachment.texture && d.depthAttachment.loadAction == LoadActionClear)
                ClearAttachment(d.depthAttachment, {}, d.depthAttachment.clearDepth, 0);
            if (d.stencilAttachment.texture && d.stencilAttachment.loadAction == LoadActionClear)
                ClearAttachment(d.stencilAttachment, {}, 0.0, d.stencilAttachment.clearStencil);
        });
    Ref<RenderCommandEncoder> encoder = MakeRef<RenderCommandEncoder>(*this, pass);
    m_OpenEncoder = encoder.Get();
    return encoder;
}

// Needs no pass record, unlike a render encoder: each copy or mipmap request puts its own closure
// into the owner's command list.
Ref<BlitCommandEncoder> CommandBuffer::BlitCommandEncoderNew()
{
    if (!CanEncode("blitCommandEncoder"))
        return {};
    Ref<BlitCommandEncoder> encoder = MakeRef<BlitCommandEncoder>(*this);
    m_OpenEncoder = encoder.Get();
    return encoder;
}

// Refused after the commit, because the completion thread may already have taken the list and a
// late handler would never be called. The mutex makes the test and the insertion one step against
// that thread.
void CommandBuffer::AddCompletedHandler(std::function<void(CommandBuffer&)> handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Committed)
    {
        m_Device->ReportValidationError("addCompletedHandler after commit");
        return;
    }
    m_Handlers.push_back(std::move(handler));
}

// Queued like any other command, so the drawable is presented after the passes encoded before it.
// The captured reference keeps it alive until Commit clears the list. A null drawable is ignored
// without a report.
void CommandBuffer::PresentDrawable(Drawable* drawable)
{
    if (drawable == nullptr || !CanEncode("presentDrawable"))
        return;
    Ref<Drawable> kept(drawable);
    Enqueue([kept] { kept->Present(); });
}

void CommandBuffer::Commit()
{
    if (m_Committed)
    {
        m_Device->ReportValidationError("commit of a command buffer that was committed already");
        return;
    }
    // Reported, but the commit goes on. A render pass still open has not queued its resolves,
    // since EndEncoding does that.
    if (m_OpenEncoder != nullptr)
        m_Device->ReportValidationError("commit while an encoder is open");
    // The work happens here, on the calling thread, so texture contents are final when Commit
    // returns. The device's completion delay postpones only the handlers and the status.
    for (std::function<void()>& command : m_Commands)
        command();
    // Frees the closures together with the references to textures and drawables that they
    // captured.
    m_Commands.clear();
    {
        // Must come before Schedule(): with a short delay the completion thread could finish the
        // buffer first, and writing Committed over Completed would leave waiters asleep for good.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Committed = true;
        m_Status = CommandBufferStatusCommitted;
    }
    CompletionThread::Get().Schedule(Ref<CommandBuffer>(this),
                                     std::chrono::steady_clock::now() + m_Device->CompletionDelay());
}

// Takes the handlers out under the mutex and calls them without it, so a handler may ask for
// Status() without a deadlock. The status changes after the last handler, so WaitUntilCompleted()
// returns with the handlers done; a handler that waits for its own buffer would block forever.
void CommandBuffer::Complete()
{
    std::vector<std::function<void(CommandBuffer&)>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        handlers.swap(m_Handlers);
    }
    for (auto& handler : handlers)
        handler(*this);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Status = CommandBufferStatusCompleted;
    m_CompletedSignal.notify_all();
}

void CommandBuffer::WaitUntilCompleted()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Nothing would ever wake a wait on a buffer that was not handed in, so this is reported
    // instead.
    if (!m_Committed)
    {
        lock.unlock();
        m_Device->ReportValidationError("waitUntilCompleted on a command buffer that was not committed");
        return;
    }
    m_CompletedSignal.wait(lock, [this] { return m_Status == CommandBufferStatusCompleted; });
}

CommandBufferStatus CommandBuffer::Status() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status;
}

// ==== Render command encoder ========================================================================
RenderCommandEncoder::RenderCommandEncoder(CommandBuffer& owner, RenderPassRecord& pass)
    : m_Owner(&owner), m_Pass(&pass)
{
    // The default viewport and scissor cover the first attachment.
    const RenderPassDescriptor& d = pass.descriptor;
    const Texture* first = nullptr;
    // The lowest colour slot with a texture decides, then depth, then stencil. A pass without
    // attachments keeps the state's own defaults.
    for (const RenderPassColorAttachmentDescriptor& color : d.colorAttachments)
        if (color.texture && first == nullptr)
            first = color.texture.Get();
    if (first == nullptr)
        first = d.depthAttachment.texture ? d.depthAttachment.texture.Get() : d.stencilAttachment.texture.Get();
    if (first != nullptr)
    {
        m_State.viewport = {0, 0, double(first->Width()), double(first->Height()), 0, 1};
        m_State.scissor = {0, 0, first->Width(), first->Height()};
    }
}

// The gate that setters and draws pass through. It counts a call as soon as the encoder is open,
// so calls whose arguments are rejected afterwards are in stateCalls too.
bool RenderCommandEncoder::CheckOpen(const char* operation)
{
    if (m_Ended)
    {
        m_Owner->GetDevice().ReportValidationError("%s on an ended render encoder", operation);
        return false;
    }
    ++m_Pass->stateCalls;
    return true;
}

// Slots do not own what they point to; the pass's retained list does, so a bound object outlives
// the caller's reference for as long as the record exists. Binding the same object again adds no
// second entry, and null empties the slot.
template <class T> void RenderCommandEncoder::Bind(Borrowed<T>& slot, T* object)
{
    if (slot.Get() == object)
        return;
    if (object != nullptr)
        m_Pass->retained.push_back(Ref<Object>(object));
    slot = object;
}

// Like the other setters this changes the current state alone. A draw builds its record from that
// state, so the call affects later draws and not those already recorded.
void RenderCommandEncoder::SetViewport(const Viewport& viewport)
{
    if (CheckOpen("setViewport"))
        m_State.viewport = viewport;
}
void RenderCommandEncoder::SetScissorRect(const ScissorRect& rect)
{
    if (CheckOpen("setScissorRect"))
        m_State.scissor = rect;
}
void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineState* pipeline)
{
    if (CheckOpen("setRenderPipelineState"))
        Bind(m_State.pipeline, pipeline);
}
void RenderCommandEncoder::SetDepthStencilState(DepthStencilState* state)
{
    if (CheckOpen("setDepthStencilState"))
        Bind(m_State.depthStencil, state);
}
void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    if (CheckOpen("setStencilReferenceValue"))
        m_State.stencilReference = value;
}
void RenderCommandEncoder::SetCullMode(CullMode mode)
{
    if (CheckOpen("setCullMode"))
        m_State.cullMode = mode;
}
void RenderCommandEncoder::SetFrontFacingWinding(Winding winding)
{
    if (CheckOpen("setFrontFacingWinding"))
        m_State.frontFacing = winding;
}
// Metal's third argument, the clamp, is accepted but not kept.
void RenderCommandEncoder::SetDepthBias(float bias, float slopeScale, float)
{
    if (!CheckOpen("setDepthBias"))
        return;
    m_State.depthBias = bias;
    m_State.slopeScale = slopeScale;
}
void RenderCommandEncoder::SetTriangleFillMode(TriangleFillMode mode)
{
    if (CheckOpen("setTriangleFillMode"))
        m_State.fillMode = mode;
}

void RenderCommandEncoder::SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    if (!CheckOpen("setVertexBuffer"))
        return;
    // An offset equal to the length passes, as nothing is read yet: with 256 bytes, 256 is
    // accepted and 257 reported. A null buffer unbinds the slot, whatever the offset.
    if (index >= kMaxBufferArguments || (buffer != nullptr && offset > buffer->Length()))
    {
        m_Owner->GetDevice().ReportValidationError("setVertexBuffer: index %u or offset %zu out of range", index,
                                                   offset);
        return;
    }
    // Slots beyond what a record keeps are accepted (they exist on the device) but not recorded.
    if (index < kRecordedVertexBuffers)
    {
        Bind(m_State.vertexBuffers[index].buffer, buffer);
        m_State.vertexBuffers[index].offset = offset;
    }
}
void RenderCommandEncoder::SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    if (!CheckOpen("setFragmentBuffer"))
        return;
    // The same limits as for vertex buffers; ValidateDraw does not look at fragment buffers, so
    // this is the one range check they get here.
    if (index >= kMaxBufferArguments || (buffer != nullptr && offset > buffer->Length()))
    {
        m_Owner->GetDevice().ReportValidationError("setFragmentBuffer: index %u or offset %zu out of range", index,
                                                   offset);
        return;
    }
    if (index < kRecordedFragmentBuffers)
    {
        Bind(m_State.fragmentBuffers[index].buffer, buffer);
        m_State.fragmentBuffers[index].offset = offset;
    }
}
void RenderCommandEncoder::SetVertexTexture(Texture* texture, uint32_t index)
{
    // An index beyond the recorded slots is dropped without a report, though the call has been
    // counted.
    if (CheckOpen("setVertexTexture") && index < kRecordedTextures)
        Bind(m_State.vertexTextures[index], texture);
}
void RenderCommandEncoder::SetFragmentTexture(Texture* texture, uint32_t index)
{
    if (CheckOpen("setFragmentTexture") && index < kRecordedTextures)
        Bind(m_State.fragmentTextures[index], texture);
}
void RenderCommandEncoder::SetVertexSamplerState(SamplerState*, uint32_t)
{
    // Vertex samplers are not recorded; the call still has to come before EndEncoding and is
    // counted.
    CheckOpen("setVertexSamplerState");
}
void RenderCommandEncoder::SetFragmentSamplerState(SamplerState* sampler, uint32_t index)
{
    // Samplers share the limit of the texture slots.
    if (CheckOpen("setFragmentSamplerState") && index < kRecordedTextures)
        Bind(m_State.fragmentSamplers[index], sampler);
}

// A draw must have a pipeline made for the pass's attachment formats, and every per-vertex attribute
// the pipeline reads must lie inside its bound buffer for the vertices the draw reads.
bool RenderCommandEncoder::ValidateDraw(uint32_t firstVertex, uint32_t vertexEnd)
{
    Device& device = m_Owner->GetDevice();
    if (!m_State.pipeline)
    {
        device.ReportValidationError("draw without a render pipeline state");
        return false;
    }
    const RenderPipelineDescriptor& p = m_State.pipeline->Descriptor();
    const RenderPassDescriptor& pass = m_Pass->descriptor;
    // Empty slots are compared as well: a slot without a texture counts as the invalid format, so
    // the pipeline must leave the same slots unused as the pass.
    for (int i = 0; i < kMaxColorAttachments; ++i)
    {
        const Texture* t = pass.colorAttachments[i].texture.Get();
        const PixelFormat passFormat = t != nullptr ? t->GetPixelFormat() : PixelFormatInvalid;
        if (passFormat != p.colorAttachments[i].pixelFormat)
        {
            device.ReportValidationError("pipeline \"%s\" colour attachment %d is %s, the pass has %s", p.label.c_str(),
                                         i, PixelFormatName(p.colorAttachments[i].pixelFormat),
                                         PixelFormatName(passFormat));
            return false;
        }
        if (t != nullptr && t->SampleCount() != p.sampleCount)
        {
            device.ReportValidationError("pipeline sample count %u, attachment %d has %u", p.sampleCount, i,
                                         t->SampleCount());
            return false;
        }
    }
    const Texture* depth = pass.depthAttachment.texture.Get();
    if ((depth != nullptr ? depth->GetPixelFormat() : PixelFormatInvalid) != p.depthAttachmentPixelFormat)
    {
        device.ReportValidationError("pipeline depth format %s does not match the pass",
                                     PixelFormatName(p.depthAttachmentPixelFormat));
        return false;
    }
    // Without a vertex descriptor there are no attributes to check, and an empty draw reads
    // nothing. Leaving here also keeps vertexEnd - 1 below from wrapping around at zero.
    if (!p.hasVertexDescriptor || vertexEnd <= firstVertex)
        return true;
    for (int i = 0; i < kMaxVertexAttributes; ++i)
    {
        const VertexAttributeDescriptor& a = p.vertexDescriptor.attributes[i];
        if (a.format == VertexFormatInvalid)
            continue;
        const VertexBufferLayoutDescriptor& layout = p.vertexDescriptor.layouts[a.bufferIndex];
        // SetVertexBuffer does not keep slots beyond the recorded ones, so an attribute that reads
        // from one is treated as unbound.
        const BufferBinding* binding =
            a.bufferIndex < kRecordedVertexBuffers ? &m_State.vertexBuffers[a.bufferIndex] : nullptr;
        if (binding == nullptr || !binding->buffer)
        {
            device.ReportValidationError("attribute %d reads vertex buffer %u, which is not bound", i, a.bufferIndex);
            return false;
        }
        // A constant attribute reads element 0 for each vertex; otherwise the last vertex of the
        // draw reaches furthest.
        const uint64_t last = layout.stepFunction == VertexStepFunctionConstant ? 0 : vertexEnd - 1;
        // The end of the last attribute, not of a whole stride: 4 vertices of stride 32 with an
        // 8-byte attribute at offset 12 need 3 * 32 + 12 + 8 = 116 bytes, so a buffer without
        // trailing padding passes.
        const uint64_t end = binding->offset + last * layout.stride + a.offset + VertexFormatBytes(a.format);
        if (end > binding->buffer->Length())
        {
            device.ReportValidationError("attribute %d reads %llu bytes of buffer %u, which holds %zu", i,
                                         (unsigned long long)end, a.bufferIndex, binding->buffer->Length());
            return false;
        }
    }
    return true;
}

void RenderCommandEncoder::DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount)
{
    if (!CheckOpen("drawPrimitives") || !ValidateDraw(vertexStart, vertexStart + vertexCount))
        return;
    // Appended only after the checks, so a rejected draw leaves no record behind.
    DrawRecord& draw = m_Pass->draws.Append(m_State);
    draw.primitiveType = type;
    draw.indexed = false;
    draw.vertexStart = vertexStart;
    draw.vertexCount = vertexCount;
}

// Finds the highest index by reading the index buffer right away, so its contents must be written
// before this call and not merely before the commit.
void RenderCommandEncoder::DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                                                 Buffer* indexBuffer, size_t offset)
{
    if (!CheckOpen("drawIndexedPrimitives"))
        return;
    Device& device = m_Owner->GetDevice();
    const size_t indexBytes = indexType == IndexTypeUInt16 ? 2 : 4;
    // The offset must be a multiple of the index size, and the range must fit: ten 16-bit indices
    // at offset 6 need 6 + 20 = 26 bytes.
    if (indexBuffer == nullptr || offset % indexBytes != 0 || offset + indexCount * indexBytes > indexBuffer->Length())
    {
        device.ReportValidationError(
            "drawIndexedPrimitives: %u indices at offset %zu outside the index buffer (%zu bytes)", indexCount, offset,
            indexBuffer != nullptr ? indexBuffer->Length() : size_t(0));
        return;
    }
    uint32_t maxIndex = 0;
    const uint8_t* indices = static_cast<const uint8_t*>(indexBuffer->Contents()) + offset;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint32_t index;
        if (indexType == IndexTypeUInt16)
        {
            uint16_t small;
            // Copied bytewise into a local, which puts no alignment demand on the buffer's memory.
            std::memcpy(&small, indices + 2 * i, 2);
            index = small;
        }
        else
            std::memcpy(&index, indices + 4 * i, 4);
        maxIndex = std::max(maxIndex, index);
    }
    // Validation takes the end as one past the last vertex: indices 0 1 2 2 1 3 give 4. Without
    // indices the end is 0, which skips the attribute checks.
    if (!ValidateDraw(0, indexCount == 0 ? 0 : maxIndex + 1))
        return;
    DrawRecord& draw = m_Pass->draws.Append(m_State);
    draw.primitiveType = type;
    draw.indexed = true;
    draw.indexCount = indexCount;
    draw.indexType = indexType;
    // The new record still carries the index buffer of the previous indexed draw. If it is the
    // same one, the pass holds a reference already, so this test must come before the state is
    // updated.
    if (draw.indexBuffer.buffer.Get() != indexBuffer)
        m_Pass->retained.push_back(Ref<Object>(indexBuffer));
    m_State.indexBuffer = {indexBuffer, offset};
    draw.indexBuffer = m_State.indexBuffer;
}

void RenderCommandEncoder::EndEncoding()
{
    if (m_Ended)
    {
        m_Owner->GetDevice().ReportValidationError("endEncoding twice");
        return;
    }
    m_Ended = true;
    // Tells the owner first, so that it can open its next encoder.
    m_Owner->EncoderEnded();
    Device* device = &m_Owner->GetDevice();
    RenderPassRecord* pass = m_Pass;
    // Queued at the end of encoding, so the resolves run after this pass's clears and before the
    // commands of the next encoder. The closure takes the record, which the command buffer owns,
    // and not the encoder, which may be gone by then.
    m_Owner->Enqueue(
        [device, pass]
        {
            const RenderPassDescriptor& d = pass->descriptor;
            for (const RenderPassColorAttachmentDescriptor& color : d.colorAttachments)
                if (color.texture && color.storeAction == StoreActionMultisampleResolve)
                    ResolveAttachment(*device, color);
        });
}

// ==== Blit command encoder ==========================================================================
void BlitCommandEncoder::CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                         Origin sourceOrigin, Size sourceSize, Texture* destination,
                                         uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin)
{
    Device& device = m_Owner->GetDevice();
    if (m_Ended || source == nullptr || destination == nullptr)
    {
        device.ReportValidationError("copyFromTexture on an ended encoder or without textures");
        return;
    }
    const PixelFormatInfo info = GetPixelFormatInfo(source->GetPixelFormat());
    // Sums in 64 bits, because an origin of 4294967295 plus a width of 2 would wrap to 1 in 32
    // bits and seem to fit.
    auto inside = [](const Texture& t, uint32_t slice, uint32_t level, Origin o, Size s)
    {
        return slice < t.SliceCount() && level < t.MipmapLevelCount() &&
               uint64_t(o.x) + s.width <= t.LevelWidth(level) && uint64_t(o.y) + s.height <= t.LevelHeight(level) &&
               uint64_t(o.z) + s.depth <= t.LevelDepth(level);
    };
    // Bytes are copied as they are, so both formats must be equal, and the format needs a size per
    // pixel for the address arithmetic. The same extent is checked against both textures.
    if (source->GetPixelFormat() != destination->GetPixelFormat() || info.bytesPerPixel == 0 ||
        source->SampleCount() != destination->SampleCount() ||
        !inside(*source, sourceSlice, sourceLevel, sourceOrigin, sourceSize) ||
        !inside(*destination, destinationSlice, destinationLevel, destinationOrigin, sourceSize))
    {
        device.ReportValidationError("copyFromTexture: formats, sample counts or regions do not fit (\"%s\" -> \"%s\")",
                                     source->Label().c_str(), destination->Label().c_str());
        return;
    }
    // The copy runs during Commit; these references, captured by value, keep both textures alive
    // until then.
    Ref<Texture> from(source), to(destination);
    m_Owner->Enqueue(
        [=]
        {
            const size_t bpp = info.bytesPerPixel;
            for (uint32_t sample = 0; sample < from->SampleCount(); ++sample)
            {
                const uint8_t* src = from->ImageData(sourceSlice, sourceLevel, sample);
                uint8_t* dst = to->ImageData(destinationSlice, destinationLevel, sample);
                const size_t srcRow = size_t(from->LevelWidth(sourceLevel)) * bpp;
                const size_t dstRow = size_t(to->LevelWidth(destinationLevel)) * bpp;
                const size_t srcPlane = srcRow * from->LevelHeight(sourceLevel);
                const size_t dstPlane = dstRow * to->LevelHeight(destinationLevel);
                for (uint32_t z = 0; z < sourceSize.depth; ++z)
                    for (uint32_t y = 0; y < sourceSize.height; ++y)
                        std::memmove(dst + (destinationOrigin.z + z) * dstPlane + (destinationOrigin.y + y) * dstRow +
                                         destinationOrigin.x * bpp,
                                     src + (sourceOrigin.z + z) * srcPlane + (sourceOrigin.y + y) * srcRow +
                                         sourceOrigin.x * bpp,
                                     sourceSize.width * bpp);
            }
        });
}

// Queues the filtering, so it sees what earlier commands of this buffer wrote into level 0. A
// texture with one level passes the checks and gives no work.
void BlitCommandEncoder::GenerateMipmaps(Texture* texture)
{
    Device& device = m_Owner->GetDevice();
    if (m_Ended || texture == nullptr || texture->SampleCount() != 1 ||
        GetPixelFormatInfo(texture->GetPixelFormat()).bytesPerPixel == 0)
    {
        device.ReportValidationError("generateMipmapsForTexture: no plain single-sample texture");
        return;
    }
    Ref<Texture> kept(texture);
    Device* owner = &device;
    m_Owner->Enqueue(
        [kept, owner]
        {
            Texture& t = *kept;
            const PixelFormat format = t.GetPixelFormat();
            const size_t bpp = GetPixelFormatInfo(format).bytesPerPixel;
            for (uint32_t slice = 0; slice < t.SliceCount(); ++slice)
                for (uint32_t level = 1; level < t.MipmapLevelCount(); ++level)
                {
                    const uint8_t* above = t.ImageData(slice, level - 1);
                    uint8_t* below = t.ImageData(slice, level);
                    const uint32_t aw = t.LevelWidth(level - 1), ah = t.LevelHeight(level - 1);
                    const uint32_t w = t.LevelWidth(level), h = t.LevelHeight(level);
                    bool averaged = true;
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                        {
                            // Each pixel averages a 2 x 2 block, clamped to the edge of the level
                            // above. With a height of 1, both rows are row 0, so a 4 x 1 level is
                            // still halved correctly along its width.
                            const uint32_t x0 = std::min(2 * x, aw - 1), x1 = std::min(2 * x + 1, aw - 1);
                            const uint32_t y0 = std::min(2 * y, ah - 1), y1 = std::min(2 * y + 1, ah - 1);
                            const uint8_t* four[4] = {above + (y0 * aw + x0) * bpp, above + (y0 * aw + x1) * bpp,
                                                      above + (y1 * aw + x0) * bpp, above + (y1 * aw + x1) * bpp};
                            // The call stands left of the && on purpose: the other way round, the
                            // first pixel that cannot be averaged would stop the calls, and the
                            // rest of the level would stay unwritten.
                            averaged = AveragePixels(format, four, 4, below + (y * w + x) * bpp, 1) && averaged;
                        }
                    // Limited to the first slice and level, so one request gives at most one
                    // report however many images it fills.
                    if (!averaged && slice == 0 && level == 1)
                        owner->ReportValidationError("generateMipmapsForTexture: %s levels are copied, not filtered",
                                                     PixelFormatName(format));
                }
        });
}

// Has nothing to queue, because copies and mipmaps entered the command list when they were
// requested; it only frees the owner for its next encoder or the commit.
void BlitCommandEncoder::EndEncoding()
{
    if (m_Ended)
    {
        m_Owner->GetDevice().ReportValidationError("endEncoding twice");
        return;
    }
    m_Ended = true;
    m_Owner->EncoderEnded();
}
} // namespace mtl
