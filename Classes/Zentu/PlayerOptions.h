#pragma once
// The player program's command line:
//
//   zentu-player [--headless] [--bundle FOLDER] [--frames N] [--frame-time SECONDS]
//
//   --bundle      the folder holding Data/ (default: the folder of the program); a relative folder is
//                 made absolute against the working directory when the options are read
//   --frames      stop after N frames (default: run until the game quits)
//   --frame-time  advance the game clock by exactly this much per frame (above 0, at most 10 seconds)
//                 instead of by real time, and run frames back to back, so that a run is reproducible
//   --headless    no window (the only mode the player has so far)
//   --help        print the usage and end
#include <string>

struct PlayerOptions
{
    std::string bundleFolder;
    long frameLimit = 0; // 0: no limit
    double fixedFrameTime = 0.0; // 0: real time
    bool headless = true;
    bool showHelp = false;
};

// Fills options from the arguments after the program name. False with a one-line reason in error for
// an unknown option, a missing value or a value out of its range. The bundle folder comes back
// absolute.
bool ParsePlayerOptions(int argumentCount, const char* const* arguments, PlayerOptions& options, std::string& error);

// The folder of the running program, "." when it cannot be found.
std::string ProgramFolder();

const char* PlayerUsage();
