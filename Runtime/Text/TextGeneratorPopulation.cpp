/*
 * Fills a text generator's record from one set of settings. The text becomes UTF-16, PopulationRun
 * lays it out with TextLayout, and the results are moved into the space around the pivot, with y
 * negated because layout counts it downwards. Runs write straight into the record's vertex array,
 * so only the latest output exists and best fit must end with a run at the chosen size. The record
 * is marked valid only after its arrays are filled.
 */
#include "Runtime/Text/TextGeneratorPopulation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Core/Utilities/TextConversion.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"

namespace
{
constexpr int kLargestBestFitSize = 1000;
constexpr int kPopulationTabSize = 4;

UIVertex DefaultVertex()
{
    UIVertex vertex;
    vertex.position = Vector3f(0, 0, 0);
    vertex.normal = Vector3f(0, 0, -1);
    vertex.color = PackedColorRGBA(255, 255, 255, 255);
    vertex.uv0 = Vector2f(0, 0);
    vertex.uv1 = Vector2f(0, 0);
    vertex.tangent = Vector4f(1, 0, 0, -1);
    return vertex;
}

int ScaledSize(float size, float scale)
{
    return std::min(int(std::floor(size * scale)), kLargestBestFitSize);
}

float RoundHalfUp(float v)
{
    return std::floor(v + 0.5f);
}

// One layout run at size; the vertex array is reset first.
struct PopulationRun
{
    const std::vector<uint16_t>& text;
    Font& font;
    TextLayoutSettings settings;
    int startingSize;
    dynamic_array<UIVertex>& vertices;
    std::unique_ptr<TextLayout> layout;

    // Prepare's result is kept in a variable so that the layout still runs when not even one line
    // fits; the caller reads its vertices, cursors and lines either way. The refill also supplies
    // normal, tangent and uv1, which the layout does not write.
    bool Run(int size)
    {
        std::fill(vertices.begin(), vertices.end(), DefaultVertex());
        settings.size = startingSize;
        // The size under test becomes a scale of startingSize, so explicit sizes in markup change
        // with it: testing 30 from a start of 20 gives 1.5.
        settings.scale = startingSize != 0 ? float(size) / float(startingSize) : 1.0f;
        layout = std::make_unique<TextLayout>(text.data(), int(text.size()), font, settings, vertices.data(),
                                              int(vertices.size()));
        const bool prepared = layout->Prepare();
        const bool laidOut = layout->Run();
        return prepared && laidOut;
    }
};
} // namespace

TextGeneratorPopulation& GetTextGeneratorPopulation()
{
    static TextGeneratorPopulation s_Population;
    return s_Population;
}

