/*
 * Checks which GL calls GLApi makes, in which order and with which arguments, by running it over a
 * fake that records calls instead of drawing. A test usually brings the state cache into a known
 * condition, clears the record, makes the call under test and compares the record with a full
 * expected list, so an extra or reordered call fails too. Clearing the record leaves the cache
 * alone, and the earlier binds decide which binds and unbinds follow. Capabilities can be changed
 * between calls and take effect at once, and values that GL would answer are planted in the fake
 * beforehand.
 */
#include <gtest/gtest.h>

#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
TEST(GLDraws, InstancingAndBaseVertexFollowTheCapabilities)
{
    FakeGLApi api;
    api->DrawArrays(kPrimitiveTriangles, 2, 6, 1);
    api->DrawArrays(kPrimitiveLines, 0, 4, 2);
    // The arguments are topology, byte offset into the index buffer, index count, base vertex and
    // instance count. GL takes the count before the offset, so 8, 12 turns into 12, 8 in the
    // recorded call.
    api->DrawElements(kPrimitiveTriangleStrip, 8, 12, 0, 3);
    // A base vertex of 5 is asked for here while the capability is off.
    api->DrawElements(kPrimitiveTriangles, 0, 3, 5, 1);
    std::vector<GLCall> expected = {
        C("glDrawArrays", GL_TRIANGLES, 2, 6),
        C("glDrawArraysInstanced", GL_LINES, 0, 4, 2),
        C("glDrawElementsInstanced", GL_TRIANGLE_STRIP, 12, GL_UNSIGNED_SHORT, 8, 3),
        // Without base-vertex support the base vertex is dropped.
        C("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0),
    };
    EXPECT_EQ(expected, api.gl.calls);

    api.gl.ClearCalls();
    api.caps.hasInstancing = false;
    api.caps.hasBaseVertex = true;
    // Four instances are asked for, but without instancing this comes out as one plain draw.
    api->DrawArrays(kPrimitiveTriangles, 0, 3, 4);
    api->DrawElements(kPrimitiveTriangles, 6, 3, 5, 1);
    // With a base vertex of 0 the plain entry point is used even though base vertices are
    // supported.
    api->DrawElements(kPrimitiveTriangles, 6, 3, 0, 1);
    expected = {
        C("glDrawArrays", GL_TRIANGLES, 0, 3),
        C("glDrawElementsBaseVertex", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 6, 5),
        C("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 6),
    };
    EXPECT_EQ(expected, api.gl.calls);
    api.caps.hasInstancing = true;
    api.gl.ClearCalls();
    // Needs both capabilities at once: GL takes the 2 instances before the base vertex 5.
    api->DrawElements(kPrimitiveTriangles, 6, 3, 5, 2);
    EXPECT_EQ(C("glDrawElementsInstancedBaseVertex", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 6, 2, 5), api.gl.calls.at(0));
}

TEST(GLDraws, TessellationTurnsPlainDrawsIntoPatches)
{
    FakeGLApi api;
    // The second argument marks the program as tessellated, and later draws depend on it. The call
    // itself is cleared from the record.
    api->UseProgram(4, true);
    api.gl.ClearCalls();
    api->DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    api->DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    // The switch to patches covers the two direct draws above; the indirect and transform feedback
    // draws keep the topology they are given.
    api->DrawArraysIndirect(kPrimitiveTriangles, 16);
    // The draw has to sit between the begin and end calls, and it starts at vertex 0 with the 10
    // vertices asked for.
    api->DrawTransformFeedback(kPrimitivePoints, 10);
    std::vector<GLCall> expected = {
        C("glDrawArrays", GL_PATCHES, 0, 3),
        C("glDrawElements", GL_PATCHES, 3, GL_UNSIGNED_SHORT, 0),
        C("glDrawArraysIndirect", GL_TRIANGLES, 16),
        C("glBeginTransformFeedback", GL_POINTS),
        C("glDrawArrays", GL_POINTS, 0, 10),
        C("glEndTransformFeedback"),
    };
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLDraws, ClearSetsOnlyTheValuesOfItsBits)
{
    FakeGLApi api;
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // A depth of 1.0 is passed too, but without the depth bit no depth value is set. The colour
    // values are exact in binary, so the recorded doubles compare equal to the literals.
    api->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, 1.0f, 7);
    std::vector<GLCall> expected = {C("glClearColor", 0.25, 0.5, 0.75, 1.0), C("glClearStencil", 7),
                                    C("glClear", GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)};
    EXPECT_EQ(expected, api.gl.calls);
    api.gl.ClearCalls();
    // Without glClearDepthf the depth value goes through glClearDepth, the desktop form that takes
    // a double.
    api.caps.hasClearDepthf = false;
    api->Clear(GL_DEPTH_BUFFER_BIT, color, 0.5f, 0);
    expected = {C("glClearDepth", 0.5), C("glClear", GL_DEPTH_BUFFER_BIT)};
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLBuffers, CreateFollowsTheDirectStateAccessMode)
{
    FakeGLApi api;
    // Although an array buffer is asked for, the data goes in through the copy-write target, which
    // leaves the array buffer binding as it was. The null data pointer is recorded as 0.
    GLuint buffer = api->CreateBuffer(kGLBufferArray, 64, nullptr, GL_STATIC_DRAW);
    std::vector<GLCall> expected = {C("glGenBuffers", 1, buffer), C("glBindBuffer", GL_COPY_WRITE_BUFFER, buffer),
                                    C("glBufferData", GL_COPY_WRITE_BUFFER, 64, 0, GL_STATIC_DRAW)};
    EXPECT_EQ(expected, api.gl.calls);

    // Mode 1 binds the new name once, then fills it by name.
    api.caps.dsaMode = kGLDSAExt;
    api.gl.ClearCalls();
    buffer = api->CreateBuffer(kGLBufferArray, 32, nullptr, GL_DYNAMIC_DRAW);
    expected = {C("glGenBuffers", 1, buffer), C("glBindBuffer", GL_COPY_WRITE_BUFFER, buffer),
                C("glNamedBufferData", buffer, 32, 0, GL_DYNAMIC_DRAW)};
    EXPECT_EQ(expected, api.gl.calls);

    // glCreateBuffers makes the object at once, so no bind is needed. A name from glGenBuffers
    // becomes an object when it is first bound, which is why the previous mode still binds once.
    api.caps.dsaMode = kGLDSACore;
    api.gl.ClearCalls();
    buffer = api->CreateBuffer(kGLBufferArray, 16, nullptr, GL_DYNAMIC_DRAW);
    expected = {C("glCreateBuffers", 1, buffer), C("glNamedBufferData", buffer, 16, 0, GL_DYNAMIC_DRAW)};
    EXPECT_EQ(expected, api.gl.calls);
}

// GL itself drops the current context's bindings of a deleted buffer, and the driver may hand out
// the same name again. If the cache still held the old name, a later bind of the new buffer could
// be skipped as redundant.
TEST(GLBuffers, DeleteUnbindsEveryBindingThatHoldsIt)
{
    FakeGLApi api;
    uint32_t dirty = 0;
    api->SetVertexInputDirtyFlags(&dirty);
    api->BindElementArrayBuffer(9);
    // Buffer 9 goes into high slots of both indexed targets, so the search must reach beyond the
    // first few. Buffer 8 in slot 2 has to survive.
    api->BindUniformBuffer(63, 9);
    api->BindUniformBuffer(2, 8);
    api->BindStorageBuffer(23, 9);
    // The copy leaves 9 on the copy-read target and 7 on the copy-write target, so the delete
    // should unbind the first and not touch the second.
    api->CopyBufferSubData(9, 7, 0, 0, 4);
    // The binds above may already have set flags; from here on the value shows what the delete
    // alone marks.
    dirty = 0;
    api.gl.ClearCalls();
    GLuint buffer = 9;
    api->DeleteBuffer(buffer);
    std::vector<GLCall> expected = {
        C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
        C("glBindBuffer", GL_COPY_READ_BUFFER, 0),
        C("glBindBufferBase", GL_UNIFORM_BUFFER, 63, 0),
        C("glBindBufferBase", GL_SHADER_STORAGE_BUFFER, 23, 0),
        C("glDeleteBuffers", 1, 9),
    };
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_EQ(kGLInvalidName, buffer);
    EXPECT_EQ(7u, dirty);
    EXPECT_EQ(8u, api->Cache().uniformBufferBinding[2]);
    api.gl.ClearCalls();
    // The first delete left kGLInvalidName in the variable, so deleting again makes no GL call.
    // The name 0 is ignored in the same way.
    api->DeleteBuffer(buffer);
    GLuint zero = 0;
    api->DeleteBuffer(zero);
    EXPECT_TRUE(api.gl.calls.empty());
}

TEST(GLBuffers, SubDataBindsThroughTheCache)
{
    FakeGLApi api;
    int data = 5;
    api->BufferSubData(3, kGLBufferUniform, 4, 4, &data);
    // The buffer is still bound from the first upload, so two uploads share one bind.
    api->BufferSubData(3, kGLBufferUniform, 8, 4, &data);
    EXPECT_EQ(1u, api.gl.Count("glBindBuffer"));
    EXPECT_EQ(2u, api.gl.Count("glBufferSubData"));
    // The unbind-after-data flag unbinds the target that was used.
    api.caps.unbindAfterData = true;
    api.gl.ClearCalls();
    api->BufferSubData(3, kGLBufferUniform, 8, 4, &data);
    // The unbind must be the last call, after the data went in, and the cache must record 0;
    // otherwise the next upload would skip a bind it needs.
    EXPECT_EQ(C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0), api.gl.calls.back());
    EXPECT_EQ(0u, api->Cache().bufferBinding[kGLBufferCopyWrite]);
}

