#include "Classes/Zentu/PlayerOptions.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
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

bool ParsePositiveSeconds(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != 0 || !std::isfinite(value) || value <= 0.0)
        return false;
    out = value;
    return true;
}
} // namespace

bool ParsePlayerOptions(int argumentCount, const char* const* arguments, PlayerOptions& options, std::string& error)
{
    for (int i = 0; i < argumentCount; ++i)
    {
        const std::string option = arguments[i];
        if (option == "--headless" || option == "--help")
        {
            (option == "--help" ? options.showHelp : options.headless) = true;
            continue;
        }
        if (option != "--bundle" && option != "--frames" && option != "--frame-time")
        {
            error = "unknown option " + option;
            return false;
        }
        if (i + 1 == argumentCount)
        {
            error = option + " needs a value";
            return false;
        }
        const char* value = arguments[++i];
        if (option == "--bundle")
            options.bundleFolder = value;
        else if (option == "--frames" && !ParsePositiveCount(value, options.frameLimit))
            error = "--frames needs a whole number above 0, not " + std::string(value);
        else if (option == "--frame-time" && !ParsePositiveSeconds(value, options.fixedFrameTime))
            error = "--frame-time needs a number of seconds above 0, not " + std::string(value);
        if (!error.empty())
            return false;
    }
    if (options.bundleFolder.empty())
        options.bundleFolder = ProgramFolder();
    return true;
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = 0;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return ".";
    if (slash == path)
        return "/";
    *slash = 0;
    return path;
}

const char* PlayerUsage()
{
    return "usage: zentu-player [--headless] [--bundle FOLDER] [--frames N] [--frame-time SECONDS] [--help]\n";
}
