/*
 * Lays out a string and draws it at its transform's position in the viewport. RenderGUIElement and
 * GetScreenRect take the same path: GetFontAndMaterial settles what to draw with, GetTextMesh
 * fetches the cached layout, and the text offset places the block around the anchor point. One
 * then sets the device matrices and draws, the other returns the rectangle in screen pixels. Their
 * placement formulas must change together, or hit tests no longer match the picture.
 */
#include "Runtime/Text/GUIText.h"

#include <cmath>
#include <vector>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/TextConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
constexpr TransferMetaFlags kGUITextAlignedFieldFlags = 2048;
// The font's pixel scale turns glyph pixels into viewport units at this rate.
constexpr float kGUITextUnitsPerPixel = 0.05f;

// Halves round up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
float RoundWhenPixelCorrect(bool round, float v)
{
    return round ? std::floor(v + 0.5f) : v;
}
} // namespace

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_Alignment(0), m_Anchor(0), m_LineSpacing(1.0f), m_TabSize(4.0f),
      m_PixelCorrect(true), m_RichText(true), m_PixelOffset(0, 0), m_FontSize(0), m_FontStyle(0),
      m_Color(255, 255, 255, 255)
{
}

// Text, font, material, font size, style, colour and rich text are not touched here; their first
// values come from construction.
void GUIText::Reset()
{
    Super::Reset();
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelCorrect = true;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0, 0);
}

template <class TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Text, "m_Text", kGUITextAlignedFieldFlags);
    // The text can end at any byte, so the position is realigned before the fixed-size fields. The
    // order of the fields is the stored format.
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", kGUITextAlignedFieldFlags);
    transfer.Transfer(m_Alignment, "m_Alignment", kGUITextAlignedFieldFlags);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GUIText)

bool GUIText::GetFontAndMaterial(Font*& font, Material*& material)
{
    font = m_Font.Dereference();
    material = m_Material.Dereference();
    if (material == nullptr && font != nullptr)
        material = font->m_DefaultMaterial.Dereference();
    if (font != nullptr && material != nullptr)
        return true;
    // Reached when the font or the material is still missing. The built-in font is needed even if
    // only the material is, so failing to load it fails the call.
    Font* builtin = GetBuiltinTextFont();
    if (builtin == nullptr)
    {
        LogString("Couldn't load default font!");
        return false;
    }
    if (font == nullptr)
        font = builtin;
    // A font without a default material keeps its own glyphs and takes only the built-in font's
    // material.
    if (material == nullptr)
        material = builtin->m_DefaultMaterial.Dereference();
    if (material == nullptr)
    {
        LogString("Couldn't load default font material!");
        return false;
    }
    return true;
}

TextMeshGenerator* GUIText::GetTextMesh(Font* font)
{
    if (m_Text.empty() || font == nullptr)
        return nullptr;
    // UTF-16 never needs more units than UTF-8 has bytes.
    std::vector<uint16_t> text(m_Text.size());
    int units = 0;
    // A failed conversion is laid out as empty text.
    if (!UTF8ToUTF16(m_Text.c_str(), int(m_Text.size()), text.data(), &units))
        units = 0;
    // Everything that shapes the layout is passed on each call, so a changed field takes effect at
    // the next draw or hit test without a dirty flag. The callers here never free the generator.
    return TextMeshGenerator::Get(text.data(), units, font, m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, m_Color,
                                  m_FontSize, m_FontStyle, 0.0f, m_TabSize, m_LineSpacing, 1.0f);
}

