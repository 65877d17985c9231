/*
 * Starts a GfxDeviceGLES on top of FakeGL so that derived tests can read the GL calls it makes.
 * Start stores an adjusted capability record, sets up a fake context and the texture id map, then
 * creates the device with a detection hook that copies the stored record. TearDown removes the
 * device before the map and the context it was started with.
 */
#pragma once
// An OpenGL ES device started on the recording fake driver with a chosen capability record, for the
// tests of the device's compute and skinning slots.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

class FakeDeviceFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        if (device)
        {
            // The buffers came from this device, so they are handed back while it still exists.
            for (VertexBuffer* buffer : vertexBuffers)
                device->DeleteVertexBuffer(buffer);
            vertexBuffers.clear();
            device.reset();
        }
        DestroyTextureIdMap();
        SetMainGLContext(nullptr, GLContextOperations{});
    }

    // A device over the fake driver with the record of MakeCaps(level), adjusted.
    template <class Adjust> void Start(int level, Adjust adjust)
    {
        Template() = MakeCaps(level);
        Template().glMajorVersion = level == kGLLevelES2 ? 2 : 3;
        adjust(Template());
        SetMainGLContext(FakeContext(), GLContextOperations{&NoProc, &MakeCurrent, &FakeContext});
        CreateTextureIdMap();
        device = std::make_unique<GfxDeviceGLES>(caps, GLCapabilityDetection{&Detect, nullptr});
        ConsoleCapture quiet;
        // A failed assertion returns only from Start; the calling test runs on unless it checks
        // for the fatal failure itself.
        ASSERT_TRUE(device->Init(level));
        gl.ClearCalls();
    }

    VertexBuffer* MakeVertexBuffer(const void* data, size_t size, uint32_t stride, int usage = kGfxBufferStatic)
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        // The vertex count is the number of whole strides in the data: 48 bytes with a stride of
        // 16 give 3 vertices.
        device->UpdateVertexBuffer(
            buffer, VertexBufferData{data, size, uint32_t(size / stride), stride, GfxBufferUsage(usage)});
        vertexBuffers.push_back(buffer);
        return buffer;
    }

    FakeGL gl;
    GraphicsCapsGLES caps;
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<VertexBuffer*> vertexBuffers;

private:
    static GraphicsCapsGLES& Template()
    {
        static GraphicsCapsGLES record;
        return record;
    }
    static void Detect(GLApi&, GraphicsCapsGLES& record)
    {
        // The level already in the record is kept across the copy, which replaces the whole record
        // with the stored one.
        const int level = record.level;
        record = Template();
        record.level = level;
    }
    static GLContextHandle FakeContext() { return reinterpret_cast<GLContextHandle>(uintptr_t(0x5152)); }
    static bool MakeCurrent(GLContextHandle) { return true; }
    static void* NoProc(const char*) { return nullptr; }
};
