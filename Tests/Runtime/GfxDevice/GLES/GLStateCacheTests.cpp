/*
 * Checks which state requests GLApi passes to the driver and which it filters because its shadow
 * copy already holds the value. Most tests start from a FakeGLApi, whose cache has been reset and
 * whose log is empty, make requests, and compare the logged calls or the cache fields. Tests about
 * the reset itself build the FakeGL and GLApi by hand, in the order the calls need: entry points,
 * translation tables, then ResetStateCache. GLApi sees later changes to the capability record, so
 * a test can switch a capability between two requests.
 */
#include <gtest/gtest.h>

#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"

namespace
{
TEST(GLStateCache, BeforeTheFirstResetEveryRequestReachesTheDriver)
{
    // Built by hand because the FakeGLApi constructor would already reset the cache.
    FakeGL gl;
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    GLApi api(caps);
    api.FillGLEntryPointTable(kGLLevelES3);
    api.BuildTranslationTables(kGLLevelES3);
    ASSERT_FALSE(api.Cache().cacheValid);
    // Two identical rounds: a count of 2 per entry point shows that the second round was not
    // filtered. The glDisable calls come from SetCullMode(0), the one request here that turns
    // something off.
    for (int i = 0; i < 2; ++i)
    {
        api.Enable(kGLCapBlend);
        api.UseProgram(0, false);
        api.SetActiveUnit(0);
        api.BindTexture(0, 2);
        api.BindBuffer(0, kGLBufferArray);
        api.SetCullMode(0);
    }
    EXPECT_EQ(2u, gl.Count("glEnable"));
    EXPECT_EQ(2u, gl.Count("glUseProgram"));
    EXPECT_EQ(2u, gl.Count("glActiveTexture"));
    EXPECT_EQ(2u, gl.Count("glBindTexture"));
    EXPECT_EQ(2u, gl.Count("glBindBuffer"));
    EXPECT_EQ(2u, gl.Count("glDisable"));
    // The framebuffer binding compares with its shadow even before the first reset.
    api.BindFramebuffer(0, 5);
    api.BindFramebuffer(0, 5);
    EXPECT_EQ(1u, gl.Count("glBindFramebuffer"));
}

TEST(GLStateCache, RepeatedRequestsAreFiltered)
{
    FakeGLApi api;
    for (int i = 0; i < 3; ++i)
    {
        api->Enable(kGLCapDepthTest);
        api->UseProgram(7, false);
        api->BindTextureOnUnit(3, 11, 2);
        api->BindSampler(3, 4);
        api->BindBuffer(9, kGLBufferArray);
        api->BindElementArrayBuffer(10);
        // Slot 63 is the last one, as MakeCaps gives 64 uniform buffer bindings at this level.
        api->BindUniformBuffer(63, 12);
        api->BindVertexArray(2);
        api->SetCullMode(kCullFront);
        api->SetPatchVertices(3);
    }
    // Three rounds of ten requests leave eleven calls, all from the first round: the texture
    // request needs two, one to select unit 3 and one to bind.
    std::vector<GLCall> expected = {
        C("glEnable", GL_DEPTH_TEST),
        C("glUseProgram", 7),
        C("glActiveTexture", GL_TEXTURE0 + 3),
        C("glBindTexture", GL_TEXTURE_2D, 11),
        C("glBindSampler", 3, 4),
        C("glBindBuffer", GL_COPY_WRITE_BUFFER, 9), // data buffers use the record's target
        C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 10),
        C("glBindBufferBase", GL_UNIFORM_BUFFER, 63, 12),
        C("glBindVertexArray", 2),
        C("glCullFace", GL_FRONT), // culling is on since the reset
        C("glPatchParameteri", GL_PATCH_VERTICES, 3),
    };
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLStateCache, TwoUnitsHoldingTheirTexturesCostNothingPerDraw)
{
    FakeGLApi api;
    for (int draw = 0; draw < 3; ++draw)
    {
        api->BindTextureForDraw(0, 5, 2);
        api->BindTextureForDraw(1, 6, 2);
    }
    // The reset left unit 0 active, so the first bind needs no glActiveTexture. In the second and
    // third draw both units already hold their textures, and the draw variant then skips the unit
    // switch too, which leaves unit 1 active.
    std::vector<GLCall> expected = {C("glBindTexture", GL_TEXTURE_2D, 5), C("glActiveTexture", GL_TEXTURE1),
                                    C("glBindTexture", GL_TEXTURE_2D, 6)};
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_EQ(1u, api->Cache().activeUnit);
    // A later bind on the active unit still goes where the cache says it is.
    api->BindTexture(7, 2);
    EXPECT_EQ(C("glBindTexture", GL_TEXTURE_2D, 7), api.gl.calls.back());
    EXPECT_EQ(7u, api->Cache().unitTexture[1]);
}

