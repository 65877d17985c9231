#pragma once
// GraphicsSettings: the global manager of the project's graphics settings (manager slot 6), read from
// the main data file before the graphics device exists. It carries no settings yet: the shader
// variant collections it will warm up arrive with the shader system, and the always-included shaders
// with the built-in resources.
//
// Main thread only.
#include "Runtime/Objects/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
public:
    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassGraphicsSettings; }

    // Warms up the shader variant collections; there are none to warm up yet.
    void WarmUpPreloadedShaders();
};

ZENTU_OBJECT_CLASS_TRAITS(GraphicsSettings)

// The manager in slot 6, or null.
GraphicsSettings* GetGraphicsSettingsOrNull();

// Attaches the class to the class table (called by RegisterCameraModuleClasses).
void AttachGraphicsSettingsClass();
