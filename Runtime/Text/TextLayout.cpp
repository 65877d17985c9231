/*
 * Lays text out one character at a time around a moving pen. Prepare must come first: it parses
 * markup, requests glyphs and sizes the per-character arrays. Run then walks the text once, and
 * since the pen and the tag position are not rewound, an object serves a single run. Character i
 * owns vertices 4*i to 4*i+3, so characters already placed can be moved by index. A line is placed
 * from x = 0 and shifted for alignment and baseline when it ends, in EndLine for newlines, tabs
 * and the end of the text, or in WrapLine for glyphs past the wrap width.
 */
#include "Runtime/Text/TextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Text/Font.h"

namespace
{
// The kerning table's order: the low byte of the first code as a signed byte, then the second's.
bool KerningPairLess(const std::pair<uint16_t, uint16_t>& a, const std::pair<uint16_t, uint16_t>& b)
{
    // Bytes above 127 turn negative here, so 0xE9 counts as -23 and sorts before 'A' at 65. The
    // binary search in LayoutGlyph relies on the table being sorted by this same rule.
    const int8_t a1 = int8_t(a.first & 0xFF), b1 = int8_t(b.first & 0xFF);
    if (a1 != b1)
        return a1 < b1;
    return int8_t(a.second & 0xFF) < int8_t(b.second & 0xFF);
}
} // namespace

TextLayout::TextLayout(const uint16_t* text, int length, Font& font, const TextLayoutSettings& settings,
                       UIVertex* vertices, int vertexCapacity)
    : m_Text(text, text + std::max(length, 0)), m_Font(font), m_Settings(settings), m_Vertices(vertices),
      m_VertexCapacity(vertexCapacity)
{
    const int requested = settings.size != 0 ? settings.size : font.m_FontSize;
    m_BaseSize = int(std::floor(float(requested) * settings.scale + 0.5f));
}

float TextLayout::Round(float v) const
{
    return m_Settings.pixelCorrect ? std::floor(v + 0.5f) : v;
}

// Scales the font's line spacing linearly: spacing 18 at font size 16 gives 36 for size 32. If
// either size is 0, the spacing is returned unscaled.
float TextLayout::LineHeightForSize(int size) const
{
    if (size != 0 && m_Font.m_FontSize != 0)
        return float(std::min(size, kMaxFontSize)) * m_Font.m_LineSpacing / float(m_Font.m_FontSize);
    return m_Font.m_LineSpacing;
}

int TextLayout::FormatSize() const
{
    return m_Formats.back().size;
}

