// GPU skinning and compute on Mesa (llvmpipe through an EGL surfaceless context): the skinned records
// read back from the destination buffer agree with a CPU skinning of the same data for each way the
// bones reach the program, compute stays inert at both levels this engine selects, and at OpenGL ES
// 3.1 a kernel's resources are reflected from its program and drive a dispatch. Every test skips when
// this machine has no EGL display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/ReferenceSkinning.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Drives a real OpenGL ES device on an offscreen context and checks its results by reading buffers
// back. The base fixture brings up the context, a small display framebuffer and the device, and
// takes them down in reverse. Skinning tests change the global caps to steer the device to one way
// of passing bones, then compare its output with ReferenceSkinVertices. Compute tests check that
// calls do nothing at the ordinary levels, and at OpenGL ES 3.1 that reflection finds a kernel's
// resources and that a dispatch using them gives the right numbers.
constexpr int kSkinningDisplaySize = 8;

// The device must be released through the engine's allocator under the label given here, so a
// plain delete in the unique_ptr would not do.
struct SkinningDeviceDeleter
{
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

// Owns what a test creates on the device. Pose and vertex buffers are listed as they are made, so
// a test that stops at a failed assertion still has them released in TearDown.
class MesaSkinningDevice : public testing::Test
{
protected:
    // The order matters: buffers need the device to delete them, and the device needs a live GL
    // context, so the context goes last. Whatever does not depend on a device is undone even when
    // none was made.
    void TearDown() override
    {
        if (device)
        {
            // The list can hold a null, since ComputeIsInertAtTheEnginesLevels adds what OpenGL ES
            // 2 returns, so the delete call is made with null too.
            for (GPUSkinPoseBuffer* pose : poses)
                device->DeleteGPUSkinPoseBuffer(pose);
            for (VertexBuffer* buffer : buffers)
                device->DeleteVertexBuffer(buffer);
            device.reset();
            DestroyGLDisplayFramebuffer(display);
            // The caps are global and tests overwrite them. They are put back only when a device
            // exists, because savedCaps is not filled before that.
            GetGraphicsCapsGLES() = savedCaps;
        }
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        DestroyMainGLContext();
    }

    // level 4 starts at the selected API's level; tests of compute pass OpenGL ES 3.1 directly.
    void StartDevice(int api, int level = 4)
    {
        {
            // The inner scope ends this capture before the second one starts, so messages of the
            // assertions between them are not swallowed.
            ConsoleCapture quiet;
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kSkinningDisplaySize, kSkinningDisplaySize, display));
        // A surfaceless context has no default framebuffer, so this one takes the place of the
        // screen and has to be set before the device is created.
        SetMainDisplayFramebuffer(display.framebuffer, kSkinningDisplaySize, kSkinningDisplaySize);
        SetSelectedRenderingAPI(api);
        ConsoleCapture quiet;
        device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level)));
        ASSERT_NE(nullptr, device);
        // Copied once the device is up, so it holds the caps the device started with, before a
        // test changes them.
        savedCaps = GetGraphicsCapsGLES();
    }

    // The element count is the size divided by the stride: 2560 bytes at a stride of 40 give 64.
    // Null data makes a buffer without contents, as used for skinning destinations. The caller
    // must not delete the result, as TearDown does.
    VertexBuffer* Buffer(const void* data, size_t size, uint32_t stride, int usage)
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(
            buffer, VertexBufferData{data, size, uint32_t(size / stride), stride, GfxBufferUsage(usage)});
        buffers.push_back(buffer);
        return buffer;
    }

    // Skins the workload on the GPU and reads the records back.
    std::vector<float> SkinOnDevice(const SkinningWorkload& work, int vertexCount, int bonesPerVertex, uint32_t mask,
                                    TFMethodKind& method)
    {
        GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
        poses.push_back(pose);
        device->UpdateSkinPoseBuffer(pose, work.bones.data(), int(work.bones.size()));
        // The caller compares this with the method it meant to force; otherwise a fallback to
        // another method could pass unnoticed.
        method = static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind();
        // Must agree with what ReferenceSkinVertices writes. Position, normal and tangent are 3 +
        // 3 + 4 floats, so 40 bytes; without the normal it is 28.
        const uint32_t outStride = GetSkinningOutputStride(mask);
        VertexBuffer* source = Buffer(work.source.data(), work.source.size(), work.sourceStride, kGfxBufferStatic);
        // The stride has to match how MakeSkinningWorkload packs influences: 4 bytes for one bone,
        // else 8 per bone, so 32 for four.
        VertexBuffer* influences = Buffer(work.influences.data(), work.influences.size(),
                                          GetBoneInfluenceStride(bonesPerVertex), kGfxBufferStatic);
        VertexBuffer* destination = Buffer(nullptr, size_t(vertexCount) * outStride, outStride, 3);
        device->SkinOnGPU(VertexStreamSource{source, work.sourceStride}, influences, pose, destination, vertexCount,
                          bonesPerVertex, mask, true);
        DataBufferGLES* output = GetVertexBufferGLES(destination)->GetDataBuffer();
        // The records start at zero and stay so if mapping fails, leaving the caller's comparison
        // to report it. A fatal gtest assertion cannot be used here because the function returns a
        // value.
        std::vector<float> records(size_t(vertexCount) * outStride / 4);
        const void* mapped = output->Map(0, int(records.size() * 4), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(records.data(), mapped, records.size() * 4);
        output->Unmap();
        return records;
    }

    std::unique_ptr<GfxDeviceGLES, SkinningDeviceDeleter> device;
    GLDisplayFramebuffer display;
    // Also the source of the driver's real limits for the uniform method, after the live caps have
    // been lowered.
    GraphicsCapsGLES savedCaps;
    std::vector<GPUSkinPoseBuffer*> poses;
    std::vector<VertexBuffer*> buffers;
};

