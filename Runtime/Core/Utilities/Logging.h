#pragma once
// The engine reports failures and notices through one log entry instead of throwing. A message goes
// through the installed message hook (the scripting bridge attaches a managed stack trace) and then
// to the console at the level its mode mask selects. Callable from any thread.
#include <cstdarg>

// Mode mask bits in common use.
enum LogMode : unsigned
{
    kLogError = 0x1,
    kLogAssert = 0x2,
    kLogInfo = 0x4,
    kLogWarning = 0x200,
};

// Console levels given to the printers and the console hook.
enum ConsoleLevel
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5
};

void LogMessageWithSource(const char* message, int errorNumber, const char* file, int line, unsigned mode,
                          int instanceID);
void DispatchLogMessage(const char* message, const char* processedStackTrace, const char* stackTrace,
                        int errorNumber, const char* file, int line, unsigned mode, int instanceID);

void PrintToConsoleV(int level, const char* format, va_list arguments);
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintErrorToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintAssertToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintWarningToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLogToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Returns 0 when the hook consumed the text, anything else to let it reach the console stream too.
typedef int (*ConsolePrintHook)(int level, const char* format, va_list arguments);
void SetConsolePrintHook(ConsolePrintHook hook);

inline void ErrorString(const char* message, int instanceID = 0)
{
    LogMessageWithSource(message, 0, "", 0, kLogError, instanceID);
}
inline void WarningString(const char* message, int instanceID = 0)
{
    LogMessageWithSource(message, 0, "", 0, kLogWarning, instanceID);
}
inline void LogString(const char* message, int instanceID = 0)
{
    LogMessageWithSource(message, 0, "", 0, kLogInfo, instanceID);
}
