// The object-model test program's start-up: the object model's own classes, the test implementations
// of the classes the component-rule tests add, and the recording message handlers.
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
void RegisterTestProgramClasses()
{
    RegisterObjectsModuleClasses();
    AttachComponentRulesTestClasses();
}

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(
    new ObjectModelEnvironment(&RegisterTestProgramClasses, &RegisterTestMessageHandlers));
} // namespace
