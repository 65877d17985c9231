/*
 * Turns a message and its mode mask into formatted console text. LogMessageWithSource lets the
 * installed message hook fill in the stack trace and adjust file and line, then hands over to
 * DispatchLogMessage, which picks the level and joins message and trace. That path and the public
 * level printers meet in PrintToConsoleV, where the console hook may consume the text before it
 * reaches the stream. The hooks are plain process-wide pointers, while the guard against nested
 * dispatch is kept per thread.
 */
#include "Runtime/Core/Utilities/Logging.h"

#include <cstdio>
#include <cstring>

namespace
{
LogMessageHook s_LogMessageHook = nullptr;
ConsolePrintHook s_ConsolePrintHook = nullptr;
FILE* s_ConsoleStream = nullptr;

// Set while this thread dispatches: a message logged from inside the dispatch (a console hook that
// logs) is dropped instead of recursing. Per thread and lock-free.
thread_local bool t_InsideDispatch = false;

constexpr int kDefaultLongTextLineLength = 1023;

void PrintWithLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintWithLevel(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintToConsoleV(level, format, arguments);
    va_end(arguments);
}

// The tests run in order and the first match wins, so a mask with bits of several levels takes the
// earliest: 0x204 holds both 0x4 and 0x200 and comes out as kConsoleLog. A mask with none of the
// tested bits, such as 0 or kLogError, falls through to the error level.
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

void PrintConsoleText(int level, const char* text, int errorNumber, const char* file, int line)
{
    // The text itself selects the form, not the caller: a message that contains a line feed of its
    // own gets the two-line form even when it was dispatched with a null stack trace.
    if (std::strchr(text, '\n'))
    {
        // Zero stands for "no error number" and leaves the field out instead of printing "Error:
        // 0".
        if (errorNumber != 0)
            PrintWithLevel(level, "%s \n(Error: %i Filename: %s Line: %i)\n\n", text, errorNumber, file, line);
        else
            PrintWithLevel(level, "%s \n(Filename: %s Line: %i)\n\n", text, file, line);
    }
    else
    {
        if (errorNumber != 0)
            PrintWithLevel(level, "%s (Error: %i Filename: %s Line: %i)\n", text, errorNumber, file, line);
        else
            PrintWithLevel(level, "%s (Filename: %s Line: %i)\n", text, file, line);
    }
}
} // namespace

void LogMessageWithSource(const char* message, int errorNumber, const char* file, int line, unsigned mode,
                          int instanceID)
{
    if (file == nullptr)
        file = "";
    // Read once into a local, so that the null test and the call below use the same pointer.
    LogMessageHook hook = s_LogMessageHook;
    if (hook == nullptr)
    {
        DispatchLogMessage(message, "", "", errorNumber, file, line, mode, instanceID);
        return;
    }
    ScratchString processedStackTrace;
    ScratchString stackTrace;
    // The hook takes string objects and may rewrite the file, so it works on a copy; the line is
    // this function's own parameter, passed by address.
    ScratchString fileString(file);
    ScratchString messageString(message);
    hook(messageString, processedStackTrace, stackTrace, errorNumber, fileString, &line, mode, instanceID);
    // The message goes on as the caller's pointer because the hook sees it as const; file and line
    // are taken after the hook and carry its changes.
    DispatchLogMessage(message, processedStackTrace.c_str(), stackTrace.c_str(), errorNumber, fileString.c_str(), line,
                       mode, instanceID);
}

void DispatchLogMessage(const char* message, const char* /*processedStackTrace*/, const char* stackTrace,
                        int errorNumber, const char* file, int line, unsigned mode, int /*instanceID*/)
{
    if (t_InsideDispatch)
        return;
    // From here on every path must reach the reset at the end. An early return in between would
    // leave the flag set and drop all later messages of this thread.
    t_InsideDispatch = true;

    if (file == nullptr)
        file = "";
    int level = ConsoleLevelForMode(mode);
    if (stackTrace == nullptr)
    {
        PrintConsoleText(level, message, errorNumber, file, line);
    }
    else
    {
        // Message, line feed, stack trace: even an empty trace leaves the line feed, so text that
        // comes through LogMessageWithSource always takes the two-line form. Short texts are built
        // on the stack, which keeps the out-of-memory report off the heap it reports about.
        size_t messageLength = std::strlen(message);
        size_t traceLength = std::strlen(stackTrace);
        size_t textLength = messageLength + 1 + traceLength;
        char small[1024];
        ScratchString large;
        char* text = small;
        // textLength leaves out the terminating zero, hence >= and not >. A message of 1000
        // characters with a trace of 22 makes 1023 and just fits with its zero; a trace of 23
        // makes 1024 and goes to the large string.
        if (textLength >= sizeof(small))
        {
            large.resize(textLength);
            text = large.data();
        }
        std::memcpy(text, message, messageLength);
        text[messageLength] = '\n';
        std::memcpy(text + messageLength + 1, stackTrace, traceLength);
        text[textLength] = 0;
        PrintConsoleText(level, text, errorNumber, file, line);
    }

    t_InsideDispatch = false;
}

void SetLogMessageHook(LogMessageHook hook)
{
    s_LogMessageHook = hook;
}

void PrintToConsoleV(int level, const char* format, va_list arguments)
{
    if (s_ConsolePrintHook)
    {
        // Reading arguments through a va_list uses it up, so the hook gets a copy and the original
        // stays usable for vfprintf below.
        va_list copy;
        va_copy(copy, arguments);
        int passOn = s_ConsolePrintHook(level, format, copy);
        va_end(copy);
        if (passOn == 0)
            return;
    }
    // Read, never written here: any thread may print, and a lazy store would race with them.
    FILE* stream = s_ConsoleStream != nullptr ? s_ConsoleStream : stdout;
    if (stream == nullptr)
        return;
    vfprintf(stream, format, arguments);
    // Flushing after each print keeps text from waiting in the stream's buffer, where an abrupt
    // end of the process would lose it.
    fflush(stream);
}

// A variadic function cannot pass its "..." on to another one, so each printer needs its own
// va_start and va_end around the shared va_list function.
#define ZENTU_DEFINE_PRINTER(name, level)                                                                              \
    void name(const char* format, ...)                                                                                 \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        PrintToConsoleV(level, format, arguments);                                                                     \
        va_end(arguments);                                                                                             \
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

void PrintLongTextToConsole(const char* text, int maxLineLength)
{
    size_t limit = maxLineLength > 0 ? size_t(maxLineLength) : size_t(kDefaultLongTextLineLength);
    // At the top of each pass p stands on a character that is no line break, or on the end. With a
    // limit of at least 1, every pass therefore prints something and moves forward.
    const char* p = text + std::strspn(text, "\r\n");
    while (*p)
    {
        size_t run = std::strcspn(p, "\r\n");
        // A run exactly as long as the limit is not cut. With a limit of 4, "abcdefghij" gives
        // "abcd", "efgh" and "ij"; only after the last piece are the line breaks skipped.
        bool cut = run > limit;
        size_t length = cut ? limit : run;
        // "%s" needs a terminated piece; the format stays fixed so that hooks see the same form for
        // every line.
        ScratchString piece(p, length);
        PrintToConsole("%s\n", piece.c_str());
        p += length;
        if (!cut)
            p += std::strspn(p, "\r\n");
    }
}
