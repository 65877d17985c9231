#include "Runtime/Shaders/ShaderGlobalState.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
ShaderGlobalState* s_State = nullptr;

void CreateState(void*)
{
    GetShaderGlobalState();
}

void DestroyState(void*)
{
    ZentuDelete(s_State, kMemShader);
    s_State = nullptr;
}

// Before the order-0 callbacks: they may set global values.
InitCleanupRegistration s_StateCallbacks(CreateState, DestroyState, -1);
} // namespace

ShaderGlobalState::ShaderGlobalState() : properties(ZentuNew<Fragscape::PropertySheet>(kMemShader, kMemShader))
{
}

ShaderGlobalState::~ShaderGlobalState()
{
    properties->Release(kMemShader);
}

ShaderGlobalState& GetShaderGlobalState()
{
    if (s_State == nullptr)
        s_State = ZentuNew<ShaderGlobalState>(kMemShader);
    return *s_State;
}

ShaderGlobalState* PeekShaderGlobalState()
{
    return s_State;
}

void EnableGlobalShaderKeyword(const char* name)
{
    GetShaderGlobalState().keywords.Enable(ShaderKeywordRegistry::GetOrCreate(name));
}

void DisableGlobalShaderKeyword(const char* name)
{
    GetShaderGlobalState().keywords.Disable(ShaderKeywordRegistry::GetOrCreate(name));
}

bool IsGlobalShaderKeywordEnabled(const char* name)
{
    return GetShaderGlobalState().keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate(name));
}