bool TextLayout::Prepare()
{
    const int length = int(m_Text.size());
    if (m_Settings.richText)
        ParseRichTextTags(m_Text.data(), length, m_Tags);
    int smallestTagSize = INT_MAX;
    for (TextTag& tag : m_Tags)
    {
        if (tag.IsClosing())
            continue;
        if (tag.flags & kTextTagSize)
        {
            // m_BaseSize already contains the scale, so only an explicit tag size is multiplied by
            // it.
            tag.size = tag.size != 0 ? int(float(tag.size) * m_Settings.tagSizeScale * m_Settings.scale)
                                     : int(float(m_BaseSize) * m_Settings.tagSizeScale);
            smallestTagSize = std::min(smallestTagSize, tag.size);
        }
        if (tag.flags & (kTextTagMaterial | kTextTagQuad))
        {
            // The unsigned comparison also catches negative numbers. The material later indexes
            // m_Indices, so a number out of range must not survive this step.
            if (uint32_t(tag.material) >= uint32_t(kMaxTextMaterials))
            {
                WarningString(FormatString("Only %d materials are allowed per TextMesh.", kMaxTextMaterials).c_str());
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }
    const uint16_t space = ' ';
    const int roundedScale = int(std::floor(m_Settings.scale + 0.5f));
    // The space is requested on its own because its advance sets the tab width even when the text
    // contains none.
    m_Font.RequestCharactersInTexture(&space, 1, m_BaseSize, roundedScale, m_Settings.style);
    m_Font.RequestCharactersInTexture(m_Text.data(), length, m_BaseSize, roundedScale, m_Settings.style, &m_Tags);

    float spaceAdvance = m_Font.GetCharacterAdvance(' ', m_BaseSize, m_Settings.style);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = std::trunc(spaceAdvance * float(m_Settings.tabSize));

    // Starts from the smallest size in use, so a line made up only of small markup can be lower
    // than the base size would make it. Larger characters raise their line through m_Needed.
    m_BaseLineHeight = Round(LineHeightForSize(std::min(m_BaseSize, smallestTagSize)) * m_Settings.lineSpacing);
    m_LineHeight = m_BaseLineHeight;

    // One quad is held back for the end of the text. The limit below follows from 16-bit indices:
    // 16383 characters would need 65536 vertices, while 16382 need 65532.
    m_Count = std::min(std::max(m_VertexCapacity - 4, 0) / 4, length);
    if (m_Count * 4 + 4 >= 65536)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Count = kMaxTextLayoutCharacters;
    }
    m_Cursor.assign(size_t(m_Count) + 1, Vector2f(0, 0));
    m_Advances.assign(size_t(m_Count) + 1, 0.0f);
    m_Needed.assign(size_t(m_Count) + 1, m_BaseLineHeight);
    m_Fits = m_BaseLineHeight <= m_Settings.maxHeight;
    return m_Fits;
}

void TextLayout::EmitDegenerateQuad(int i)
{
    for (int k = 0; k < 4; ++k)
    {
        UIVertex& v = m_Vertices[4 * i + k];
        v.position = Vector3f(m_PenX, m_PenY, m_PenZ);
        v.color = m_Formats.back().color;
        v.uv0 = Vector2f(0, 0);
    }
    m_VertexCount = std::max(m_VertexCount, 4 * i + 4);
}

void TextLayout::AddTriangles(int material, int first)
{
    std::vector<uint16_t>& list = m_Indices[material];
    const uint16_t triangles[6] = {uint16_t(first + 1), uint16_t(first + 2), uint16_t(first),
                                   uint16_t(first + 2), uint16_t(first + 3), uint16_t(first)};
    list.insert(list.end(), triangles, triangles + 6);
}

void TextLayout::EmitQuadImage(int i, const TextTag& tag)
{
    const TextFormat& format = m_Formats.back();
    const float ascent = m_Font.m_Ascent;
    const int size = format.size != 0 ? format.size : m_Font.m_FontSize;
    const float h = m_Font.m_FontSize != 0 ? float(size) / float(m_Font.m_FontSize) * ascent : ascent;
    const float width = h * (tag.width / tag.height);
    const Vector3f corners[4] = {{m_PenX, m_PenY + ascent - h, m_PenZ},
                                 {m_PenX + width, m_PenY + ascent - h, m_PenZ},
                                 {m_PenX + width, m_PenY + ascent, m_PenZ},
                                 {m_PenX, m_PenY + ascent, m_PenZ}};
    const Vector2f uvs[4] = {{tag.x, tag.y + tag.height},
                             {tag.x + tag.width, tag.y + tag.height},
                             {tag.x + tag.width, tag.y},
                             {tag.x, tag.y}};
    // ProcessTags has already moved i past the markup, so the image takes over the degenerate quad
    // of the tag's last character.
    UIVertex* quad = m_Vertices + 4 * (i - 1);
    for (int k = 0; k < 4; ++k)
    {
        quad[k].position = corners[k];
        quad[k].uv0 = uvs[k];
        quad[k].color = format.color;
    }
    m_PenX += Round(width);
    m_LineWidth = m_PenX;
    m_LineHeight = std::max(m_LineHeight, width);
    AddTriangles(format.material, 4 * i - 4);
}

// Steps over the markup that begins at i and leaves i on the next character to lay out. Markup
// running past the kept text stops at its end: with 10 characters kept, a tag of length 4 at 8
// gets quads for 8 and 9, is not applied, and i becomes 10.
void TextLayout::ProcessTags(int& i)
{
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= i)
    {
        const TextTag& tag = m_Tags[m_NextTag++];
        const bool passesTheEnd = i + tag.length > m_Count;
        const int end = std::min(i + tag.length, m_Count);
        for (; i < end; ++i)
        {
            EmitDegenerateQuad(i);
            m_Needed[size_t(i)] = m_LineHeight;
        }
        if (passesTheEnd)
        {
            i = m_Count;
            m_Needed[size_t(i)] = m_LineHeight;
            return;
        }
        ApplyTextTag(m_Formats, tag);
        if (!tag.IsClosing() && (tag.flags & kTextTagQuad) && i > 0)
            EmitQuadImage(i, tag);
    }
    m_Needed[size_t(i)] = Round(LineHeightForSize(FormatSize()) * m_Settings.lineSpacing);
}

