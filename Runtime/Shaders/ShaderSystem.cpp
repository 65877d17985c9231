/*
 * Builds the message for a GPU that falls short of its API level, and forwards the per-frame time
 * and shader queue calls to the code that does the work.
 */
#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/Shader.h"

// The tests run in order and the first match gives the message. At level 3, version 30 fails and
// is reported as 3.0, while 31 matches no test and passes.
EngineString GetGPURequirementMessage(int renderer, int level, int version, const char* rendererName)
{
    // Version 31 splits into 3 and 1 for the message.
    int major = version / 10, minor = version % 10;
    if (renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3)
    {
        if ((level == 3 || level == 4) && version <= 30)
            return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                rendererName, major, minor);
        if (level == 1 && version <= 19)
            return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                rendererName, major, minor);
        // Has to come before the next test, which also holds for 0 and would report the version as
        // 0.0.
        if (level == 2 && version == 0)
            return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", rendererName);
        if (level == 2 && version <= 29)
            return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                rendererName, major, minor);
    }
    else if (renderer == kGfxRendererOpenGLCore && version <= 31)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                            rendererName, major, minor);
    // Reached when no test matched, and the empty string is what callers read as a pass.
    return EngineString();
}

EngineString CheckGPURequirements(const GfxDevice& device)
{
    return GetGPURequirementMessage(device.GetRenderer(), device.GetRendererLevel(), device.GetRendererVersion(),
                                    GetGraphicsCaps().rendererString.c_str());
}
void UpdateShaderTimeGlobals(float time)
{
    UpdateBuiltinTimeValues(time);
}
void CleanupShaderSystem() {}
void ProcessShaderReleaseQueues()
{
    Shader::ProcessDeferredReplacements();
}
