#pragma once
// The device facts the engine asks the platform for: the hardware model the shell reports at launch,
// the device generation and screen density that model implies, the device's identifiers, the idle
// timer (the screen's auto-lock) and the rendering size a player setting picks for the main display.
// Main thread; the cached values are filled on first use.
#include <string>

// The hardware model string ("iPhone7,2"); the shell sets it from its device profile at launch and
// the cached generation and density are worked out again from it.
void SetDeviceModel(const std::string& model);
const std::string& AppGetDeviceModel();

// The device generation a model string stands for; 0 for a model no row knows.
int DeviceGenerationForModel(const std::string& model);
// Pixels per inch of a generation's screen; -1 for a generation without a known density.
int ScreenDPIForGeneration(int generation);
// The generation of the reported model (cached once not 0).
int AppGetDeviceGeneration();
// The density of the reported model's screen; -1 while it is unknown.
float AppGetScreenDPI();

// The vendor identifier as a UUID string ("8-4-4-4-12" upper-case hexadecimal digits): the random
// identifier made once per installation and kept in the preferences, so it stays the same from run
// to run and says nothing about the hardware.
const std::string& AppGetVendorIdentifier();
// The device identifier scripts and reports see: the vendor identifier. One derived from a network
// interface's hardware address would follow the user across installations, so none is made.
const std::string& AppGetDeviceIdentifier();

// The idle timer turns the screen off after a while without touches; games that are watched rather
// than touched turn it off. Enabled at start.
bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);

// The main display's rendering size for the player setting targetResolution on a screen of the given
// pixel size; 0 × 0 renders at the screen's own size.
void TargetRenderSize(int setting, int generation, int screenWidth, int screenHeight, int& width, int& height);