// Runs 18 combinations: three methods, three bone counts and two channel masks. The mask without a
// normal matters because the tangent then follows the position directly, in the source as in the
// output.
TEST_F(MesaSkinningDevice, SkinnedRecordsAgreeWithCPUSkinningForEveryMethod)
{
    StartDevice(kRenderingAPIOpenGLES3);
    ASSERT_TRUE(GetGraphicsCapsGLES().hasGPUSkinning);
    struct MethodSetting
    {
        TFMethodKind kind;
        int uniformComponents;
        bool allowBlocks;
    };
    // The first row keeps the driver's own limits. The others allow 40 components, while 20 affine
    // bones of three rows of four floats take 240, so plain uniforms are ruled out and the last
    // field decides between a uniform buffer and a texture.
    const MethodSetting settings[] = {
        {kTFMethodUniform, savedCaps.maxVertexUniformComponents, savedCaps.allowUniformBufferBones},
        {kTFMethodUniformBuffer, 40, true},
        {kTFMethodTexture, 40, false},
    };
    // The first bone index is v * 7 % 20, and 7 and 20 share no factor, so any 20 successive
    // vertices reach all 20 bones. With 64 vertices each bone is used at least three times.
    const int vertexCount = 64;
    const int boneCount = 20; // 24 rounded: the last four rows are never written
    for (const MethodSetting& setting : settings)
        for (int bones : {1, 2, 4})
            for (uint32_t mask :
                 {uint32_t(kShaderChannelNormalMask | kShaderChannelTangentMask), uint32_t(kShaderChannelTangentMask)})
            {
                // The caps have to be changed before SkinOnDevice creates its pose buffer, as they
                // steer which method it gets.
                GetGraphicsCapsGLES().maxVertexUniformComponents = setting.uniformComponents;
                GetGraphicsCapsGLES().allowUniformBufferBones = setting.allowBlocks;
                const SkinningWorkload work = MakeSkinningWorkload(vertexCount, bones, mask, boneCount);
                TFMethodKind method = kTFMethodUniform;
                // Started before the skinning call, where the program is generated and built, so a
                // compile or link message would show up here.
                ConsoleCapture console;
                const std::vector<float> gpu = SkinOnDevice(work, vertexCount, bones, mask, method);
                // Fatal, because a comparison made with another method would say nothing about
                // this one.
                ASSERT_EQ(setting.kind, method);
                EXPECT_EQ("", console.Text()) << "the generated program builds";
                std::vector<float> cpu(gpu.size());
                ReferenceSkinVertices(ReferenceSkinningInput{work.source.data(), work.sourceStride,
                                                             work.influences.data(), bones, mask, work.bones.data(),
                                                             vertexCount},
                                      cpu.data());
                // The tolerance is absolute near zero and relative for large values: 0.0001 around
                // 0, and 0.0011 for a value of 10. The first float outside it ends the test.
                for (size_t i = 0; i < gpu.size(); ++i)
                    ASSERT_NEAR(cpu[i], gpu[i], 1e-4f * (1.0f + std::fabs(cpu[i])))
                        << "method " << setting.kind << ", " << bones << " bones, mask " << mask << ", float " << i;
            }
}

