/*
 * Builds the message for a failed CheckedCast and raises it.
 */
#include "Managed/ZentuEngine/ManagedChecks.h"

#include <memory>

namespace ZentuEngine
{
void RaiseInvalidCast(zm::ClassRecord* from, zm::ClassRecord* to)
{
    auto free = [](char* text) { zm::FreeRuntimeText(text); };
    // The names must stay valid while RaiseException formats them, so owners with the runtime's
    // own release function hold them.
    std::unique_ptr<char, decltype(free)> fromName(zm::TypeFullName(zm::ClassType(from)), free);
    std::unique_ptr<char, decltype(free)> toName(zm::TypeFullName(zm::ClassType(to)), free);
    zm::RaiseException("System", "InvalidCastException", "Unable to cast object of type '%s' to type '%s'.",
                       fromName.get(), toName.get());
}
} // namespace ZentuEngine
