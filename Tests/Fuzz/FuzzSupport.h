#pragma once
// What the fuzz targets share: a scratch file per target and process for inputs that must come from
// a file, and a quiet log (a corrupt input is expected to log, and printing every message would
// make the run as slow as the terminal).
#include <cstddef>
#include <cstdint>
#include <string>

// A path under the system's temporary folder, unique to the target name and this process, removed
// at exit.
std::string FuzzScratchPath(const char* targetName);
bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);
// Drops the engine's log and console output for the rest of the process; FUZZ_VERBOSE=1 keeps it.
void SilenceEngineLog();
