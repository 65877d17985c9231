/*
 * Fills Font objects by hand and checks character lookup, name changes, serialization, awakening
 * and creation from installed fonts. SetUp replaces the installed fonts with a table holding one
 * DejaVu record, so that matching does not depend on the machine's font list. A test that writes
 * m_CharacterRects directly calls CacheRects before it looks characters up. WriteFont and ReadFont
 * carry the current layout, while the Stored structs describe other layouts that are read through
 * a type tree.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Text/FontTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class FontTest : public testing::Test, protected FontTestFixtureBase
{
protected:
    void SetUp() override
    {
        // Reset clears the tables, so the record has to be added after it.
        TestInstalledFonts::Reset();
        TestInstalledFonts::matchable = {DejaVuRecord("DejaVu Sans", "DejaVuSans.ttf", false, false)};
    }
    void TearDown() override
    {
        DeleteFonts();
        // Holds objects that MakeFont did not make, such as textures, materials and fonts from the
        // engine's own factory.
        for (int id : m_OtherObjects)
            DeleteObjectByInstanceID(id);
        TestInstalledFonts::Reset();
    }
    static CharacterInfo Record(uint32_t index, float width, int size = 0, int style = 0)
    {
        CharacterInfo info;
        info.index = index;
        info.width = width;
        info.size = size;
        info.style = style;
        // Differs from a default Rectf, so a test can tell a hit from a miss by the rectangle
        // alone.
        info.vert = Rectf{1.0f, 2.0f, 3.0f, -4.0f};
        return info;
    }
    std::vector<int> m_OtherObjects;
};

// A font's fields as an older layout stored them.
struct StoredOldFont
{
    // The type tree made from this struct has to carry the type name of the font that will read
    // it.
    static const char* GetTypeString() { return "Font"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is a plain field, so one struct can be written as version 1, 2 or 3 and show
        // what each version changes on reading.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(kerning, "m_Kerning");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(texture, "m_Texture");
        transfer.Transfer(gridFont, "m_GridFont");
        // Pads after the single bool before the integers that follow.
        transfer.Align();
        transfer.Transfer(countX, "m_FontCountX");
        transfer.Transfer(countY, "m_FontCountY");
        transfer.Transfer(advances, "m_PerCharacterKerning");
        transfer.Transfer(pixelScale, "m_PixelScale");
    }
    int version = 1;
    std::string name = "Old";
    int32_t asciiStartOffset = 0;
    float kerning = 1.0f;
    float lineSpacing = 1.0f;
    PPtr<Texture> texture;
    bool gridFont = false;
    int32_t countX = 0;
    int32_t countY = 0;
    // A list of pairs may name the same code twice, which a map could not; the grid font test
    // depends on that.
    std::vector<std::pair<int32_t, float>> advances;
    float pixelScale = 0.1f;
};

struct StoredFontSize
{
    static const char* GetTypeString() { return "Font"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(size, "m_FontSize");
    }
    // Stored as a float, whereas the font keeps a whole number, so reading it goes through a
    // conversion.
    float size;
};

// Describes the layout with a type tree, writes its bytes and lets the font read them through the
// safe reader, which has the tree to go by. Fields the layout lacks are not in the data at all.
void ReadOldLayout(Font& font, StoredOldFont& layout)
{
    TypeTree tree;
    GenerateTypeTree(layout, tree);
    std::vector<uint8_t> bytes = WriteStreamed(layout);
    SafeReadSession session(tree, bytes);
    font.TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
}

std::vector<uint8_t> WriteFont(Font& font)
{
    return StreamedBytes([&](StreamedWriter& writer) { font.TransferStreamedWrite(writer); });
}

bool ReadFont(Font& font, const std::vector<uint8_t>& bytes)
{
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    font.TransferStreamedRead(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    // Both conditions matter: no read failed, and reading stopped exactly at the last byte. The
    // second catches a reader that takes fewer bytes than the writer produced.
    return !failed && reader.GetCachedReader().EndRead() == bytes.size();
}

TEST_F(FontTest, CharacterToIndexConvertsCaseOnTheLowByte)
{
    // Mode 0 keeps the whole code, 1 makes upper case and 2 lower case. Case comes before the
    // offset: with mode 1 and offset 32, 'a' becomes 65 and then 33. The converting modes keep
    // only the low byte, so 0x161 gives 'A', and they extend its sign, so 0xE9 gives 0xFFFFFFE9.
    const struct
    {
        int convertCase;
        int offset;
        uint32_t code;
        // The offset is subtracted modulo 2 to the 32nd: 0xFFFFFFF0 minus -100 wraps round to 84,
        // which is 0x54.
        uint32_t index;
    } cases[] = {
        {0, 0, 'a', 'a'},           {0, 0, 'A', 'A'},           {1, 0, 'a', 'A'},
        {1, 0, 'A', 'A'},           {2, 0, 'A', 'a'},           {2, 0, 'a', 'a'},
        {0, 32, 'A', 33},           {1, 32, 'a', 33},           {1, 0, 0x100 + 'a', 'A'},
        {2, 0, 0x4100 + 'Z', 'z'},  {1, 0, 0xE9, 0xFFFFFFE9u},  {0, 0, 0x4E2D, 0x4E2D},
        // A stored offset far from any code wraps instead of overflowing.
        {1, int(0x80000020u), 'a', uint32_t('A') - 0x80000020u},
        {0, -100, 0xFFFFFFF0u, 0x54u},
    };
    for (const auto& c : cases)
    {
        Font* font = MakeFont();
        font->m_ConvertCase = c.convertCase;
        font->m_AsciiStartOffset = c.offset;
        EXPECT_EQ(c.index, font->CharacterToIndex(c.code)) << c.convertCase << " " << c.code;
    }
}

TEST_F(FontTest, DirectAndSortedTablesFollowTheCharacterList)
{
    Font* font = MakeFont(true);
    // Two doubled codes with different widths show which record wins in each table, the record at
    // size 20 is reachable only by its size, and the last one has no usable index.
    font->m_CharacterRects = {Record(65, 7.0f), Record(65, 9.0f), Record(300, 4.0f), Record(300, 5.0f),
                              Record(66, 3.0f, 20), Record(0xFFFFFFFFu, 2.0f)};
    font->CacheRects();
    EXPECT_FLOAT_EQ(9.0f, font->GetCharacterAdvance('A', 0, 0));    // the later record fills the slot
    EXPECT_FLOAT_EQ(4.0f, font->GetCharacterAdvance(300, 0, 0));    // the first of equal keys is found
    EXPECT_FLOAT_EQ(3.0f, font->GetCharacterAdvance('B', 20, 0));
    EXPECT_FLOAT_EQ(2.0f, font->GetCharacterAdvance(5, 0, 0));      // index -1 became its position
    // The replacement is written back to the record itself, which sits at position 5.
    EXPECT_EQ(5u, font->m_CharacterRects[5].index);
    // 'B' exists only at size 20, and a miss gives an advance of 0.
    EXPECT_FLOAT_EQ(0.0f, font->GetCharacterAdvance('B', 21, 0));
    // The factor is applied at lookup, with no CacheRects call in between: 9 times 2 is 18.
    // MakeFont's default size is 16, so asking for 16 finds the records stored under 0.
    font->m_Kerning = 2.0f;
    EXPECT_FLOAT_EQ(18.0f, font->GetCharacterAdvance('A', 16, 0)); // the font's own size is size 0
}

TEST_F(FontTest, SizesAboveTheLimitLookForTheLimit)
{
    Font* font = MakeFont(true);
    font->m_CharacterRects = {Record('A', 6.0f, kMaxFontSize)};
    font->CacheRects();
    EXPECT_TRUE(font->HasCharacterForSizeStyle('A', 600, 0));
    Rectf vert, uv;
    // Starts as true, so the false expected below must have been written by the call.
    bool flipped = true;
    font->GetCharacterInfo('A', 600, 0, vert, uv, flipped);
    EXPECT_EQ((Rectf{1.0f, 2.0f, 3.0f, -4.0f}), vert);
    EXPECT_FALSE(flipped);
    // 499 lies below the limit and is looked up as it stands. It misses, and the miss overwrites
    // the rectangle of the earlier hit with a default one.
    font->GetCharacterInfo('A', 499, 0, vert, uv, flipped);
    EXPECT_EQ(Rectf(), vert);
}

TEST_F(FontTest, HasCharacterOnStaticAndDynamicFonts)
{
    Font* staticFont = MakeFont(false);
    staticFont->m_CharacterRects = {Record('A', 5.0f), Record('B', 0.0f)};
    staticFont->CacheRects();
    EXPECT_TRUE(staticFont->HasCharacter('A'));
    // A record of zero width counts as a character the static font does not have.
    EXPECT_FALSE(staticFont->HasCharacter('B'));
    EXPECT_FALSE(staticFont->HasCharacter('C'));

    Font* dynamicFont = MakeFont(true);
    // This font has no records at all: a dynamic font accepts any code tried here from 32 up and
    // refuses those below.
    EXPECT_TRUE(dynamicFont->HasCharacter(32));
    EXPECT_TRUE(dynamicFont->HasCharacter(0x4E2D));
    EXPECT_FALSE(dynamicFont->HasCharacter(31));
    EXPECT_FALSE(dynamicFont->HasCharacter('\n'));
}

TEST_F(FontTest, OverridesOnAStaticFontAreReportedAndIgnored)
{
    Font* font = MakeFont(false);
    font->m_CharacterRects = {Record('A', 5.0f)};
    font->CacheRects();
    ConsoleCapture console;
    // The requested size and style are dropped, so the lookup finds the plain record and returns
    // its 5.
    EXPECT_FLOAT_EQ(5.0f, font->GetCharacterAdvance('A', 40, kFontStyleBold));
    EXPECT_NE(std::string::npos,
              console.Text().find("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(FontTest, SettingNamesResetsTheGlyphsOnlyWhenTheyChange)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    font->AddCharacterInfoEntry(Rectf{0, 0, 0.1f, -0.1f}, Rectf{0, 0, 8, -8}, 'A', false, 16, 0, 9.0f);
    // The entry was added at size 16, the font's own, and is found under size 0, so the two name
    // the same glyph.
    EXPECT_TRUE(font->HasCharacterForSizeStyle('A', 0, 0));
    font->SetFontNames({"DejaVu Sans"});
    EXPECT_EQ(1u, font->m_CharacterRects.size());
    // Glyphs drawn for the old names may not suit the new ones, so both the list and the lookup
    // tables are emptied.
    font->SetFontNames({"DejaVu Sans", "Arial"});
    EXPECT_TRUE(font->m_CharacterRects.empty());
    EXPECT_FALSE(font->HasCharacterForSizeStyle('A', 0, 0));

    Font* staticFont = MakeFont(false);
    ConsoleCapture console;
    staticFont->SetFontNames({"Arial"});
    // The refused call must leave the names as they were, besides reporting.
    EXPECT_TRUE(staticFont->m_FontNames.empty());
    EXPECT_NE(std::string::npos, console.Text().find("Font.names can only be set for dynamic fonts."));
}

TEST_F(FontTest, StreamedRoundTripKeepsAStaticFont)
{
    Font* font = MakeFont(false, 13);
    font->m_AsciiStartOffset = 32;
    font->m_LineSpacing = 17.5f;
    font->m_CharacterRects = {Record(33, 7.0f), Record(400, 3.0f, 0, 2)};
    font->m_CharacterRects[0].flipped = true;
    font->m_KerningValues.entries = {{{'A', 'V'}, -1.5f}, {{'T', 'o'}, -0.5f}};
    font->m_FontNames = {"Reef", "Kelp"};
    font->m_DefaultStyle = 2;
    font->m_FontRenderingMode = 1;
    const std::vector<uint8_t> bytes = WriteFont(*font);

    // The copy starts at size 0, so the 13 expected below can only come from the bytes.
    Font* copy = MakeFont(false, 0);
    ASSERT_TRUE(ReadFont(*copy, bytes));
    copy->Awake(kAwakeFromLoad);
    EXPECT_EQ(32, copy->m_AsciiStartOffset);
    EXPECT_EQ(13, copy->m_FontSize);
    EXPECT_FLOAT_EQ(17.5f, copy->m_LineSpacing);
    ASSERT_EQ(2u, copy->m_CharacterRects.size());
    EXPECT_TRUE(copy->m_CharacterRects[0].flipped);
    // 'A' is 65, and 65 minus the start offset 32 is 33, the index of the first record. The lookup
    // works after Awake without a CacheRects call here.
    EXPECT_FLOAT_EQ(7.0f, copy->GetCharacterAdvance('A', 0, 0));
    EXPECT_EQ(font->m_KerningValues.entries, copy->m_KerningValues.entries);
    EXPECT_EQ(font->m_FontNames, copy->m_FontNames);
    EXPECT_EQ(2u, copy->m_DefaultStyle);
    EXPECT_EQ(1, copy->m_FontRenderingMode);
}

TEST_F(FontTest, DynamicFontStoresAndReadsNoCharacterRecords)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    const std::vector<uint8_t> withoutRecords = WriteFont(*font);
    font->AddCharacterInfoEntry(Rectf{0, 0, 0.1f, -0.1f}, Rectf{0, 0, 8, -8}, 'A', false, 16, 0, 9.0f);
    // Comparing whole buffers shows that the added glyph leaves no trace anywhere in the stored
    // data.
    EXPECT_EQ(withoutRecords, WriteFont(*font));

    // A stored static font's records turn into nothing when the stored data says dynamic.
    Font* staticFont = MakeFont(false);
    staticFont->m_CharacterRects = {Record('A', 5.0f)};
    std::vector<uint8_t> bytes = WriteFont(*staticFont);
    Font* reader = MakeFont(false);
    ASSERT_TRUE(ReadFont(*reader, bytes));
    EXPECT_EQ(1u, reader->m_CharacterRects.size());
    staticFont->m_ConvertCase = kDynamicFont;
    staticFont->m_FontNames = {"DejaVu Sans"};
    bytes = WriteFont(*staticFont);
    // Starts as a static font, so the empty list must follow from the mark in the data, not from
    // the reader's earlier state.
    Font* dynamicReader = MakeFont(false);
    ASSERT_TRUE(ReadFont(*dynamicReader, bytes));
    EXPECT_TRUE(dynamicReader->m_CharacterRects.empty());
}

TEST_F(FontTest, ReadingNewFontDataClosesTheFacesOpenedFromTheOldData)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    const std::vector<char> data = ReadFontFile(kDejaVuFolder + "DejaVuSans.ttf");
    // The new bytes are not initialised, so the copy has to fill the whole length before anything
    // opens the data.
    font->m_FontData.resize_uninitialized(data.size());
    std::memcpy(font->m_FontData.data(), data.data(), data.size());
    SetupFontFacesAndMetrics(*font);
    ASSERT_FALSE(font->m_FaceCache.empty());

    Font* other = MakeDynamicFont({"DejaVu Sans"});
    const std::vector<char> bold = ReadFontFile(kDejaVuFolder + "DejaVuSans-Bold.ttf");
    other->m_FontData.resize_uninitialized(bold.size());
    std::memcpy(other->m_FontData.data(), bold.data(), bold.size());
    // FreeType faces opened from memory keep using the caller's buffer. Once the read replaces the
    // font data, cached faces would point at the old bytes, so the cache has to be empty
    // afterwards.
    ASSERT_TRUE(ReadFont(*font, WriteFont(*other)));
    EXPECT_TRUE(font->m_FaceCache.empty());
    font->m_Ascent = 0.0f;
    SetupFontFacesAndMetrics(*font);
    RenderedCharacter glyph;
    ASSERT_NE(nullptr, RenderCharacterBitmap(*font, 'A', 0, kFontStyleBold, glyph));
    // The cache key includes the style, so the bold glyph leaves a face under the bold style.
    EXPECT_NE(nullptr, CachedFace(*font, "DejaVu Sans", kFontStyleBold));
}

TEST_F(FontTest, FirstLayoutAddsOneToTheLineSpacing)
{
    StoredOldFont layout;
    layout.lineSpacing = 12.0f;
    Font* font = MakeFont(false);
    ReadOldLayout(*font, layout);
    EXPECT_FLOAT_EQ(13.0f, font->m_LineSpacing);

    // Only the version changes, which ties the added one to version 1: 12 becomes 13 there and
    // stays 12 here.
    layout.version = 2;
    Font* second = MakeFont(false);
    ReadOldLayout(*second, layout);
    EXPECT_FLOAT_EQ(12.0f, second->m_LineSpacing);
}

TEST_F(FontTest, GridFontBecomesPixelRecordsOnAwake)
{
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    m_OtherObjects.push_back(texture->GetInstanceID());
    // 256 pixels divided into 16 columns and 16 rows make cells of 16 by 16, the source of the
    // pixel values expected below.
    ASSERT_TRUE(texture->InitTexture(256, 256, TextureFormat(1), 0, 1, 1, nullptr));

    StoredOldFont layout;
    // Not version 1, so the line spacing of 1 is not raised before it is turned from cells into
    // pixels.
    layout.version = 3;
    layout.asciiStartOffset = 32;
    layout.lineSpacing = 1.0f;
    layout.texture = PPtr<Texture>(texture);
    layout.gridFont = true;
    layout.countX = 16;
    layout.countY = 16;
    // Both pairs name code 65, which is index 33 after the start offset. The later 0.75 counts,
    // and 0.75 of a 16 pixel cell is 12.
    layout.advances = {{32 + 33, 0.5f}, {32 + 33, 0.75f}};
    // This value does not survive: the scale ends as 1/16, one over the cell size.
    layout.pixelScale = -1.0f;
    Font* font = MakeFont(false);
    font->m_FontSize = 0;
    ReadOldLayout(*font, layout);
    // The conversion needs the texture's size, so the texture was set up before this call.
    font->Awake(kAwakeFromLoad);

    ASSERT_EQ(256u, font->m_CharacterRects.size());
    EXPECT_FLOAT_EQ(1.0f / 16.0f, font->m_PixelScale);
    EXPECT_FLOAT_EQ(16.0f, font->m_LineSpacing);
    const CharacterInfo& a = font->m_CharacterRects[33]; // 'A' with start offset 32
    EXPECT_EQ((Rectf{0.0f, 0.0f, 16.0f, -16.0f}), a.vert);
    EXPECT_FLOAT_EQ(12.0f, a.width); // the last advance of the pair list, in cells
    // The next character has no advance in the list and gets the full cell width.
    EXPECT_FLOAT_EQ(16.0f, font->m_CharacterRects[34].width);
    // Index 33 is 2 times 16 plus 1, so it sits in column 1 of row 2. Rows count from the top
    // while v runs upwards, which gives 1 - 2/16 - 1/16 = 0.8125 for the lower edge.
    EXPECT_FLOAT_EQ(1.0f / 16.0f, a.uv.x);
    EXPECT_FLOAT_EQ(1.0f - 2.0f / 16.0f - 1.0f / 16.0f, a.uv.y);
    EXPECT_FLOAT_EQ(12.0f, font->GetCharacterAdvance('A', 0, 0));
}

TEST_F(FontTest, StoredSizesNoIntCanHoldBecomeZero)
{
    // NaN and values beyond the range of int have no defined conversion in C++, so they must be
    // caught before the cast. 24.9 fits and is cut to 24.
    for (float stored : {std::numeric_limits<float>::quiet_NaN(), 1e20f, -1e20f, 24.9f})
    {
        Font* font = MakeFont(false, 0);
        font->m_FontSize = 0;
        StoredFontSize layout{stored};
        TypeTree tree;
        GenerateTypeTree(layout, tree);
        std::vector<uint8_t> bytes = WriteStreamed(layout);
        SafeReadSession session(tree, bytes);
        font->TransferSafeRead(session.Reader());
        EXPECT_TRUE(session.End());
        EXPECT_EQ(stored == 24.9f ? 24 : 0, font->m_FontSize) << stored;
    }
}

TEST_F(FontTest, AwakeGivesANamelessDynamicFontArial)
{
    // The table has no record for Arial, so the alias answers that request with the DejaVu file.
    TestInstalledFonts::alias = DejaVuRecord("DejaVu Sans", "DejaVuSans.ttf", false, false);
    Font* font = MakeFont(true);
    ConsoleCapture console;
    font->Awake(kAwakeFromLoad);
    EXPECT_NE(std::string::npos, console.Text().find("Font does not contain font names!"));
    ASSERT_EQ(1u, font->m_FontNames.size());
    EXPECT_EQ("Arial", font->m_FontNames[0]);
    // The ascent of DejaVu Sans at size 16, which shows that awakening also opened a face and took
    // its metrics.
    EXPECT_NEAR(14.8516f, font->m_Ascent, 0.0001f);
}

TEST_F(FontTest, DynamicFontFromInstalledFontsOwnsItsTextureAndMaterial)
{
    Font* font = Font::CreateDynamicFontFromOSFont({"DejaVu Sans"}, 600);
    ASSERT_NE(nullptr, font);
    Texture* texture = font->m_Texture.Dereference();
    Material* material = font->m_DefaultMaterial.Dereference();
    // The IDs are noted before the assertions, with 0 for a missing object, so whatever was made
    // is deleted even if the test stops here.
    m_OtherObjects = {font->GetInstanceID(), texture ? texture->GetInstanceID() : 0,
                      material ? material->GetInstanceID() : 0};
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, material);
    EXPECT_TRUE(font->IsDynamic());
    // The requested 600 is above the limit and is lowered to it.
    EXPECT_EQ(kMaxFontSize, font->m_FontSize);
    EXPECT_STREQ("DejaVu Sans", font->GetName());
    EXPECT_STREQ("DejaVu Sans", texture->GetName());
    EXPECT_STREQ("DejaVu Sans", material->GetName());
    EXPECT_EQ(texture->GetInstanceID(), font->GetMainTextureID());
    EXPECT_GT(font->m_Ascent, 400.0f);
    // Turning a line height into a size is the reverse of the metrics: the font's own line spacing
    // must lead back to its own size.
    EXPECT_FLOAT_EQ(float(kMaxFontSize), font->GetSizeForLineHeight(font->m_LineSpacing));
}
} // namespace
