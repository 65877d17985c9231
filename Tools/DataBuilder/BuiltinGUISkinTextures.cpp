/*
 * Draws the built-in game skin's textures from a table and hands them to the writer.
 * AddBuiltinGUISkinTextures walks kSkinTextures in order, makes one texture per row, asks
 * SkinTexel for the colour at each position and adds the result at the next path ID. SkinTexel
 * keeps no state: a colour follows from the table row and the position alone. Textures added
 * before a failure stay in the writer, so a false result leaves a partial set there.
 */
#include "Tools/DataBuilder/BuiltinGUISkinTextures.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
// A texture's path ID is this plus its index in kSkinTextures: "GameSkin/button hover.png" at
// index 2 gets 11003. Inserting, removing or moving a row shifts the IDs of the rows after it.
constexpr int64_t kFirstSkinTexturePathID = 11001;

struct Rgba
{
    uint8_t r, g, b, a;
};

enum SkinShape
{
    kPanel,    // rim and fill over the whole image
    kCheckBox, // a 14 x 14 box at the top left, clear beyond; with a mark when on
    kTrackX,   // a thin horizontal band across the middle rows
    kTrackY,   // a thin vertical band down the middle columns
    kWindow,   // a title band of 6 rows over the body
};

struct SkinTexture
{
    const char* name;
    int width, height;
    SkinShape shape;
    Rgba rim, fill, mark; // mark: the check mark or the window title
};

// As a mark colour this also means "no mark": the check box case tests the mark's alpha against 0.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kRim{200, 200, 200, 255};
constexpr Rgba kMark{70, 110, 230, 255};

// In the built-in resource table's order.
const SkinTexture kSkinTextures[] = {
    {"GameSkin/box.png", 12, 12, kPanel, {90, 90, 90, 255}, {48, 48, 48, 200}, kClear},
    {"GameSkin/button active.png", 12, 12, kPanel, kRim, {80, 80, 80, 255}, kClear},
    {"GameSkin/button hover.png", 12, 12, kPanel, kRim, {135, 135, 135, 255}, kClear},
    {"GameSkin/button on hover.png", 12, 12, kPanel, kRim, {95, 115, 165, 255}, kClear},
    {"GameSkin/button on.png", 12, 12, kPanel, kRim, {70, 90, 140, 255}, kClear},
    {"GameSkin/button.png", 12, 12, kPanel, kRim, {110, 110, 110, 255}, kClear},
    {"GameSkin/horizontal scrollbar thumb.png", 12, 12, kPanel, {180, 180, 180, 255}, {120, 120, 120, 255}, kClear},
    {"GameSkin/horizontal scrollbar.png", 12, 12, kPanel, {60, 60, 60, 255}, {30, 30, 30, 255}, kClear},
    {"GameSkin/horizontalslider.png", 12, 12, kTrackX, {150, 150, 150, 255}, {60, 60, 60, 255}, kClear},
    {"GameSkin/slider thumb active.png", 10, 12, kPanel, {220, 220, 220, 255}, {120, 120, 120, 255}, kClear},
    {"GameSkin/slider thumb.png", 10, 12, kPanel, {220, 220, 220, 255}, {150, 150, 150, 255}, kClear},
    {"GameSkin/slidert humb hover.png", 10, 12, kPanel, {220, 220, 220, 255}, {180, 180, 180, 255}, kClear},
    {"GameSkin/toggle active.png", 16, 16, kCheckBox, kRim, {80, 80, 80, 255}, kClear},
    {"GameSkin/toggle hover.png", 16, 16, kCheckBox, kRim, {60, 60, 60, 255}, kClear},
    {"GameSkin/toggle on hover.png", 16, 16, kCheckBox, kRim, {60, 60, 60, 255}, {110, 150, 240, 255}},
    {"GameSkin/toggle on.png", 16, 16, kCheckBox, kRim, {40, 40, 40, 255}, kMark},
    {"GameSkin/toggle on active.png", 16, 16, kCheckBox, kRim, {80, 80, 80, 255}, {50, 80, 180, 255}},
    {"GameSkin/toggle.png", 16, 16, kCheckBox, kRim, {40, 40, 40, 255}, kClear},
    {"GameSkin/vertical scrollbar thumb.png", 12, 12, kPanel, {180, 180, 180, 255}, {120, 120, 120, 255}, kClear},
    {"GameSkin/vertical scrollbar.png", 12, 12, kPanel, {60, 60, 60, 255}, {30, 30, 30, 255}, kClear},
    {"GameSkin/verticalslider.png", 12, 12, kTrackY, {150, 150, 150, 255}, {60, 60, 60, 255}, kClear},
    {"GameSkin/window on.png", 16, 20, kWindow, {160, 160, 160, 255}, {40, 40, 40, 235}, {90, 90, 110, 255}},
    {"GameSkin/window.png", 16, 20, kWindow, {120, 120, 120, 255}, {40, 40, 40, 235}, {65, 65, 65, 255}},
    {"GameSkin/textfield.png", 12, 12, kPanel, {100, 100, 100, 255}, {20, 20, 20, 255}, kClear},
    {"GameSkin/textfield on.png", 12, 12, kPanel, {120, 150, 220, 255}, {20, 20, 20, 255}, kClear},
    {"GameSkin/textfield hover.png", 12, 12, kPanel, {140, 140, 140, 255}, {20, 20, 20, 255}, kClear},
};

