#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Zero-initialised at compile time: no static initialiser has to run before registrations can land.
constinit InitCleanupTable s_Table{};
} // namespace

void InitCleanupTable::Register(InitCleanupCallback initialize, InitCleanupCallback cleanup, int32_t order,
                                void* userData)
{
    if (count >= kCapacity)
    {
        // Static initialisation may not have set up anything else yet: the C library's stderr only.
        std::fprintf(stderr, "Too many start-up callbacks: the table holds %d entries\n", int(kCapacity));
        std::_Exit(-1);
    }
    entries[count] = InitCleanupEntry{order, userData, initialize, cleanup, false};
    ++count;
}

void InitCleanupTable::RunInitCallbacksInOrder()
{
    std::sort(entries, entries + count,
              [](const InitCleanupEntry& a, const InitCleanupEntry& b) { return a.order < b.order; });
    // The count is read again after every callback, so entries appended by a callback run too.
    for (int32_t i = 0; i < count; ++i)
    {
        InitCleanupEntry& entry = entries[i];
        if (entry.initialize == nullptr || entry.initialized)
            continue;
        entry.initialize(entry.userData);
        entry.initialized = true;
    }
}

void InitCleanupTable::RunCleanupCallbacksInReverse()
{
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (entries[i].cleanup)
            entries[i].cleanup(entries[i].userData);
    }
}

InitCleanupTable& GetInitCleanupTable()
{
    return s_Table;
}

void RegisterInitCleanupCallbacks(InitCleanupCallback initialize, InitCleanupCallback cleanup, int32_t order,
                                  void* userData)
{
    s_Table.Register(initialize, cleanup, order, userData);
}

void RunInitCallbacksInOrder()
{
    s_Table.RunInitCallbacksInOrder();
}

void RunCleanupCallbacksInReverse()
{
    s_Table.RunCleanupCallbacksInReverse();
}