// Uploads and parameter calls follow the bind: a unit that already holds the texture must still become
// the active one, or they would change the texture of the unit left active by drawing.
TEST(GLStateCache, BindingOnAUnitThatHoldsTheTextureMakesItActive)
{
    FakeGLApi api;
    api->BindTextureForDraw(0, 5, 2);
    api->BindTextureForDraw(1, 6, 2);
    api.gl.calls.clear();
    // Unit 0 still holds texture 5 while unit 1 is active, so the switch goes out and the bind
    // itself is filtered.
    api->BindTextureOnUnit(0, 5, 2);
    EXPECT_EQ((std::vector<GLCall>{C("glActiveTexture", GL_TEXTURE0)}), api.gl.calls);
    EXPECT_EQ(0u, api->Cache().activeUnit);
}

TEST(GLStateCacheDeathTest, CallThroughAnEmptySlotStopsNamingIt)
{
    // The threadsafe style runs the test binary anew for the child process instead of continuing
    // from a plain fork. The FakeGLApi is built inside the statement, so the child sets up its own
    // driver and cache.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FakeGLApi api(kGLLevelES3, {"glDrawArraysInstanced"});
            api->DrawArrays(kPrimitiveTriangles, 0, 3, 2); // the record claims instancing
        },
        "GL entry point glDrawArraysInstanced called but not loaded");
}

TEST(GLStateCache, BufferTargetsFollowTheCapabilityRecord)
{
    FakeGLApi api;
    // BindBuffer returns the target it used. Here that is the record's dataBufferTarget, which
    // MakeCaps sets to copy-write for this level.
    EXPECT_EQ(GLenum(GL_COPY_WRITE_BUFFER), api->BindBuffer(4, kGLBufferUniform));
    api.caps.useRealBufferTargets = true;
    // The same buffer name still costs a second call, because it now goes to a different target
    // that does not hold it yet.
    EXPECT_EQ(GLenum(GL_UNIFORM_BUFFER), api->BindBuffer(4, kGLBufferUniform));
    EXPECT_EQ(2u, api.gl.Count("glBindBuffer"));
}

TEST(GLStateCache, ElementArrayBindingMarksTheVertexInputDirty)
{
    FakeGLApi api;
    // Bit 0x10 stands for a flag that was already pending. Binding must add its own three bits and
    // keep this one: 0x10 | 0x07 = 0x17.
    uint32_t dirty = 0x10;
    api->SetVertexInputDirtyFlags(&dirty);
    api->BindElementArrayBuffer(3);
    EXPECT_EQ(0x17u, dirty);
    dirty = 0;
    // The repeated bind is filtered, and a filtered bind must not mark anything dirty.
    api->BindElementArrayBuffer(3);
    EXPECT_EQ(0u, dirty);
}

