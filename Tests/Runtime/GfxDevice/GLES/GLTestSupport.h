#pragma once
// Capability records of the two configurations this engine runs (OpenGL ES 2 and 3 on Mesa), and a
// GLApi over the fake driver with its tables built and its cache reset.
#include <memory>

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Tests/Runtime/GfxDevice/GLES/FakeGL.h"

inline GraphicsCapsGLES MakeCaps(int level)
{
    GraphicsCapsGLES caps;
    caps.level = level;
    caps.maxTextureUnits = 16;
    caps.maxVertexAttribs = 16;
    caps.maxMRTs = 4;
    caps.hasPackedDepthStencil = true;
    caps.hasDepth24 = true;
    caps.hasInstancing = level >= kGLLevelES3;
    caps.hasClearDepthf = true;
    caps.hasMultisampleResolve = level >= kGLLevelES3;
    caps.hasFramebufferBlit = level >= kGLLevelES3;
    caps.hasMultisampleRenderbuffers = level >= kGLLevelES3;
    caps.hasTextureStorage = level >= kGLLevelES3;
    caps.has3DTextures = level >= kGLLevelES3;
    caps.hasSamplerObjects = level >= kGLLevelES3;
    caps.hasUniformBuffers = level >= kGLLevelES3;
    caps.maxUniformBufferBindings = level >= kGLLevelES3 ? 64 : 0;
    caps.hasCopyBuffer = level >= kGLLevelES3;
    caps.dataBufferTarget = level >= kGLLevelES3 ? kGLBufferCopyWrite : kGLBufferArray;
    caps.hasTextureMaxLevel = level >= kGLLevelES3;
    caps.hasSRGB = level >= kGLLevelES3;
    caps.bgraSupportLevel = 1;
    return caps;
}

// A GLApi on the fake driver: table filled, translation tables built, cache reset, log cleared.
struct FakeGLApi
{
    FakeGL gl;
    GraphicsCapsGLES caps;
    std::unique_ptr<GLApi> api;

    // hidden: entry points the fake driver lacks.
    explicit FakeGLApi(int level = kGLLevelES3, std::vector<std::string> hidden = {}) : caps(MakeCaps(level))
    {
        for (const std::string& name : hidden)
            gl.Hide(name);
        api = std::make_unique<GLApi>(caps);
        api->FillGLEntryPointTable(level);
        api->BuildTranslationTables(level);
        api->ResetStateCache(0);
        gl.ClearCalls();
    }
    GLApi& operator*() { return *api; }
    GLApi* operator->() { return api.get(); }
};
