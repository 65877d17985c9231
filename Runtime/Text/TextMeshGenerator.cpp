/*
 * Builds meshes for text and caches them, so that requests with the same text and settings share
 * one generator. Get normalises the settings, searches the cache and, on a miss, has Generate lay
 * the text out and fill a mesh. The cache owns the generators and each generator owns its mesh
 * through an instance ID, so a pointer from Get lasts only until EvictUnused or FlushCache deletes
 * the entry. The offset and cursor queries place the stored layout inside a rectangle given by the
 * caller.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"

namespace
{
constexpr int kUnusedFramesBeforeEviction = 5;
std::vector<TextMeshGenerator*>* s_Cache = nullptr;

std::vector<TextMeshGenerator*>& Cache()
{
    if (s_Cache == nullptr)
        s_Cache = new std::vector<TextMeshGenerator*>();
    return *s_Cache;
}

// FNV-1a over the 16-bit units: a cheap first test before the text itself is compared.
uint32_t HashText(const uint16_t* text, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t k = 0; k < length; ++k)
        hash = (hash ^ text[k]) * 16777619u;
    return hash;
}

float RoundIf(bool round, float v)
{
    return round ? std::floor(v + 0.5f) : v;
}

Mesh* CreateTextMesh()
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetHideFlags(61);
    mesh->MarkDynamic();
    return mesh;
}

// Splits the vertices into one array per channel. The submesh count is set before the triangles,
// which are assigned by submesh. A material without triangles still has its submesh, so submesh
// and material numbers stay equal.
void FillMesh(Mesh& mesh, const TextLayout& layout, const std::vector<UIVertex>& vertices, const Rectf& bounds)
{
    const uint32_t count = uint32_t(layout.GetVertexCount());
    std::vector<Vector3f> positions(count);
    std::vector<PackedColorRGBA> colors(count);
    std::vector<Vector2f> uvs(count);
    for (uint32_t k = 0; k < count; ++k)
    {
        positions[k] = vertices[k].position;
        colors[k] = vertices[k].color;
        uvs[k] = vertices[k].uv0;
    }
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUV(0, reinterpret_cast<const float*>(uvs.data()), count);
    mesh.SetSubMeshCount(uint32_t(layout.GetMaterialCount()), false);
    for (int material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const std::vector<uint16_t>& indices = layout.GetIndices(material);
        if (!indices.empty())
            mesh.SetTriangles16Bit(indices.data(), uint32_t(indices.size()), uint32_t(material), 0);
    }
    // The box is given by centre and half size: x -50, width 100 and height 20 become centre (0,
    // 10) and half size (50, 10).
    mesh.SetBounds(AABB(Vector3f(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, 0),
                        Vector3f(bounds.width / 2, bounds.height / 2, 0)));
}
} // namespace

// Remembers the instance ID instead of a pointer, so a font destroyed in the meantime shows up as
// a failed lookup and is fetched again. Returns null when the resource is unavailable, and the
// next call tries once more.
Font* GetBuiltinTextFont()
{
    static int s_BuiltinFontID = 0;
    if (Font* font = dynamic_cast<Font*>(FindObjectInMap(s_BuiltinFontID)); font != nullptr && s_BuiltinFontID != 0)
        return font;
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    Font* font = resources ? dynamic_cast<Font*>(resources->GetResource(kClassFont, "Arial.ttf")) : nullptr;
    s_BuiltinFontID = font ? font->GetInstanceID() : 0;
    return font;
}

// The mesh is looked up by ID, so one that is already gone is not deleted twice.
TextMeshGenerator::~TextMeshGenerator()
{
    if (Mesh* mesh = GetMesh())
        DeleteObject(mesh);
}

Mesh* TextMeshGenerator::GetMesh() const
{
    return m_MeshID != 0 ? dynamic_cast<Mesh*>(FindObjectInMap(m_MeshID)) : nullptr;
}

// The text comes as arguments because the key holds only its hash, which saves a copy on each
// lookup. Anchor 9 in the key accepts any anchor and alignment. The characters are compared last,
// after the cheap tests have passed.
bool TextMeshGenerator::Matches(const TextMeshGenerator& key, const uint16_t* text, size_t length) const
{
    const bool anyAnchor = key.m_Anchor == 9;
    return m_FontID == key.m_FontID && m_TextHash == key.m_TextHash && m_Text.size() == length &&
           (anyAnchor || (m_Anchor == key.m_Anchor && m_Alignment == key.m_Alignment)) &&
           m_WrapWidth == key.m_WrapWidth && m_TabSize == key.m_TabSize && m_LineSpacing == key.m_LineSpacing &&
           m_Size == key.m_Size && m_Scale == key.m_Scale && m_Style == key.m_Style &&
           m_RichText == key.m_RichText && m_PixelCorrect == key.m_PixelCorrect && m_Color == key.m_Color &&
           (length == 0 || std::memcmp(m_Text.data(), text, length * 2) == 0);
}

// Returns a generator owned by the cache, or null when no font can be found. A hit renews the
// entry's last used frame, so text requested every frame is kept.
TextMeshGenerator* TextMeshGenerator::Get(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                          bool richText, bool pixelCorrect, PackedColorRGBA color, int size,
                                          int style, float wrapWidth, float tabSize, float lineSpacing, float scale)
{
    if (font == nullptr)
        font = GetBuiltinTextFont();
    if (font == nullptr)
        return nullptr;
    // Size and style are cleared or limited before they enter the key, so requests with the same
    // effective values share an entry.
    if (!font->IsDynamic())
    {
        if (size != 0 || style != 0)
            WarningString("Font size and style overrides are only supported for dynamic fonts.",
                          font->GetInstanceID());
        size = style = 0;
    }
    else
        size = std::min(size, kMaxFontSize);
    // Alignment 3 takes the anchor's column: anchor 5 gives 2, right.
    if (alignment == 3 && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;

    TextMeshGenerator key;
    key.m_FontID = font->GetInstanceID();
    key.m_Anchor = anchor;
    key.m_Alignment = alignment;
    key.m_WrapWidth = wrapWidth;
    key.m_TabSize = tabSize;
    key.m_LineSpacing = lineSpacing;
    const size_t count = size_t(std::max(length, 0));
    key.m_TextHash = HashText(text, count);
    key.m_Size = size;
    key.m_Scale = scale;
    key.m_Style = style;
    key.m_RichText = richText;
    key.m_PixelCorrect = pixelCorrect;
    key.m_Color = color;
    const int32_t frame = GetTextFrameCount();
    for (TextMeshGenerator* generator : Cache())
        if (generator->Matches(key, text, count))
        {
            generator->m_LastUsedFrame = frame;
            return generator;
        }
    TextMeshGenerator* generator = new TextMeshGenerator(std::move(key));
    generator->m_Text.assign(text, text + count);
    // The wildcard is only for searching; a stored 9 would lie outside the range GetTextOffset can
    // place.
    if (generator->m_Anchor == 9)
        generator->m_Anchor = 0;
    generator->Generate(*font);
    generator->m_LastUsedFrame = frame;
    Cache().push_back(generator);
    return generator;
}

// The results of Prepare and Run are not needed: no height limit is set here, so the layout's huge
// default applies. The spare four vertices hold the quad that ends the text.
void TextMeshGenerator::Generate(Font& font)
{
    const int length = int(m_Text.size());
    std::vector<UIVertex> vertices(size_t(length) * 4 + 4);
    TextLayoutSettings settings;
    settings.color = m_Color;
    settings.size = m_Size;
    settings.alignment = m_Alignment;
    settings.wrapWidth = m_WrapWidth;
    settings.richText = m_RichText;
    settings.pixelCorrect = m_PixelCorrect;
    settings.style = m_Style;
    settings.tabSize = int(m_TabSize);
    settings.lineSpacing = m_LineSpacing;
    settings.scale = m_Scale;
    TextLayout layout(m_Text.data(), length, font, settings, vertices.data(), int(vertices.size()));
    layout.Prepare();
    layout.Run();
    m_Bounds = layout.GetTextBounds();
    Mesh* mesh = GetMesh();
    if (mesh != nullptr)
        mesh->Clear(true);
    else
        mesh = CreateTextMesh();
    m_MeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (mesh != nullptr)
        FillMesh(*mesh, layout, vertices, m_Bounds);
    m_Cursor = layout.GetCursorPositions();
}

void TextMeshGenerator::FlushCache()
{
    if (s_Cache == nullptr)
        return;
    // The shared list is emptied before the first deletion, so the cache holds no pointer to a
    // deleted generator.
    std::vector<TextMeshGenerator*> generators;
    generators.swap(*s_Cache);
    for (TextMeshGenerator* generator : generators)
        delete generator;
}

void TextMeshGenerator::EvictUnused()
{
    if (s_Cache == nullptr)
        return;
    const int32_t frame = GetTextFrameCount();
    std::vector<TextMeshGenerator*>& cache = *s_Cache;
    // Runs backwards because erase shifts only the entries behind k, which have been visited
    // already. An entry last used in frame 100 survives frame 105 and is deleted in frame 106.
    for (size_t k = cache.size(); k-- > 0;)
        if (frame - cache[k]->m_LastUsedFrame > kUnusedFramesBeforeEviction)
        {
            delete cache[k];
            cache.erase(cache.begin() + ptrdiff_t(k));
        }
}

size_t TextMeshGenerator::GetCacheSize()
{
    return s_Cache != nullptr ? s_Cache->size() : 0;
}

// Anchors 0 to 8 count row by row from the upper left; others give no offset. For the middle row,
// y 10, height 100 and text height 40 give (20 + 100 - 40) / 2 = 40.
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0, 0);
    const int column = m_Anchor % 3, row = m_Anchor / 3;
    const float height = m_Bounds.height;
    const float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2 : rect.x + rect.width;
    const float y = row == 0   ? rect.y
                    : row == 1 ? (2 * rect.y + rect.height - height) / 2
                               : rect.y + rect.height - height;
    return Vector2f(RoundIf(m_PixelCorrect, x), RoundIf(m_PixelCorrect, y));
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_Cursor.empty())
        return GetTextOffset(rect);
    // The index is limited to the text, then to the longest text a layout keeps, then to the
    // stored cursors, whose last entry is the end of the text.
    index = std::max(index, 0);
    index = std::min(index, int(m_Text.size()));
    if (index >= kMaxTextLayoutCharacters + 1)
        index = kMaxTextLayoutCharacters;
    index = std::min(index, int(m_Cursor.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(m_Cursor[size_t(index)].x + offset.x, m_Cursor[size_t(index)].y + offset.y);
}

// Searches by halves, relying on cursors following reading order: first by line, then by the
// midpoints between neighbours. With cursors at 0, 10 and 20 on one line, x 14 gives index 1, and
// 16 gives 2 because it lies past 15.
int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Font* font = dynamic_cast<Font*>(FindObjectInMap(m_FontID));
    if (font == nullptr || m_Cursor.empty())
        return 0;
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    float lineHeight = m_Size != 0 && font->m_FontSize != 0
                           ? float(std::min(m_Size, kMaxFontSize)) * font->m_LineSpacing / float(font->m_FontSize)
                           : font->m_LineSpacing;
    lineHeight = RoundIf(m_PixelCorrect, lineHeight);
    const int last = int(m_Cursor.size()) - 1;
    int low = 0, high = last;
    while (low <= high)
    {
        const int middle = (low + high) / 2;
        const Vector2f& cursor = m_Cursor[size_t(middle)];
        if (cursor.y <= p.y - lineHeight)
        {
            low = middle + 1;
            continue;
        }
        if (cursor.y > p.y)
        {
            high = middle - 1;
            continue;
        }
        // A neighbour on another line stands far away, so the point is compared with this line only.
        const Vector2f& right = m_Cursor[size_t(std::min(middle + 1, last))];
        const Vector2f& left = m_Cursor[size_t(std::max(middle - 1, 0))];
        const float rightX = right.y == cursor.y ? right.x : 10000.0f;
        const float leftX = left.y == cursor.y ? left.x : -10000.0f;
        if (p.x > (cursor.x + rightX) / 2)
            low = middle + 1;
        else if (p.x < (cursor.x + leftX) / 2)
            high = middle - 1;
        else
            return middle;
    }
    // A point right of the last cursor on its line ends here with high still on that cursor; one
    // left of the first ends with -1, which becomes 0.
    return std::max(high, 0);
}

// Draws all submeshes in one pass before the next pass is applied. When ApplyPass returns null the
// pass draws nothing, though it has already been counted.
void DrawTextMesh(GfxDevice& device, Material& material, Mesh& mesh)
{
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int pass = 0; pass < material.GetPassCount(); ++pass)
    {
        device.CountSetPassCall();
        if (const VertexChannelBindings* bindings = material.ApplyPass(pass, GetShaderGlobalState(), subShader))
            for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
                DrawMeshSubset(device, *bindings, mesh.GetDrawable(), int(subMesh));
    }
}
