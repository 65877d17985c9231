#include "Runtime/Camera/GraphicsSettings.h"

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
                                                       int(sizeof(GraphicsSettings)), nullptr, nullptr, nullptr});
}

namespace
{
// Attached before start-up registers the class table, in every program that links the camera module.
const bool s_GraphicsSettingsClassAttached = (AttachGraphicsSettingsClass(), true);
} // namespace
