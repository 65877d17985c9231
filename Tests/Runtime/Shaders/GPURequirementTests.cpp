// The GPU check at graphics start-up: the OpenGL family refuses versions below what its level's
// programs need, with the renderer's name and the version in the message; everything else passes.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderSystem.h"

TEST(GPURequirements, TheOpenGLFamilyNeedsItsLevelsVersion)
{
    struct Case
    {
        int renderer, level, version;
        const char* message;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLES3, 3, 30,
         "OpenGL ES 3.1 is required. Your GPU (Reef) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3, 4, 31, ""},
        {kGfxRendererOpenGLES2, 1, 19,
         "OpenGL ES 2.0 is required. Your GPU (Reef) or OpenGL ES drivers only supports OpenGL 1.9"},
        {kGfxRendererOpenGLES2, 1, 20, ""},
        {kGfxRendererOpenGLES3, 2, 0, "Your GPU (Reef) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3, 2, 29,
         "OpenGL ES 3.0 is required. Your GPU (Reef) or OpenGL ES drivers only supports OpenGL 2.9"},
        {kGfxRendererOpenGLES3, 2, 32, ""},
        {kGfxRendererOpenGLCore, 6, 31,
         "OpenGL 3.2 is required. Your GPU (Reef) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 6, 32, ""},
        {kGfxRendererOpenGLES3, 0, 0, ""}, // a level the check does not know (a recording client)
        {kGfxRendererMetal, 0, 0, ""},
        {kGfxRendererNone, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, std::string(GetGPURequirementMessage(c.renderer, c.level, c.version, "Reef").c_str()))
            << c.renderer << " level " << c.level << " version " << c.version;
}
