#include "Runtime/Mono/MonoModuleClasses.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterMonoModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleMono);
    AttachMonoManagerClass();
    EndClassModuleRegistration();
}
