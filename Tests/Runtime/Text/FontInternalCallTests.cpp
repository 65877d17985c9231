// The font natives, called with wrappers bound to engine fonts: names in and out as managed string
// arrays, fonts made from script, the metrics and the character test, and the module's registration.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/FontInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
// Calls the font natives straight from C++ and checks their effect both through other natives and
// in the Font object's own fields. NamesOf and ScriptingNames convert between C++ lists and
// managed string arrays. The fixture makes a dynamic font with a wrapper bound to it and notes its
// instance ID, and TearDown deletes what was noted; a test that has a native make objects must add
// their IDs itself. The two tests outside the fixture compare the character record's layout with
// the managed class and count the registered keys.
std::vector<std::string> NamesOf(System::Array* array)
{
    std::vector<std::string> names;
    for (int i = 0; i < GetScriptingArrayLength(array); ++i)
        names.push_back(Text(reinterpret_cast<System::String*>(GetScriptingArrayReferenceElement(array, i))));
    return names;
}

// A null entry stays a null reference in the managed array, so a test can hand a native an array
// with a missing string in it.
System::Array* ScriptingNames(const std::vector<const char*>& names)
{
    System::Array* array =
        CreateScriptingArray(GetScriptingManager().GetCommonClasses().systemString, int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        *ScriptingArrayReferenceElementAddress(array, int32_t(i)) =
            names[i] ? reinterpret_cast<System::Object*>(CreateScriptingString(names[i])) : nullptr;
    return array;
}

class FontInternalCalls : public testing::Test
{
protected:
    void TearDown() override
    {
        for (int id : m_Objects)
            DeleteObjectByInstanceID(id);
    }
    // A dynamic font of the given names with a wrapper bound to it.
    System::Object* WrappedDynamicFont(Font*& font)
    {
        font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        // The dynamic mark lives in m_ConvertCase, the same field that selects case conversion. It
        // is set after Reset so that nothing Reset writes can undo it.
        font->m_ConvertCase = kDynamicFont;
        m_Objects.push_back(font->GetInstanceID());
        return GetOrCreateScriptingWrapper(font);
    }
    std::vector<int> m_Objects;
};

TEST_F(FontInternalCalls, NamesGoInAndOutAsStringArrays)
{
    Font* font = nullptr;
    System::Object* self = WrappedDynamicFont(font);
    // The null in the middle has to keep its place and turn into an empty string. Dropping it
    // would shift "Kelp" from position 2 to 1.
    Font_set_fontNames(self, ScriptingNames({"Reef", nullptr, "Kelp"}));
    ASSERT_EQ(3u, font->m_FontNames.size());
    EXPECT_EQ("", font->m_FontNames[1]);
    EXPECT_EQ((std::vector<std::string>{"Reef", "", "Kelp"}), NamesOf(Font_get_fontNames(self)));
    // A null array counts as an empty list and does not raise.
    Font_set_fontNames(self, nullptr);
    EXPECT_TRUE(font->m_FontNames.empty());
}

TEST_F(FontInternalCalls, MetricsAndCharacterTest)
{
    Font* font = nullptr;
    System::Object* self = WrappedDynamicFont(font);
    // Both fractions are above one half, so the whole numbers expected below show that the natives
    // cut the fraction off: 14.85 gives 14 and 18.625 gives 18, where rounding would give 15 and
    // 19.
    font->m_Ascent = 14.85f;
    font->m_LineSpacing = 18.625f;
    font->m_FontSize = 16;
    EXPECT_TRUE(Font_get_dynamic(self));
    EXPECT_EQ(14, Font_get_ascent(self));
    EXPECT_EQ(18, Font_get_lineHeight(self));
    EXPECT_EQ(16, Font_get_fontSize(self));
    // No character record was added, so a dynamic font answers from the code alone: 'A' is 65 and
    // passes, tab is 9 and lies below the space character.
    EXPECT_TRUE(Font_HasCharacter(self, u'A'));
    EXPECT_FALSE(Font_HasCharacter(self, u'\t'));
    // No material was assigned, and the native answers null for that without raising.
    EXPECT_EQ(nullptr, Font_get_material(self));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Font_get_fontSize(nullptr); }));
}