float TextLayout::LargestNeeded(int begin, int end) const
{
    float largest = 0.0f;
    for (int k = std::max(begin, 0); k < end && k <= m_Count; ++k)
        largest = std::max(largest, m_Needed[size_t(k)]);
    return largest;
}

// Returns how far a line moves down so that its tallest text has room above the baseline. For
// dynamic fonts the height, freed of the line spacing factor, is converted back to a font size:
// ascent 14, font size 16 and a height matching size 32 give 14 * (2 - 1) = 14.
float TextLayout::BaselineShift(float height) const
{
    if (!m_Font.IsDynamic())
        return height - m_BaseLineHeight;
    if (m_Font.m_FontSize == 0 || m_Font.m_LineSpacing == 0.0f)
        return 0.0f;
    const float factor = m_Settings.lineSpacing;
    const float size = m_Font.GetSizeForLineHeight(factor != 0.0f ? height / factor : 0.0f);
    return Round(m_Font.m_Ascent * (size / float(m_Font.m_FontSize) - 1.0f));
}

void TextLayout::MoveCharacters(int begin, int end, float dx, float dy, bool moveCursors)
{
    for (int k = std::max(begin, 0); k < end; ++k)
    {
        for (int v = 0; v < 4; ++v)
        {
            m_Vertices[4 * k + v].position.x += dx;
            m_Vertices[4 * k + v].position.y += dy;
        }
        if (moveCursors)
        {
            m_Cursor[size_t(k)].x += dx;
            m_Cursor[size_t(k)].y += dy;
        }
    }
}

// Makes x = 0 the line's left edge, centre or right edge. With pixel-correct rounding, a width of
// 101 moves a centred line by -51.
void TextLayout::AlignLine(int begin, int end, float width)
{
    if (m_Settings.alignment == 1)
        MoveCharacters(begin, end, -Round(width / 2.0f), 0.0f, true);
    else if (m_Settings.alignment == 2)
        MoveCharacters(begin, end, -width, 0.0f, true);
}

void TextLayout::StartLine(int i)
{
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceWidth = 0.0f;
    m_SpaceCount = 0;
    m_LineHeight = m_BaseLineHeight;
    m_LineStart = m_WordStart = i + 1;
}

// Must run before StartLine, which clears the width and height used here. Overflow is judged for
// the line to come: with a limit of 50 and lines of 20, the second line leaves the pen at 40, and
// another 20 does not fit.
bool TextLayout::EndLine(int i, bool wrappingTab)
{
    EmitDegenerateQuad(i);
    m_Advances[size_t(i)] = 0.0f;
    AlignLine(m_LineStart, i + 1, m_LineWidth);
    const float shift = BaselineShift(m_LineHeight);
    if (shift != 0.0f)
        MoveCharacters(m_LineStart, i + 1, 0.0f, shift, wrappingTab);
    m_LineStarts.push_back(m_LineStart);
    m_LineHeights.push_back(m_LineHeight);
    m_Widest = std::max(m_Widest, m_LineWidth);
    m_PenY += m_LineHeight;
    return m_PenY + m_Needed[size_t(i)] > m_Settings.maxHeight;
}

