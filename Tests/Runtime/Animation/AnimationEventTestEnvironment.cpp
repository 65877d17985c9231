// The event test program's object model: the Objects, Player, Persistence, Mono and Animation classes.
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    RegisterAnimationModuleClasses();
}

const testing::Environment* const s_ObjectModel =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterTestProgramClasses));
} // namespace
