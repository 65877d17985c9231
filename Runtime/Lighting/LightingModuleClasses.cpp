#include "Runtime/Lighting/LightingModuleClasses.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterLightingModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleLighting);
    AttachLightClass();
    EndClassModuleRegistration();
}
