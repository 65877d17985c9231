#pragma once
// The colour space the player renders in. Rendering, lighting, material and texture code test the
// result against kGammaColorSpace to decide whether to convert colours.
//
// The answer comes from the player settings, which sit above the core: they install a provider at
// start-up. Before that (and in tests without one) the colour space is kUninitializedColorSpace.

enum ColorSpace
{
    kUninitializedColorSpace = -1, // no player settings loaded
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// Returns the validated colour space of the loaded player settings, or -1 when none are loaded.
typedef int (*ActiveColorSpaceProvider)();
// Any thread; pass null to remove the provider at shutdown.
void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider);
int GetActiveColorSpace();
