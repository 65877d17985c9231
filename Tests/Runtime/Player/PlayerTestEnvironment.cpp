// The player library's test program start-up: the object model's and the player library's classes, and
// the recording message handlers of the game-object tests.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
}

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new ObjectModelEnvironment(&RegisterTestProgramClasses, &RegisterTestMessageHandlers));
} // namespace
