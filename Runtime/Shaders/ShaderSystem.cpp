#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/Shaders/PropertyLookup.h"

EngineString CheckGPURequirements(const GfxDevice&)
{
    return EngineString();
}
void UpdateShaderTimeGlobals(float time)
{
    UpdateBuiltinTimeValues(time);
}
void CleanupShaderSystem() {}
void ProcessShaderReleaseQueues() {}
void ForgetGrabPassTextures() {}
void Shader::GetErrorShader() {}
void Material::InvalidateProperties(Object&) {}
