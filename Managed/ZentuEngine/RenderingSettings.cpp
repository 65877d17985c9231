/*
 * Passes the static rendering calls of scripts on to the engine. Each method opens a frame with
 * ZM_FRAME and then makes one internal call through a slot declared in the anonymous namespace.
 * Arguments go through unchanged, except that the fog colour is converted by Engine() and Blit
 * adds a fixed last argument. No setting is cached here, so a getter asks the engine anew each
 * time. The registration blocks at the end publish the classes and their members under managed
 * names.
 */
#include "Managed/ZentuEngine/RenderingSettings.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/SettingsInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// These lists expand before the methods because ZM_INTERNAL_CALL refers to the slots by name.
ZENTU_QUALITYSETTINGS_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_SCREEN_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_GRAPHICS_API_INTERNAL_CALLS(ZM_DECLARE_SLOT)
System::Object* RevertBackfacingDeprecation()
{
    // Makes a fresh attribute on each call. The registration of GL is given this function's
    // address, not a finished object.
    auto* attribute = zm::New<System::ObsoleteAttribute>();
    attribute->ctor(zm::NewString("Use invertCulling property"));
    return attribute;
}
} // namespace

void RenderSettings::set_fogColor(Color value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderSettings_INTERNAL_set_fogColor)(Engine(value));
}

void RenderSettings::set_fogDensity(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RenderSettings_set_fogDensity)(value);
}

int32_t QualitySettings::get_pixelLightCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(QualitySettings_Get_PixelLightCount)();
}

void QualitySettings::set_pixelLightCount(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(QualitySettings_Set_PixelLightCount)(value);
}

float QualitySettings::get_shadowDistance()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(QualitySettings_Get_ShadowDistance)();
}

void QualitySettings::set_shadowDistance(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(QualitySettings_Set_ShadowDistance)(value);
}

int32_t QualitySettings::get_activeColorSpace()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(QualitySettings_get_activeColorSpace)();
}

int32_t Screen::get_width()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Screen_get_width)();
}

int32_t Screen::get_height()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Screen_get_height)();
}

float Screen::get_dpi()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Screen_get_dpi)();
}

void GL::SetRevertBackfacing(bool revertBackFaces)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GL_SetRevertBackfacing)(revertBackFaces);
}

void Graphics::DrawTexture(InternalDrawTextureArguments* arguments)
{
    ZM_FRAME();
    // The caller's struct goes on by address and is not copied here, so its field order and sizes
    // are part of the contract with the engine.
    ZM_INTERNAL_CALL(Graphics_DrawTexture)(arguments);
}

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* mat, int32_t pass)
{
    ZM_FRAME();
    // The last argument is true for every caller. Nothing is tested on this side, so a null
    // material is dealt with behind the call.
    ZM_INTERNAL_CALL(Graphics_Internal_BlitMaterial)(source, dest, mat, pass, true);
}

// The fog members have a setter but no getter, so they are registered as plain methods.
// ZM_PROPERTY stands for a get_ and set_ pair, and ZM_PROPERTY_GET for a getter alone. In GL, the
// attribute line belongs to the method entry just above it, so keep the two together.
ZM_BEGIN_CLASS(RenderSettings, ZentuEngineImage, "ZentuEngine", "RenderSettings")
    ZM_METHOD(set_fogColor, zm::MethodAttr::Public)
    ZM_METHOD(set_fogDensity, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(QualitySettings, ZentuEngineImage, "ZentuEngine", "QualitySettings")
    ZM_PROPERTY(pixelLightCount, zm::MethodAttr::Public)
    ZM_PROPERTY(shadowDistance, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(activeColorSpace, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Screen, ZentuEngineImage, "ZentuEngine", "Screen")
    ZM_PROPERTY_GET(width, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(height, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(dpi, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GL, ZentuEngineImage, "ZentuEngine", "GL")
    ZM_METHOD(SetRevertBackfacing, zm::MethodAttr::Public)
    ZM_MEMBER_ATTRIBUTE_WITH(System::ObsoleteAttribute, &RevertBackfacingDeprecation)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(InternalDrawTextureArguments, ZentuEngineImage, "ZentuEngine", "InternalDrawTextureArguments")
    ZM_FIELD(screenRect, zm::FieldAttr::Public)
    ZM_FIELD(texture, zm::FieldAttr::Public)
    ZM_FIELD(sourceRect, zm::FieldAttr::Public)
    ZM_FIELD(leftBorder, zm::FieldAttr::Public)
    ZM_FIELD(rightBorder, zm::FieldAttr::Public)
    ZM_FIELD(topBorder, zm::FieldAttr::Public)
    ZM_FIELD(bottomBorder, zm::FieldAttr::Public)
    ZM_FIELD(color, zm::FieldAttr::Public)
    ZM_FIELD(mat, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Graphics, ZentuEngineImage, "ZentuEngine", "Graphics")
    ZM_METHOD(DrawTexture, zm::MethodAttr::Public)
    ZM_METHOD(Blit, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
