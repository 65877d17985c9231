#pragma once
// The device layer's two resource lists, for modules that keep derived data on the device which the
// device cannot restore by itself (the text module's meshes and its dynamic font textures, whose only
// copy lives on the device). The device layer runs them, in this order, whenever the device its
// resources lived on has been replaced: first releaseResources (drop what was built for the old
// device), then recreateResources (build it again on the new one).
//
// Filled on the main thread by module initialisation and emptied by module clean-up; run on the main
// thread.
#include "Runtime/Core/Utilities/CallbackArray.h"

struct GfxDeviceResourceCallbacks
{
    CallbackArray<> releaseResources;
    CallbackArray<> recreateResources;
};

GfxDeviceResourceCallbacks& GetGfxDeviceResourceCallbacks();

// Runs both lists: the device that held the resources is gone and a new one serves.
void RunGfxDeviceResourceCallbacks();
