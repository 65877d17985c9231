#include "Runtime/Shaders/ShaderSystem.h"

EngineString CheckGPURequirements(const GfxDevice&)
{
    return EngineString();
}
void UpdateShaderTimeGlobals(float) {}
void CleanupShaderSystem() {}
void ProcessShaderReleaseQueues() {}
void ForgetGrabPassTextures() {}
void Shader::GetErrorShader() {}
void Material::InvalidateProperties(Object&) {}