void TextGeneratorPopulation::Populate(TextGeneratorRecord& record, const TextGenerationSettings& s)
{
    record.valid = false;
    Font* font = dynamic_cast<Font*>(s.font);
    if (font == nullptr)
        return;
    int anchor = s.anchor;
    const int alignment = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    // The layout takes a wrap width of 0 as no wrapping, so the small addition keeps a zero-width
    // box wrapping. It also absorbs rounding when text is exactly as wide as the box.
    const Vector2f extents(s.extents.x * s.scaleFactor + 0.0001f, s.extents.y * s.scaleFactor + 0.0001f);

    const int f = ScaledSize(float(s.fontSize), s.scaleFactor);
    const int minSize = ScaledSize(float(s.minSize), s.scaleFactor);
    const int maxSize = ScaledSize(float(std::max(s.minSize, s.maxSize)), s.scaleFactor);
    const int startingSize = s.resizeTextForBestFit ? std::clamp(f, minSize, std::max(minSize, maxSize)) : f;

    // UTF-8 never takes fewer bytes than UTF-16 units, so the byte count bounds both arrays.
    const int byteCount = int(s.text.size());
    std::vector<uint16_t> text(static_cast<size_t>(byteCount));
    int units = 0;
    // Text that fails to convert is laid out as empty, and the record still becomes valid with one
    // empty line.
    if (!UTF8ToUTF16(s.text.c_str(), byteCount, text.data(), &units))
        units = 0;
    text.resize(size_t(units));
    record.vertices.resize_uninitialized(size_t(byteCount) * 4 + 4);

    PopulationRun run{text, *font, TextLayoutSettings(), startingSize, record.vertices, nullptr};
    run.settings.color = s.color;
    run.settings.tagSizeScale = s.scaleFactor;
    run.settings.alignment = alignment;
    run.settings.wrapWidth = s.horizontalOverflow == 1 ? FLT_MAX : extents.x;
    run.settings.maxHeight = s.verticalOverflow == 1 ? FLT_MAX : extents.y;
    run.settings.richText = s.richText;
    run.settings.pixelCorrect = true;
    run.settings.style = s.fontStyle;
    run.settings.tabSize = kPopulationTabSize;
    run.settings.lineSpacing = s.lineSpacing;
    run.settings.keepGoingAfterOverflow = s.generateOutOfBounds;

    int size = startingSize;
    bool fits = run.Run(size);
    if (s.resizeTextForBestFit)
    {
        int low = minSize, high = maxSize, best = startingSize;
        for (;;)
        {
            if (fits)
            {
                best = size;
                low = size;
            }
            else
                high = size - 1;
            if (high < low)
                low = high = minSize;
            if (low == high)
            {
                size = best;
                // The last trial may have been one that did not fit, so its output is replaced by
                // a run at the best size.
                run.Run(size);
                break;
            }
            // Rounding upwards keeps the trial above low, so a success always raises low and the
            // search ends. With sizes 10 to 40 and a fitting start of 20, the trials are 31 (too
            // big), 26 (fits), 29 (too big) and 28 (fits), which leaves low and high at 28.
            size = low + (high - low) / 2 + 1;
            fits = run.Run(size);
        }
    }
    const TextLayout& layout = *run.layout;
    record.fontSizeUsedForBestFit = size;
    // A line taller than the box starts at the top instead of being centred or bottom-aligned:
    // anchor 7 becomes 1, which keeps the column.
    if (layout.GetLineHeight() > run.settings.maxHeight && anchor >= 3 && anchor <= 8)
        anchor %= 3;

    const Rectf bounds = layout.GetTextBounds();
    const float width = s.horizontalOverflow == 1 && s.updateBounds ? bounds.width : extents.x;
    const float height = s.verticalOverflow == 1 && s.updateBounds ? bounds.height : extents.y;
    record.extents = Vector2f(width, height);
    const int column = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const int row = anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
    // The layout has already aligned the lines around x = 0, so only that zero point has to move
    // to the box's left edge, middle or right edge.
    const float columnTerm = column == 0 ? 0.0f : column == 1 ? RoundHalfUp(width / 2) : RoundHalfUp(width);
    const float slack = height - bounds.height;
    const float rowTerm = row == 0 ? 0.0f : row == 1 ? RoundHalfUp(slack / 2) : RoundHalfUp(slack);
    const float offsetX = columnTerm - s.pivot.x * width;
    // With height 100, text height 40, the middle row and a pivot of 0.5, rowTerm is 30 and the
    // offset -20, so after negation the text runs from 20 down to -20.
    const float offsetY = rowTerm - (1.0f - s.pivot.y) * height;

    const int vertexCount = layout.GetVertexCount();
    for (int k = 0; k < vertexCount; ++k)
    {
        Vector3f& p = record.vertices[size_t(k)].position;
        p = Vector3f(p.x + offsetX, -(p.y + offsetY), p.z);
    }
    record.vertices.resize_uninitialized(size_t(vertexCount));
    record.vertexCount = vertexCount;

    const std::vector<Vector2f>& cursors = layout.GetCursorPositions();
    record.characters.resize_uninitialized(cursors.size());
    for (size_t k = 0; k < cursors.size(); ++k)
        record.characters[k] = UICharInfo{Vector2f(cursors[k].x + offsetX, -(cursors[k].y + offsetY)),
                                          layout.GetAdvances()[k]};
    const std::vector<int>& starts = layout.GetLineStarts();
    record.lines.resize_uninitialized(starts.size());
    for (size_t k = 0; k < starts.size(); ++k)
        record.lines[k] = UILineInfo{starts[k], int32_t(layout.GetLineHeights()[k])};
    record.valid = true;
}
