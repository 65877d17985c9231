#include "Runtime/Camera/CustomRenderPathMaterial.h"

#include <cstdio>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
const CustomRenderPathMaterialServices* s_MaterialServices = nullptr;
} // namespace

void SetCustomRenderPathMaterialServices(const CustomRenderPathMaterialServices* services)
{
    s_MaterialServices = services;
}

void GetCustomRenderPathMaterial(const BuiltinShaderSettings& settings, Material*& slot, int requiredPasses)
{
    const int shader = settings.m_Shader.instanceID;
    if (shader == 0 || s_MaterialServices == nullptr)
        return;
    const int passes = s_MaterialServices->activeSubShaderPassCount(shader);
    if (passes < 0)
        return;
    if (passes < requiredPasses)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
                      requiredPasses);
        ErrorString(message, shader);
        return;
    }
    if (slot == nullptr)
        slot = s_MaterialServices->createWithShader(shader);
    else if (s_MaterialServices->getShaderInstanceID(*slot) != shader)
        s_MaterialServices->setShader(*slot, shader);
}

bool WarmUpShaderVariantCollection(int collectionInstanceID)
{
    if (s_MaterialServices == nullptr || s_MaterialServices->warmUpVariantCollection == nullptr)
        return false;
    return s_MaterialServices->warmUpVariantCollection(collectionInstanceID);
}
