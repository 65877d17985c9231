// GPU skinning on the recording fake driver: bone-count rounding and the bone rows, the choice of
// method, the generated program texts, the ring of bone textures, the queue and its flush, and the
// build failures. Skinned values are compared with a CPU reference on Mesa (SkinningGLESMesaTests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Tests/Runtime/GfxDevice/GLES/FakeDeviceFixture.h"

namespace
{
constexpr uint32_t kNormalAndTangent = kShaderChannelNormalMask | kShaderChannelTangentMask;

// Room for 80 uniform-array bones ((1024 / 4 - 10) / 3 = 82) and 341 uniform-block bones (16384 / 48).
void SkinningCaps(GraphicsCapsGLES& caps)
{
    caps.hasGPUSkinning = true;
    // One buffer is enough because position, normal and tangent are written interleaved into a
    // single destination record.
    caps.maxTransformFeedbackBuffers = 1;
    caps.maxVertexUniformComponents = 1024;
    caps.allowUniformBufferBones = true;
    caps.maxUniformBlockSize = 16384;
}

// Only the texture method fits.
void TextureOnlyCaps(GraphicsCapsGLES& caps)
{
    SkinningCaps(caps);
    // 40 components are 10 vectors, exactly the ten reserved ones, which leaves (40 / 4 - 10) / 3
    // = 0 bones for the uniform array.
    caps.maxVertexUniformComponents = 40;
    caps.allowUniformBufferBones = false;
}

// Gives the 16 elements consecutive values in memory order, so a test can tell from a value which
// element was copied where.
Matrix4x4f Numbered(float start)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = start + float(i);
    return matrix;
}

// Helpers for the skinning tests. A test calls Start first, then Pose to make and fill a pose
// buffer, then Skin to queue a request and perhaps flush. Pose buffers are remembered in poses and
// deleted at the end, so a test that deletes one itself must take it out of that list.
class FakeSkinning : public FakeDeviceFixture
{
protected:
    void TearDown() override
    {
        // The pose buffers are deleted through the device, so this has to come before the base
        // class tears it down. A test that made no device has nothing to delete.
        if (device)
            for (GPUSkinPoseBuffer* pose : poses)
                device->DeleteGPUSkinPoseBuffer(pose);
        FakeDeviceFixture::TearDown();
    }

    // Needs a device started with GPU skinning, because creation returns null without it and the
    // update would then work on a null pose.
    TransformFeedbackSkinPoseBuffer* Pose(uint32_t bones)
    {
        GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
        poses.push_back(pose);
        Update(pose, bones);
        return static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    }
    void Update(GPUSkinPoseBuffer* pose, uint32_t bones)
    {
        // All bones get the same matrix; tests that look at bone values pass their own. A count of
        // 0 is allowed and gives an empty array.
        std::vector<Matrix4x4f> matrices(bones, Numbered(0.0f));
        device->UpdateSkinPoseBuffer(pose, matrices.data(), int(bones));
    }

    // A request over fresh buffers of vertexCount vertices.
    void Skin(GPUSkinPoseBuffer* pose, int vertexCount, int bones, uint32_t mask, bool flush)
    {
        // Source layout is a 12 byte position, then 12 bytes for a normal and 16 for a tangent
        // when the mask asks for them.
        const uint32_t stride =
            12 + ((mask & kShaderChannelNormalMask) ? 12 : 0) + ((mask & kShaderChannelTangentMask) ? 16 : 0);
        // 40 bytes per vertex covers the largest source record, 12 + 12 + 16, and also the largest
        // influence record of 32, so one zeroed block can fill both buffers.
        std::vector<uint8_t> zeros(size_t(vertexCount) * 40, 0);
        VertexBuffer* source = MakeVertexBuffer(zeros.data(), size_t(vertexCount) * stride, stride);
        VertexBuffer* influences = MakeVertexBuffer(zeros.data(), size_t(vertexCount) * GetBoneInfluenceStride(bones),
                                                    GetBoneInfluenceStride(bones));
        // Has no initial data, since skinning writes it. It must remain the last buffer made here:
        // the deletion test takes the end of vertexBuffers to be the destination.
        VertexBuffer* destination = MakeVertexBuffer(nullptr, size_t(vertexCount) * GetSkinningOutputStride(mask),
                                                     GetSkinningOutputStride(mask), 3);
        // With flush false the request stays queued until a later request flushes; with flush true
        // the queued ones are drawn along with it.
        device->SkinOnGPU(VertexStreamSource{source, stride}, influences, pose, destination, vertexCount, bones, mask,
                          flush);
    }