TEST(GLTextures, StorageAllocationRestoresTheUnitBinding)
{
    FakeGLApi api;
    // Texture 40 on unit 1 is the binding that creating a texture must put back. Unit 1 is then
    // already active, so no glActiveTexture is expected.
    api->BindTextureOnUnit(1, 40, 2);
    api.gl.ClearCalls();
    // Asks for a 2D texture with 3 levels in format 4, which maps to GL_RGBA8, at 64 x 32. Levels
    // count from 0, so the maximum level is 3 - 1 = 2.
    GLuint texture = api->CreateTexture(2, 3, 4, false, 1, 64, 32, 1, false);
    std::vector<GLCall> expected = {
        C("glGenTextures", 1, texture),
        C("glBindTexture", GL_TEXTURE_2D, texture),
        C("glTexStorage2D", GL_TEXTURE_2D, 3, GL_RGBA8, 64, 32),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST),
        C("glBindTexture", GL_TEXTURE_2D, 40),
    };
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_EQ(40u, api->Cache().unitTexture[1]);
}

TEST(GLTextures, WithoutStorageEveryLevelIsDefined)
{
    FakeGLApi api(kGLLevelES2);
    // Each side halves per level and stops at 1: 8 x 2, 4 x 1, 2 x 1. The final true asks for
    // mipmaps, which are generated once and not per level.
    api->CreateTexture(2, 3, 4, false, 1, 8, 2, 1, true);
    std::vector<GLCall> levels = api.gl.Named("glTexImage2D");
    ASSERT_EQ(3u, levels.size());
    EXPECT_EQ(C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 8, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0), levels[0]);
    EXPECT_EQ(C("glTexImage2D", GL_TEXTURE_2D, 2, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0), levels[2]);
    EXPECT_EQ(0u, api.gl.Count("glTexStorage2D"));
    EXPECT_EQ(1u, api.gl.Count("glGenerateMipmap"));
    // Level 1 sets no base level.
    for (const GLCall& call : api.gl.Named("glTexParameteri"))
        EXPECT_NE(double(GL_TEXTURE_BASE_LEVEL), call.args[1]);
    // Compressed levels get their image size from the texture-size rule (DXT1: 8 bytes a block).
    api.gl.ClearCalls();
    // An 8 x 8 level has 2 x 2 blocks of 4 x 4 pixels, 4 * 8 = 32 bytes. The 4 x 4 level is a
    // single block of 8 bytes.
    api->CreateTexture(2, 2, 10, false, 1, 8, 8, 1, false);
    std::vector<GLCall> compressed = api.gl.Named("glCompressedTexImage2D");
    ASSERT_EQ(2u, compressed.size());
    EXPECT_EQ(C("glCompressedTexImage2D", GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 32, 0),
              compressed[0]);
    EXPECT_EQ(C("glCompressedTexImage2D", GL_TEXTURE_2D, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, 0),
              compressed[1]);
    // A format with no GL form allocates nothing.
    api.gl.ClearCalls();
    // The failure shows in the return value, and it must come before the first GL call so that no
    // half-defined texture is left.
    EXPECT_FALSE(api->AllocateTextureStorage(5, 2, 1, 21, false, 1, 4, 4, 1, false));
    EXPECT_TRUE(api.gl.calls.empty());
}

