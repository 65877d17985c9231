// GPU skinning and compute on Mesa (llvmpipe through an EGL surfaceless context): the skinned records
// read back from the destination buffer agree with a CPU skinning of the same data for each way the
// bones reach the program, and compute stays inert at both levels this engine selects. Every test
// skips when this machine has no EGL display.
#include <gtest/gtest.h>

#include <cstring>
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
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/ReferenceSkinning.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
constexpr int kSkinningDisplaySize = 8;

struct SkinningDeviceDeleter
{
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

class MesaSkinningDevice : public testing::Test
{
protected:
    void TearDown() override
    {
        if (device)
        {
            for (GPUSkinPoseBuffer* pose : poses)
                device->DeleteGPUSkinPoseBuffer(pose);
            for (VertexBuffer* buffer : buffers)
                device->DeleteVertexBuffer(buffer);
            device.reset();
            DestroyGLDisplayFramebuffer(display);
            GetGraphicsCapsGLES() = savedCaps;
        }
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        DestroyMainGLContext();
    }

    void StartDevice(int api)
    {
        {
            ConsoleCapture quiet;
            if (!CreateSurfacelessGLContext(3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kSkinningDisplaySize, kSkinningDisplaySize, display));
        SetMainDisplayFramebuffer(display.framebuffer, kSkinningDisplaySize, kSkinningDisplaySize);
        SetSelectedRenderingAPI(api);
        ConsoleCapture quiet;
        device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4)));
        ASSERT_NE(nullptr, device);
        savedCaps = GetGraphicsCapsGLES();
    }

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
        method = static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind();
        const uint32_t outStride = GetSkinningOutputStride(mask);
        VertexBuffer* source = Buffer(work.source.data(), work.source.size(), work.sourceStride, kGfxBufferStatic);
        VertexBuffer* influences = Buffer(work.influences.data(), work.influences.size(),
                                          GetBoneInfluenceStride(bonesPerVertex), kGfxBufferStatic);
        VertexBuffer* destination = Buffer(nullptr, size_t(vertexCount) * outStride, outStride, 3);
        device->SkinOnGPU(VertexStreamSource{source, work.sourceStride}, influences, pose, destination, vertexCount,
                          bonesPerVertex, mask, true);
        DataBufferGLES* output = GetVertexBufferGLES(destination)->GetDataBuffer();
        std::vector<float> records(size_t(vertexCount) * outStride / 4);
        const void* mapped = output->Map(0, int(records.size() * 4), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(records.data(), mapped, records.size() * 4);
        output->Unmap();
        return records;
    }

    std::unique_ptr<GfxDeviceGLES, SkinningDeviceDeleter> device;
    GLDisplayFramebuffer display;
    GraphicsCapsGLES savedCaps;
    std::vector<GPUSkinPoseBuffer*> poses;
    std::vector<VertexBuffer*> buffers;
};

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
    const MethodSetting settings[] = {
        {kTFMethodUniform, savedCaps.maxVertexUniformComponents, savedCaps.allowUniformBufferBones},
        {kTFMethodUniformBuffer, 40, true},
        {kTFMethodTexture, 40, false},
    };
    const int vertexCount = 64;
    const int boneCount = 20; // 24 rounded: the last four rows are never written
    for (const MethodSetting& setting : settings)
        for (int bones : {1, 2, 4})
            for (uint32_t mask :
                 {uint32_t(kShaderChannelNormalMask | kShaderChannelTangentMask), uint32_t(kShaderChannelTangentMask)})
            {
                GetGraphicsCapsGLES().maxVertexUniformComponents = setting.uniformComponents;
                GetGraphicsCapsGLES().allowUniformBufferBones = setting.allowBlocks;
                const SkinningWorkload work = MakeSkinningWorkload(vertexCount, bones, mask, boneCount);
                TFMethodKind method = kTFMethodUniform;
                ConsoleCapture console;
                const std::vector<float> gpu = SkinOnDevice(work, vertexCount, bones, mask, method);
                ASSERT_EQ(setting.kind, method);
                EXPECT_EQ("", console.Text()) << "the generated program builds";
                std::vector<float> cpu(gpu.size());
                ReferenceSkinVertices(ReferenceSkinningInput{work.source.data(), work.sourceStride,
                                                             work.influences.data(), bones, mask, work.bones.data(),
                                                             vertexCount},
                                      cpu.data());
                for (size_t i = 0; i < gpu.size(); ++i)
                    ASSERT_NEAR(cpu[i], gpu[i], 1e-4f * (1.0f + std::fabs(cpu[i])))
                        << "method " << setting.kind << ", " << bones << " bones, mask " << mask << ", float " << i;
            }
}

TEST_F(MesaSkinningDevice, ATextureMethodPoseThatShrinksStillSamplesItsOwnRows)
{
    StartDevice(kRenderingAPIOpenGLES3);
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
        VertexBuffer* destination = Buffer(nullptr, size_t(vertexCount) * 24, 24, 3);
        device->SkinOnGPU(VertexStreamSource{source, large.sourceStride}, influences, pose, destination, vertexCount, 1,
                          mask, true);
    }
    const SkinningWorkload small = MakeSkinningWorkload(vertexCount, 1, mask, 8);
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

class MesaComputeLevels : public MesaSkinningDevice, public testing::WithParamInterface<int>
{
};

TEST_P(MesaComputeLevels, ComputeIsInertAtTheEnginesLevels)
{
    StartDevice(GetParam());
    EXPECT_FALSE(GetGraphicsCapsGLES().hasComputeShaders);
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    ComputeProgramHandle program =
        device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
    EXPECT_EQ(nullptr, program);
    const ComputeBufferID id = device->CreateComputeBufferID();
    device->CreateComputeBuffer(id, 4, 4, 2);
    uint32_t values[4] = {7, 7, 7, 7};
    device->GetComputeBufferData(id, values, sizeof(values));
    EXPECT_EQ(7u, values[0]) << "no buffer was made, nothing is read";
    ComputeConstantBufferHandle constants[1] = {reinterpret_cast<void*>(1)};
    const uint32_t sizes[1] = {64};
    device->CreateComputeConstantBuffers(1, sizes, constants);
    EXPECT_EQ(nullptr, constants[0]);
    // Targets are remembered but never bound, and draws issue no barrier (the entry point is not even
    // loaded at these levels: a call would stop the program).
    device->SetRandomWriteTargetBuffer(0, id);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->BeginFrame();
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    device->DrawProceduralIndirect(kPrimitiveTriangles, id, 0);
    device->EndFrame();
    EXPECT_EQ(0u, device->Compute().GetPendingBarriers());
    EXPECT_EQ(1u, device->Compute().GetCounter());
    device->ClearRandomWriteTargets();
    device->DestroyComputeBuffer(id);
    poses.push_back(device->CreateGPUSkinPoseBuffer());
    EXPECT_EQ(GetParam() == kRenderingAPIOpenGLES3, poses.back() != nullptr)
        << "transform feedback, and so GPU skinning, comes with OpenGL ES 3";
}

INSTANTIATE_TEST_SUITE_P(Levels, MesaComputeLevels, testing::Values(kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == kRenderingAPIOpenGLES2 ? std::string("ES2") : std::string("ES3"); });
} // namespace
