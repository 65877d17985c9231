/*
 * Builds per-process scratch paths and records them for deletion at exit, writes inputs to them,
 * and can swap the console print hook for one that discards its message.
 */
#include "Tests/Fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
std::string s_ScratchPaths[8];
int s_ScratchCount = 0;

void RemoveScratchFiles()
{
    for (int i = 0; i < s_ScratchCount; ++i)
        std::remove(s_ScratchPaths[i].c_str());
}

int SwallowConsole(int, const char*, va_list)
{
    return 0;
}
} // namespace

std::string FuzzScratchPath(const char* targetName)
{
    const char* folder = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, so target "X" in process 42 gets
    // /tmp/zentu-fuzz-X-42.
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/zentu-fuzz-" + targetName + "-" +
                       std::to_string(getpid());
    // Only the first call registers the handler, which reads the list at exit and so covers later
    // paths too.
    if (s_ScratchCount == 0)
        std::atexit(&RemoveScratchFiles);
    if (s_ScratchCount < 8)
        s_ScratchPaths[s_ScratchCount++] = path;
    return path;
}

bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    // fclose comes first so the file is closed even after a short write; its flush can also fail,
    // which counts as failure.
    return std::fclose(out) == 0 && written;
}

void SilenceEngineLog()
{
    const char* verbose = std::getenv("FUZZ_VERBOSE");
    // Only the first character counts: unset, empty or "0" silences, "1" keeps the output.
    if (verbose == nullptr || *verbose != '1')
        SetConsolePrintHook(&SwallowConsole);
}
