// The renderer natives' test program: the natives environment with the renderer library's classes, the
// test renderer in MeshRenderer's place, the real materials (with the textures they reference) and the
// renderer module's natives.
#include "Runtime/Objects/Renderer/RendererModule.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"

namespace
{
void RegisterRendererNativesProgramClasses()
{
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterRendererModuleClasses();
    AttachTestRendererClass();
}

const bool s_RendererNativesEnvironment =
    AddNativesTestEnvironment({&RegisterRendererNativesProgramClasses, &RegisterRendererModule, nullptr, nullptr});
} // namespace
