#pragma once
// The player program's command line:
//
//   zentu-player [--headless | --window] [--bundle FOLDER] [--frames N] [--frame-time SECONDS]
//                [--timeline FILE] [--screenshot FRAME:FILE.png]... [--profile FILE] [--device KEY=VALUE]...
//                [--threaded-rendering] [--camera DEVICE] [--audio-wav FILE]
//
//   --bundle      the folder holding Data/ (default: the folder of the program); a relative folder is
//                 made absolute against the working directory when the options are read
//   --frames      stop after N frames (default: run until the game quits)
//   --frame-time  advance the game clock by exactly this much per frame (above 0, at most 10 seconds)
//                 instead of by real time, and run frames back to back, so that a run is reproducible
//   --headless    no window: a virtual display link, OS events from the input timeline (the default)
//   --window      an SDL2 window: mouse and fingers as touches, focus, minimise, close, controllers,
//                 the arrow keys as tilt
//   --timeline    the input timeline file of a headless run (Platform/Host/InputTimeline.h)
//   --screenshot  after display-link frame FRAME (0 is the first) is presented, write the main
//                 display as a PNG file; may be given several times
//   --profile     a device profile (a property-list file, Platform/Host/DeviceProfile.h)
//   --device      one device profile setting over the profile, e.g. --device OSVersion=7.1
//   --threaded-rendering  record device calls on the main thread and execute them on a render thread
//                 (the same frames; by default the main thread drives the device itself)
//   --camera      the Video4Linux device node camera capture opens, e.g. /dev/video0 (default: the
//                 synthetic camera; no real camera is opened unless named here)
//   --audio-wav   write the game's sound into a WAV file (32-bit float) instead of playing it, mixed
//                 as far as the game clock has come each frame
//   --help        print the usage and end
#include <cstdint>
#include <string>
#include <vector>

struct ScreenshotRequest
{
    int64_t frame;
    std::string file;
};

struct PlayerOptions
{
    std::string bundleFolder;
    long frameLimit = 0; // 0: no limit
    double fixedFrameTime = 0.0; // 0: real time
    bool headless = true;
    bool window = false;
    std::string timelinePath;
    std::vector<ScreenshotRequest> screenshots;
    std::string profilePath;
    std::vector<std::string> deviceSettings;
    bool threadedRendering = false;
    std::string cameraDevice;
    std::string audioWavPath;
    bool showHelp = false;
};

// Fills options from the arguments after the program name. False with a one-line reason in error for
// an unknown option, a missing value or a value out of its range. The bundle folder comes back
// absolute.
bool ParsePlayerOptions(int argumentCount, const char* const* arguments, PlayerOptions& options, std::string& error);

// The folder of the running program, "." when it cannot be found.
std::string ProgramFolder();

const char* PlayerUsage();
