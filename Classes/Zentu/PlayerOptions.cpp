/*
 * Turns the player's command line into a PlayerOptions and finds the folder the program runs from.
 * ParsePlayerOptions walks the arguments once, passes numbers and screenshot requests to small
 * parsers that write their result only on success, and stops at the first error. Checks that span
 * several options, and the default and absolute form of the bundle folder, wait until the walk is
 * over, so they do not depend on the order of the arguments.
 */
#include "Classes/Zentu/PlayerOptions.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Longer frames than the largest fixed step only feed a clock that the time manager clamps anyway,
// and huge ones overflow it.
constexpr double kMaximumFrameTime = 10.0;

// errno is cleared first because strtol sets it on overflow but does not reset it on success. "12"
// passes; "", "12x", "0" and a number too large for long are refused and leave out as it was.
bool ParsePositiveCount(const char* text, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value <= 0)
        return false;
    out = value;
    return true;
}

bool ParseFrameTime(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod also reads "inf" and "nan". The isfinite test is what stops nan, since nan would pass
    // both range comparisons. 0.02 and 10 are accepted, 0 and 10.5 are not.
    if (errno != 0 || end == text || *end != 0 || !std::isfinite(value) || value <= 0.0 || value > kMaximumFrameTime)
        return false;
    out = value;
    return true;
}
bool ParseScreenshot(const char* text, std::vector<ScreenshotRequest>& out)
{
    // The first colon splits the text, so a file name may hold more of them: "12:a:b.png" gives
    // frame 12 and file "a:b.png".
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text || colon[1] == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long frame = std::strtoll(text, &end, 10);
    // The number has to end exactly at the colon, which refuses "5x:a.png".
    if (errno != 0 || end != colon || frame < 0)
        return false;
    out.push_back(ScreenshotRequest{frame, colon + 1});
    return true;
}

// Rewrites a relative folder in place; on failure the folder is unchanged and error says why. With
// working directory /srv, "./game/" becomes "/srv/game" and "." becomes "/srv".
bool AbsoluteBundleFolder(std::string& folder, std::string& error)
{
    if (folder[0] == '/')
        return true;
    char workingDirectory[PATH_MAX];
    if (getcwd(workingDirectory, sizeof(workingDirectory)) == nullptr)
    {
        error = "--bundle " + folder + " is relative, and the working directory cannot be read: " + std::strerror(errno);
        return false;
    }
    std::string absolute = workingDirectory;
    if (absolute.back() != '/')
        absolute += '/';
    // "./b" and "b" name the same folder; a lone "." is the working directory itself.
    size_t start = 0;
    while (folder.compare(start, 2, "./") == 0)
        start += 2;
    if (folder.compare(start, std::string::npos, ".") == 0)
        ++start;
    absolute += folder.substr(start);
    // The size test keeps the root folder "/" from being stripped to nothing.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    folder = absolute;
    return true;
}
} // namespace

// error has to be empty on entry, because the loop takes any text in it as a failure. On failure
// options may be partly filled.
bool ParsePlayerOptions(int argumentCount, const char* const* arguments, PlayerOptions& options, std::string& error)
{
    bool headlessAsked = false;
    for (int i = 0; i < argumentCount; ++i)
    {
        const std::string option = arguments[i];
        if (option == "--threaded-rendering")
        {
            options.threadedRendering = true;
            continue;
        }
        if (option == "--headless" || option == "--help" || option == "--window")
        {
            (option == "--help" ? options.showHelp : option == "--window" ? options.window : headlessAsked) = true;
            continue;
        }
        // Unknown names are refused before the check for a value, so a misspelt last option is
        // reported as unknown and not as lacking a value.
        if (option != "--bundle" && option != "--frames" && option != "--frame-time" && option != "--timeline" &&
            option != "--screenshot" && option != "--profile" && option != "--device" && option != "--camera" &&
            option != "--audio-wav")
        {
            error = "unknown option " + option;
            return false;
        }
        if (i + 1 == argumentCount)
        {
            error = option + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: "--bundle --window" names a
        // folder "--window". A number that parses well makes its branch condition false and falls
        // through the remaining tests, none of which match.
        const char* value = arguments[++i];
        if (option == "--bundle")
            options.bundleFolder = value;
        else if (option == "--frames" && !ParsePositiveCount(value, options.frameLimit))
            error = "--frames needs a whole number above 0, not " + std::string(value);
        else if (option == "--frame-time" && !ParseFrameTime(value, options.fixedFrameTime))
            error = "--frame-time needs a number of seconds above 0 and at most 10, not " + std::string(value);
        else if (option == "--timeline")
            options.timelinePath = value;
        else if (option == "--profile")
            options.profilePath = value;
        else if (option == "--device")
            options.deviceSettings.push_back(value);
        else if (option == "--camera")
            options.cameraDevice = value;
        else if (option == "--audio-wav")
            options.audioWavPath = value;
        else if (option == "--screenshot" && !ParseScreenshot(value, options.screenshots))
            error = "--screenshot needs FRAME:FILE.png (FRAME a whole number from 0), not " + std::string(value);
        if (!error.empty())
            return false;
    }
    if (options.window && headlessAsked)
    {
        error = "--window and --headless exclude each other";
        return false;
    }
    options.headless = !options.window;
    if (options.bundleFolder.empty())
        options.bundleFolder = ProgramFolder();
    // Start-up changes the working directory to the data folder: a relative bundle resolved after
    // that would name a folder inside itself.
    if (!AbsoluteBundleFolder(options.bundleFolder, error))
        return false;
    return true;
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink does not terminate the text, so one byte is held back for the zero written below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = 0;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return ".";
    // For a program directly under the root, such as "/player", cutting at the slash would leave
    // an empty name.
    if (slash == path)
        return "/";
    *slash = 0;
    return path;
}

const char* PlayerUsage()
{
    return "usage: zentu-player [--headless | --window] [--bundle FOLDER] [--frames N] [--frame-time SECONDS]\n"
           "                    [--timeline FILE] [--screenshot FRAME:FILE.png]... [--profile FILE]\n"
           "                    [--device KEY=VALUE]... [--threaded-rendering] [--camera DEVICE] [--audio-wav FILE]\n"
           "                    [--help]\n";
}