void GUIText::GetBlockOffset(const TextMeshGenerator& generator, float& startX, float& offsetY) const
{
    const Rectf& bounds = generator.GetTextBounds();
    const Vector2f o = generator.GetTextOffset(Rectf{0, 0, -bounds.width, 2 * bounds.height});
    // Alignment 3 lays lines out in the anchor's column; the block must start where that alignment does.
    const int alignment = m_Alignment == 3 && m_Anchor >= 0 && m_Anchor <= 8 ? m_Anchor % 3 : m_Alignment;
    // Alignment 3 with anchor 5 gives 5 % 3 = 2, right aligned, so the full width is added. With
    // an anchor outside 0 to 8 it stays 3 and adds nothing, as for left.
    startX = o.x;
    // A width of 101 gives 50.5, rounded to 51 when pixel correct so that an odd width does not
    // put the block between pixels.
    if (alignment == 1)
        startX += RoundWhenPixelCorrect(m_PixelCorrect, bounds.width / 2);
    else if (alignment == 2)
        startX += bounds.width;
    offsetY = o.y;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    GfxDevice* device = GetGfxDevice();
    GameObject* owner = GetGameObjectPtr();
    if (m_Text.empty() || device == nullptr || owner == nullptr || owner->FindTransformComponent() == nullptr)
        return;
    Font* font = nullptr;
    Material* material = nullptr;
    if (!GetFontAndMaterial(font, material))
        return;
    TextMeshGenerator* generator = GetTextMesh(font);
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return;
    float startX = 0, offsetY = 0;
    GetBlockOffset(*generator, startX, offsetY);
    const Transform& transform = owner->GetTransform();
    const Vector3f position = transform.GetPosition();

    // Must be made before the matrices below are replaced, as it holds the previous ones.
    SavedDeviceMatrices saved(*device);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        SetPixelOrthoMatrices(Rectf{0, 0, cameraRect.width, cameraRect.height}, *device, true, false);
        // Rounded after the pixel offset is added, so the sum is whole: 0.5 of a width of 801 is
        // 400.5 and becomes 401.
        const float px = std::floor(position.x * cameraRect.width + m_PixelOffset.x + 0.5f);
        const float py = std::floor(position.y * cameraRect.height + m_PixelOffset.y + 0.5f);
        // A vertex is first moved by the block offset, then flipped, as layout y runs down and the
        // projection's runs up, then moved to the anchor.
        view.SetTranslate(Vector3f(px, py, 0)).Scale(Vector3f(1, -1, 1)).Translate(Vector3f(startX, -offsetY, 0));
    }
    else
    {
        Matrix4x4f projection;
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        device->SetProjectionMatrix(projection);
        const Vector3f scale = transform.GetLossyScale();
        // With a transform scale of 1 and a pixel scale of 0.1, sx is 0.005, so 100 glyph pixels
        // span half the viewport. The pixel offset plays no part in this mode.
        const float sx = scale.x * font->m_PixelScale * kGUITextUnitsPerPixel;
        const float sy = scale.y * font->m_PixelScale * -kGUITextUnitsPerPixel;
        // The translation applies after the scale, so the block offset has to be scaled by hand.
        view.SetTranslate(Vector3f(position.x + startX * sx, position.y - offsetY * sy, 0)).Scale(Vector3f(sx, sy, 1));
    }
    device->SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The view matrix already holds the whole placement, so the world matrix must add nothing.
    device->SetWorldMatrix(identity);

    DrawTextMesh(*device, *material, *mesh);
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    GameObject* owner = GetGameObjectPtr();
    if (m_Text.empty() || owner == nullptr || owner->FindTransformComponent() == nullptr)
        return Rectf{};
    Font* font = nullptr;
    Material* material = nullptr;
    if (!GetFontAndMaterial(font, material))
        return Rectf{};
    const TextMeshGenerator* generator = GetTextMesh(font);
    if (generator == nullptr)
        return Rectf{};
    const Rectf& bounds = generator->GetTextBounds();
    // No alignment share is added, unlike in GetBlockOffset: the rectangle starts at the block's
    // left edge however its lines are aligned.
    const Vector2f o = generator->GetTextOffset(Rectf{0, 0, -bounds.width, 2 * bounds.height});
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager both sizes are 0 and the scaled rectangle collapses to zero.
    const float screenWidth = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float screenHeight = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const Transform& transform = owner->GetTransform();
    const Vector3f position = transform.GetPosition();
    if (m_PixelCorrect)
        return Rectf{o.x + std::floor(m_PixelOffset.x + screenWidth * position.x + 0.5f),
                     o.y + std::floor(screenHeight * position.y + m_PixelOffset.y + 0.5f) - bounds.height,
                     bounds.width, bounds.height};
    const Vector3f scale = transform.GetLossyScale();
    const float sx = scale.x * font->m_PixelScale * kGUITextUnitsPerPixel;
    const float sy = scale.y * font->m_PixelScale * -kGUITextUnitsPerPixel;
    Rectf rect{(position.x + o.x * sx) * screenWidth, (position.y - o.y * sy) * screenHeight,
               bounds.width * sx * screenWidth, bounds.height * sy * screenHeight};
    // sy is negative for an upright transform, so the height comes out negative: y 300 with height
    // -20 becomes y 280 with height 20.
    if (rect.height < 0)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

void AttachGUITextClass()
{
    AttachClassImplementation(kClassGUIText, {&ProduceClassInstance<GUIText>, int(sizeof(GUIText)), nullptr, nullptr,
                                              nullptr});
}
