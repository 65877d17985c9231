#pragma once
// Captures what the engine prints to the console while in scope, for tests of message texts.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Core/Utilities/Logging.h"

class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        s_Text.clear();
        SetConsolePrintHook(&Hook);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
    const std::string& Text() const { return s_Text; }
    void Clear() { s_Text.clear(); }

private:
    static int Hook(int, const char* format, va_list arguments)
    {
        char buffer[65536];
        vsnprintf(buffer, sizeof(buffer), format, arguments);
        s_Text += buffer;
        return 0;
    }
    static inline std::string s_Text;
};