TEST(GLTextures, DeleteUnbindsEveryUnitAndKeepsTheActiveOne)
{
    FakeGLApi api;
    // Texture 5 is bound on two units under different targets, 2D and cube map, and each unbind
    // must name the target used there. Binding texture 6 last leaves unit 2 active.
    api->BindTextureOnUnit(0, 5, 2);
    api->BindTextureOnUnit(3, 5, 4);
    api->BindTextureOnUnit(2, 6, 2);
    api.gl.ClearCalls();
    GLuint texture = 5;
    api->DeleteTexture(texture);
    // Unbinding has to switch units, so the active unit is put back to 2 before the delete.
    // Texture 6 on that unit stays bound.
    std::vector<GLCall> expected = {
        C("glActiveTexture", GL_TEXTURE0), C("glBindTexture", GL_TEXTURE_2D, 0),
        C("glActiveTexture", GL_TEXTURE3), C("glBindTexture", GL_TEXTURE_CUBE_MAP, 0),
        C("glActiveTexture", GL_TEXTURE2), C("glDeleteTextures", 1, 5),
    };
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_EQ(kGLInvalidName, texture);
}

TEST(GLTextures, SamplerParametersClampAnisotropy)
{
    FakeGLApi api;
    api.caps.hasAnisoFilter = true;
    api.caps.maxAnisotropy = 4.0f;
    // An anisotropy of 9 is asked for and limited to the 4 set above. Filter 2 with mipmaps gives
    // trilinear filtering, and wrap mode 0 gives repeat on all three axes.
    api->SetSamplerParams(2, 2, 0, 9, true, 0.5f);
    std::vector<GLCall> expected = {
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_REPEAT),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR),
        C("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0),
    };
    EXPECT_EQ(expected, api.gl.calls); // no LOD bias on OpenGL ES
}

