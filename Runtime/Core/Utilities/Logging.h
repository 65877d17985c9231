#pragma once
// The engine reports failures and notices through one log entry instead of throwing. A message goes
// through the installed message hook (the scripting bridge attaches a managed stack trace) and then
// to the console at the level its mode mask selects:
//
//   mode bit               console level
//   0x4 or 0x400           3 log
//   else 0x80 or 0x200     2 warning
//   else 0x2 or 0x200000   1 assert
//   else                   0 error
//   0x4000                 the message hook appends no file and line to the stack trace
//   0x40000                the message hook adds no stack trace
//
// The console text and its forms are behaviour that people and tools read: "%s \n(Filename: %s Line:
// %i)\n\n" with a stack trace, "%s (Filename: %s Line: %i)\n" without, and the same with "Error: %i "
// before the file name when an error number is given.
//
// Threads: every entry point here but LogMessageOnce and ClearLogMessageOnceHistory may be called
// from any thread; there is no lock, so two threads may print at once, each message in one formatted
// write followed by a flush. A message logged by a thread that is already dispatching one (a console
// hook that logs) is dropped. Hooks are installed on the main thread during start-up.
#include <cstdarg>

#include "Runtime/Core/Memory/ScratchString.h"

// Mode mask bits in common use.
enum LogMode : unsigned
{
    kLogError = 0x1,
    kLogAssert = 0x2,
    kLogInfo = 0x4,
    kLogWarning = 0x200,
    kLogNoSourceInStackTrace = 0x4000,
    kLogNoStackTrace = 0x40000,
};

// Console levels given to the printers and the console hook. 4 is not used.
enum ConsoleLevel
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5
};

// message must not be null; file may be empty (it is at most call sites). instanceID names the
// object the message is about, 0 for none.
void LogMessageWithSource(const char* message, int errorNumber, const char* file, int line, unsigned mode,
                          int instanceID);
// The dispatch step of the log entry, also called directly by the scripting bridge to report managed
// exceptions. stackTrace may be null, which selects the one-line form.
void DispatchLogMessage(const char* message, const char* processedStackTrace, const char* stackTrace, int errorNumber,
                        const char* file, int line, unsigned mode, int instanceID);

// Called by LogMessageWithSource before the dispatch with the message, two stack-trace strings to
// fill, the error number, the file and line (which it may change), the mode and the instance ID.
typedef void (*LogMessageHook)(const ScratchString& message, ScratchString& processedStackTrace,
                               ScratchString& stackTrace, int errorNumber, ScratchString& file, int* line,
                               unsigned mode, int instanceID);
// Installs the message hook; null removes it.
void SetLogMessageHook(LogMessageHook hook);

void PrintToConsoleV(int level, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
// Level 5: plain informational lines (resolutions, device details, compiler output).
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintErrorToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintAssertToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintWarningToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLogToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Returns 0 when the hook consumed the text, anything else to let it reach the console stream too.
typedef int (*ConsolePrintHook)(int level, const char* format, va_list arguments);
void SetConsolePrintHook(ConsolePrintHook hook);

// Prints a multi-line text (a shader source, say) one line per PrintToConsole call, skipping empty
// lines and cutting lines longer than maxLineLength; -1 (or any value below 1) means 1023.
void PrintLongTextToConsole(const char* text, int maxLineLength = -1);

// Logs unless the same text, mode and instance ID were logged before; the history is emptied after
// each scene load (ClearLogMessageOnceHistory). Before start-up and after shutdown, when there is no
// history, every call logs. Main thread only.
void LogMessageOnce(const char* text, unsigned mode, int instanceID);
void ClearLogMessageOnceHistory();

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
