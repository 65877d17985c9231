/*
 * Owns the one ShaderGlobalState of the process and routes global keyword switches and published
 * textures into it. Access through GetShaderGlobalState creates the state when it is absent, so
 * the start-up callback merely fixes the latest moment of creation. PeekShaderGlobalState reads
 * the same pointer without creating anything.
 */
#include "Runtime/Shaders/ShaderGlobalState.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/Texture.h"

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
    // Cleared so that PeekShaderGlobalState reports null instead of a dangling pointer.
    s_State = nullptr;
}

// Before the order-0 callbacks: they may set global values.
InitCleanupRegistration s_StateCallbacks(CreateState, DestroyState, -1);

void PublishGlobalShaderTexture(Texture& texture, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    const ShaderTextureInfo info = ShaderTextureInfoOf(texture);
    // Scale 1, 1 and offset 0, 0 leave texture coordinates unchanged.
    GetShaderGlobalState().properties->SetTextureWithScaleOffset(property, &info, 1.0f, 1.0f, 0.0f, 0.0f);
}

// Installed with the global state, before any texture could be published.
const bool s_PublisherInstalled = (SetGlobalShaderTexturePublisher(&PublishGlobalShaderTexture), true);
} // namespace

ShaderGlobalState::ShaderGlobalState() : properties(ZentuNew<Fragscape::PropertySheet>(kMemShader, kMemShader))
{
}

ShaderGlobalState::~ShaderGlobalState()
{
    // The sheet is given up through Release, with the label it was allocated under, rather than
    // deleted directly.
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
    // Asking also registers an unknown name, which takes up an index; a refused name reads as
    // disabled.
    return GetShaderGlobalState().keywords.IsEnabled(ShaderKeywordRegistry::GetOrCreate(name));
}
