// The renderer test program's start-up: the object model's classes, the renderer library's, and the
// test renderer in MeshRenderer's place.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Runtime/Objects/Renderer/RendererTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterRendererModuleClasses();
    AttachTestRendererClass();
}

const testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTestProgramClasses));
} // namespace