    std::vector<GPUSkinPoseBuffer*> poses;
};

TEST_F(FakeSkinning, BoneCountsRoundUpToEightAndOnlyTheGivenBonesAreWritten)
{
    Start(kGLLevelES3, SkinningCaps);
    // Starting from zero bones means that the method and its values come from the single bone
    // update that follows.
    TransformFeedbackSkinPoseBuffer* pose = Pose(0);
    const Matrix4x4f bone = Numbered(1.0f);
    device->UpdateSkinPoseBuffer(pose, &bone, 1);
    EXPECT_EQ(8u, pose->GetBoneCount());
    ASSERT_EQ(kTFMethodUniform, pose->GetMethod()->GetKind());
    const dynamic_array<float>& values = static_cast<UniformTFMethod*>(pose->GetMethod())->GetValues();
    // Each bone takes three rows of four floats, so eight bones are 96 values. One bone was given:
    // the first 12 are its rows and the remaining 84 must be zero.
    ASSERT_EQ(8u * 12u, values.size());
    // Rows 0, 1 and 2 of the column-major matrix.
    const std::vector<float> rows = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    EXPECT_EQ(rows, std::vector<float>(values.begin(), values.begin() + 12));
    EXPECT_EQ(std::vector<float>(84, 0.0f), std::vector<float>(values.begin() + 12, values.end()));

    // Counts on both sides of each multiple of eight: 8 and 16 stay as they are, 9 goes to 16 and
    // 17 to 24. The same pose buffer is updated throughout.
    for (const auto& [bones, rounded] : std::vector<std::pair<uint32_t, uint32_t>>{{8, 8}, {9, 16}, {16, 16}, {17, 24}})
    {
        Update(pose, bones);
        EXPECT_EQ(rounded, pose->GetBoneCount()) << bones;
    }
}

TEST_F(FakeSkinning, NoPoseBuffersWithoutTransformFeedback)
{
    // The callback leaves the caps as they are, so GPU skinning is not switched on. Callers must
    // expect a null pose buffer on such a device.
    Start(kGLLevelES2, [](GraphicsCapsGLES&) {});
    EXPECT_EQ(nullptr, device->CreateGPUSkinPoseBuffer());
}

// The uniform array is preferred, then the uniform block, then the texture. With 1024 components
// the array holds 82 bones, so 80 fit and 88 do not. A block for 88 bones needs 88 * 48 = 4224
// bytes: at that size it is chosen, one byte less falls through to the texture.
TEST(SkinningMethodChoice, ThresholdsOfTheThreeMethods)
{
    struct Case
    {
        int uniformComponents;
        bool allowBlocks;
        int blockSize;
        // Counts are given here already rounded to a multiple of eight, as a pose buffer would
        // pass them.
        uint32_t bones;
        TFMethodKind expected;
    };
    const Case cases[] = {
        {1024, true, 16384, 80, kTFMethodUniform},
        {1024, true, 16384, 88, kTFMethodUniformBuffer},
        {1024, false, 16384, 88, kTFMethodTexture},
        {1024, true, 88 * 48 - 1, 88, kTFMethodTexture},
        {1024, true, 88 * 48, 88, kTFMethodUniformBuffer},
        // A vertex stage too small for the ten reserved vectors takes no uniform-array bones.
        {0, false, 0, 8, kTFMethodTexture},
    };
    for (const Case& c : cases)
    {
        // Only the three caps that decide the method are set. With 0 components the array budget
        // is (0 - 10) / 3 = -3, which must count as no room and not wrap to a large unsigned
        // number.
        GraphicsCapsGLES caps;
        caps.maxVertexUniformComponents = c.uniformComponents;
        caps.allowUniformBufferBones = c.allowBlocks;
        caps.maxUniformBlockSize = c.blockSize;
        EXPECT_EQ(c.expected, ChooseTFMethod(caps, c.bones)) << c.uniformComponents << " " << c.bones;
    }
}

