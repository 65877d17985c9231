#pragma once
// Start-up and shut-down work of source units. Instead of doing work in static constructors, a unit
// registers an initialisation and a cleanup callback with an order number during static
// initialisation (usually through an InitCleanupRegistration at namespace scope). The player's
// run-time initialisation runs the initialisation callbacks once, in ascending order, after memory
// and the file system exist; module initialisation runs them again for entries added since; the
// run-time shutdown runs the cleanup callbacks from the last entry to the first, before the file
// system and memory go.
//
// The table is constant-initialised static storage, so registration works from any static
// initialiser, in any file, before any constructor or allocator has run. It has no lock: everything
// here happens on the main thread. Entries with equal order numbers run in no defined order.
#include <cstdint>

typedef void (*InitCleanupCallback)(void* userData);

struct InitCleanupEntry
{
    int32_t order;
    void* userData;
    InitCleanupCallback initialize; // may be null
    InitCleanupCallback cleanup;    // may be null
    bool initialized;
};

struct InitCleanupTable
{
    static constexpr int32_t kCapacity = 350;

    // Appends an entry. Past the capacity the process ends with status -1 after one line on standard
    // error: a silently missing callback would fail much later and far from its cause.
    void Register(InitCleanupCallback initialize, InitCleanupCallback cleanup, int32_t order, void* userData);
    // Sorts by order and runs every initialisation callback that has not run yet. Entries that a
    // callback appends meanwhile run in the same walk, after the sorted ones, in registration order.
    void RunInitCallbacksInOrder();
    // Every cleanup callback, last entry first, whether or not its initialisation ran.
    void RunCleanupCallbacksInReverse();

    InitCleanupEntry entries[kCapacity];
    int32_t count;
};

// The process-wide table and the operations on it.
InitCleanupTable& GetInitCleanupTable();
void RegisterInitCleanupCallbacks(InitCleanupCallback initialize, InitCleanupCallback cleanup, int32_t order,
                                  void* userData);
void RunInitCallbacksInOrder();
void RunCleanupCallbacksInReverse();

// Defined at namespace scope, registers its callbacks with the process-wide table during static
// initialisation. Almost every unit uses order 0.
struct InitCleanupRegistration
{
    InitCleanupRegistration(InitCleanupCallback initialize, InitCleanupCallback cleanup, int32_t order = 0,
                            void* userData = nullptr)
    {
        RegisterInitCleanupCallbacks(initialize, cleanup, order, userData);
    }
};