TEST(GLStateCache, FramebufferBindingFollowsTheTargetTable)
{
    // With separate draw and read targets each entry changes alone.
    FakeGLApi es3;
    // The result tells whether the binding changed: true for the first request, false for the
    // repeat below.
    EXPECT_TRUE(es3->BindFramebuffer(1, 4));
    EXPECT_EQ(0u, es3->GetFramebuffer(0));
    EXPECT_EQ(4u, es3->GetFramebuffer(1));
    EXPECT_EQ(C("glBindFramebuffer", GL_READ_FRAMEBUFFER, 4), es3.gl.calls.at(0));
    EXPECT_FALSE(es3->BindFramebuffer(1, 4));

    // Without multisample resolve both use GL_FRAMEBUFFER: binding for reading moves the draw entry.
    FakeGLApi es2(kGLLevelES2);
    EXPECT_TRUE(es2->BindFramebuffer(1, 4));
    EXPECT_EQ(4u, es2->GetFramebuffer(0));
    EXPECT_EQ(4u, es2->GetFramebuffer(1));
    EXPECT_EQ(C("glBindFramebuffer", GL_FRAMEBUFFER, 4), es2.gl.calls.at(0));
    // The read bind above already moved entry 0 to 4, so this draw request changes nothing.
    EXPECT_FALSE(es2->BindFramebuffer(0, 4));
}