// A fresh choice for 8 bones would be the uniform array, since 8 is below its limit of 82. Ending
// on the uniform block therefore shows that a method that still fits is kept when the pose
// shrinks.
TEST_F(FakeSkinning, AMethodIsReplacedOnlyWhenItCannotCarryTheNewCount)
{
    Start(kGLLevelES3, SkinningCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(80);
    const TFMethod* uniform = pose->GetMethod();
    EXPECT_EQ(kTFMethodUniform, uniform->GetKind());
    // Gives the fake's mapping room for 200 bones of 48 bytes, 9600 in all, before the update that
    // moves to the uniform block. That update needs 88 * 48 = 4224 bytes.
    gl.mapping.resize(200 * 48);
    Update(pose, 81); // 88 rounded: beyond the uniform array
    EXPECT_EQ(kTFMethodUniformBuffer, pose->GetMethod()->GetKind());
    Update(pose, 8); // the block still carries it: kept
    EXPECT_EQ(kTFMethodUniformBuffer, pose->GetMethod()->GetKind());
}

// The whole text is compared, so odd spaces and blank lines count too. The matrix is built from
// bone rows placed as columns, which makes it the transpose of the bone matrix; that is why
// vectors stand on the left of the product. Normals and tangents use w = 0, which leaves out the
// translation.
TEST(SkinningProgramText, TheUniformArrayProgramWithNormalAndTangent)
{
    // The first bone is applied without a test, while the second is added only for a weight above
    // zero. The tangent's w is passed through unchanged.
    const char* expected =
        "#version 300 es\n\nconst int max_bone_count = 16;\n"
        "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=2) in vec3 in_normal;\n"
        "layout(location=3) in vec4 in_tangent;\n"
        "layout(location=4) in ivec2 in_boneIndices;\n"
        "layout(location=5) in vec2  in_boneWeights;\n"
        "out vec3 out_pos;\nout vec3 out_normal;\nout vec4 out_tangent;\n\n"
        "uniform vec4 bones[max_bone_count*3];\n"
        "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], "
        "vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
        "\tif(in_boneWeights[1] > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n "
        "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n"
        "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n"
        "}\n";
    EXPECT_EQ(std::string(expected), BuildSkinningVertexShaderText(2, kNormalAndTangent, kTFMethodUniform, 16).c_str());
}

// With one bone per vertex there is no weight input and no blending, and an empty mask leaves out
// the normal and tangent lines.
TEST(SkinningProgramText, TheTextureProgramWithOneBoneAndPositionsOnly)
{
    // The x coordinates 0.166, 0.5 and 0.833 are the centres of the three texels in a row. In y,
    // half a texel is added to hit the centre of the bone's row: bone 3 of 8 is read at 3 / 8 + 1
    // / 16 = 0.4375.
    const char* expected =
        "#version 300 es\n\nconst int max_bone_count = 8;\n"
        "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=4) in int in_boneIndices;\n"
        "out vec3 out_pos;\n\n"
        "uniform highp sampler2D bones;\n" // a vertex stage's samplers are lowp by default
        "#define GET_MATRIX(idx) mat4("
        "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
        "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
        "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) "
        ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"
        "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "}\n";
    EXPECT_EQ(std::string(expected), BuildSkinningVertexShaderText(1, 0, kTFMethodTexture, 8).c_str());
}

TEST(SkinningProgramText, TheUniformBlockProgramWithFourBonesAndATangent)
{
    // Four influences, a tangent without a normal, and 136 bones in a uniform block. Pieces of the
    // text are looked up instead of comparing it whole; the last piece checks that the fourth bone
    // has its own weight test and is followed directly by the position output.
    const std::string text =
        BuildSkinningVertexShaderText(4, kShaderChannelTangentMask, kTFMethodUniformBuffer, 136).c_str();
    for (const char* piece :
         {"const int max_bone_count = 136;\n", "layout(location=3) in vec4 in_tangent;\n",
          "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n",
          "out vec3 out_pos;\nout vec4 out_tangent;\n\n",
          "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n",
          "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + "
          "1], Matrices.bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n",
          "\tif(in_boneWeights[3] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * "
          "in_boneWeights[3] ;\n \tout_pos"})
        EXPECT_NE(std::string::npos, text.find(piece)) << piece;
    // The mask has no normal, so neither its input nor its use may appear; a leftover use would
    // not compile.
    EXPECT_EQ(std::string::npos, text.find("in_normal"));
    // This text is a constant, the same for each configuration, so a single compiled fragment
    // shader can serve all programs. ES needs one to link a program, even though nothing is
    // rasterised while skinning.
    EXPECT_EQ(std::string("#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\n"
                          "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n"),
              kSkinningFragmentShaderText);
}

