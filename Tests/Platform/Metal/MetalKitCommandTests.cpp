/*
 * Drives command buffers, encoders and layers of the Metal kit and checks the results on the CPU.
 * Passes and copies are encoded first, run once the buffer is committed, and are then read back as
 * raw texture bytes; draws are checked through the records a pass keeps. Misuse is measured by the
 * device's validation error counter, which adds up over a whole test. The tests therefore build a
 * fixture of their own and compare against exact totals. Encoding has to be ended before the
 * commit, and a buffer takes one open encoder at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalLayer.h"
#include "Tests/Support/ConsoleCapture.h"

using namespace mtl;

namespace
{
// More than one sample also switches the texture type to multisample. The result is an empty Ref
// when the device refuses the descriptor.
Ref<Texture> MakeTexture(Device& device, PixelFormat format, uint32_t width, uint32_t height, uint32_t samples = 1,
                         uint32_t levels = 1)
{
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.sampleCount = samples;
    d.textureType = samples > 1 ? TextureType2DMultisample : TextureType2D;
    d.mipmapLevelCount = levels;
    return device.NewTexture(d);
}

// Returns one mip level with tightly packed rows, so tests can compare against plain byte vectors.
// A 4 x 2 BGRA8 level gives rows of 16 bytes and 32 bytes in total. The size assumes one row of
// bytes per texel row, which fits the uncompressed formats used here.
std::vector<uint8_t> ReadAll(const Texture& texture, uint32_t level = 0)
{
    const uint32_t w = texture.LevelWidth(level), h = texture.LevelHeight(level);
    const size_t row = PixelFormatRowBytes(texture.GetPixelFormat(), w);
    std::vector<uint8_t> bytes(row * h);
    texture.GetBytes(bytes.data(), row, MakeRegion(0, 0, w, h), level);
    return bytes;
}

// Members initialise in declaration order, and the queue is made from the device, so the device
// has to stay first. The pipeline stays empty until MakePipeline is called.
struct Fixture
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<CommandQueue> queue = device->NewCommandQueue();
    Ref<Library> library;
    Ref<RenderPipelineState> pipeline;

    // A pipeline for one BGRA8 target reading float3 positions from buffer 1.
    void MakePipeline(PixelFormat format = PixelFormatBGRA8Unorm)
    {
        Ref<Error> error;
        library = device->NewLibrary("vertex float4 v() { return 0; }\nfragment half4 f() { return 0; }\n", error);
        RenderPipelineDescriptor d;
        d.vertexFunction = library->NewFunction("v");
        d.fragmentFunction = library->NewFunction("f");
        d.colorAttachments[0].pixelFormat = format;
        d.hasVertexDescriptor = true;
        // Three floats at offset 0 take 12 bytes, exactly the stride set for buffer 1 below. The
        // draw tests rely on this when they count how many vertices a buffer holds.
        d.vertexDescriptor.attributes[0] = {VertexFormatFloat3, 0, 1};
        d.vertexDescriptor.layouts[1] = {12, VertexStepFunctionPerVertex, 1};
        pipeline = device->NewRenderPipelineState(d, error);
    }
};
} // namespace

// Clears four attachments of different kinds in a pass without draws, so whatever changes in the
// textures comes from the load actions alone.
TEST(MetalKitRenderPass, ClearLoadActionsWriteTheClearValueAtCommit)
{
    Fixture f;
    Ref<Texture> color = MakeTexture(*f.device, PixelFormatBGRA8Unorm, 4, 2);
    Ref<Texture> half = MakeTexture(*f.device, PixelFormatRGBA16Float, 2, 2);
    Ref<Texture> depth = MakeTexture(*f.device, PixelFormatDepth32Float, 4, 2);
    Ref<Texture> stencil = MakeTexture(*f.device, PixelFormatStencil8, 4, 2);
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    pass.colorAttachments[0].loadAction = LoadActionClear;
    // 0.5 * 255 is 127.5, which has to round up to 128. The components are given as red, green,
    // blue, alpha, while the bytes are stored blue first.
    pass.colorAttachments[0].clearColor = {1.0, 0.5, 0.0, 1.0};
    pass.colorAttachments[1].texture = half;
    pass.colorAttachments[1].loadAction = LoadActionClear;
    // The negative value shows that a float target keeps values outside 0 to 1, where a Unorm
    // target could not hold them.
    pass.colorAttachments[1].clearColor = {0.25, -2.0, 0.0, 1.0};
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = LoadActionClear;
    pass.depthAttachment.clearDepth = 0.75;
    pass.stencilAttachment.texture = stencil;
    pass.stencilAttachment.loadAction = LoadActionClear;
    pass.stencilAttachment.clearStencil = 7;
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    Ref<RenderCommandEncoder> encoder = buffer->RenderCommandEncoderWithDescriptor(pass);
    ASSERT_TRUE(encoder);
    encoder->EndEncoding();
    // Nothing has run before the commit.
    EXPECT_EQ(std::vector<uint8_t>(32, 0), ReadAll(*color));
    buffer->Commit();
    // The textures are read only after this wait, when the cleared contents must be in place.
    buffer->WaitUntilCompleted();

    const std::vector<uint8_t> bgra = ReadAll(*color);
    for (size_t p = 0; p < bgra.size(); p += 4)
    {
        EXPECT_EQ(0, bgra[p]);       // blue
        EXPECT_EQ(128, bgra[p + 1]); // green
        EXPECT_EQ(255, bgra[p + 2]); // red
        EXPECT_EQ(255, bgra[p + 3]);
    }
    const std::vector<uint8_t> halves = ReadAll(*half);
    // Half floats are compared as bit patterns. 0xC000 has the sign bit set and exponent 16 - 15 =
    // 1, which is -2; 0x3400 has exponent 13 - 15 = -2, which is 0.25.
    uint16_t first[4];
    std::memcpy(first, halves.data(), 8);
    EXPECT_EQ(0x3400, first[0]); // 0.25
    EXPECT_EQ(0xC000, first[1]); // -2
    EXPECT_EQ(0x3C00, first[3]); // 1
    float d;
    // Byte 12 is the fourth texel of the first row, at 4 bytes per depth value. The temporary
    // vector lives until the end of this statement, so the pointer into it stays valid for the
    // copy.
    std::memcpy(&d, ReadAll(*depth).data() + 12, 4);
    EXPECT_EQ(0.75f, d);
    EXPECT_EQ(std::vector<uint8_t>(8, 7), ReadAll(*stencil));
    EXPECT_EQ(0u, f.device->ValidationErrorCount());
}

// Runs the same pass twice: first with a clear, so that all four samples agree, then with a load
// after two samples were edited, so that the resolve has something to average.
TEST(MetalKitRenderPass, LoadKeepsContentsAndResolveAveragesSamples)
{
    Fixture f;
    Ref<Texture> kept = MakeTexture(*f.device, PixelFormatRGBA8Unorm, 1, 1);
    const uint8_t pixel[4] = {9, 8, 7, 6};
    kept->ReplaceRegion(MakeRegion(0, 0, 1, 1), 0, pixel, 4);
    Ref<Texture> msaa = MakeTexture(*f.device, PixelFormatRGBA8Unorm, 2, 1, 4);
    Ref<Texture> resolved = MakeTexture(*f.device, PixelFormatRGBA8Unorm, 2, 1);
    // Samples 0 and 1 clear-written below, then two samples changed by hand to get an average.
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    pass.colorAttachments[0].loadAction = LoadActionClear;
    pass.colorAttachments[0].clearColor = {1.0, 0.0, 0.0, 1.0};
    pass.colorAttachments[0].storeAction = StoreActionMultisampleResolve;
    pass.colorAttachments[0].resolveTexture = resolved;
    // A second attachment with the load action sits in the same pass, so a clear that spilled over
    // to it would show in its pixel.
    pass.colorAttachments[1].texture = kept;
    pass.colorAttachments[1].loadAction = LoadActionLoad;
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    Ref<RenderCommandEncoder> encoder = buffer->RenderCommandEncoderWithDescriptor(pass);
    encoder->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), ReadAll(*kept));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}), ReadAll(*resolved));

    // Two of four samples black: the resolve gives half red.
    std::memset(msaa->ImageData(0, 0, 2), 0, 8);
    // The last argument picks the sample. Eight bytes cover both pixels of the 2 x 1 image.
    std::memset(msaa->ImageData(0, 0, 3), 0, 8);
    // Clearing again would overwrite the two blackened samples, so the second pass has to load.
    pass.colorAttachments[0].loadAction = LoadActionLoad;
    buffer = f.queue->NewCommandBuffer();
    buffer->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
    buffer->Commit();
    // Two samples of 255 and two of 0 average to 127.5, rounded to 128. Alpha was zeroed along
    // with red and is averaged in the same way.
    EXPECT_EQ((std::vector<uint8_t>{128, 0, 0, 128, 128, 0, 0, 128}), ReadAll(*resolved));
}

// Checks a partial copy and mip generation from one commit, then a copy that does not fit.
TEST(MetalKitBlit, CopiesRegionsAndBuildsMipLevels)
{
    Fixture f;
    Ref<Texture> source = MakeTexture(*f.device, PixelFormatRGBA8Unorm, 4, 4, 1, 3);
    std::vector<uint8_t> level0(64);
    // The row width is even, so i % 2 is the parity of the column: i = 5 is row 1, column 1 and
    // gets 200. All four channels take the same value, alpha included.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            level0[i * 4 + c] = uint8_t((i % 2) * 200); // columns alternate 0 and 200
    source->ReplaceRegion(MakeRegion(0, 0, 4, 4), 0, level0.data(), 16);
    Ref<Texture> destination = MakeTexture(*f.device, PixelFormatRGBA8Unorm, 2, 2);
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->BlitCommandEncoderNew();
    // Copies the 2 x 2 square starting at column 1, row 1. It spans columns 1 and 2, so the first
    // copied texel is 200 and the second, at byte 4, is 0.
    blit->CopyFromTexture(source.Get(), 0, 0, {1, 1, 0}, {2, 2, 1}, destination.Get(), 0, 0, {0, 0, 0});
    blit->GenerateMipmaps(source.Get());
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const std::vector<uint8_t> copied = ReadAll(*destination);
    EXPECT_EQ(200, copied[0]);
    EXPECT_EQ(0, copied[4]);
    // Each 2 x 2 block holds two texels of 0 and two of 200, an average of 100. Level 1 has 2 x 2
    // texels, hence 16 bytes; level 2 averages equal values and stays at 100.
    EXPECT_EQ(std::vector<uint8_t>(16, 100), ReadAll(*source, 1));
    EXPECT_EQ(std::vector<uint8_t>(4, 100), ReadAll(*source, 2));

    // A copy outside the destination is refused.
    ConsoleCapture console;
    buffer = f.queue->NewCommandBuffer();
    blit = buffer->BlitCommandEncoderNew();
    // Asks for 4 x 4 texels in a 2 x 2 destination. The error is expected at encoding time, as
    // this buffer is not committed before the count is read.
    blit->CopyFromTexture(source.Get(), 0, 0, {0, 0, 0}, {4, 4, 1}, destination.Get(), 0, 0, {0, 0, 0});
    blit->EndEncoding();
    EXPECT_EQ(1u, f.device->ValidationErrorCount());
}

// Looks at the recorded draws without committing: the records exist as soon as the calls are
// encoded.
TEST(MetalKitDraw, DrawsAreRecordedWithTheirState)
{
    Fixture f;
    f.MakePipeline();
    ASSERT_TRUE(f.pipeline);
    Ref<Texture> color = MakeTexture(*f.device, PixelFormatBGRA8Unorm, 8, 8);
    // Room for four vertices of 12 bytes, which covers the highest index used below, 3.
    Ref<Buffer> vertices = f.device->NewBuffer(12 * 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    Ref<Buffer> indexBuffer = f.device->NewBuffer(indices, sizeof(indices));
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    Ref<RenderCommandEncoder> encoder = buffer->RenderCommandEncoderWithDescriptor(pass);
    encoder->SetRenderPipelineState(f.pipeline.Get());
    encoder->SetVertexBuffer(vertices.Get(), 0, 1);
    encoder->SetCullMode(CullModeBack);
    // The values are x, y, width, height and the depth range, so the recorded width is 3.
    encoder->SetViewport({1, 2, 3, 4, 0, 1});
    encoder->DrawIndexedPrimitives(PrimitiveTypeTriangle, 6, IndexTypeUInt16, indexBuffer.Get(), 0);
    // Starts at vertex 2 and takes two, so it reads vertices 2 and 3, the last ones in the buffer.
    encoder->DrawPrimitives(PrimitiveTypeLine, 2, 2);
    encoder->EndEncoding();
    ASSERT_EQ(1u, buffer->RenderPasses().size());
    // A reference into the pass that the command buffer holds, so the buffer has to stay alive
    // while the records are read.
    const DrawRecordList& draws = buffer->RenderPasses()[0]->draws;
    ASSERT_EQ(2u, draws.size());
    EXPECT_TRUE(draws[0].indexed);
    EXPECT_EQ(6u, draws[0].indexCount);
    EXPECT_EQ(f.pipeline.Get(), draws[0].pipeline.Get());
    EXPECT_EQ(CullModeBack, draws[0].cullMode);
    EXPECT_EQ(3.0, draws[0].viewport.width);
    EXPECT_EQ(vertices.Get(), draws[0].vertexBuffers[1].buffer.Get());
    EXPECT_FALSE(draws[1].indexed);
    EXPECT_EQ(PrimitiveTypeLine, draws[1].primitiveType);
    EXPECT_EQ(2u, draws[1].vertexStart);
    EXPECT_EQ(0u, f.device->ValidationErrorCount());
}

// Sends six draws that each break one rule and one that is valid. The valid one comes last, which
// also shows that earlier refusals do not spoil the encoder.
TEST(MetalKitDraw, InvalidDrawsAreCountedAndNotRecorded)
{
    Fixture f;
    f.MakePipeline();
    Ref<Texture> color = MakeTexture(*f.device, PixelFormatBGRA8Unorm, 8, 8);
    Ref<Texture> other = MakeTexture(*f.device, PixelFormatRGBA8Unorm, 8, 8);
    Ref<Buffer> vertices = f.device->NewBuffer(12 * 4); // four vertices
    const uint16_t indices[3] = {0, 1, 4};
    Ref<Buffer> indexBuffer = f.device->NewBuffer(indices, sizeof(indices));
    ConsoleCapture console;

    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    Ref<RenderCommandEncoder> encoder = buffer->RenderCommandEncoderWithDescriptor(pass);
    encoder->DrawPrimitives(PrimitiveTypeTriangle, 0, 3); // no pipeline
    encoder->SetRenderPipelineState(f.pipeline.Get());
    encoder->DrawPrimitives(PrimitiveTypeTriangle, 0, 3); // no vertex buffer
    encoder->SetVertexBuffer(vertices.Get(), 0, 1);
    encoder->DrawPrimitives(PrimitiveTypeTriangle, 2, 3); // vertex 4 is past the buffer
    // Three indices fit the index buffer, and only the value 4 is out of range, so the check has
    // to read the index contents.
    encoder->DrawIndexedPrimitives(PrimitiveTypeTriangle, 3, IndexTypeUInt16, indexBuffer.Get(), 0); // index 4
    // Six 16-bit indices need 12 bytes, and the buffer has 6.
    encoder->DrawIndexedPrimitives(PrimitiveTypeTriangle, 6, IndexTypeUInt16, indexBuffer.Get(), 0); // past indices
    // Skipping 12 of the 48 bytes leaves 36, which is three vertices. A draw of four is therefore
    // refused and a draw of three fits exactly.
    encoder->SetVertexBuffer(vertices.Get(), 12, 1);
    encoder->DrawPrimitives(PrimitiveTypeTriangle, 0, 4); // the offset pushes vertex 3 out
    encoder->DrawPrimitives(PrimitiveTypeTriangle, 0, 3); // fits
    encoder->EndEncoding();
    EXPECT_EQ(6u, f.device->ValidationErrorCount());
    EXPECT_EQ(1u, buffer->RenderPasses()[0]->draws.size());

    // A pipeline made for another attachment format.
    RenderPassDescriptor otherPass;
    // The target is RGBA8 while the pipeline was made for BGRA8. The vertex data is valid here, so
    // the format mismatch is the only fault.
    otherPass.colorAttachments[0].texture = other;
    encoder = buffer->RenderCommandEncoderWithDescriptor(otherPass);
    encoder->SetRenderPipelineState(f.pipeline.Get());
    encoder->SetVertexBuffer(vertices.Get(), 0, 1);
    encoder->DrawPrimitives(PrimitiveTypeTriangle, 0, 3);
    encoder->EndEncoding();
    // The counter carries on from the six errors above, so this mismatch adds exactly one.
    EXPECT_EQ(7u, f.device->ValidationErrorCount());
    EXPECT_TRUE(buffer->RenderPasses()[1]->draws.empty());
}

// Five calls break the rules: two encoders requested while the blit encoder is open, a second
// EndEncoding, a second Commit, and an encoder requested after the commit. Each must count once,
// and the refused encoders come back empty.
TEST(MetalKitCommandBuffer, EncoderAndCommitRulesAreEnforced)
{
    Fixture f;
    ConsoleCapture console;
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->BlitCommandEncoderNew();
    EXPECT_FALSE(buffer->BlitCommandEncoderNew());
    EXPECT_FALSE(buffer->RenderCommandEncoderWithDescriptor(RenderPassDescriptor()));
    blit->EndEncoding();
    blit->EndEncoding();
    buffer->Commit();
    buffer->Commit();
    EXPECT_FALSE(buffer->BlitCommandEncoderNew());
    EXPECT_EQ(5u, f.device->ValidationErrorCount());
}

// Holds the completion handler at a gate the test controls, so the state between commit and
// completion can be checked without racing the clock.
TEST(MetalKitCommandBuffer, CompletionHandlersRunOnTheCompletionThreadAfterTheDelay)
{
    Fixture f;
    f.device->SetCompletionDelay(std::chrono::milliseconds(30));
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the test reads it while the handler may be running on another thread. The
    // plain thread id is read only after the wait for completion.
    std::atomic<bool> ran{false};
    std::thread::id handlerThread;
    // The future is captured by value and the rest by reference. Those locals must outlive the
    // handler, which the wait below ensures.
    buffer->AddCompletedHandler(
        [&, released](CommandBuffer& completed)
        {
            released.wait();
            handlerThread = std::this_thread::get_id();
            EXPECT_EQ(buffer.Get(), &completed);
            ran = true;
        });
    // Taken before the commit, so the measured span includes the whole 30 ms delay.
    const auto start = std::chrono::steady_clock::now();
    // Commit does not wait for the simulated GPU: the handler is still held back when it returns.
    buffer->Commit();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(CommandBufferStatusCommitted, buffer->Status());
    // Has to come before the wait: completion includes the handler, and the handler is blocked
    // until this release, so the other order would never finish.
    release.set_value();
    buffer->WaitUntilCompleted();
    EXPECT_TRUE(ran.load());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(CommandBufferStatusCompleted, buffer->Status());
    EXPECT_NE(std::this_thread::get_id(), handlerThread);
}

// Follows a drawable from the layer through a clearing pass to presentation, then checks that the
// layer cycles through its textures.
TEST(MetalKitLayer, PresentedDrawablesReachTheLayer)
{
    Fixture f;
    Ref<Layer> layer = MakeRef<Layer>(*f.device, PixelFormatBGRA8Unorm, 4, 4);
    Ref<Drawable> drawable = layer->NextDrawable();
    ASSERT_TRUE(drawable);
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = drawable->GetTexture();
    pass.colorAttachments[0].loadAction = LoadActionClear;
    pass.colorAttachments[0].clearColor = {0, 0, 1, 1};
    Ref<CommandBuffer> buffer = f.queue->NewCommandBuffer();
    buffer->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
    buffer->PresentDrawable(drawable.Get());
    // PresentDrawable only queues the request; the layer's count changes with the commit.
    EXPECT_EQ(0u, layer->PresentCount());
    buffer->Commit();
    EXPECT_EQ(1u, layer->PresentCount());
    ASSERT_TRUE(layer->LastPresented());
    EXPECT_EQ(255, ReadAll(*layer->LastPresented())[0]); // blue first in BGRA
    // Three textures in turn: the fourth drawable reuses the first one's.
    Texture* first = drawable->GetTexture();
    // Takes the second and third drawables, so that the next request has to wrap around to the
    // first texture.
    layer->NextDrawable();
    layer->NextDrawable();
    EXPECT_EQ(first, layer->NextDrawable()->GetTexture());
}
