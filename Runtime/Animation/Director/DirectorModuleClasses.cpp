/*
 * Registers the one class of this module, DirectorPlayer, between the required begin and end
 * calls.
 */
#include "Runtime/Animation/Director/DirectorModuleClasses.h"

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterDirectorModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleDirector);
    AttachDirectorPlayerClass();
    EndClassModuleRegistration();
}