// Output records are a 12 byte position plus 12 for a normal and 16 for a tangent. Influence
// records hold a 4 byte weight and a 4 byte index per bone, so 2 bones take 16 bytes and 4 take
// 32. A single bone needs no weight and takes 4. Three influences are not a valid layout and give
// 0.
TEST(SkinningRecords, OutputAndInfluenceStrides)
{
    EXPECT_EQ(12u, GetSkinningOutputStride(0));
    EXPECT_EQ(24u, GetSkinningOutputStride(kShaderChannelNormalMask));
    EXPECT_EQ(28u, GetSkinningOutputStride(kShaderChannelTangentMask));
    EXPECT_EQ(40u, GetSkinningOutputStride(kNormalAndTangent));
    EXPECT_EQ(4u, GetBoneInfluenceStride(1));
    EXPECT_EQ(16u, GetBoneInfluenceStride(2));
    EXPECT_EQ(32u, GetBoneInfluenceStride(4));
    EXPECT_EQ(0u, GetBoneInfluenceStride(3));
}

TEST_F(FakeSkinning, TheTextureMethodUploadsOneRowPerBoneAndCyclesThroughThreeTextures)
{
    Start(kGLLevelES3, TextureOnlyCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(24);
    ASSERT_EQ(kTFMethodTexture, pose->GetMethod()->GetKind());
    // A bone is one row of three RGBA float texels, one texel for each matrix row, so 24 bones
    // need a texture 3 wide and 24 high.
    EXPECT_EQ((std::vector<GLCall>{C("glTexStorage2D", GL_TEXTURE_2D, 1, GL_RGBA32F, 3, 24)}),
              gl.Named("glTexStorage2D"));
    const std::vector<GLCall> uploads = gl.Named("glTexSubImage2D");
    ASSERT_EQ(1u, uploads.size());
    // The ninth argument, the data pointer, is left out of the comparison because its value is not
    // known to the test.
    EXPECT_EQ((std::vector<double>{GL_TEXTURE_2D, 0, 0, 0, 3, 24, GL_RGBA, GL_FLOAT}),
              std::vector<double>(uploads[0].args.begin(), uploads[0].args.begin() + 8));

    // This reference is used across several updates. It stays valid because the bone count remains
    // 24, so the method is kept rather than replaced.
    const TextureTFMethod& method = *static_cast<TextureTFMethod*>(pose->GetMethod());
    std::vector<GLuint> drawnWith;
    for (int draw = 0; draw < 3; ++draw)
    {
        // The first draw uses the rows uploaded by Pose. Later rounds must update first, because
        // the previous draw moved the ring on to a texture that has not received these rows.
        if (draw > 0)
            Update(pose, 24);
        EXPECT_EQ(24u, method.GetTextureRows(method.GetCurrent()));
        drawnWith.push_back(method.GetTexture(method.GetCurrent()));
        gl.ClearCalls();
        Skin(pose, 4, 1, 0, true);
        // The draw advances the ring, not the update: the index goes 1, 2 and then back to 0.
        EXPECT_EQ((draw + 1) % 3, method.GetCurrent());
        // The unit is left empty after the draw.
        EXPECT_EQ(C("glBindTexture", GL_TEXTURE_2D, 0), gl.Named("glBindTexture").back());
    }
    // Pairwise comparison shows three separate textures, so the upload after a draw does not go
    // into the texture that draw has just read.
    EXPECT_NE(drawnWith[0], drawnWith[1]);
    EXPECT_NE(drawnWith[1], drawnWith[2]);
    EXPECT_NE(drawnWith[0], drawnWith[2]);
}

TEST_F(FakeSkinning, AShrunkenPoseRemakesItsRingTextureAtTheNewHeight)
{
    Start(kGLLevelES3, TextureOnlyCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(24);
    gl.ClearCalls();
    // No draw has happened yet, so the ring still stands at index 0 and this update meets the 24
    // row texture. Kept at that height, row 0 would be sampled at 0.5 / 8 = 0.0625, which is 1.5
    // rows down and so lands in row 1.
    Update(pose, 8);
    ASSERT_EQ(kTFMethodTexture, pose->GetMethod()->GetKind());
    // The program samples row i at (i + 0.5) / 8: a texture 24 rows tall would answer other rows.
    EXPECT_EQ((std::vector<GLCall>{C("glTexStorage2D", GL_TEXTURE_2D, 1, GL_RGBA32F, 3, 8)}),
              gl.Named("glTexStorage2D"));
    EXPECT_EQ(8u, static_cast<TextureTFMethod*>(pose->GetMethod())->GetTextureRows(0));
}

// The vertex counts 1 to 4 serve as labels for the requests. Queued as large 1, small 2, large 3
// and small 4, they must be drawn as 1, 3, 2, 4: grouped by program, with the request order kept
// inside each group.
TEST_F(FakeSkinning, RequestsWaitForAFlushAndRunGroupedByProgram)
{
    Start(kGLLevelES3, SkinningCaps);
    // 136 bones are too many for the uniform array, so the large pose uses a uniform block of 136
    // * 48 = 6528 bytes. The mapping has to be big enough before that pose is made.
    gl.mapping.resize(200 * 48);
    TransformFeedbackSkinPoseBuffer* large = Pose(136); // built first: the lower program name
    TransformFeedbackSkinPoseBuffer* small = Pose(8);
    gl.ClearCalls();
    Skin(large, 1, 2, 0, false);
    Skin(small, 2, 2, 0, false);
    Skin(large, 3, 2, 0, false);
    // Nothing is drawn without a flush, but both programs already exist: they are built when a
    // request is made, not when it runs.
    EXPECT_EQ(0u, gl.Count("glDrawArrays"));
    EXPECT_EQ(2u, GetSkinningProgramCount());
    EXPECT_EQ(3u, GetQueuedSkinningJobCount());
    gl.ClearCalls();
    Skin(small, 4, 2, 0, true);
    EXPECT_EQ((std::vector<GLCall>{C("glDrawArrays", GL_POINTS, 0, 1), C("glDrawArrays", GL_POINTS, 0, 3),
                                   C("glDrawArrays", GL_POINTS, 0, 2), C("glDrawArrays", GL_POINTS, 0, 4)}),
              gl.Named("glDrawArrays"));
    // One program switch per group instead of one per request, while each of the four requests
    // still has its own transform feedback pass.
    EXPECT_EQ(2u, gl.Count("glUseProgram"));
    EXPECT_EQ(4u, gl.Count("glBeginTransformFeedback"));
    EXPECT_EQ(0u, GetQueuedSkinningJobCount());
    // Rasterisation is off for the whole batch, and the shared bindings are left empty.
    EXPECT_EQ(C("glEnable", GL_RASTERIZER_DISCARD), gl.Named("glEnable").front());
    EXPECT_EQ(C("glDisable", GL_RASTERIZER_DISCARD), gl.Named("glDisable").back());
    // The order of the last two calls is checked as well: the uniform block binding is cleared
    // first, then the feedback buffer, both at index 0 with buffer name 0.
    const std::vector<GLCall> bindings = gl.Named("glBindBufferBase");
    ASSERT_GE(bindings.size(), 2u);
    EXPECT_EQ(C("glBindBufferBase", GL_UNIFORM_BUFFER, 0, 0), bindings[bindings.size() - 2]);
    EXPECT_EQ(C("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0), bindings.back());
}

TEST_F(FakeSkinning, TheChannelMaskDecidesCapturesOffsetsAndRecordSize)
{
    Start(kGLLevelES3, SkinningCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(8);
    struct Case
    {
        uint32_t mask;
        std::vector<std::string> captured;
        // Held as double because the fake records call arguments that way. The tangent follows the
        // position and, if there is one, the normal: 12 + 12 = 24 with a normal, 12 without.
        double tangentOffset; // -1: no tangent
        double recordBytes;
    };
    const Case cases[] = {
        {kNormalAndTangent, {"out_pos", "out_normal", "out_tangent"}, 24, 40},
        {kShaderChannelTangentMask, {"out_pos", "out_tangent"}, 12, 28},
        {kShaderChannelNormalMask, {"out_pos", "out_normal"}, -1, 24},
        {0, {"out_pos"}, -1, 12},
    };
    for (const Case& c : cases)
    {
        gl.ClearCalls();
        // The recorded sources are cleared separately, so the count below covers this case alone.
        gl.shaderSources.clear();
        Skin(pose, 5, 2, c.mask, true);
        EXPECT_EQ(c.captured, gl.feedbackVaryings) << c.mask;
        ASSERT_EQ(2u, gl.shaderSources.size()) << "the fragment shader is compiled once, then only vertex shaders";
        std::vector<GLCall> tangent;
        // Attribute 3 is the tangent input in the generated program. Its calls are picked out
        // because position, normal and weights are set through the same function.
        for (const GLCall& call : gl.Named("glVertexAttribPointer"))
            if (call.args[0] == 3)
                tangent.push_back(call);
        if (c.tangentOffset < 0)
            EXPECT_TRUE(tangent.empty()) << c.mask;
        else
            EXPECT_EQ(
                (std::vector<GLCall>{C("glVertexAttribPointer", 3, 4, GL_FLOAT, 0, c.recordBytes, c.tangentOffset)}),
                tangent)
                << c.mask;
        // The destination holds one record per vertex.
        bool sized = false;
        for (const GLCall& call : gl.Named("glBufferData"))
            sized |= call.args[1] == 5 * c.recordBytes;
        EXPECT_TRUE(sized) << c.mask;
        // Dropping the programs and the fragment shader makes the next mask build everything
        // again, so each case sees exactly two shader sources.
        ReleaseGPUSkinningResources(device->Api());
    }
}

// With four bones a record is 32 bytes: four float weights at offset 0 and four indices at offset
// 16. The indices go through glVertexAttribIPointer because the shader declares them as integers;
// the float variant would not feed an ivec input correctly.
TEST_F(FakeSkinning, BoneInfluencesAreIntegerIndicesAfterFloatWeights)
{
    Start(kGLLevelES3, SkinningCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(8);
    Skin(pose, 3, 4, 0, true);
    EXPECT_EQ((std::vector<GLCall>{C("glVertexAttribIPointer", 4, 4, GL_UNSIGNED_INT, 32, 16)}),
              gl.Named("glVertexAttribIPointer"));
    // The position is set with the same function, so the weight call is searched for among all of
    // them instead of being expected at a fixed place.
    bool weights = false;
    for (const GLCall& call : gl.Named("glVertexAttribPointer"))
        weights |= call == C("glVertexAttribPointer", 5, 4, GL_FLOAT, 0, 32, 0);
    EXPECT_TRUE(weights);
    gl.ClearCalls();
    // One bone has no weights, so the index moves to offset 0 and the stride shrinks to 4.
    Skin(pose, 3, 1, 0, true);
    EXPECT_EQ((std::vector<GLCall>{C("glVertexAttribIPointer", 4, 1, GL_UNSIGNED_INT, 4, 0)}),
              gl.Named("glVertexAttribIPointer"));
}

TEST_F(FakeSkinning, ConfigurationsDifferingOnlyInBoneCountUseTwoPrograms)
{
    Start(kGLLevelES3,
          [](GraphicsCapsGLES& caps)
          {
              SkinningCaps(caps);
              // Leaves room for (4096 / 4 - 10) / 3 = 338 bones, so 8 and 136 both get the uniform
              // array and the bone count is the one difference between the two configurations.
              caps.maxVertexUniformComponents = 4096; // both counts in the uniform array
          });
    TransformFeedbackSkinPoseBuffer* a = Pose(8);
    TransformFeedbackSkinPoseBuffer* b = Pose(136);
    ASSERT_EQ(a->GetMethod()->GetKind(), b->GetMethod()->GetKind());
    Skin(a, 1, 2, 0, true);
    Skin(b, 1, 2, 0, true);
    // Finds the program of the first request again, which is why the counts below stay at two
    // programs and three compiled shaders. The bone count is a constant in the program text, so 8
    // and 136 cannot share one.
    Skin(a, 1, 2, 0, true);
    EXPECT_EQ(2u, GetSkinningProgramCount());
    EXPECT_EQ(3u, gl.Count("glCompileShader")); // one fragment shader, two vertex shaders
}

TEST_F(FakeSkinning, BuildFailuresPrintTheirMessageAndDrawNothing)
{
    Start(kGLLevelES3, SkinningCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(8);
    struct Case
    {
        bool fragmentCompiled; // built once successfully before, so only the vertex stage compiles now
        GLint compile, link;
        const char* message;
    };
    // The fragment shader is compiled before the vertex shader. With nothing built yet a compile
    // failure therefore names the fragment stage; once that shader exists, the same failure names
    // the vertex stage.
    const Case cases[] = {
        {false, GL_FALSE, GL_TRUE, "ERROR: Unable to compile Transform Feedback fragment shader!\n"},
        {true, GL_FALSE, GL_TRUE, "ERROR: Unable to compile Transform Feedback vertex shader!\n"},
        {true, GL_TRUE, GL_FALSE, "ERROR: Unable to link Transform Feedback shader!\n"},
    };
    for (const Case& c : cases)
    {
        // Removes what the previous case built, so each row starts without programs or a fragment
        // shader.
        ReleaseGPUSkinningResources(device->Api());
        // This request uses one bone per vertex and the one under test uses two, so the program
        // built here cannot be reused but its fragment shader can.
        if (c.fragmentCompiled)
            Skin(pose, 1, 1, 0, true);
        gl.compileStatus = c.compile;
        gl.linkStatus = c.link;
        gl.ClearCalls();
        ConsoleCapture console;
        Skin(pose, 2, 2, 0, true);
        EXPECT_NE(std::string::npos, console.Text().find(c.message)) << c.message << console.Text();
        EXPECT_EQ(0u, gl.Count("glDrawArrays")) << c.message;
        // A failed build is not stored: the count shows just the program from the successful one
        // bone request, or none.
        EXPECT_EQ(c.fragmentCompiled ? 1u : 0u, GetSkinningProgramCount()) << c.message;
        gl.compileStatus = GL_TRUE;
        gl.linkStatus = GL_TRUE;
        // The next request builds again and draws.
        Skin(pose, 2, 2, 0, true);
        // The calls were last cleared before the failed request, so exactly one draw also proves
        // that the failed request was dropped and did not wait in the queue for this flush.
        EXPECT_EQ(1u, gl.Count("glDrawArrays")) << c.message;
    }
}

TEST_F(FakeSkinning, AfterReleaseTheFragmentShaderIsCompiledAgain)
{
    Start(kGLLevelES3, SkinningCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(8);
    Skin(pose, 1, 1, 0, true);
    // Clears the record after the build, so the deletions counted below belong to the release
    // alone: the program, its vertex shader and the shared fragment shader.
    gl.ClearCalls();
    ReleaseGPUSkinningResources(device->Api());
    EXPECT_EQ(0u, GetSkinningProgramCount());
    EXPECT_EQ(1u, gl.Count("glDeleteProgram"));
    EXPECT_EQ(2u, gl.Count("glDeleteShader"));
    gl.ClearCalls();
    Skin(pose, 1, 1, 0, true);
    // The exact list and its order matter: the fragment shader is made again, before the vertex
    // shader, and its deleted name is not reused.
    EXPECT_EQ((std::vector<GLCall>{C("glCreateShader", GL_FRAGMENT_SHADER), C("glCreateShader", GL_VERTEX_SHADER)}),
              gl.Named("glCreateShader"));
}

// After a context loss the old names may already belong to new objects: nothing is deleted, and each
// pose uploads into fresh objects.
TEST_F(FakeSkinning, AContextLossForgetsProgramsQueuedRequestsAndPoseObjectsWithoutDeletingThem)
{
    Start(kGLLevelES3, TextureOnlyCaps);
    TransformFeedbackSkinPoseBuffer* textured = Pose(24);
    // Without a flush this leaves both things a context loss has to forget: a built program and a
    // waiting request.
    Skin(textured, 1, 1, 0, false);
    ASSERT_EQ(1u, GetSkinningProgramCount());
    ASSERT_EQ(1u, GetQueuedSkinningJobCount());
    // The reference is used again after the reload, which works because the method object itself
    // survives; what it gives up are the GL names it held.
    const TextureTFMethod& ring = *static_cast<TextureTFMethod*>(textured->GetMethod());
    const GLuint oldTexture = ring.GetTexture(0);
    gl.ClearCalls();
    device->ReloadResources();
    for (const char* deletion : {"glDeleteTextures", "glDeleteProgram", "glDeleteShader"})
        EXPECT_EQ(0u, gl.Count(deletion)) << deletion;
    EXPECT_EQ(0u, GetSkinningProgramCount());
    EXPECT_EQ(0u, GetQueuedSkinningJobCount());

    gl.ClearCalls();
    // The size is unchanged, so without the loss the texture could have been kept. Storage is
    // requested again because the old name no longer counts as belonging to this pose.
    Update(textured, 24);
    EXPECT_EQ((std::vector<GLCall>{C("glTexStorage2D", GL_TEXTURE_2D, 1, GL_RGBA32F, 3, 24)}),
              gl.Named("glTexStorage2D"));
    EXPECT_NE(oldTexture, ring.GetTexture(0));
    // The calls were cleared just before the update, so this checks that replacing the texture
    // does not delete the old name late.
    EXPECT_EQ(0u, gl.Count("glDeleteTextures"));
    // One draw in total: the request queued before the loss is gone and does not run with this
    // flush.
    Skin(textured, 1, 1, 0, true);
    EXPECT_EQ(1u, gl.Count("glDrawArrays")) << "the program is built again in the new context";
}

TEST_F(FakeSkinning, AContextLossDropsAUniformBlockPoseBufferWithoutDeletingIt)
{
    // 40 components leave no bones for the uniform array while blocks stay allowed, so even 16
    // bones go to the uniform block.
    Start(kGLLevelES3, [](GraphicsCapsGLES& c) { SkinningCaps(c), c.maxVertexUniformComponents = 40; });
    gl.mapping.resize(200 * 48);
    TransformFeedbackSkinPoseBuffer* pose = Pose(16);
    ASSERT_EQ(kTFMethodUniformBuffer, pose->GetMethod()->GetKind());
    gl.ClearCalls();
    device->ReloadResources();
    EXPECT_EQ(0u, gl.Count("glDeleteBuffers"));
    // The method stays in place with a null data buffer. Code that runs between the loss and the
    // next update has to cope with that; the update makes a new buffer.
    EXPECT_EQ(nullptr, static_cast<UniformBufferTFMethod*>(pose->GetMethod())->GetDataBuffer());
    Update(pose, 16);
    EXPECT_NE(nullptr, static_cast<UniformBufferTFMethod*>(pose->GetMethod())->GetDataBuffer());
}

// A queued request refers to its buffers and its pose without keeping them alive, so deleting
// either must remove the request before a flush could use it. The destination is tried first, then
// the pose.
TEST_F(FakeSkinning, DeletingABufferForgetsTheRequestsThatUseIt)
{
    Start(kGLLevelES3, SkinningCaps);
    TransformFeedbackSkinPoseBuffer* pose = Pose(8);
    Skin(pose, 1, 1, 0, false);
    ASSERT_EQ(1u, GetQueuedSkinningJobCount());
    // Skin makes the destination last, so it is at the end of the list. It is taken out before
    // deletion so that the fixture no longer holds a deleted buffer.
    VertexBuffer* destination = vertexBuffers.back();
    vertexBuffers.pop_back();
    device->DeleteVertexBuffer(destination);
    EXPECT_EQ(0u, GetQueuedSkinningJobCount());
    // The first request is gone, so a new one is queued for the pose to be deleted under it.
    Skin(pose, 1, 1, 0, false);
    // Emptied before the deletion because TearDown deletes whatever is still listed, and this pose
    // would otherwise be deleted twice.
    poses.clear();
    device->DeleteGPUSkinPoseBuffer(pose);
    EXPECT_EQ(0u, GetQueuedSkinningJobCount());
}
} // namespace
