// Compute on the recording fake driver: inert at the levels this engine selects; with the capability
// record overridden to report compute support, program creation and its messages, uniform sizes and
// entry points, random-write targets and the memory barriers that writes and later reads need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/ComputeShaderGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Runtime/GfxDevice/GLES/FakeDeviceFixture.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Start applies this to the capability record, so a test gets compute at kGLLevelES3, a level that
// otherwise has none.
void ComputeCaps(GraphicsCapsGLES& caps)
{
    caps.hasComputeShaders = true;
    caps.maxStorageBufferBindings = 8;
    caps.maxAtomicCounterBufferBindings = 8;
}

const uint8_t kComputeSource[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";

class FakeCompute : public FakeDeviceFixture
{
protected:
    // The length leaves out the zero byte that ends the string literal. Each call builds a new
    // program, so the result depends on the fake's compile and link status at that moment.
    ComputeProgramHandle Program() { return device->CreateComputeProgram(kComputeSource, sizeof(kComputeSource) - 1); }
};

TEST_F(FakeCompute, ComputeIsInertAtTheEnginesLevels)
{
    // Each level gets its own Start and an explicit TearDown. The framework runs TearDown once
    // more after the body, so it has to tolerate a device that is already gone.
    for (int level : {kGLLevelES2, kGLLevelES3})
    {
        Start(level, [](GraphicsCapsGLES&) {});
        ComputeProgramHandle program = Program();
        EXPECT_EQ(nullptr, program);
        const ComputeBufferID id = device->CreateComputeBufferID();
        device->CreateComputeBuffer(id, 4, 16, 2);
        // Both entries start out non-null, so the null checks below prove that the call wrote them
        // instead of leaving them alone.
        ComputeConstantBufferHandle constants[2] = {&program, &program};
        const uint32_t sizes[2] = {16, 32};
        device->CreateComputeConstantBuffers(2, sizes, constants);
        EXPECT_EQ(nullptr, constants[0]);
        EXPECT_EQ(nullptr, constants[1]);
        // This has to come before the draws: DrawProcedural does reach the driver even without
        // compute, so from there on only particular entry points can be counted.
        EXPECT_TRUE(gl.calls.empty()) << "nothing reaches the driver";
        device->SetRandomWriteTargetBuffer(0, id);
        const ComputeRandomWriteBinding image{1, -1, -1};
        ComputeResourceBindings bindings;
        bindings.randomWrites = &image;
        bindings.randomWriteCount = 1;
        device->UpdateComputeResources(bindings);
        device->DispatchComputeProgram(program, 1, 1, 1);
        device->DrawProcedural(kPrimitiveTriangles, 3, 1);
        device->DrawProceduralIndirect(kPrimitiveTriangles, id, 0);
        EXPECT_EQ(0u, gl.Count("glMemoryBarrier")) << level;
        EXPECT_EQ(0u, gl.Count("glDispatchCompute")) << level;
        EXPECT_EQ(0u, gl.Count("glDrawArraysIndirect")) << level;
        // Exactly one plain draw: DrawProcedural still works, and the indirect draw is dropped,
        // not turned into a second glDrawArrays.
        EXPECT_EQ((std::vector<GLCall>{C("glDrawArrays", GL_TRIANGLES, 0, 3)}), gl.Named("glDrawArrays")) << level;
        TearDown();
    }
}

TEST_F(FakeCompute, RandomWriteTargetsAboveSevenAreRefused)
{
    Start(kGLLevelES3, ComputeCaps);
    LogCapture log;
    device->SetRandomWriteTargetTexture(7, 5);
    EXPECT_TRUE(log.Messages().empty());
    // 8 is the first index past the valid range and -1 lies just below it. Two indices times two
    // setters give the four messages expected below.
    for (int index : {8, -1})
    {
        device->SetRandomWriteTargetTexture(index, 6);
        device->SetRandomWriteTargetBuffer(index, 6);
    }
    EXPECT_EQ(std::vector<std::string>(4, "Random write target index out of bounds"), log.Messages());
    const ComputeGLES& compute = device->Compute();
    // The refused calls changed nothing: slot 7 is still the highest and still holds texture 5.
    EXPECT_EQ(7, compute.GetHighestRandomWriteIndex());
    EXPECT_EQ(5, compute.GetRandomWriteTexture(7));
    device->SetRandomWriteTargetBuffer(2, 9);
    EXPECT_EQ(9, compute.GetRandomWriteBuffer(2));
    // A slot filled with a buffer reports 0 for its texture, so code walking the slots can tell
    // the two kinds apart.
    EXPECT_EQ(0, compute.GetRandomWriteTexture(2));
    device->ClearRandomWriteTargets();
    // -1 means that no slot is set, so a loop from 0 up to the highest index runs zero times.
    EXPECT_EQ(-1, compute.GetHighestRandomWriteIndex());
    EXPECT_EQ(0, compute.GetRandomWriteTexture(7));
}

TEST_F(FakeCompute, ProgramsThatDoNotLinkSaySoAndNeverDispatch)
{
    Start(kGLLevelES3, ComputeCaps);
    ComputeProgramHandle linked = Program();
    ASSERT_NE(nullptr, linked);
    EXPECT_EQ((std::vector<GLCall>{C("glCreateShader", GL_COMPUTE_SHADER)}), gl.Named("glCreateShader"));
    EXPECT_EQ(1u, gl.Count("glDeleteShader")) << "the shader goes once the program is linked";

    // The fake keeps this status for the rest of the test, so the program created above is the
    // only one here that can be dispatched.
    gl.linkStatus = GL_FALSE;
    LogCapture log;
    ComputeProgramHandle unlinked = Program();
    // A failed link still yields a handle, which has to be destroyed like a good one, whereas a
    // failed compile further down yields null.
    ASSERT_NE(nullptr, unlinked);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("ERROR: Unable to link compute shader!", log.Messages().back());
    // With the creation calls gone, an empty list proves that dispatching the unlinked program
    // makes no driver call at all.
    gl.ClearCalls();
    device->DispatchComputeProgram(unlinked, 1, 1, 1);
    EXPECT_TRUE(gl.calls.empty());

    gl.compileStatus = GL_FALSE;
    EXPECT_EQ(nullptr, Program());

    // The later failures leave the earlier program usable, and the three group counts arrive in
    // the order given.
    device->DispatchComputeProgram(linked, 2, 3, 4);
    EXPECT_EQ((std::vector<GLCall>{C("glDispatchCompute", 2, 3, 4)}), gl.Named("glDispatchCompute"));
    device->DestroyComputeProgram(linked);
    device->DestroyComputeProgram(unlinked);
    // Destroying takes the handle by reference and clears it, for the unlinked program too, so no
    // stale pointer stays behind.
    EXPECT_EQ(nullptr, linked);
    EXPECT_EQ(nullptr, unlinked);
}

TEST_F(FakeCompute, UniformSizesAndEntryPoints)
{
    Start(kGLLevelES3, ComputeCaps);
    ComputeProgramHandle program = Program();
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // One element of four floats at location 9, so the setter expects 4 * 4 = 16 bytes.
    const ComputeUniformDescription vec4{0, 0, 9, 1, 4, 1};
    // The recorder keeps call arguments as doubles, so the program name is converted for the
    // comparison.
    const double name = static_cast<const ComputeProgramGLES*>(program)->program;
    {
        LogCapture log;
        gl.ClearCalls();
        // 20 bytes are five floats. The fifth is dropped with a message and the first four are
        // still sent.
        device->SetComputeUniform(program, vec4, 20, values);
        EXPECT_EQ((std::vector<std::string>{"ComputeShader: Trying to set uniform with 5 elements whereas only 4 "
                                            "were expected. The excess data is being discarded."}),
                  log.Messages());
        EXPECT_EQ((std::vector<GLCall>{C("glProgramUniform4fv", name, 9, 1, 1, 2, 3, 4)}), gl.calls);
    }
    {
        LogCapture log;
        gl.ClearCalls();
        // 12 bytes are only three floats. Too little data is refused outright, because sending
        // four would read past what the caller supplied.
        device->SetComputeUniform(program, vec4, 12, values);
        EXPECT_EQ((std::vector<std::string>{"ComputeShader: Trying to set uniform with 3 elements whereas 4 were "
                                            "expected. Could not set uniform."}),
                  log.Messages());
        EXPECT_TRUE(gl.calls.empty());
    }
    struct Case
    {
        ComputeUniformDescription uniform;
        const char* entryPoint;
    };
    // The second value selects the float, int or unsigned entry point, the fourth is the array
    // size and the last two give the shape. The shape 3, 2 becomes Matrix2x3 because GL names
    // columns before rows.
    const Case cases[] = {
        {{0, 0, 1, 1, 4, 4}, "glProgramUniformMatrix4fv"}, {{0, 0, 1, 1, 3, 2}, "glProgramUniformMatrix2x3fv"},
        {{0, 0, 1, 2, 1, 1}, "glProgramUniform1fv"},       {{0, 1, 1, 1, 2, 1}, "glProgramUniform2iv"},
        {{0, 2, 1, 1, 3, 1}, "glProgramUniform3uiv"},
    };
    for (const Case& c : cases)
    {
        gl.ClearCalls();
        const ComputeUniformDescription& u = c.uniform;
        // The size matches each description exactly, so neither message path is taken: the 3 by 2
        // matrix passes 24 bytes, and the 4 by 4 one passes 64, which is all of the values array.
        device->SetComputeUniform(program, u, size_t(u.rows * u.columns * u.arraySize * 4), values);
        ASSERT_EQ(1u, gl.calls.size()) << c.entryPoint;
        EXPECT_EQ(c.entryPoint, gl.calls[0].name);
    }
    device->DestroyComputeProgram(program);
}

// Runs each test with compute on and render texture format 0 marked as writable. The graphics caps
// are a record shared beyond the fixture, so they are saved first and put back at the end.
class FakeComputeBarriers : public FakeCompute
{
protected:
    void SetUp() override
    {
        // The copy must be taken before the next line changes the shared record, or TearDown would
        // restore the changed value.
        saved = GetGraphicsCaps();
        GetGraphicsCaps().randomWriteFormatSupported[0] = 1;
        Start(kGLLevelES3, ComputeCaps);
    }
    void TearDown() override
    {
        // The surface needs a live device to be destroyed, so it goes before the base class tears
        // down. The shared caps are restored last.
        if (device && surface != nullptr)
            device->DestroyRenderSurface(surface);
        FakeCompute::TearDown();
        GetGraphicsCaps() = saved;
    }
    // A render texture of format 0 (8-bit RGBA), which compute may write.
    TextureID RenderTexture()
    {
        const TextureID texture = device->CreateTextureID();
        surface = device->CreateRenderColorSurface(texture, 4, 4, 1, 1, 2, 0, 0);
        // Creation calls are dropped so that a test counts only what it triggers itself.
        gl.ClearCalls();
        return texture;
    }
    void Draw() { device->DrawProcedural(kPrimitiveTriangles, 3, 1); }

    GraphicsCaps saved;
    RenderSurfaceBase* surface = nullptr;
};

TEST_F(FakeComputeBarriers, AnImageStoreThenASampleNeedsOneTextureFetchBarrier)
{
    const TextureID texture = RenderTexture();
    device->SetRandomWriteTargetTexture(0, texture);
    Draw();
    const std::vector<GLCall> images = gl.Named("glBindImageTexture");
    ASSERT_EQ(1u, images.size());
    // The unit, level, layered flag, layer, access and format are compared. Argument 1, the
    // texture's driver name, is left out because the test does not know it.
    EXPECT_EQ((std::vector<double>{0, 0, 1, 0, GL_READ_WRITE, GL_RGBA8}),
              (std::vector<double>{images[0].args[0], images[0].args[2], images[0].args[3], images[0].args[4],
                                   images[0].args[5], images[0].args[6]}));
    // The writing draw needs no barrier of its own; one becomes due only when something reads the
    // result.
    EXPECT_EQ(0u, gl.Count("glMemoryBarrier"));
    // The target is cleared so that the following draws only read the texture.
    device->ClearRandomWriteTargets();

    const ComputeTextureBinding sampled{texture, 2, 0, 4};
    ComputeResourceBindings bindings;
    bindings.textures = &sampled;
    bindings.textureCount = 1;
    device->UpdateComputeResources(bindings);
    gl.ClearCalls();
    Draw();
    const std::vector<GLCall> barriers = gl.Named("glMemoryBarrier");
    ASSERT_EQ(1u, barriers.size());
    // Only the one bit is tested, so the barrier may carry further bits.
    EXPECT_NE(0u, uint32_t(barriers[0].args[0]) & GL_TEXTURE_FETCH_BARRIER_BIT);
    gl.ClearCalls();
    Draw();
    EXPECT_EQ(0u, gl.Count("glMemoryBarrier")) << "no new write: no barrier";
}

TEST_F(FakeComputeBarriers, ATextureWithoutAnImageFormatIsNotBound)
{
    GetGraphicsCaps().randomWriteFormatSupported[0] = 0;
    device->SetRandomWriteTargetTexture(0, RenderTexture());
    // The capture begins after the target is set, so the message is known to come from the draw,
    // where the binding is attempted.
    LogCapture log;
    Draw();
    EXPECT_EQ(0u, gl.Count("glBindImageTexture"));
    EXPECT_EQ((std::vector<std::string>{"Bad render texture format for random writes: Not supported as GL image unit "
                                        "format."}),
              log.Messages());
}

TEST_F(FakeComputeBarriers, ACounterIsResetBeforeItIsBound)
{
    gl.mapping.resize(64);
    const ComputeBufferID id = device->CreateComputeBufferID();
    device->CreateComputeBuffer(id, 4, 4, kComputeBufferCounter);
    const ComputeBufferGLES* buffer = device->Compute().FindBuffer(id);
    ASSERT_NE(nullptr, buffer);
    ASSERT_NE(nullptr, buffer->counter);
    gl.ClearCalls();
    device->Compute().BindStorageBuffer(id, 0, 1, true, false, true);
    // Binds are tagged with their target, so the storage bind and the counter bind stay distinct.
    // Both upload calls are collected, so a reset by either of them would show its place in the
    // order.
    std::vector<std::string> order;
    for (const GLCall& call : gl.calls)
        if (call.name == "glBufferSubData" || call.name == "glBufferData" || call.name == "glBindBufferBase")
            order.push_back(call.name + (call.name == "glBindBufferBase" ? std::to_string(int(call.args[0])) : ""));
    EXPECT_EQ(
        (std::vector<std::string>{"glBindBufferBase" + std::to_string(GL_SHADER_STORAGE_BUFFER), "glBufferSubData",
                                  "glBindBufferBase" + std::to_string(GL_ATOMIC_COUNTER_BUFFER)}),
        order);
    EXPECT_EQ(C("glBindBufferBase", GL_ATOMIC_COUNTER_BUFFER, 1, buffer->counter->GetName()),
              gl.Named("glBindBufferBase").back());
    device->DestroyComputeBuffer(id);
    EXPECT_EQ(nullptr, device->Compute().FindBuffer(id));
}

TEST_F(FakeComputeBarriers, OnlyAnIndirectDrawFlushesTheCommandBarrier)
{
    gl.mapping.resize(64);
    const ComputeBufferID id = device->CreateComputeBufferID();
    device->CreateComputeBuffer(id, 4, 4, kComputeBufferIndirectArgs);
    // A dispatch writes the arguments, then a kernel reads them back.
    const ComputeRandomWriteBinding written{id, 0, -1};
    ComputeResourceBindings writes;
    writes.randomWrites = &written;
    writes.randomWriteCount = 1;
    device->UpdateComputeResources(writes);
    const ComputeBufferBinding read{id, 0, -1};
    ComputeResourceBindings reads;
    reads.buffers = &read;
    reads.bufferCount = 1;
    device->UpdateComputeResources(reads);
    // Cleared after the resources are set, so the barriers counted below are issued by the draw
    // itself.
    gl.ClearCalls();
    Draw();
    // The plain draw settles only the storage read. It takes no arguments from a buffer, so the
    // command barrier stays due.
    EXPECT_EQ((std::vector<GLCall>{C("glMemoryBarrier", GL_SHADER_STORAGE_BARRIER_BIT)}), gl.Named("glMemoryBarrier"));
    gl.ClearCalls();
    device->DrawProceduralIndirect(kPrimitiveTriangles, id, 8);
    // The storage bit was settled by the previous draw, so only the command bit is left. The
    // offset 8 reaches the indirect draw unchanged.
    EXPECT_EQ((std::vector<GLCall>{C("glMemoryBarrier", GL_COMMAND_BARRIER_BIT)}), gl.Named("glMemoryBarrier"));
    EXPECT_EQ((std::vector<GLCall>{C("glDrawArraysIndirect", GL_TRIANGLES, 8)}), gl.Named("glDrawArraysIndirect"));
}

TEST_F(FakeComputeBarriers, BufferReadsWaitForEarlierUploadsOnce)
{
    gl.mapping.resize(64);
    const ComputeBufferID id = device->CreateComputeBufferID();
    device->CreateComputeBuffer(id, 4, 4, 0);
    const uint32_t data[4] = {1, 2, 3, 4};
    device->SetComputeBufferData(id, data, sizeof(data));
    gl.ClearCalls();
    uint32_t back[8] = {};
    device->GetComputeBufferData(id, back, sizeof(back)); // more than the buffer holds: clamped
    EXPECT_EQ((std::vector<GLCall>{C("glMemoryBarrier", GL_BUFFER_UPDATE_BARRIER_BIT)}), gl.Named("glMemoryBarrier"));
    ASSERT_EQ(1u, gl.Count("glMapBufferRange"));
    // The request is 32 bytes but the buffer holds 4 * 4 = 16, so the mapped length is 16.
    EXPECT_EQ(16, gl.Named("glMapBufferRange")[0].args[2]);
    gl.ClearCalls();
    // No upload has happened since the last read, so its barrier still covers this one.
    device->GetComputeBufferData(id, back, 16);
    EXPECT_EQ(0u, gl.Count("glMemoryBarrier"));
}
} // namespace