TEST_F(MesaSkinningDevice, ATextureMethodPoseThatShrinksStillSamplesItsOwnRows)
{
    StartDevice(kRenderingAPIOpenGLES3);
    // Forty components cannot hold the bones and uniform blocks are off, so the texture method is
    // what remains.
    GetGraphicsCapsGLES().maxVertexUniformComponents = 40;
    GetGraphicsCapsGLES().allowUniformBufferBones = false;
    GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
    poses.push_back(pose);
    const uint32_t mask = kShaderChannelNormalMask;
    const int vertexCount = 16;
    // 40 bones, then 3 draws so that every ring texture holds 40 rows, then the pose shrinks to 8.
    SkinningWorkload large = MakeSkinningWorkload(vertexCount, 1, mask, 40);
    for (int draw = 0; draw < 3; ++draw)
    {
        device->UpdateSkinPoseBuffer(pose, large.bones.data(), 40);
        VertexBuffer* source = Buffer(large.source.data(), large.source.size(), large.sourceStride, kGfxBufferStatic);
        VertexBuffer* influences = Buffer(large.influences.data(), large.influences.size(), 4, kGfxBufferStatic);
        // Position and normal make 6 floats, hence the 24-byte stride and the 6 floats per vertex
        // read back below.
        VertexBuffer* destination = Buffer(nullptr, size_t(vertexCount) * 24, 24, 3);
        device->SkinOnGPU(VertexStreamSource{source, large.sourceStride}, influences, pose, destination, vertexCount, 1,
                          mask, true);
    }
    // A bone matrix depends on its index alone, so these 8 equal the first 8 of the larger pose.
    // The comparison therefore turns on which row is read: scaled by 8 bones instead of 40 rows,
    // bone 4 at 4.5 / 8 would land in row 22.
    const SkinningWorkload small = MakeSkinningWorkload(vertexCount, 1, mask, 8);
    // The same pose object is updated on purpose. A new one would have no larger textures left
    // over from earlier draws.
    device->UpdateSkinPoseBuffer(pose, small.bones.data(), 8);
    ASSERT_EQ(kTFMethodTexture, static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind());
    VertexBuffer* source = Buffer(small.source.data(), small.source.size(), small.sourceStride, kGfxBufferStatic);
    VertexBuffer* influences = Buffer(small.influences.data(), small.influences.size(), 4, kGfxBufferStatic);
    VertexBuffer* destination = Buffer(nullptr, size_t(vertexCount) * 24, 24, 3);
    device->SkinOnGPU(VertexStreamSource{source, small.sourceStride}, influences, pose, destination, vertexCount, 1,
                      mask, true);
    DataBufferGLES* output = GetVertexBufferGLES(destination)->GetDataBuffer();
    std::vector<float> gpu(size_t(vertexCount) * 6);
    const void* mapped = output->Map(0, int(gpu.size() * 4), GL_MAP_READ_BIT);
    ASSERT_NE(nullptr, mapped);
    std::memcpy(gpu.data(), mapped, gpu.size() * 4);
    output->Unmap();
    std::vector<float> cpu(gpu.size());
    ReferenceSkinVertices(ReferenceSkinningInput{small.source.data(), small.sourceStride, small.influences.data(), 1,
                                                 mask, small.bones.data(), vertexCount},
                          cpu.data());
    for (size_t i = 0; i < gpu.size(); ++i)
        ASSERT_NEAR(cpu[i], gpu[i], 1e-4f * (1.0f + std::fabs(cpu[i]))) << "float " << i;
}

// The parameter is the rendering API to select, so each test below runs once for OpenGL ES 2 and
// once for 3.
class MesaComputeLevels : public MesaSkinningDevice, public testing::WithParamInterface<int>
{
};

