#include "Runtime/Camera/CustomRenderPathMaterial.h"

#include <cstdio>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
// Hidden, never saved and never unloaded as unused: the loop owns the material for the session.
constexpr int kCustomRenderPathMaterialHideFlags = 61;

// A shader that cannot run borrows the error shader's form; those passes are not its own, so it
// counts as having none. A loaded shader is parsed here rather than failing for not being parsed yet.
int ActiveSubShaderPassCount(Shader& shader)
{
    shader.EnsureParsed();
    if (!shader.IsSupported())
        return 0;
    const Fragscape::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->SubShaderCount() == 0)
        return 0;
    return int(runtime->GetActiveSubShader().PassCount());
}
} // namespace

void GetCustomRenderPathMaterial(const BuiltinShaderSettings& settings, Material*& slot, int requiredPasses)
{
    Shader* shader = PPtr<Shader>(settings.m_Shader.instanceID).Dereference();
    if (shader == nullptr)
        return;
    if (ActiveSubShaderPassCount(*shader) < requiredPasses)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
                      requiredPasses);
        ErrorString(message, shader->GetInstanceID());
        return;
    }
    if (slot == nullptr)
        slot = Material::CreateWithShader(shader, kCustomRenderPathMaterialHideFlags);
    else if (slot->GetShaderInstanceID() != shader->GetInstanceID())
        slot->SetShader(shader);
}

bool WarmUpShaderVariantCollection(int collectionInstanceID)
{
    ShaderVariantCollection* collection = FindShaderVariantCollection(collectionInstanceID);
    if (collection == nullptr)
        return false;
    collection->WarmUp();
    return true;
}
