// The persistence test program's start-up: the object model's and the persistence library's classes,
// and the test asset classes.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Tests/Runtime/Persistence/PersistenceTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPersistenceModuleClasses();
    AttachPersistenceTestClasses();
}

const testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new PersistenceEnvironment(&RegisterTestProgramClasses));
} // namespace
