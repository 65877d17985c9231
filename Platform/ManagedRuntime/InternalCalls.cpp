/*
 * Maps text keys to native functions in one mutex-guarded table and binds callers' slots to them.
 * Registration stores a function under its key, with the parameter list kept or cut off; resolving
 * tries the full key, then the part before the parenthesis. BindInternalCallSlot stores what it
 * resolved in the caller's atomic slot, so later calls through that slot need neither the lock nor
 * the table.
 */
#include "Platform/ManagedRuntime/InternalCalls.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Platform/ManagedRuntime/Exception.h"

namespace zm
{
namespace
{
struct Table
{
    std::mutex mutex;
    std::unordered_map<std::string, const void*> functions;
};

Table& GetTable()
{
    static Table* table = new Table(); // lives to the end of the process: wrappers may resolve late
    return *table;
}

std::atomic<uint64_t> s_LookupCount{0};

const void* Find(Table& table, const std::string& key)
{
    s_LookupCount.fetch_add(1, std::memory_order_relaxed);
    auto found = table.functions.find(key);
    return found == table.functions.end() ? nullptr : found->second;
}
} // namespace

bool AddInternalCall(const char* key, const void* function)
{
    if (key == nullptr || function == nullptr)
        return false;
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // emplace leaves an existing entry as it is, so the first function under a key stays and a
    // duplicate gets false.
    return table.functions.emplace(key, function).second;
}

bool AddInternalCallWithoutParameters(const char* key, const void* function)
{
    if (key == nullptr)
        return false;
    const char* parameters = std::strchr(key, '(');
    if (parameters == nullptr)
        return AddInternalCall(key, function);
    return AddInternalCall(std::string(key, size_t(parameters - key)).c_str(), function);
}

const void* ResolveInternalCall(const char* key)
{
    if (key == nullptr)
        return nullptr;
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::string full(key);
    if (const void* function = Find(table, full))
        return function;
    size_t parameters = full.find('(');
    if (parameters == std::string::npos)
        return nullptr;
    // For "A.B::C(int)" this second probe asks for "A.B::C"; a miss on both adds two to the lookup
    // count.
    return Find(table, full.substr(0, parameters));
}

uint64_t InternalCallLookupCount()
{
    return s_LookupCount.load(std::memory_order_relaxed);
}

size_t InternalCallCount()
{
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.functions.size();
}

const void* BindInternalCallSlot(std::atomic<const void*>& slot, const char* key)
{
    const void* function = slot.load(std::memory_order_acquire);
    if (function)
        return function;
    function = ResolveInternalCall(key);
    // Nothing is stored on failure, so a later call looks the key up again and succeeds once the
    // native has been added.
    if (function == nullptr)
        RaiseException("System", "MissingMethodException", "No native function is registered for the internal call '%s'.",
                       key);
    slot.store(function, std::memory_order_release);
    return function;
}
} // namespace zm