TEST_F(FontInternalCalls, FontsMadeFromScriptAreBoundToTheirWrappers)
{
    // The wrapper exists before its font. The native makes the font and binds it to the object
    // passed in, which is why the conversion back to a Font pointer works afterwards.
    System::Object* fresh = CreateScriptingObjectForClassID(kClassFont);
    ASSERT_NE(nullptr, fresh);
    Font_Internal_CreateFont(fresh, CreateScriptingString("Pixel"));
    Font* made = ScriptingArgumentToNative<Font>(fresh);
    ASSERT_NE(nullptr, made);
    m_Objects.push_back(made->GetInstanceID());
    EXPECT_STREQ("Pixel", made->GetName());
    EXPECT_FALSE(Font_get_dynamic(fresh));

    // The same order holds for a dynamic font: wrapper first, then the native that makes the font
    // from a list of names and a size.
    System::Object* dynamicWrapper = CreateScriptingObjectForClassID(kClassFont);
    Font_Internal_CreateDynamicFont(dynamicWrapper, ScriptingNames({"DejaVu Sans"}), 20);
    Font* dynamicFont = ScriptingArgumentToNative<Font>(dynamicWrapper);
    ASSERT_NE(nullptr, dynamicFont);
    m_Objects.push_back(dynamicFont->GetInstanceID());
    m_Objects.push_back(dynamicFont->m_Texture.GetInstanceID());
    // The texture and material are separate objects made along with the font, so they need their
    // own entries. Their IDs are taken now because the test clears the font's material reference
    // further down.
    m_Objects.push_back(dynamicFont->m_DefaultMaterial.GetInstanceID());
    EXPECT_TRUE(Font_get_dynamic(dynamicWrapper));
    EXPECT_EQ(20, Font_get_fontSize(dynamicWrapper));
    // This compares references: the getter has to return the one wrapper that stands for the
    // material, not a new object.
    EXPECT_EQ(GetOrCreateScriptingWrapper(dynamicFont->m_DefaultMaterial.Dereference()),
              Font_get_material(dynamicWrapper));
    // Null clears the stored reference to ID 0. TearDown can still delete the material by the ID
    // noted above.
    Font_set_material(dynamicWrapper, nullptr);
    EXPECT_EQ(0, dynamicFont->m_DefaultMaterial.GetInstanceID());
}

// Returns a reference into the array's own storage, so writing through it changes the managed
// array. It steps by the native record size, which is right as long as the layout test below
// holds.
ScriptingCharacterInfo& RecordAt(System::Array* array, int i)
{
    return *static_cast<ScriptingCharacterInfo*>(ScriptingArrayElementAddress(array, i, sizeof(ScriptingCharacterInfo)));
}

TEST(FontCharacterRecords, TheNativeRecordIsTheManagedCharacterInfoFieldForField)
{
    zm::ClassRecord* managed = GetScriptingManager().GetCommonClasses().characterInfo;
    ASSERT_NE(nullptr, managed);
    // Natives and RecordAt step through managed arrays by the native size. A difference of even
    // one byte would misplace the records after the first.
    EXPECT_EQ(int(sizeof(ScriptingCharacterInfo)), GetScriptingClassArrayElementSize(managed));
    // Managed offsets need not start at zero, so positions are measured from the index field. The
    // comparison therefore takes index to be the first member of the native record.
    const uint32_t base = GetScriptingFieldOffset(FindScriptingField(managed, "index"));
    const struct
    {
        const char* name;
        size_t offset;
    } fields[] = {{"uv", offsetof(ScriptingCharacterInfo, uv)},       {"vert", offsetof(ScriptingCharacterInfo, vert)},
                  {"width", offsetof(ScriptingCharacterInfo, width)}, {"size", offsetof(ScriptingCharacterInfo, size)},
                  {"style", offsetof(ScriptingCharacterInfo, style)}, {"flipped", offsetof(ScriptingCharacterInfo, flipped)},
                  {"ascent", offsetof(ScriptingCharacterInfo, ascent)}};
    for (const auto& field : fields)
        EXPECT_EQ(field.offset, GetScriptingFieldOffset(FindScriptingField(managed, field.name)) - base) << field.name;
}

