// The image-file and built-in texture test program's start-up: the object model's classes and the texture classes. A
// base device stands in until a test installs its recording one, as the player installs the null device before any
// texture exists.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterImageTexturesTestClasses()
{
    RegisterObjectsModuleClasses();
    RegisterTexturesModuleClasses();
}

const testing::Environment* const s_ImageTexturesEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterImageTexturesTestClasses));
} // namespace