TEST(GLStateCache, StencilStateComparesTheObjectAndTheReference)
{
    FakeGLApi api;
    GfxStencilState description;
    description.stencilEnable = 1;
    description.readMask = 0x0F;
    description.writeMask = 0xF0;
    description.stencilFuncFront = kFuncEqual;
    description.stencilPassOpFront = kStencilOpReplace;
    description.stencilFuncBack = kFuncLess;
    description.stencilZFailOpBack = kStencilOpInvert;
    GLStencilState first = BuildGLStencilState(description);
    // Same contents as first but another address, to show that the cache compares the object's
    // identity and not its fields.
    GLStencilState twin = BuildGLStencilState(description);

    api->SetStencilState(&first, 3);
    // The read mask 0x0F travels with the compare function, the write mask 0xF0 goes out on its
    // own. glStencilOpSeparate takes stencil fail, depth fail, pass, so the replace set for the
    // front pass comes last and the invert set for the back depth fail comes in the middle.
    // Operations the description leaves alone arrive as GL_KEEP.
    std::vector<GLCall> expected = {
        C("glEnable", GL_STENCIL_TEST),
        C("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 3, 0x0F),
        C("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE),
        C("glStencilFuncSeparate", GL_BACK, GL_LESS, 3, 0x0F),
        C("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_INVERT, GL_KEEP),
        C("glStencilMask", 0xF0),
    };
    EXPECT_EQ(expected, api.gl.calls);
    api.gl.ClearCalls();
    api->SetStencilState(&first, 3);
    EXPECT_TRUE(api.gl.calls.empty());
    // Equal contents in another object: everything again (the stencil test is already on).
    api->SetStencilState(&twin, 3);
    // Five calls are the six from above without glEnable, which the capability cache filters.
    EXPECT_EQ(5u, api.gl.calls.size());
    api.gl.ClearCalls();
    // A new reference alone resends all five calls, although only the two compare functions carry
    // it.
    api->SetStencilState(&twin, 4);
    EXPECT_EQ(5u, api.gl.calls.size());

    // Without packed depth-stencil only the front values go out, through the one-sided calls.
    api.caps.hasPackedDepthStencil = false;
    api.gl.ClearCalls();
    // The twin was sent last, so first counts as a change here and is not filtered.
    api->SetStencilState(&first, 1);
    expected = {C("glStencilFunc", GL_EQUAL, 1, 0x0F), C("glStencilOp", GL_KEEP, GL_KEEP, GL_REPLACE),
                C("glStencilMask", 0xF0)};
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLStateCache, CullModeOutsideTheTableIsRecordedOnly)
{
    FakeGLApi api; // the reset left back faces culled
    api->SetCullMode(5);
    EXPECT_TRUE(api.gl.calls.empty());
    EXPECT_EQ(5, api->Cache().cullMode);
    // The recorded 5 differs from kCullBack, so the face is sent again even though GL never left
    // GL_BACK. Had the invalid mode not been recorded, this request would have been filtered.
    api->SetCullMode(kCullBack);
    std::vector<GLCall> expected = {C("glCullFace", GL_BACK)}; // culling is still enabled
    EXPECT_EQ(expected, api.gl.calls);
    api.gl.ClearCalls();
    api->SetCullMode(kCullOff);
    api->SetCullMode(kCullBack);
    // Turning culling back on sets the face before enabling the test. The face is resent because
    // the cached mode was kCullOff in between.
    expected = {C("glDisable", GL_CULL_FACE), C("glCullFace", GL_BACK), C("glEnable", GL_CULL_FACE)};
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLStateCache, WireframeOnlyWithPolygonMode)
{
    FakeGLApi api;
    api->SetWireframe(true);
    EXPECT_TRUE(api.gl.calls.empty());
    api.caps.hasPolygonMode = true;
    // Sent although the same value was requested before: without the capability the earlier
    // request was dropped and not recorded as done.
    api->SetWireframe(true);
    api->SetWireframe(true);
    std::vector<GLCall> expected = {C("glEnable", GL_POLYGON_OFFSET_LINE), C("glPolygonMode", GL_FRONT_AND_BACK, GL_LINE)};
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLStateCache, VertexAttributesCompareTheWholeRecord)
{
    FakeGLApi api;
    // The arguments are index 2, buffer 5, the attribute kind, 4 components, component type 2
    // (unsigned byte), stride 16 and offset 8.
    api->SetVertexAttribute(2, 5, kGLAttributeNormalized, 4, 2, 16, 8);
    std::vector<GLCall> expected = {
        C("glEnableVertexAttribArray", 2),
        C("glBindBuffer", GL_ARRAY_BUFFER, 5),
        C("glVertexAttribPointer", 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, 8),
    };
    EXPECT_EQ(expected, api.gl.calls);
    EXPECT_EQ(GetGLVertexAttributeKey(1, 4, 2), api->Cache().attribute[2].key);
    // The key packs three fields: the kind, 1, in the low bits, four components as (4 - 1) << 2 =
    // 12, and component type 2 as 3 << 4 = 48. Buffer, stride and offset are not part of it, so
    // they have to be compared separately.
    EXPECT_EQ(1 | 12 | 48, api->Cache().attribute[2].key);
    api.gl.ClearCalls();
    api->SetVertexAttribute(2, 5, kGLAttributeNormalized, 4, 2, 16, 8);
    EXPECT_TRUE(api.gl.calls.empty());
    // Another offset in the same buffer: no rebind of the buffer.
    api->SetVertexAttribute(2, 5, kGLAttributeNormalized, 4, 2, 16, 12);
    expected = {C("glVertexAttribPointer", 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, 12)};
    EXPECT_EQ(expected, api.gl.calls);
    api.gl.ClearCalls();
    api->SetVertexAttribute(3, 5, kGLAttributeInteger, 1, 4, 4, 0);
    expected = {C("glEnableVertexAttribArray", 3), C("glVertexAttribIPointer", 3, 1, GL_UNSIGNED_INT, 4, 0)};
    EXPECT_EQ(expected, api.gl.calls);
    // 64-bit components and indices past the cache are refused before anything is sent.
    api.gl.ClearCalls();
    api->SetVertexAttribute(4, 5, kGLAttributeDouble, 1, 0, 8, 0);
    // Index 11 lies below the 16 attributes MakeCaps reports, so what refuses it is the size of
    // the cache and not the capability record.
    api->SetVertexAttribute(11, 5, kGLAttributeFloat, 1, 0, 4, 0);
    EXPECT_TRUE(api.gl.calls.empty());
    api->DisableVertexAttribute(2);
    api->DisableVertexAttribute(2);
    EXPECT_EQ(1u, api.gl.Count("glDisableVertexAttribArray"));
}

TEST(GLStateCache, ADeletedBufferIsForgottenByTheAttributesThatReadIt)
{
    FakeGLApi api;
    GLuint buffer = 5;
    api->SetVertexAttribute(2, buffer, kGLAttributeFloat, 3, 0, 12, 0);
    const uint32_t version = api->Cache().attributeVersion;
    api->DeleteBuffer(buffer);
    // Deleting changes the cached attribute records without any attribute call, and the version
    // has to show that.
    EXPECT_NE(version, api->Cache().attributeVersion);
    // GL dropped the buffer from the attribute; a new buffer given the same name is pointed to again.
    api.gl.ClearCalls();
    // Exactly the arguments of the first call. A record that still named buffer 5 would filter it
    // and leave the attribute without a pointer.
    api->SetVertexAttribute(2, 5, kGLAttributeFloat, 3, 0, 12, 0);
    EXPECT_EQ(1u, api.gl.Count("glVertexAttribPointer"));
}

TEST(GLStateCache, ResetBringsGLToTheKnownDefaults)
{
    FakeGL gl;
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    // Small limits keep the per-unit, per-binding and per-attribute steps of the expected list
    // short.
    caps.maxTextureUnits = 2;
    caps.maxVertexAttribs = 3;
    caps.maxUniformBufferBindings = 2;
    caps.hasVertexArrayObject = true;
    caps.hasSRGBWriteControl = true;
    // Two different names show that each shadow entry is filled from its own query.
    gl.integers[GL_FRAMEBUFFER_BINDING] = 6;
    gl.integers[GL_READ_FRAMEBUFFER_BINDING] = 8;
    GLApi api(caps);
    api.FillGLEntryPointTable(kGLLevelES3);
    api.BuildTranslationTables(kGLLevelES3);
    uint32_t dirty = 0;
    api.SetVertexInputDirtyFlags(&dirty);
    // Filling the tables may log calls of its own; from here the log holds the reset alone.
    gl.ClearCalls();
    api.ResetStateCache(21);

    // The full sequence in order; the numbers mark its steps. Texture units are walked downwards
    // so that unit 0 ends up active, which the cache then records. The vertex array is bound in
    // step 13 before the attributes are disabled in step 14, because attribute enables belong to
    // the vertex array bound at that moment. Framebuffer bindings are read back and kept, not
    // changed.
    std::vector<GLCall> expected = {
        // 2
        C("glDisable", GL_DEPTH_TEST), C("glDisable", GL_BLEND), C("glDisable", GL_STENCIL_TEST),
        C("glDisable", GL_POLYGON_OFFSET_FILL), C("glDisable", GL_SCISSOR_TEST), C("glDisable", GL_FRAMEBUFFER_SRGB),
        // 3
        C("glEnable", GL_DITHER),
        // 4
        C("glDepthFunc", GL_NEVER), C("glDepthMask", GL_FALSE), C("glColorMask", 1, 1, 1, 1),
        C("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
        C("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        C("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 255), C("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
        C("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 255), C("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        C("glStencilMask", 255),
        // 5
        C("glCullFace", GL_BACK), C("glEnable", GL_CULL_FACE), C("glFrontFace", GL_CW),
        // 6
        C("glBindSampler", 0, 0), C("glBindSampler", 1, 0),
        // 7
        C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0), C("glBindBuffer", GL_ARRAY_BUFFER, 0),
        C("glBindBuffer", GL_COPY_READ_BUFFER, 0), C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
        // 8
        C("glBindBufferBase", GL_UNIFORM_BUFFER, 0, 0), C("glBindBufferBase", GL_UNIFORM_BUFFER, 1, 0),
        // 9
        C("glUseProgram", 0),
        // 10
        C("glActiveTexture", GL_TEXTURE1), C("glBindTexture", GL_TEXTURE_2D, 0),
        C("glActiveTexture", GL_TEXTURE0), C("glBindTexture", GL_TEXTURE_2D, 0),
        // 11
        C("glPixelStorei", GL_PACK_ALIGNMENT, 1), C("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
        // 12
        C("glGetIntegerv", GL_FRAMEBUFFER_BINDING), C("glGetIntegerv", GL_READ_FRAMEBUFFER_BINDING),
        // 13
        C("glBindVertexArray", 21),
        // 14
        C("glDisableVertexAttribArray", 0), C("glDisableVertexAttribArray", 1), C("glDisableVertexAttribArray", 2),
    };
    EXPECT_EQ(expected, gl.calls);
    const GLStateCache& cache = api.Cache();
    EXPECT_TRUE(cache.cacheValid);
    // The same three bits that an element array bind sets.
    EXPECT_EQ(7u, dirty);
    EXPECT_EQ(6u, cache.framebuffer[0]);
    EXPECT_EQ(8u, cache.framebuffer[1]);
    EXPECT_EQ(21u, cache.contextVertexArray);
    EXPECT_EQ(0u, cache.activeUnit);
    // Step 7 bound 0 to the copy-read target, yet its entry holds the invalid name, which no real
    // buffer matches, so the next bind there reaches the driver.
    EXPECT_EQ(kGLInvalidName, cache.bufferBinding[kGLBufferCopyRead]);
    EXPECT_EQ(kGLInvalidName, cache.bufferBinding[kGLBufferPixelPack]);
    EXPECT_EQ(0u, cache.bufferBinding[kGLBufferArray]);
    // Unit 5 lies past the two units of this record, so the reset sent nothing for it and its
    // sampler stays unknown. The patch size below is unknown for the same reason: no step sets it.
    EXPECT_EQ(kGLInvalidName, cache.unitSampler[5]);
    EXPECT_EQ(kGLInvalidName, cache.patchVertices);
    // One bit per capability. Only the dither enable of step 3 and the culling enable of step 5
    // are set; everything step 2 disabled is clear.
    EXPECT_EQ((uint64_t(1) << kGLCapDither) | (uint64_t(1) << kGLCapCullFace), cache.enabledCaps);

    // After the reset the cache filters: the depth test is known to be off.
    gl.ClearCalls();
    api.Disable(kGLCapDepthTest);
    api.Enable(kGLCapDither);
    // Filtered because step 13 bound the context's own vertex array, 21.
    api.BindVertexArray(21);
    EXPECT_TRUE(gl.calls.empty());
}

TEST(GLStateCache, ResetForgetsTheStencilObjectItOverwrote)
{
    FakeGLApi api;
    GfxStencilState description;
    description.stencilEnable = 1;
    GLStencilState state = BuildGLStencilState(description);
    api->SetStencilState(&state, 1);
    // The reset sends its own compare functions, operations and mask and disables the test, while
    // the address and reference the next request is compared by stay the same.
    api->ResetStateCache(0);
    api.gl.ClearCalls();
    // GL's stencil state was reset, so the same object must be sent again.
    api->SetStencilState(&state, 1);
    EXPECT_EQ(1u, api.gl.Count("glStencilMask"));
}

TEST(GLStateCache, ResetWithoutMultisampleResolveCopiesTheDrawBinding)
{
    FakeGL gl;
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES2);
    // Only the draw binding is planted: this record has no separate read target, so the read entry
    // must be copied from it.
    gl.integers[GL_FRAMEBUFFER_BINDING] = 3;
    GLApi api(caps);
    api.FillGLEntryPointTable(kGLLevelES2);
    api.BuildTranslationTables(kGLLevelES2);
    api.ResetStateCache(0);
    EXPECT_EQ(3u, api.Cache().framebuffer[1]);
    // OpenGL ES 2 has no sampler objects or uniform buffers in its core, and the record claims
    // neither, so those steps are skipped instead of calling through empty slots.
    EXPECT_EQ(0u, gl.Count("glBindVertexArray"));
    EXPECT_EQ(0u, gl.Count("glBindSampler"));
    EXPECT_EQ(0u, gl.Count("glBindBufferBase"));
}
} // namespace
