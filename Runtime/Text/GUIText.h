#pragma once
// GUIText (class ID 132): the legacy screen-space text element. Its anchor point is its transform's
// position in viewport units (plus a pixel offset); its text is laid out by the cached text mesh
// generator and drawn with an orthographic projection, pixel-exact or scaled with the transform and
// the font's pixel scale. The same geometry answers the GUI layer's hit tests.
//
// Main thread. Serialized after Behaviour's fields: m_Text, m_Anchor, m_Alignment, m_PixelOffset,
// m_LineSpacing, m_TabSize, m_Font, m_Material, m_FontSize, m_FontStyle, m_Color, m_PixelCorrect,
// m_RichText.
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Vector2.h"

class Font;
class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(GUIText, GUIElement)

public:
    GUIText(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassGUIText; }
    // Anchor and alignment upper left, pixel correct, line spacing 1, tab size 4, no pixel offset.
    void Reset() override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font (m_Font, else the built-in one) and the material (m_Material, else the font's default
    // material, else the built-in font's); false (logged) when either is missing.
    bool GetFontAndMaterial(Font*& font, Material*& material);
    // The cached layout of the current text; null without text or font.
    TextMeshGenerator* GetTextMesh(Font* font);

    EngineString m_Text;
    int16_t m_Alignment;
    int16_t m_Anchor;
    float m_LineSpacing;
    float m_TabSize;
    bool m_PixelCorrect;
    bool m_RichText;
    Vector2f m_PixelOffset;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    PackedColorRGBA m_Color;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;

private:
    // Where the block starts: the text offset for (0, 0, -W, 2H) and the alignment's share of W.
    void GetBlockOffset(const TextMeshGenerator& generator, float& startX, float& offsetY) const;
};

ZENTU_OBJECT_CLASS_TRAITS(GUIText)

void AttachGUITextClass();
