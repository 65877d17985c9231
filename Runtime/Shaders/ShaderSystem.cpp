#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/Shader.h"

EngineString CheckGPURequirements(const GfxDevice&)
{
    return EngineString();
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
void ForgetGrabPassTextures() {}