TEST_P(MesaComputeLevels, ComputeIsInertAtTheEnginesLevels)
{
    StartDevice(GetParam());
    EXPECT_FALSE(GetGraphicsCapsGLES().hasComputeShaders);
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    // The size leaves out the terminating zero of the array.
    ComputeProgramHandle program =
        device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
    EXPECT_EQ(nullptr, program);
    const ComputeBufferID id = device->CreateComputeBufferID();
    device->CreateComputeBuffer(id, 4, 4, 2);
    // Filled with a recognisable value, so that a read that writes anything, even zeros, would be
    // noticed.
    uint32_t values[4] = {7, 7, 7, 7};
    device->GetComputeBufferData(id, values, sizeof(values));
    EXPECT_EQ(7u, values[0]) << "no buffer was made, nothing is read";
    // Starts as a non-null dummy, so finding null afterwards proves that the call wrote the
    // handle.
    ComputeConstantBufferHandle constants[1] = {reinterpret_cast<void*>(1)};
    const uint32_t sizes[1] = {64};
    device->CreateComputeConstantBuffers(1, sizes, constants);
    EXPECT_EQ(nullptr, constants[0]);
    // Targets are remembered but never bound, and draws issue no barrier (the entry point is not even
    // loaded at these levels: a call would stop the program).
    device->SetRandomWriteTargetBuffer(0, id);
    // The program is null here, so this checks that dispatching without one is harmless.
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->BeginFrame();
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    device->DrawProceduralIndirect(kPrimitiveTriangles, id, 0);
    device->EndFrame();
    EXPECT_EQ(0u, device->Compute().GetPendingBarriers());
    EXPECT_EQ(1u, device->Compute().GetCounter());
    device->ClearRandomWriteTargets();
    device->DestroyComputeBuffer(id);
    // Listed even when null, so that TearDown handles both levels alike.
    poses.push_back(device->CreateGPUSkinPoseBuffer());
    EXPECT_EQ(GetParam() == kRenderingAPIOpenGLES3, poses.back() != nullptr)
        << "transform feedback, and so GPU skinning, comes with OpenGL ES 3";
}

// The generator returns short names because gtest accepts only letters, digits and underscores in
// them, and they have to differ.
INSTANTIATE_TEST_SUITE_P(Levels, MesaComputeLevels, testing::Values(kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == kRenderingAPIOpenGLES2 ? std::string("ES2") : std::string("ES3"); });
// Name ids in order of first appearance.
int32_t TestNameID(const char* name)
{
    // Lives as long as the process, so a name keeps its id from one test to the next.
    static std::map<std::string, int32_t> ids;
    // The size is read before the insertion, so ids count from 1. For a known name emplace inserts
    // nothing and returns the existing entry with its first id.
    return ids.emplace(name, int32_t(ids.size()) + 1).first->second;
}

// Adds a compute program and a name resolver to the device fixture. A test calls Build first, then
// resolves the program's resources and looks them up by name through TestNameID.
class MesaComputeKernel : public MesaSkinningDevice
{
protected:
    // Reflection turns names into ids through this resolver, so it must be in place before a
    // program is resolved, and must be the same function the expectations use.
    void SetUp() override { GpuProgramParameterTable::SetNameResolver(&TestNameID); }
    // The program has to go while the device still exists, so this runs ahead of the base
    // TearDown. The handle may still be null if Build ended early.
    void TearDown() override
    {
        if (device)
            device->DestroyComputeProgram(program);
        GpuProgramParameterTable::SetNameResolver(nullptr);
        MesaSkinningDevice::TearDown();
    }
    void Build(const char* source)
    {
        StartDevice(kRenderingAPIOpenGLES3, kGLLevelES31);
        if (!GetGraphicsCapsGLES().hasComputeShaders)
            GTEST_SKIP() << "this driver has no OpenGL ES 3.1 compute";
        // Created after the device has started, so the empty-console check covers the building of
        // the program alone.
        ConsoleCapture console;
        program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
        ASSERT_NE(nullptr, program);
        ASSERT_EQ("", console.Text());
    }
    // Returns the first match. A name not seen before gets a fresh id, which matches nothing, so
    // the result is null.
    static const ComputeUniformDescription* Find(const std::vector<ComputeUniformDescription>& list, const char* name)
    {
        for (const ComputeUniformDescription& uniform : list)
            if (uniform.nameID == TestNameID(name))
                return &uniform;
        return nullptr;
    }
    // Gives value type, array size, rows and columns in that order. A missing uniform becomes an
    // empty list, so an expectation fails with a readable message instead of a null access.
    static std::vector<int32_t> Shape(const ComputeUniformDescription* uniform)
    {
        if (uniform == nullptr)
            return {};
        return {uniform->valueType, uniform->arraySize, uniform->rows, uniform->columns};
    }

