#include "Runtime/Core/Utilities/Logging.h"

#include <cstdio>
#include <cstring>

namespace
{
ConsolePrintHook s_ConsolePrintHook = nullptr;
FILE* s_ConsoleStream = nullptr;

// Set while this thread dispatches: a message logged from inside the dispatch (a console hook
// that logs) is dropped instead of recursing.
thread_local bool t_InsideDispatch = false;

void PrintWithLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintWithLevel(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintToConsoleV(level, format, arguments);
    va_end(arguments);
}

int ConsoleLevelForMode(unsigned mode)
{
    if (mode & (0x4 | 0x400))
        return kConsoleLog;
    if (mode & (0x80 | 0x200))
        return kConsoleWarning;
    if (mode & (0x2 | 0x200000))
        return kConsoleAssert;
    return kConsoleError;
}
} // namespace

void LogMessageWithSource(const char* message, int errorNumber, const char* file, int line, unsigned mode,
                          int instanceID)
{
    DispatchLogMessage(message, "", "", errorNumber, file ? file : "", line, mode, instanceID);
}

void DispatchLogMessage(const char* message, const char* /*processedStackTrace*/, const char* stackTrace,
                        int errorNumber, const char* file, int line, unsigned mode, int /*instanceID*/)
{
    if (t_InsideDispatch)
        return;
    t_InsideDispatch = true;

    // Text that comes with a stack trace (always, through LogMessageWithSource) gets the two-line form.
    bool twoLines = stackTrace != nullptr || std::strchr(message, '\n') != nullptr;
    const char* separator = stackTrace ? "\n" : "";
    const char* trace = stackTrace ? stackTrace : "";
    int level = ConsoleLevelForMode(mode);
    if (twoLines)
    {
        if (errorNumber != 0)
            PrintWithLevel(level, "%s%s%s \n(Error: %i Filename: %s Line: %i)\n\n", message, separator, trace,
                           errorNumber, file, line);
        else
            PrintWithLevel(level, "%s%s%s \n(Filename: %s Line: %i)\n\n", message, separator, trace, file, line);
    }
    else
    {
        if (errorNumber != 0)
            PrintWithLevel(level, "%s (Error: %i Filename: %s Line: %i)\n", message, errorNumber, file, line);
        else
            PrintWithLevel(level, "%s (Filename: %s Line: %i)\n", message, file, line);
    }
    t_InsideDispatch = false;
}

void PrintToConsoleV(int level, const char* format, va_list arguments)
{
    if (s_ConsolePrintHook)
    {
        va_list copy;
        va_copy(copy, arguments);
        int passOn = s_ConsolePrintHook(level, format, copy);
        va_end(copy);
        if (passOn == 0)
            return;
    }
    if (s_ConsoleStream == nullptr)
        s_ConsoleStream = stdout;
    if (s_ConsoleStream == nullptr)
        return;
    vfprintf(s_ConsoleStream, format, arguments);
    fflush(s_ConsoleStream);
}

#define ZENTU_DEFINE_PRINTER(name, level)      \
    void name(const char* format, ...)         \
    {                                          \
        va_list arguments;                     \
        va_start(arguments, format);           \
        PrintToConsoleV(level, format, arguments); \
        va_end(arguments);                     \
    }

ZENTU_DEFINE_PRINTER(PrintToConsole, kConsolePlain)
ZENTU_DEFINE_PRINTER(PrintErrorToConsole, kConsoleError)
ZENTU_DEFINE_PRINTER(PrintAssertToConsole, kConsoleAssert)
ZENTU_DEFINE_PRINTER(PrintWarningToConsole, kConsoleWarning)
ZENTU_DEFINE_PRINTER(PrintLogToConsole, kConsoleLog)

void SetConsolePrintHook(ConsolePrintHook hook)
{
    s_ConsolePrintHook = hook;
}