// A glyph crossed the wrap width: the line breaks before the current word (or before this glyph when
// the word is the whole line). False when the run ends here.
bool TextLayout::WrapLine(int i)
{
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_SpaceStartX = m_AfterSpaceX = m_PenX;
    }
    float height = LargestNeeded(m_LineStart, m_WordStart);
    const float newLineHeight = std::max(m_BaseLineHeight, LargestNeeded(m_WordStart, i + 1));
    bool ends = false;
    if (m_PenY + height + newLineHeight > m_Settings.maxHeight)
    {
        m_Fits = false;
        if (!m_Settings.keepGoingAfterOverflow)
        {
            // With no next line to move to, the word stays here up to glyph i, so the height must
            // cover its characters too.
            height = LargestNeeded(m_LineStart, i);
            ends = true;
        }
    }
    const float shift = BaselineShift(height);
    if (shift != 0.0f)
        MoveCharacters(m_LineStart, ends ? i : m_WordStart, 0.0f, shift, true);
    m_LineStarts.push_back(m_LineStart);
    m_LineHeights.push_back(height);
    if (ends)
    {
        m_VertexCount = 4 * i;
        AlignLine(m_LineStart, i - m_SpaceCount, m_PenX - m_SpaceWidth);
        m_Widest = std::max(m_Widest, m_PenX);
        m_PenY += height;
        return false;
    }
    // Aligning to the point where the spaces began keeps trailing spaces from pulling a centred or
    // right-aligned line sideways.
    AlignLine(m_LineStart, m_WordStart, m_SpaceStartX);
    m_Widest = std::max(m_Widest, m_AfterSpaceX);
    m_PenY += height;
    // With glyphs 10 wide, spaces 5 and a wrap width of 60, the third b of "aaa bbb" starts at 55
    // and crosses the limit. The first line is aligned as 30 wide, the word moves left by 35, and
    // the pen goes to 20, where LayoutGlyph adds the third b's advance.
    MoveCharacters(m_WordStart, i + 1, -m_AfterSpaceX, height, true);
    m_PenX -= m_AfterSpaceX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordStart;
    m_AfterSpaceX = 0.0f;
    m_LineHeight = newLineHeight;
    return true;
}

