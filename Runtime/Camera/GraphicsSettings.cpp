#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"

void GraphicsSettings::WarmUpPreloadedShaders() {}

GraphicsSettings* GetGraphicsSettingsOrNull()
{
    return static_cast<GraphicsSettings*>(GetManagerInSlotOrNull(kGraphicsSettingsSlot));
}

void AttachGraphicsSettingsClass()
{
    AttachClassImplementation(kClassGraphicsSettings, {&ProduceClassInstance<GraphicsSettings>,
                                                       int(sizeof(GraphicsSettings)), &CreateRenderManager, nullptr,
                                                       &DestroyRenderManager});
}
