/*
 * Keeps a pointer to the process's arguments and answers queries by scanning them from the front.
 * Three switches are turned into flags when the command line is stored, so the mode queries need
 * no scan.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
int s_ArgumentCount = 0;
const char* const* s_Arguments = nullptr;
bool s_BatchMode = false;
bool s_AutomatedMode = false;
bool s_UnitTestRun = false;

bool IsSwitch(const char* argument, const char* name)
{
    return argument[0] == '-' && CompareIgnoreCase(argument + 1, name) == 0;
}
} // namespace

void StoreCommandLine(int argumentCount, const char* const* arguments)
{
    // A null vector counts as no arguments, which keeps the loops below from reading it.
    s_ArgumentCount = arguments ? argumentCount : 0;
    s_Arguments = arguments;
    // These lookups scan the stored vector, so it must be set first.
    s_BatchMode = HasCommandLineArgument("batchmode");
    s_AutomatedMode = HasCommandLineArgument("automated");
    s_UnitTestRun = HasCommandLineArgument("runUnitTests");
}

bool HasCommandLineArgument(const char* name)
{
    for (int i = 0; i < s_ArgumentCount; ++i)
    {
        if (s_Arguments[i] && IsSwitch(s_Arguments[i], name))
            return true;
    }
    return false;
}

EngineStringList GetCommandLineArgumentValues(const char* name)
{
    EngineStringList values;
    values.reserve(size_t(s_ArgumentCount));
    int i = 0;
    while (i < s_ArgumentCount && !(s_Arguments[i] && IsSwitch(s_Arguments[i], name)))
        ++i;
    // The increment steps over the switch itself; if it was absent, i is already past the end and
    // the list stays empty. A value such as "-5" also ends the list.
    for (++i; i < s_ArgumentCount && s_Arguments[i] && s_Arguments[i][0] != '-'; ++i)
        values.emplace_back(s_Arguments[i]);
    return values;
}

EngineString GetFirstCommandLineArgumentValue(const char* name)
{
    EngineStringList values = GetCommandLineArgumentValues(name);
    return values.empty() ? EngineString() : values.front();
}

bool IsInteractiveMode()
{
    return !s_BatchMode && !s_AutomatedMode;
}

bool IsUnitTestRun()
{
    return s_UnitTestRun;
}