TEST_F(FontInternalCalls, CharacterRecordsGoOutWithTheAscentAndComeBackIntoTheTables)
{
    Font* font = nullptr;
    System::Object* self = WrappedDynamicFont(font);
    // Turns the wrapped font into a static one without case conversion, so 'A' and 'B' are looked
    // up as they are.
    font->m_ConvertCase = 0;
    font->m_Ascent = 12.9f;
    CharacterInfo a;
    // Records hold the code minus the font's start offset, the same subtraction that a lookup
    // applies.
    a.index = 'A' - font->m_AsciiStartOffset;
    a.uv = Rectf{0.5f, 0.25f, 0.125f, 0.0625f};
    a.vert = Rectf{1, -2, 9, -11};
    a.width = 10;
    a.flipped = true;
    // Any value but zero will do: it makes the loss of the stamp visible after the way back in.
    a.lastUsedFrame = 7;
    font->m_CharacterRects = {a};
    // The lookup tables are built from m_CharacterRects, so they must be rebuilt after a direct
    // write to the list.
    font->CacheRects();

    System::Array* out = Font_get_characterInfo(self);
    ASSERT_EQ(1, GetScriptingArrayLength(out));
    EXPECT_EQ(int32_t(a.index), RecordAt(out, 0).index);
    EXPECT_EQ(a.uv, RecordAt(out, 0).uv);
    EXPECT_EQ(a.vert, RecordAt(out, 0).vert);
    EXPECT_EQ(10.0f, RecordAt(out, 0).width);
    EXPECT_TRUE(RecordAt(out, 0).flipped);
    // The ascent comes from the font, not from the record, and is cut to a whole number: 12.9
    // gives 12.
    EXPECT_EQ(12, RecordAt(out, 0).ascent);

    // Back in under another code: the tables follow, the frame stamp does not come along.
    RecordAt(out, 0).index = int32_t('B' - font->m_AsciiStartOffset);
    // The setter brings the tables up to date itself, so no CacheRects call follows here.
    Font_set_characterInfo(self, out);
    ASSERT_EQ(1u, font->m_CharacterRects.size());
    EXPECT_EQ(0, font->m_CharacterRects[0].lastUsedFrame);
    // The old code has to be gone as well. A setter that only added entries would still find 'A'.
    EXPECT_FALSE(font->HasCharacterForSizeStyle('A', 0, 0));
    EXPECT_TRUE(font->HasCharacterForSizeStyle('B', 0, 0));
    Font_set_characterInfo(self, nullptr);
    EXPECT_TRUE(font->m_CharacterRects.empty());
    EXPECT_FALSE(font->HasCharacterForSizeStyle('B', 0, 0));
}

TEST_F(FontInternalCalls, GetCharacterInfoFillsTheRecordOnlyForACharacterTheFontHas)
{
    Font* font = nullptr;
    System::Object* self = WrappedDynamicFont(font);
    font->m_FontSize = 16;
    font->m_Ascent = 14.85f;
    // GetCharacterAdvance multiplies by the kerning factor; a factor of 1 keeps the advance of 11
    // unchanged.
    font->m_Kerning = 1.0f;
    // The entry is stored under size 20 and style 2, and both must match along with the code for a
    // lookup to find it.
    font->AddCharacterInfoEntry(Rectf{0, 0, 0.25f, 0.25f}, Rectf{1, -1, 9, -12}, 'A', false, 20, 2, 11.0f);

    ScriptingCharacterInfo info{};
    // A marker no lookup here would produce, so a write on a miss would show.
    info.index = -5;
    // Two ways to miss: the right character at size 21 instead of 20, then a character that was
    // never added.
    EXPECT_FALSE(Font_GetCharacterInfo(self, u'A', &info, 21, 2));
    EXPECT_FALSE(Font_GetCharacterInfo(self, u'Z', &info, 20, 2));
    EXPECT_EQ(-5, info.index); // untouched on a miss
    ASSERT_TRUE(Font_GetCharacterInfo(self, u'A', &info, 20, 2));
    EXPECT_EQ(int32_t('A'), info.index);
    EXPECT_EQ(20, info.size);
    EXPECT_EQ(2, info.style);
    EXPECT_EQ((Rectf{1, -1, 9, -12}), info.vert);
    EXPECT_EQ((Rectf{0, 0, 0.25f, 0.25f}), info.uv);
    EXPECT_EQ(11.0f, info.width);
    EXPECT_EQ(14, info.ascent);
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Font_GetCharacterInfo(nullptr, u'A', &info, 0, 0); }));
}

TEST_F(FontInternalCalls, InstalledNamesComeFromTheFontEngine)
{
    // The expected list is whatever the engine reports on this machine, so the test needs no
    // particular font installed. Count and order must both agree.
    const std::vector<std::string> names = NamesOf(Font_GetOSInstalledFontNames());
    std::vector<EngineString> expected;
    GetOSInstalledFontNames(expected);
    ASSERT_EQ(expected.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(expected[i].c_str(), names[i]);
}

TEST(FontModule, RegistrationBindsEveryFontKey)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    // A set counts a key once even if the registration lists it twice. The rfind call with
    // position 0 is a test for the prefix.
    std::set<std::string> keys;
    for (const std::string& key : bound)
        if (key.rfind("ZentuEngine.Font::", 0) == 0)
            keys.insert(key);
    // The engine API's Font has 16 internal calls.
    EXPECT_EQ(16u, keys.size());
}
} // namespace
