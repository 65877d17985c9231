#pragma once
// GUITexture (class ID 131): a GUI element showing a texture as a rectangle over the camera image.
// Its rectangle is its transform's position and scale in viewport units widened by m_PixelInset; the
// four borders keep their pixel size while the middle stretches (always drawn as the nine-slice grid).
// DrawTexture offers the same quad drawing to scripts and the immediate-mode GUI. Both draw through
// the device's DynamicVBO with the built-in "Internal-GUITexture.shader" unless given a material.
//
// Main thread. Serialized after Behaviour's fields: m_Texture, m_Color, m_PixelInset, m_LeftBorder,
// m_RightBorder, m_TopBorder, m_BottomBorder.
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

class Material;

// The pixel inset's stored form: "Rectf", version 2.
struct GUIPixelInset : Rectf
{
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class GUITexture : public GUIElement
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(GUITexture, GUIElement)

public:
    GUITexture(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassGUITexture; }
    void Awake(AwakeMode mode) override;
    // Colour (0.5, 0.5, 0.5, 0.5), no inset, no borders; the texture stays.
    void Reset() override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const { return m_Texture.Dereference(); }
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    // Pixel projection over the camera rectangle, then the nine-slice grid.
    void RenderGUIElement(const Rectf& cameraRect) override;
    // The grid of the rectangle (pixels, y up) drawn with the GUI texture material.
    void DrawGUITexture(const Rectf& rect);

    ColorRGBA m_Color;
    GUIPixelInset m_PixelInset;
    int m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder;

private:
    PPtr<Texture> m_Texture;
    int m_CachedWidth, m_CachedHeight, m_CachedMipLimit;
};

ZENTU_OBJECT_CLASS_TRAITS(GUITexture)

// Draws texture over the rectangle (x, y, width, height) in y-down screen space with the source
// rectangle in texture coordinates: a plain quad without borders, else the nine-slice grid. The
// material is the given one or the GUI texture material. The caller has set the GUI projection. A
// null texture logs "DrawGUITexture: texture is null" and draws nothing.
void DrawTexture(const Rectf& screen, Texture* texture, const Rectf& source, int leftBorder, int rightBorder,
                 int topBorder, int bottomBorder, PackedColorRGBA color, Material* material);
void DrawTextureWholeSource(const Rectf& screen, Texture* texture, PackedColorRGBA color, Material* material);
void DrawTextureWholeSourceWithBorders(const Rectf& screen, Texture* texture, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, PackedColorRGBA color, Material* material);

// The GUI texture material (made from "Internal-GUITexture.shader" on first need; null without it).
Material* LoadGUITextureMaterial();

void AttachGUITextureClass();
