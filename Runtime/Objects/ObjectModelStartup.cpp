#include "Runtime/Objects/ObjectModelStartup.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
void Run(ObjectModelStartupStep step)
{
    if (step != nullptr)
        step();
}
} // namespace

int StartObjectModel(std::initializer_list<ObjectModelStartupStep> classRegistrations,
                     ObjectModelStartupStep afterClassesInitialized, ObjectModelStartupStep beforeMessageTables)
{
    CreateObjectModelRegistries();
    for (ObjectModelStartupStep registration : classRegistrations)
    {
        Run(registration);
        // A registration that forgot to end its module must not make the next one's test classes its own.
        EndClassModuleRegistration();
    }
    RegisterAllClasses();
    CallClassRegisterFunctions();
    const int missing = ReportMissingClassImplementations(GetBuiltClassModules());

    // The start-up callbacks list the built-in messages; a program that ran none still gets them.
    if (GetMessageIdentifierList().empty())
        AppendBuiltinMessageIdentifiers();
    CreateMessageHandler();
    CallClassInitializeCallbacks();
    ResolveManagerSlotClassIDs();
    Run(afterClassesInitialized);
    CallClassPostInitializeCallbacks();
    Run(beforeMessageTables);
    BuildMessageTables();
    return missing;
}

void StopObjectModel(ObjectModelStartupStep afterClassCleanup)
{
    CallClassCleanupCallbacks();
    Run(afterClassCleanup);
    DestroyObjectModelRegistries();
}
