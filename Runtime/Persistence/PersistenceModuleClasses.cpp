/*
 * Registers the asset bundle and resource manager classes as one module, attaching both between
 * the begin and end calls.
 */
#include "Runtime/Persistence/PersistenceModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Persistence/AssetBundle.h"
#include "Runtime/Persistence/ResourceManager.h"

void RegisterPersistenceModuleClasses()
{
    BeginClassModuleRegistration(kClassModulePersistence);
    AttachAssetBundleClass();
    AttachResourceManagerClass();
    EndClassModuleRegistration();
}
