// The history behind LogMessageOnce: a set of (instance ID, mode, text) keys that exists between the
// start-up and shut-down callbacks under the Utility label.
#include <set>
#include <string>
#include <tuple>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"

namespace
{
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemUtility>> UtilityString;

struct LoggedMessage
{
    UtilityString text;
    unsigned mode;
    int instanceID;

    // Instance ID, then mode, both as signed numbers, then the bytes of the text.
    bool operator<(const LoggedMessage& other) const
    {
        return std::forward_as_tuple(instanceID, int(mode), text) <
               std::forward_as_tuple(other.instanceID, int(other.mode), other.text);
    }
};

typedef std::set<LoggedMessage, std::less<LoggedMessage>, stl_allocator<LoggedMessage, kMemUtility>> History;

RegisteredStatic<History> s_History("LogMessages", "", 0, kMemUtility, 16);
} // namespace

void LogMessageOnce(const char* text, unsigned mode, int instanceID)
{
    History* history = s_History.Get();
    if (history && !history->insert(LoggedMessage{UtilityString(text), mode, instanceID}).second)
        return;
    LogMessageWithSource(text, 0, "", 0, mode, instanceID);
}

void ClearLogMessageOnceHistory()
{
    if (History* history = s_History.Get())
        history->clear();
}
