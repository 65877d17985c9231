/*
 * Brackets the attachment of the material, shader and script-mapper classes between the begin and
 * end calls of one module registration.
 */
#include "Runtime/Shaders/ShadersModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

void RegisterShadersModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleShaders);
    AttachMaterialClass();
    AttachShaderClass();
    AttachScriptMapperClass();
    EndClassModuleRegistration();
}