    ComputeProgramHandle program = nullptr;
};

// Holds one resource of each kind, with a different binding number for each, so a mix-up between
// kinds shows. Main uses them all because a GLSL linker may drop unused ones, which reflection
// would then not report.
const char kReflectedKernel[] = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 2) buffer Results { uint values[]; } results;
layout(std140, binding = 1) uniform Params { vec4 scale; mat3 turn; } params;
uniform uint offset;
uniform vec2 pair[3];
uniform mat2x3 skew;
layout(binding = 3) uniform highp sampler2D lookup;
layout(rgba8, binding = 5) writeonly uniform highp image2D target;
void main()
{
    uint i = gl_GlobalInvocationID.x;
    float extra = texelFetch(lookup, ivec2(0), 0).x + params.turn[0][0] + skew[1][2];
    results.values[i] = i * uint(params.scale.x) + offset + uint(pair[2].y) + uint(extra);
    imageStore(target, ivec2(int(i), 0), vec4(1.0));
}
)";

TEST_F(MesaComputeKernel, AKernelsBuffersTexturesImagesBlocksAndUniformsAreReflected)
{
    Build(kReflectedKernel);
    ComputeKernelResources kernel;
    kernel.textures.push_back(ComputeKernelParam{99, 9, 9}); // a fresh resolve starts empty
    ComputeProgramResources shared;
    // The final false asks for a full resolve, which replaces the lists; true, as in the next
    // test, updates existing entries.
    device->ResolveComputeProgramResources(program, kernel, shared, false);

    EXPECT_EQ((std::vector<ComputeKernelParam>{{TestNameID("Results"), 2, -1}}), kernel.buffers);
    EXPECT_EQ((std::vector<int32_t>{kComputeBufferKindStructured}), kernel.bufferKinds);
    EXPECT_EQ((std::vector<ComputeKernelParam>{{TestNameID("lookup"), 3, -1}}), kernel.textures);
    EXPECT_EQ((std::vector<ComputeKernelParam>{{TestNameID("target"), 5, -1}}), kernel.images);
    ASSERT_EQ(1u, kernel.constantBuffers.size());
    EXPECT_EQ(TestNameID("Params"), kernel.constantBuffers[0].nameID);
    EXPECT_EQ(64, kernel.constantBuffers[0].size) << "std140: a vec4, then three 16-byte matrix columns";

    ASSERT_EQ(1u, shared.constantBuffers.size());
    const std::vector<ComputeUniformDescription>& members = shared.constantBuffers[0].params;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 4, 1}), Shape(Find(members, "scale")));
    // The expected type codes are 0 for float values and 2 for the unsigned integer below.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 3}), Shape(Find(members, "turn")));
    ASSERT_NE(nullptr, Find(members, "turn"));
    // The vec4 before it fills bytes 0 to 15, so the matrix starts at 16.
    EXPECT_EQ(16, Find(members, "turn")->location) << "members are placed by byte offset";

    EXPECT_EQ(3u, shared.uniforms.size()) << "samplers, images and block members are not plain uniforms";
    EXPECT_EQ((std::vector<int32_t>{2, 1, 1, 1}), Shape(Find(shared.uniforms, "offset")));
    EXPECT_EQ((std::vector<int32_t>{0, 3, 2, 1}), Shape(Find(shared.uniforms, "pair")));
    // A GLSL mat2x3 has two columns of three rows, so rows come out as 3 and columns as 2. The
    // square matrix above could not show the two being swapped.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 2}), Shape(Find(shared.uniforms, "skew")));
}

