/*
 * Keeps the installed provider in one atomic pointer and asks it again on each query, so no colour
 * space is cached here.
 */
#include "Runtime/Core/Math/ColorSpace.h"

#include <atomic>

namespace
{
std::atomic<ActiveColorSpaceProvider> s_Provider{nullptr};
}

void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider)
{
    s_Provider.store(provider, std::memory_order_release);
}

int GetActiveColorSpace()
{
    ActiveColorSpaceProvider provider = s_Provider.load(std::memory_order_acquire);
    return provider ? provider() : kUninitializedColorSpace;
}