TEST(GLFramebuffers, CompleteFramebufferLogsNothing)
{
    FakeGLApi api;
    // Framebuffer 2 is the draw binding that the check must restore after it has bound framebuffer
    // 5 to ask for its status.
    api->BindFramebuffer(0, 2);
    api.gl.ClearCalls();
    ConsoleCapture console;
    // In the status query GL_FRAMEBUFFER means the draw framebuffer, so binding 5 for drawing is
    // enough.
    EXPECT_TRUE(api->CheckFramebufferStatus(5, 1));
    std::vector<GLCall> expected = {C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 5),
                                    C("glCheckFramebufferStatus", GL_FRAMEBUFFER),
                                    C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 2)};
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_TRUE(console.Text().empty());
}

TEST(GLFramebuffers, IncompleteFramebufferReportNamesStatusAndAttachments)
{
    FakeGLApi api;
    // The fake answers attachment queries from this table. Colour attachment 0 has no entry and
    // must not appear in the report, while the stencil entry has a name but type GL_NONE and is
    // still listed.
    api.gl.attachmentParameters[{GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME}] = 12;
    api.gl.attachmentParameters[{GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE}] = GL_TEXTURE;
    api.gl.attachmentParameters[{GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME}] = 3;
    api.gl.attachmentParameters[{GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE}] = GL_RENDERBUFFER;
    api.gl.attachmentParameters[{GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME}] = 4;
    api.gl.attachmentParameters[{GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE}] = GL_NONE;
    struct Case
    {
        GLenum status;
        const char* name;
    };
    const Case cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "INCOMPLETE_MISSING_ATTACHMENT"},
        {0x8CD8, "unknown error"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS, "INCOMPLETE_DIMENSIONS"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS, "INCOMPLETE_FORMATS"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "INCOMPLETE_DRAW_BUFFER"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "INCOMPLETE_READ_BUFFER"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "UNSUPPORTED"},
        {0x1234, "unknown error"},
    };
    for (const Case& c : cases)
    {
        api.gl.framebufferStatus = c.status;
        // A new capture for each status keeps the text of one case from satisfying the search of
        // the next.
        ConsoleCapture console;
        EXPECT_FALSE(api->CheckFramebufferStatus(5, 1));
        std::string expected = std::string("OPENGL ERROR, framebuffer fail: ") + c.name +
                               "\nDetailed description:\nGL_COLOR_ATTACHMENT1 Type:GL_TEXTURE Value:12\n"
                               "GL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER Value:3\n"
                               "GL_STENCIL_ATTACHMENT Type:GL_NONE Value:4\n";
        EXPECT_NE(std::string::npos, console.Text().find(expected)) << console.Text();
        // Without report bit 0 nothing is logged.
        console.Clear();
        // The value 2 has bit 0 clear; the framebuffer still counts as incomplete, but silently.
        EXPECT_FALSE(api->CheckFramebufferStatus(5, 2));
        EXPECT_TRUE(console.Text().empty());
    }
}

