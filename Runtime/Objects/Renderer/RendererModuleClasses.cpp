/*
 * Attaches the Renderer class to its class module, between the module's begin and end calls.
 */
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/Renderer/Renderer.h"

void RegisterRendererModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleRenderer);
    AttachRendererClass();
    EndClassModuleRegistration();
}
