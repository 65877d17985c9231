#pragma once
// The process's command line, as the program entry received it. Switches are written as "-name" and
// matched without regard to ASCII letter case; the values of a switch are the arguments that follow
// it up to the next one starting with "-". Three switches are read once when the command line is
// stored: "batchmode", "automated" and "runUnitTests". Others are looked up when needed (the graphics
// device's "no-extensions", the audio integration's "fmoddebuglevel" and its value).
//
// StoreCommandLine runs once on the main thread, right after the engine's run-time initialisation,
// so start-up callbacks see the flags still false. The queries read only and may come from any
// thread after that; before it they answer false or empty. The vector is the process's own and is
// not copied.
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

void StoreCommandLine(int argumentCount, const char* const* arguments);

// True when any argument, the program path included, is "-" followed by name.
bool HasCommandLineArgument(const char* name);
// The values after the first occurrence of the switch; empty when it is absent or has none.
EngineStringList GetCommandLineArgumentValues(const char* name);
EngineString GetFirstCommandLineArgumentValue(const char* name);

// Neither "batchmode" nor "automated" was given: rendering may run threaded, and the hardware
// statistics report may be sent.
bool IsInteractiveMode();
bool IsUnitTestRun();