TEST(GLFramebuffers, DeleteUnbindsWhereTheCacheHoldsIt)
{
    FakeGLApi api;
    // Slot 0 is the draw binding and slot 1 the read binding. With 4 in both, the delete must
    // clear each one before the name goes.
    api->BindFramebuffer(0, 4);
    api->BindFramebuffer(1, 4);
    api.gl.ClearCalls();
    GLuint framebuffer = 4;
    api->DeleteFramebuffer(framebuffer);
    std::vector<GLCall> expected = {C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0),
                                    C("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0), C("glDeleteFramebuffers", 1, 4)};
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_EQ(kGLInvalidName, framebuffer);
}

TEST(GLFramebuffers, BlitPassesCornersAndRestoresBindings)
{
    FakeGLApi api;
    api->BindFramebuffer(0, 1);
    api->BindFramebuffer(1, 2);
    // The read buffer is state of the bound read framebuffer, here 2. The blit asks for it before
    // it binds its source, so that it can be set again once 2 is back.
    api.gl.integers[GL_READ_BUFFER] = GL_COLOR_ATTACHMENT0;
    api.gl.ClearCalls();
    // Rectangles come in as x, y, width, height and GL wants two corners: 10, 20, 30, 40 becomes
    // 10, 20, 40, 60, and 1, 2, 30, 40 becomes 1, 2, 31, 42.
    api->BlitFramebuffer(5, 3, 6, 0, 10, 20, 30, 40, 1, 2, 30, 40, 0);
    // Framebuffer 5 is first bound for drawing because GL_SAMPLES describes the draw framebuffer,
    // and the sample count decides whether a direct blit is possible.
    std::vector<GLCall> expected = {
        C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 5),
        C("glGetIntegerv", GL_SAMPLES),
        C("glGetIntegerv", GL_READ_BUFFER),
        C("glBindFramebuffer", GL_READ_FRAMEBUFFER, 5),
        C("glReadBuffer", GL_COLOR_ATTACHMENT0),
        C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 6),
        C("glBlitFramebuffer", 10, 20, 40, 60, 1, 2, 31, 42, GL_COLOR_BUFFER_BIT, GL_NEAREST),
        C("glBindFramebuffer", GL_READ_FRAMEBUFFER, 2),
        C("glReadBuffer", GL_COLOR_ATTACHMENT0),
        C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 1),
    };
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLFramebuffers, ScaledMultisampledBlitGoesThroughTheIntermediate)
{
    FakeGLApi api;
    api.gl.integers[GL_SAMPLES] = 4;
    // GL does not allow a multisampled source to be resolved and scaled in one ordinary blit. The
    // source is therefore resolved at 8 x 8 into framebuffer 7, and that copy is then scaled to 4
    // x 4 in framebuffer 6.
    api->BlitFramebuffer(5, 1, 6, 7, 0, 0, 8, 8, 0, 0, 4, 4, 3);
    std::vector<GLCall> blits = api.gl.Named("glBlitFramebuffer");
    ASSERT_EQ(2u, blits.size());
    EXPECT_EQ(C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST),
              blits[0]);
    EXPECT_EQ(C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_LINEAR),
              blits[1]);
    EXPECT_EQ(0u, api.gl.Count("glReadBuffer")); // read index 1 leaves the read buffer alone
    // With the scaled resolve extension one blit does both steps, and the special filter value in
    // the last argument asks for it.
    api.caps.hasScaledMultisampleBlit = true;
    api.gl.ClearCalls();
    api->BlitFramebuffer(5, 1, 6, 7, 0, 0, 8, 8, 0, 0, 4, 4, 0);
    blits = api.gl.Named("glBlitFramebuffer");
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ(double(GL_SCALED_RESOLVE_NICEST_EXT), blits[0].args.back());
}

