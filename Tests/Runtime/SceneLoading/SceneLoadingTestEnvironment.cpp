// The scene-loading test program's start-up: the classes of the object model and of the player,
// persistence and scene-loading libraries, the test asset classes and render settings, and the
// recording message handlers of the game-object tests.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/SceneLoading/SceneLoadingModuleClasses.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"
#include "Tests/Runtime/SceneLoading/SceneLoadingTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterSceneLoadingModuleClasses();
    AttachPersistenceTestClasses();
    AttachSceneLoadingTestClasses();
}

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new PersistenceEnvironment(&RegisterTestProgramClasses, &RegisterTestMessageHandlers));
} // namespace