bool TextLayout::LayoutGlyph(int i, uint16_t c)
{
    const TextFormat& format = m_Formats.back();
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterInfo(c, format.size, format.style, vert, uv, flipped);
    float advance = m_Font.GetCharacterAdvance(c, format.size, format.style);
    if (m_Settings.pixelCorrect)
    {
        advance = Round(advance);
        vert = Rectf{Round(vert.x), Round(vert.y), Round(vert.width), Round(vert.height)};
    }
    m_Advances[size_t(i)] = advance;

    const std::vector<FontKerningEntry>& pairs = m_Font.m_KerningValues.entries;
    if (!pairs.empty() && m_Previous != -1)
    {
        const std::pair<uint16_t, uint16_t> key(uint16_t(m_Previous), c);
        auto found = std::lower_bound(pairs.begin(), pairs.end(), key, [](const FontKerningEntry& e, const auto& k) {
            return KerningPairLess(e.first, k);
        });
        if (found != pairs.end() && !KerningPairLess(key, found->first))
        {
            float offset = found->second;
            // Kerning is stored for the font's own size: an offset of 2 at size 16 becomes 4 at
            // base size 32.
            if (m_BaseSize != 0 && m_Font.m_FontSize != 0)
                offset = Round(offset * float(m_BaseSize) / float(m_Font.m_FontSize));
            m_PenX += offset;
            m_LineWidth += offset;
            m_WordWidth += offset;
        }
    }

    UIVertex* quad = m_Vertices + 4 * i;
    quad[0].position = Vector3f(m_PenX + vert.x, m_PenY - vert.y, m_PenZ);
    quad[1].position = Vector3f(m_PenX + vert.x + vert.width, m_PenY - vert.y, m_PenZ);
    quad[2].position = Vector3f(m_PenX + vert.x + vert.width, m_PenY - (vert.y + vert.height), m_PenZ);
    quad[3].position = Vector3f(m_PenX + vert.x, m_PenY - (vert.y + vert.height), m_PenZ);
    quad[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    quad[3].uv0 = Vector2f(uv.x, uv.y);
    quad[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
    quad[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    // Exchanging two opposite corners transposes the glyph's texture rectangle.
    if (flipped)
        std::swap(quad[0].uv0, quad[2].uv0);
    for (int k = 0; k < 4; ++k)
        quad[k].color = format.color;
    m_VertexCount = std::max(m_VertexCount, 4 * i + 4);
    AddTriangles(format.material, 4 * i);

    m_LineHeight = std::max(m_LineHeight, m_Needed[size_t(i)]);
    // The quad has to exist before this test because WrapLine moves characters up to and including
    // i. The advance is added afterwards, since WrapLine resets the pen and line width to the part
    // of the word before this glyph.
    if (m_Settings.wrapWidth > 0.0f && m_PenX + advance > m_Settings.wrapWidth && !WrapLine(i))
        return false;
    m_PenX += advance;
    m_WordWidth += advance;
    m_LineWidth += advance;
    m_SpaceWidth = 0.0f;
    m_SpaceCount = 0;
    m_Previous = c;
    return true;
}

// Spaces may run past the wrap width; the line breaks only at a later glyph or tab. The first
// space of a run sets m_SpaceStartX and each one moves m_AfterSpaceX, which gives WrapLine both
// edges of the gap.
void TextLayout::LayoutSpace(int i)
{
    const TextFormat& format = m_Formats.back();
    EmitDegenerateQuad(i);
    const float advance = m_Font.GetCharacterAdvance(' ', format.size, format.style);
    m_Advances[size_t(i)] = advance;
    if (m_SpaceWidth == 0.0f)
        m_SpaceStartX = m_PenX;
    m_SpaceWidth += advance;
    m_LineWidth += advance;
    m_SpaceCount += 1;
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_PenX += advance;
    m_AfterSpaceX = m_PenX;
}

bool TextLayout::LayoutTab(int i)
{
    if (m_SpaceWidth == 0.0f)
        m_SpaceStartX = m_PenX;
    m_SpaceCount = 0;
    m_SpaceWidth = 0.0f;
    // Goes to the next stop strictly beyond the pen: with a tab width of 22, a pen at 22 or at 30
    // goes to 44.
    const float stop = m_TabWidth > 0.0f ? m_TabWidth * (std::floor(m_PenX / m_TabWidth) + 1.0f) : m_PenX;
    if (m_Settings.wrapWidth > 0.0f && stop > m_Settings.wrapWidth)
    {
        if (EndLine(i, true))
        {
            m_Fits = false;
            if (!m_Settings.keepGoingAfterOverflow)
                return false;
        }
        StartLine(i);
        return true;
    }
    m_PenX = m_LineWidth = stop;
    EmitDegenerateQuad(i);
    m_WordStart = i + 1;
    m_WordWidth = 0.0f;
    m_AfterSpaceX = m_PenX;
    return true;
}

bool TextLayout::Run()
{
    m_Formats.assign(1, TextFormat());
    m_Formats[0].style = m_Settings.style;
    m_Formats[0].color = m_Settings.color;
    m_Formats[0].size = m_BaseSize;
    // Going up to m_Count inclusive lets markup at the very end be processed and gives the last
    // line its closing quad.
    for (int i = 0; i <= m_Count; ++i)
    {
        ProcessTags(i);
        if (i < m_Count)
        {
            m_Cursor[size_t(i)] = Vector2f(m_PenX, m_PenY);
            const uint16_t c = m_Text[size_t(i)];
            if (c == '\t')
            {
                if (!LayoutTab(i))
                    return false;
            }
            else if (c == ' ')
                LayoutSpace(i);
            else if (c == '\n')
            {
                if (EndLine(i, false))
                {
                    m_Fits = false;
                    if (!m_Settings.keepGoingAfterOverflow)
                        return false;
                }
                StartLine(i);
            }
            else if (!LayoutGlyph(i, c))
                return false;
            continue;
        }
        m_Cursor[size_t(m_Count)] = Vector2f(m_PenX, m_PenY);
        EndLine(m_Count, false);
    }
    // Stays false when Prepare found no room for a single line, even if the whole text was placed.
    return m_Fits;
}

// Relative to the same x = 0 the lines were aligned to: centred and pixel-correct, a widest line
// of 101 gives x = -51 and width 101. The height is the sum of the line heights so far, so this is
// meaningful only after Run.
Rectf TextLayout::GetTextBounds() const
{
    const float m = m_Widest;
    float x = 0.0f, width = Round(m);
    if (m_Settings.alignment == 1)
        x = -Round(m / 2.0f);
    else if (m_Settings.alignment == 2)
        x = -Round(m);
    else if (m_Settings.alignment != 0)
        width = 0.0f;
    return Rectf{x, 0.0f, width, m_PenY};
}