TEST_F(MesaComputeKernel, AnUpdateOnlyMovesBindPointsAndDropsBuffersTheProgramLost)
{
    Build(kReflectedKernel);
    ComputeKernelResources kernel;
    ComputeProgramResources shared;
    device->ResolveComputeProgramResources(program, kernel, shared, false);
    // Simulates a buffer from an earlier program. The kinds are a parallel list, so both must grow
    // together here and shrink together in the update.
    kernel.buffers.push_back(ComputeKernelParam{TestNameID("Gone"), 7, -1});
    kernel.bufferKinds.push_back(kComputeBufferKindStructured);
    kernel.buffers[0].bindPoint = 11;
    // Both numbers are made wrong, to check that the update restores the bind point to 3 and the
    // last field to -1.
    kernel.textures[0] = ComputeKernelParam{TestNameID("lookup"), 12, 2};
    kernel.images[0].bindPoint = 13;
    device->ResolveComputeProgramResources(program, kernel, shared, true);

    EXPECT_EQ((std::vector<ComputeKernelParam>{{TestNameID("Results"), 2, -1}}), kernel.buffers);
    EXPECT_EQ(1u, kernel.bufferKinds.size());
    EXPECT_EQ((std::vector<ComputeKernelParam>{{TestNameID("lookup"), 3, -1}}), kernel.textures);
    EXPECT_EQ(5, kernel.images[0].bindPoint);
    EXPECT_EQ(1u, kernel.constantBuffers.size()) << "the kernel's constant buffers are always listed afresh";
    EXPECT_EQ(1u, shared.constantBuffers.size()) << "one layout per buffer name";
}

TEST_F(MesaComputeKernel, TheReflectedDescriptionsDriveADispatch)
{
    // Each element becomes i times scale.x, plus offset, plus pair[2].y, so one wrong upload
    // shifts the results in its own way.
    Build(R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 2) buffer Results { uint values[]; } results;
layout(std140, binding = 1) uniform Params { vec4 scale; } params;
uniform uint offset;
uniform vec2 pair[3];
void main()
{
    uint i = gl_GlobalInvocationID.x;
    results.values[i] = i * uint(params.scale.x) + offset + uint(pair[2].y);
}
)");
    ComputeKernelResources kernel;
    ComputeProgramResources shared;
    device->ResolveComputeProgramResources(program, kernel, shared, false);
    ASSERT_EQ(1u, kernel.buffers.size());
    ASSERT_EQ(1u, kernel.constantBuffers.size());
    const ComputeUniformDescription* offset = Find(shared.uniforms, "offset");
    const ComputeUniformDescription* pair = Find(shared.uniforms, "pair");
    ASSERT_NE(nullptr, offset);
    ASSERT_NE(nullptr, pair);

    const uint32_t offsetValue = 100;
    // The array is packed as pairs of floats, so pair[2].y is at index 2 * 2 + 1 = 5, where the 20
    // is.
    const float pairs[6] = {0, 0, 0, 0, 0, 20};
    device->SetComputeUniform(program, *offset, sizeof(offsetValue), &offsetValue);
    device->SetComputeUniform(program, *pair, sizeof(pairs), pairs);
    ComputeConstantBufferHandle constants[1] = {};
    // Uses the reflected size, 16 bytes for the single vec4, which is also the size of the scale
    // array uploaded below.
    const uint32_t sizes[1] = {uint32_t(kernel.constantBuffers[0].size)};
    device->CreateComputeConstantBuffers(1, sizes, constants);
    const float scale[4] = {3, 0, 0, 0};
    const uint32_t offsets[1] = {0};
    // Must match binding = 1 of the Params block in the kernel.
    const int bindPoints[1] = {1};
    device->UpdateComputeConstantBuffers(1, constants, 1, reinterpret_cast<const uint8_t*>(scale), sizes, offsets,
                                         bindPoints);
    const ComputeBufferID results = device->CreateComputeBufferID();
    // Room for 8 elements of 4 bytes, one for each invocation of the dispatch.
    device->CreateComputeBuffer(results, 8, 4, 0);
    // Takes the bind point from reflection rather than repeating the kernel's number, so the test
    // fails if that was read wrongly.
    const ComputeBufferBinding binding{results, kernel.buffers[0].bindPoint, -1};
    ComputeResourceBindings bindings;
    // Points at the local binding, which must stay alive until the update call below.
    bindings.buffers = &binding;
    bindings.bufferCount = 1;
    device->UpdateComputeResources(bindings);
    // Two groups of local size 4 run 8 invocations, with ids 0 to 7.
    device->DispatchComputeProgram(program, 2, 1, 1);
    uint32_t values[8] = {};
    device->GetComputeBufferData(results, values, sizeof(values));
    // The 120 is the offset of 100 plus the 20 from the pair, so the last element is 7 * 3 + 120 =
    // 141.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(i * 3 + 120, values[i]) << "element " << i;
    // TearDown does not track compute buffers, so they are released here while the device exists.
    device->DestroyComputeBuffer(results);
    device->DestroyComputeConstantBuffers(1, constants);
}
} // namespace
