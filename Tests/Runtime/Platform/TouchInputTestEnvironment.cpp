// The touch input test program's start-up: the object model's and the player library's classes, for
// the input manager the simulated mouse writes to.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTouchTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
}

const testing::Environment* const s_TouchEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTouchTestProgramClasses));
} // namespace
