// The UI test program's start-up: the object model's classes (rect transforms among them).
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
const testing::Environment* const s_UIEnvironment =
    testing::AddGlobalTestEnvironment(new ObjectModelEnvironment(&RegisterObjectsModuleClasses));
} // namespace
