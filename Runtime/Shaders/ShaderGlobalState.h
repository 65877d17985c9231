#pragma once
// The values set for all shaders: the global keyword set and the global property sheet. Created by a
// start-up callback that runs before the order-0 ones and destroyed at shutdown. Main thread.
#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"

namespace Fragscape
{
class PropertySheet;
}

struct ShaderGlobalState
{
    int32_t word = 0;
    ShaderKeywordSet keywords;
    Fragscape::PropertySheet* properties = nullptr;

    ShaderGlobalState();
    ~ShaderGlobalState();
    ShaderGlobalState(const ShaderGlobalState&) = delete;
    ShaderGlobalState& operator=(const ShaderGlobalState&) = delete;
};

// The process-wide state; created on first use when start-up has not made it yet.
ShaderGlobalState& GetShaderGlobalState();
// Null outside start-up and shutdown.
ShaderGlobalState* PeekShaderGlobalState();

// The native side of the scripts' global keyword switches: registers the name and sets or clears its
// bit in the global set. A name refused by a full registry changes nothing.
void EnableGlobalShaderKeyword(const char* name);
void DisableGlobalShaderKeyword(const char* name);
bool IsGlobalShaderKeywordEnabled(const char* name);
