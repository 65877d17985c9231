#pragma once
// The player's life cycle as the application shell drives it:
//
//   RuntimeInitialize                      process start: memory, file system, start-up table
//   PlayerInitEngineNoGraphics(data, res)  main data file check, persistent manager, classes,
//                                          modules, the first six global managers
//   (the shell creates the graphics device)
//   PlayerInitEngineGraphics               device-dependent engine parts, every global manager
//   PlayerFinishStartup                    manager slots, initialise-on-load methods, scene 0
//   PlayerLoop ... (PlayerLoop.h)          one call per frame
//   PlayerCleanup(force)                   quit messages, then the ordered engine shutdown
//   RuntimeCleanup                         process end
//
// Start-up failures print one console line that begins with the step's name and return false; the
// shell then ends the process with status 1. Main thread only.
#include "Runtime/Core/Memory/EngineString.h"

// "5.2.1f1 (<twelve hexadecimal digits of the build's revision>)".
const char* EngineVersionString();

void RuntimeInitialize();
bool IsRuntimeInitialized();
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* resourcesFolder);
bool PlayerInitEngineGraphics();
void PlayerFinishStartup();
// Asks scripts whether the player may quit ("OnApplicationQuit"; a script cancels by clearing the
// quit request). False when cancelled and force is false.
bool PlayerNotifyQuit(bool force);
// The player's shutdown; false when the quit was cancelled (the player keeps running, unpaused).
bool PlayerCleanup(bool force);
void RuntimeCleanup();

// The class registrations of every library the player is built from (StartObjectModel runs them in
// InitializeEngine). The data builder, which writes what the player reads, registers the same.
void RegisterEngineClasses();

// The engine steps inside the functions above.
bool InitializeEngine();
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
void CleanupEngine();
void CleanupEngineGraphics();
// Destroys every object in passes: scene objects, then the rest but the managers, then the level and
// global managers, then what remains.
void CleanupAllObjects();
// Loads scene 0 from the main data file, blocking.
void LoadFirstScene();

// The platform number reported to scripts and the hardware statistics report.
int GetRuntimePlatform();
// Nothing in this player requests a screenshot: the query answers false and the capture does nothing.
bool HasPendingScreenshotRequest();
void WritePendingScreenshot();