TEST(GLFramebuffers, ResolveOnOpenGLES3BlitsWithoutTheAppleEntryPoint)
{
    FakeGLApi api(kGLLevelES3, {"glResolveMultisampleFramebufferAPPLE"});
    api.gl.integers[GL_SAMPLES] = 4;
    // Source and target are both 16 x 8, so the 4-sample source can be resolved in a single blit
    // without an intermediate.
    api->ResolveFramebuffer(5, 3, 6, 16, 8, 0);
    std::vector<GLCall> blits = api.gl.Named("glBlitFramebuffer");
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ(C("glBlitFramebuffer", 0, 0, 16, 8, 0, 0, 16, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST), blits[0]);
    // Nothing was bound before the resolve, so both slots must be back at 0.
    EXPECT_EQ(0u, api->GetFramebuffer(0));
    EXPECT_EQ(0u, api->GetFramebuffer(1));
}

TEST(GLFramebuffers, RenderbuffersUnbindAfterStorage)
{
    FakeGLApi api;
    // Four samples select the multisample storage call. Unbinding afterwards leaves no
    // renderbuffer on the target that later code could change by accident.
    GLuint renderbuffer = api->CreateRenderbuffer(4, GL_RGBA8, 32, 16);
    std::vector<GLCall> expected = {
        C("glGenRenderbuffers", 1, renderbuffer), C("glBindRenderbuffer", GL_RENDERBUFFER, renderbuffer),
        C("glRenderbufferStorageMultisample", GL_RENDERBUFFER, 4, GL_RGBA8, 32, 16),
        C("glBindRenderbuffer", GL_RENDERBUFFER, 0)};
    EXPECT_EQ(expected, api.gl.calls);
    api.gl.ClearCalls();
    api->DeleteRenderbuffer(renderbuffer);
    EXPECT_EQ(kGLInvalidName, renderbuffer);
    EXPECT_EQ(2u, api.gl.calls.size());
}
} // namespace

namespace
{
TEST(GLTextures, UploadsFillStorageOrDefineTheLevel)
{
    FakeGLApi api;
    const uint8_t pixels[64] = {};
    // Storage made with glTexStorage2D is immutable, and GL rejects glTexImage2D on it, so at this
    // level uploads have to go through the sub-image calls.
    api->UploadImage(GL_TEXTURE_2D, 2, 1, 4, true, 4, 4, 1, 64, pixels);
    api->UploadImage(GL_TEXTURE_2D, 2, 0, 10, false, 8, 8, 1, 32, pixels);
    api->UploadImage(GL_TEXTURE_3D, 3, 0, 4, false, 2, 2, 4, 64, pixels);
    std::vector<GLCall>& calls = api.gl.calls;
    // Exactly three calls and no bind: the upload works on whatever texture the caller has bound
    // to the target.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("glTexSubImage2D", calls[0].name);
    // The level is the second GL argument, here 1, so the upload does not fall back to level 0.
    EXPECT_EQ(1.0, calls[0].args[1]);
    // The fake keeps arguments as doubles, so the pixel pointer has to be converted the same way
    // before it can be compared.
    EXPECT_EQ(C("glCompressedTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 32,
                double(reinterpret_cast<uintptr_t>(pixels))),
              calls[1]);
    EXPECT_EQ("glTexSubImage3D", calls[2].name);

    // Without texture storage each upload defines its level, with the sRGB upload format when asked.
    FakeGLApi es2(kGLLevelES2);
    es2->UploadImage(GL_TEXTURE_2D, 2, 0, 4, true, 4, 4, 1, 64, pixels);
    es2->UploadImage(GL_TEXTURE_3D, 3, 0, 4, false, 2, 2, 4, 64, pixels); // no 3D textures: nothing
    ASSERT_EQ(1u, es2.gl.calls.size());
    EXPECT_EQ(C("glTexImage2D", GL_TEXTURE_2D, 0, GL_SRGB_ALPHA_EXT, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                double(reinterpret_cast<uintptr_t>(pixels))),
              es2.gl.calls[0]);
}
} // namespace
