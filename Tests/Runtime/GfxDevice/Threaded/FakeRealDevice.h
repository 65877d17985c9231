/*
 * Turns device calls into strings, so that a test can check what became of the commands it sent. A
 * test talks to the GfxDeviceClient in ClientWithFake; the commands run on FakeRealDevice, whose
 * overrides build an entry from selected arguments and store it through Note, and Executed waits
 * and returns the entries. Shader value blocks go to shaderValues instead, and thread ownership
 * calls are only counted. SetReservedState and gateOpen let a test hold up the executing thread.
 */
#pragma once
// A real device for the client and worker tests: it keeps a log of the operations it executed (with
// their values) and the thread that executed each, and serves a dynamic vertex buffer from plain
// memory. The render thread writes the log; tests read it after a waiting operation (FinishRendering)
// has ordered them.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Tests/Support/RecordingDevice.h"

class FakeRealDevice : public GfxThreadableDevice
{
public:
    FakeRealDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    // Done in this destructor because virtual calls made from a base class destructor would no
    // longer reach the overrides here.
    ~FakeRealDevice() override { CommonCleanup(); }

    void Note(const std::string& entry)
    {
        // One lock around both pushes keeps m_Log[i] and m_Threads[i] about the same call. The
        // mutex is not recursive, so never call Note while holding it.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Log.push_back(entry);
        m_Threads.push_back(pthread_self());
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A copy made under the lock, so the caller can compare it while the render thread goes on
        // logging.
        return m_Log;
    }
    bool AllOn(pthread_t thread)
    {
        // An empty log gives true as well, so check separately that something ran.
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (pthread_t executed : m_Threads)
            if (!pthread_equal(executed, thread))
                return false;
        return true;
    }

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        Note("CreateBlendState");
        // The base class supplies the state object to return. SetViewport and SetWorldMatrix
        // forward too, so that the state kept by the base class follows the calls.
        return GfxDevice::CreateBlendState(state);
    }
    void SetViewport(const RectInt& rect) override
    {
        Note("SetViewport " + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) +
             "," + std::to_string(rect.height));
        GfxDevice::SetViewport(rect);
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        // Only element (0, 3) is logged, so test matrices have to differ there. std::to_string
        // prints six decimals: 2.5 gives "SetWorldMatrix 2.500000".
        Note("SetWorldMatrix " + std::to_string(matrix.Get(0, 3)));
        GfxDevice::SetWorldMatrix(matrix);
    }
    void Clear(uint32_t flags, const ColorRGBA& color, float depth, int stencil) override
    {
        // Of the colour only green is logged, as in "Clear 7 0.500000 1.000000 0".
        Note("Clear " + std::to_string(flags) + " " + std::to_string(color.g) + " " + std::to_string(depth) + " " +
             std::to_string(stencil));
    }
    void SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings) override
    {
        std::string entry = "SetTextures " + std::to_string(stage);
        for (int i = 0; i < count; ++i)
            entry += " " + std::to_string(bindings[i].texture);
        Note(entry);
    }
    void PresentFrame() override
    {
        Note("PresentFrame");
        GfxDevice::PresentFrame();
    }
    void BeginFrame() override
    {
        Note("BeginFrame");
        GfxDevice::BeginFrame();
    }
    void FinishRendering() override { Note("FinishRendering"); }
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, size_t size, int width, int, int, int, uint32_t,
                         int, int) override
    {
        // The bytes as a checksum, so that a shifted or stale byte shows.
        uint32_t hash = 2166136261u;
        // Each byte is mixed in by xor and then multiplied, so its position counts as well as its
        // value; the product wraps at 32 bits. With size 0 the start value itself is logged.
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 16777619u;
        Note("UploadTexture2D " + std::to_string(texture) + " " + std::to_string(size) + " " + std::to_string(width) +
             " " + std::to_string(hash));
    }
    void UpdateVertexBuffer(VertexBuffer*, const VertexBufferData& data) override
    {
        // Null data is allowed and logs empty quotes beside the size, as in "UpdateVertexBuffer 64
        // 16 ''" for 64 bytes with stride 16.
        std::string bytes;
        if (data.data != nullptr)
            bytes.assign(static_cast<const char*>(data.data), data.size);
        Note("UpdateVertexBuffer " + std::to_string(data.size) + " " + std::to_string(data.stride) + " '" + bytes + "'");
    }
    void DeleteVertexBuffer(VertexBuffer*) override { Note("DeleteVertexBuffer"); }
    void SetTextureDebugLabel(TextureID texture, const char* label) override
    {
        Note("SetTextureDebugLabel " + std::to_string(texture) + " '" + label + "'");
    }
    void SetVertexBufferDebugLabel(VertexBuffer* buffer, const char* label) override
    {
        // Logs whether there is a buffer, not its address, which could change from run to run.
        Note(std::string("SetVertexBufferDebugLabel ") + (buffer != nullptr ? "buffer" : "none") + " '" + label + "'");
    }
    IndexBuffer* CreateIndexBuffer() override
    {
        Note("CreateIndexBuffer");
        // An address to pass around, not to be dereferenced as an index buffer. Each call returns
        // the same one, and it is valid only as long as this device.
        return reinterpret_cast<IndexBuffer*>(&m_IndexBufferStandIn);
    }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f* bones, int count) override
    {
        // Needs a count of at least 1. The last bone is the one logged, which shows that the array
        // arrived up to its end.
        Note("UpdateSkinPoseBuffer " + std::to_string(count) + " " + std::to_string(bones[count - 1].Get(0, 3)));
    }
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer*, GPUSkinPoseBuffer*, VertexBuffer*, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool flush) override
    {
        Note("SkinOnGPU " + std::to_string(source.stride) + " " + std::to_string(vertexCount) + " " +
             std::to_string(bonesPerVertex) + " " + std::to_string(channelMask) + " " + std::to_string(flush));
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, size_t faceSize, int width, int, int,
                           uint32_t, int) override
    {
        Note("UploadTextureCube " + std::to_string(texture) + " " + std::to_string(size) + " " +
             std::to_string(faceSize) + " " + std::to_string(width) + " " + Bytes(data, size));
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int,
                         int, uint32_t) override
    {
        Note("UploadTexture3D " + std::to_string(texture) + " " + std::to_string(width) + "x" +
             std::to_string(height) + "x" + std::to_string(depth) + " " + Bytes(data, size));
    }
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override
    {
        Note("SetComputeBufferData " + std::to_string(id) + " " + Bytes(data, size));
    }
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override
    {
        Note("GetComputeBufferData " + std::to_string(id));
        // A recognisable filler: a test that finds 0x5A in all size bytes knows that the read-back
        // reached its own memory.
        std::memset(destination, 0x5A, size);
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        Note("CopyComputeBufferCount " + std::to_string(source) + " " + std::to_string(destination) + " " +
             std::to_string(offset));
    }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        Note("SetRandomWriteTargetTexture " + std::to_string(index) + " " + std::to_string(texture));
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        Note("SetRandomWriteTargetBuffer " + std::to_string(index) + " " + std::to_string(buffer));
    }
    void ClearRandomWriteTargets() override { Note("ClearRandomWriteTargets"); }
    void EndGeometryJob(GeometryJobFence fence) override { Note("EndGeometryJob " + std::to_string(fence)); }
    void EndAllGeometryJobs() override { Note("EndAllGeometryJobs"); }
    void SetShaderPropertyBlock(const ShaderPropertyValues* block) override
    {
        if (block == nullptr)
            return Note("SetShaderPropertyBlock none");
        std::string entry = "SetShaderPropertyBlock";
        for (const ShaderPropertyEntry& property : block->GetEntries())
            entry += " " + std::to_string(property.name) + "@" + std::to_string(property.offset);
        // Values are cut to whole numbers, 2.75 giving "2", so use whole values in tests. One
        // property 5 at offset 0 with the values 1 and 2 logs "SetShaderPropertyBlock 5@0 1 2".
        for (float word : block->GetValues())
            entry += " " + std::to_string(int(word));
        Note(entry);
    }
    void ReleaseSharedVertexData(ThreadSharedObject*) override { Note("ReleaseSharedVertexData"); }
    void ReleaseSharedTextureData(ThreadSharedObject*) override { Note("ReleaseSharedTextureData"); }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        // Handles are read as C strings here and in DispatchComputeProgram, so a test passes a
        // null-terminated name as the handle.
        Note(std::string("DestroyComputeProgram ") + static_cast<const char*>(program));
        program = nullptr;
    }
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override
    {
        Note("CreateComputeBuffer " + std::to_string(id) + " " + std::to_string(count) + " " + std::to_string(stride) +
             " " + std::to_string(flags));
    }
    void DestroyComputeBuffer(ComputeBufferID id) override { Note("DestroyComputeBuffer " + std::to_string(id)); }
    void UpdateComputeResources(const ComputeResourceBindings& b) override
    {
        // The groups come in the fixed order textures, buffers, random writes, as in
        // "UpdateComputeResources t7@0 b3@1 w4@2"; an empty group adds nothing.
        std::string entry = "UpdateComputeResources";
        for (int i = 0; i < b.textureCount; ++i)
            entry += " t" + std::to_string(b.textures[i].texture) + "@" + std::to_string(b.textures[i].unit);
        for (int i = 0; i < b.bufferCount; ++i)
            entry += " b" + std::to_string(b.buffers[i].buffer) + "@" + std::to_string(b.buffers[i].bindPoint);
        for (int i = 0; i < b.randomWriteCount; ++i)
            entry += " w" + std::to_string(b.randomWrites[i].id) + "@" + std::to_string(b.randomWrites[i].bindPoint);
        Note(entry);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override
    {
        Note(std::string("DispatchComputeProgram ") + static_cast<const char*>(program) + " " + std::to_string(x) +
             " " + std::to_string(y) + " " + std::to_string(z));
    }
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        Note("DrawProcedural " + std::to_string(topology) + " " + std::to_string(vertexCount) + " " +
             std::to_string(instanceCount));
    }
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t offset) override
    {
        Note("DrawProceduralIndirect " + std::to_string(topology) + " " + std::to_string(buffer) + " " +
             std::to_string(offset));
    }
    // The value blocks of the stages that have one, in stage order.
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override
    {
        // The bytes are copied, since the stages only point to them. Two stages with 128 and 48
        // bytes give one entry of 176 bytes, and a call without a usable stage still adds an empty
        // entry, so entries match calls one to one.
        std::vector<uint8_t> values;
        for (int i = 0; i < kGpuProgramStageCount; ++i)
            if (stages[i].values != nullptr && stages[i].parameters != nullptr)
                values.insert(values.end(), stages[i].values, stages[i].values + stages[i].parameters->GetValueSize());
        std::lock_guard<std::mutex> lock(m_Mutex);
        shaderValues.push_back(values);
    }
    // SetReservedState(kHoldValue) keeps the executing thread until the gate opens.
    static constexpr int kHoldValue = 4242;
    void SetReservedState(int value) override
    {
        // The gate starts open, so a test stores false in gateOpen before sending kHoldValue, and
        // true again before a waiting call such as Executed, which would otherwise never return.
        // Other values pass at once.
        while (value == kHoldValue && !gateOpen.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void AcquireThreadOwnership() override { ++acquired; }
    void ReleaseThreadOwnership() override { ++released; }
    DynamicVBO* CreateDynamicVBO() override { return ZentuNew<MemoryDynamicVBO>(kMemGfxDevice); }
    // The cast relies on CreateDynamicVBO above making a MemoryDynamicVBO.
    MemoryDynamicVBO& Memory() { return *static_cast<MemoryDynamicVBO*>(GetDynamicVBO()); }

    std::atomic<bool> gateOpen{true};
    // Tests read this and the two counters below without the lock, so let a waiting call such as
    // Executed finish first.
    std::vector<std::vector<uint8_t>> shaderValues;
    int acquired = 0;
    int released = 0;

private:
    static std::string Bytes(const void* data, size_t size)
    {
        // Built with an explicit size, so zero bytes stay in the entry; an expected string with
        // such bytes needs its length given too.
        return "'" + std::string(static_cast<const char*>(data), size) + "'";
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Log;
    std::vector<pthread_t> m_Threads;
    int m_IndexBufferStandIn = 0;
};

// A client in front of a fresh fake device; threaded runs a render thread.
struct ClientWithFake
{
    explicit ClientWithFake(bool threaded, uint32_t ringSize = GfxDeviceClient::kRingSize)
        : client(ZentuNew<GfxDeviceClient>(kMemGfxDevice, threaded, ringSize)),
          fake(ZentuNew<FakeRealDevice>(kMemGfxDevice))
    {
        // EXPECT and not ASSERT, because the fatal gtest macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(client->AdoptRealDevice(fake));
    }
    // Deletes just the client, to which AdoptRealDevice handed the fake; use neither pointer
    // afterwards.
    ~ClientWithFake() { ZentuDelete(client, kMemGfxDevice); }
    // Everything sent so far has run on the real device.
    std::vector<std::string> Executed()
    {
        client->FinishRendering();
        std::vector<std::string> log = fake->Log();
        // This also removes the entries of FinishRendering calls that the test made itself. The
        // log is never cleared, so each Executed returns everything since the start, not just what
        // is new.
        log.erase(std::remove(log.begin(), log.end(), "FinishRendering"), log.end());
        return log;
    }

    GfxDeviceClient* client;
    FakeRealDevice* fake;
};