// Tests the four edge lines only, right and bottom included, and not whether the point lies
// between them: with edges 0, 0, 13, 13 the point (0, 15) counts as rim. Callers with a shape
// smaller than the image must rule out the points beyond it first.
bool OnRim(int x, int y, int left, int top, int right, int bottom)
{
    return x == left || x == right || y == top || y == bottom;
}

// Takes y as a row in memory, where row 0 is the image's bottom; the shapes that are not symmetric
// top to bottom turn it round themselves.
Rgba SkinTexel(const SkinTexture& texture, int x, int y)
{
    const int w = texture.width, h = texture.height;
    switch (texture.shape)
    {
    case kPanel:
        return OnRim(x, y, 0, 0, w - 1, h - 1) ? texture.rim : texture.fill;
    case kCheckBox:
    {
        // Rows count from the image's top, which is its last row in memory.
        const int row = h - 1 - y;
        // Has to come before the rim test, which would take (0, row 15) for rim. In a 16 x 16
        // image this clears columns 14 and 15 and the memory rows 0 and 1.
        if (x >= 14 || row >= 14)
            return kClear;
        if (OnRim(x, row, 0, 0, 13, 13))
            return texture.rim;
        // The mark is a square of 8 x 8 texels, 3 to 10 both ways, which leaves two texels of fill
        // between it and the rim at 0 and 13.
        const bool mark = texture.mark.a != 0 && x >= 3 && x <= 10 && row >= 3 && row <= 10;
        return mark ? texture.mark : texture.fill;
    }
    case kTrackX:
        // Four rows around the middle: for a height of 12 these are rows 4 to 7, with rim on rows
        // 4 and 7 and at both ends, and fill on rows 5 and 6.
        return y < h / 2 - 2 || y > h / 2 + 1 ? kClear : OnRim(x, y, 0, h / 2 - 2, w - 1, h / 2 + 1) ? texture.rim
                                                                                                     : texture.fill;
    case kTrackY:
        // The same band turned upright: for a width of 12, columns 4 to 7.
        return x < w / 2 - 2 || x > w / 2 + 1 ? kClear : OnRim(x, y, w / 2 - 2, 0, w / 2 + 1, h - 1) ? texture.rim
                                                                                                     : texture.fill;
    // The rim wins over the title, so of the 6 title rows the topmost shows as rim. At a height of
    // 20 the title colour fills y 14 to 18 and the body y 1 to 13.
    case kWindow:
        // Rows count from the image's top, which is its last row in memory.
        return OnRim(x, y, 0, 0, w - 1, h - 1) ? texture.rim : h - 1 - y < 6 ? texture.mark : texture.fill;
    }
    // Reached only by a shape value that none of the cases names.
    return kClear;
}
} // namespace

bool AddBuiltinGUISkinTextures(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    int64_t pathID = kFirstSkinTexturePathID;
    for (const SkinTexture& skin : kSkinTextures)
    {
        Texture2D* texture = static_cast<Texture2D*>(produce(kClassTexture2D));
        ImageView pixels;
        // The order matters: the null check guards both calls, and the pixels can be viewed only
        // once InitTexture has set size and format.
        if (texture == nullptr ||
            !texture->InitTexture(skin.width, skin.height, kTexFormatRGBA32, 0, 1, 1, nullptr) ||
            !texture->GetWritableImageView(pixels, 0, 0))
        {
            error = std::string("the skin texture ") + skin.name + " cannot be made";
            return false;
        }
        for (int y = 0; y < skin.height; ++y)
            for (int x = 0; x < skin.width; ++x)
            {
                const Rgba texel = SkinTexel(skin, x, y);
                // RGBA32 takes four bytes per texel, so x 3 starts at byte 12 of its row. Going
                // through GetRow leaves the distance between rows to the view.
                uint8_t* out = pixels.GetRow(y) + 4 * x;
                out[0] = texel.r, out[1] = texel.g, out[2] = texel.b, out[3] = texel.a;
            }
        texture->SetName(skin.name);
        texture->GetSettings().m_WrapMode = 1; // clamped: nine-slices must not bleed across edges
        // The object takes the current ID and the next row the one after it.
        if (!writer.AddObjectWithPathID(*texture, pathID++))
        {
            error = std::string("the skin texture ") + skin.name + " cannot be placed";
            return false;
        }
    }
    return true;
}
