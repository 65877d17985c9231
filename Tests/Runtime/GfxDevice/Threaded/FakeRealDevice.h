#pragma once
// A real device for the client and worker tests: it keeps a log of the operations it executed (with
// their values) and the thread that executed each, and serves a dynamic vertex buffer from plain
// memory. The render thread writes the log; tests read it after a waiting operation (FinishRendering)
// has ordered them.
#include <pthread.h>

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Tests/Support/RecordingDevice.h"

class FakeRealDevice : public GfxThreadableDevice
{
public:
    FakeRealDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    ~FakeRealDevice() override { CommonCleanup(); }

    void Note(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Log.push_back(entry);
        m_Threads.push_back(pthread_self());
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Log;
    }
    bool AllOn(pthread_t thread)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (pthread_t executed : m_Threads)
            if (!pthread_equal(executed, thread))
                return false;
        return true;
    }

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        Note("CreateBlendState");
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
        Note("SetWorldMatrix " + std::to_string(matrix.Get(0, 3)));
        GfxDevice::SetWorldMatrix(matrix);
    }
    void Clear(uint32_t flags, const ColorRGBA& color, float depth, int stencil) override
    {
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
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 16777619u;
        Note("UploadTexture2D " + std::to_string(texture) + " " + std::to_string(size) + " " + std::to_string(width) +
             " " + std::to_string(hash));
    }
    void UpdateVertexBuffer(VertexBuffer*, const VertexBufferData& data) override
    {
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
        Note(std::string("SetVertexBufferDebugLabel ") + (buffer != nullptr ? "buffer" : "none") + " '" + label + "'");
    }
    IndexBuffer* CreateIndexBuffer() override
    {
        Note("CreateIndexBuffer");
        return reinterpret_cast<IndexBuffer*>(&m_IndexBufferStandIn);
    }
    void AcquireThreadOwnership() override { ++acquired; }
    void ReleaseThreadOwnership() override { ++released; }
    DynamicVBO* CreateDynamicVBO() override { return ZentuNew<MemoryDynamicVBO>(kMemGfxDevice); }
    MemoryDynamicVBO& Memory() { return *static_cast<MemoryDynamicVBO*>(GetDynamicVBO()); }

    int acquired = 0;
    int released = 0;

private:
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
        EXPECT_TRUE(client->AdoptRealDevice(fake));
    }
    ~ClientWithFake() { ZentuDelete(client, kMemGfxDevice); }
    // Everything sent so far has run on the real device.
    std::vector<std::string> Executed()
    {
        client->FinishRendering();
        std::vector<std::string> log = fake->Log();
        log.erase(std::remove(log.begin(), log.end(), "FinishRendering"), log.end());
        return log;
    }

    GfxDeviceClient* client;
    FakeRealDevice* fake;
};
