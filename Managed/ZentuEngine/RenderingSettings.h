#pragma once
// The static rendering classes scripts call: ZentuEngine.RenderSettings (the scene's fog),
// QualitySettings (the current quality level and the active colour space), Screen (the platform's
// screen size and density), GL (the device's winding reversal) and Graphics (immediate texture draws
// and blits). Each member is one internal call.
//
// Main thread.
#include <cstdint>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class Material;
class RenderTexture;
class Texture;

class RenderSettings : public System::Object
{
    ZM_CLASS(RenderSettings, System::Object)
public:
    static void set_fogColor(Color value);
    static void set_fogDensity(float value);
};

class QualitySettings : public System::Object
{
    ZM_CLASS(QualitySettings, System::Object)
public:
    static int32_t get_pixelLightCount();
    static void set_pixelLightCount(int32_t value);
    static float get_shadowDistance();
    static void set_shadowDistance(float value);
    // 1 (linear) when the project asks for linear and the device supports it, else 0 (gamma).
    static int32_t get_activeColorSpace();
};

class Screen : public System::Object
{
    ZM_CLASS(Screen, System::Object)
public:
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
};

class GL : public System::Object
{
    ZM_CLASS(GL, System::Object)
public:
    // Deprecated: "Use invertCulling property".
    static void SetRevertBackfacing(bool revertBackFaces);
};

// What the immediate-mode GUI hands Graphics.DrawTexture: screen and source rectangles, the border
// widths, a packed colour and an optional material.
struct InternalDrawTextureArguments
{
    ZM_VALUE_TYPE(InternalDrawTextureArguments, false)
    Rect screenRect;
    Texture* texture;
    Rect sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    Color32 color;
    Material* mat;
};

class Graphics : public System::Object
{
    ZM_CLASS(Graphics, System::Object)
public:
    static void DrawTexture(InternalDrawTextureArguments* arguments);
    // A full-screen quad from source into dest (set as the render target) with the material's pass;
    // a null material logs "Graphics.Blit: material is null" and draws nothing.
    static void Blit(Texture* source, RenderTexture* dest, Material* mat, int32_t pass);
};
} // namespace ZentuEngine
