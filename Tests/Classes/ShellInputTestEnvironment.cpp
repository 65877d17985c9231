// The shell input test program's start-up: the object model's and the player library's classes, for
// the input manager the controllers write to.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterShellInputTestClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
}

const testing::Environment* const s_ShellInputEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterShellInputTestClasses));
} // namespace
