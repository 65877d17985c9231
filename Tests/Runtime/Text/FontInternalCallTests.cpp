// The font natives, called with wrappers bound to engine fonts: names in and out as managed string
// arrays, fonts made from script, the metrics and the character test, and the module's registration.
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
std::vector<std::string> NamesOf(System::Array* array)
{
    std::vector<std::string> names;
    for (int i = 0; i < GetScriptingArrayLength(array); ++i)
        names.push_back(Text(reinterpret_cast<System::String*>(GetScriptingArrayReferenceElement(array, i))));
    return names;
}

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
    Font_set_fontNames(self, ScriptingNames({"Reef", nullptr, "Kelp"}));
    ASSERT_EQ(3u, font->m_FontNames.size());
    EXPECT_EQ("", font->m_FontNames[1]);
    EXPECT_EQ((std::vector<std::string>{"Reef", "", "Kelp"}), NamesOf(Font_get_fontNames(self)));
    Font_set_fontNames(self, nullptr);
    EXPECT_TRUE(font->m_FontNames.empty());
}

TEST_F(FontInternalCalls, MetricsAndCharacterTest)
{
    Font* font = nullptr;
    System::Object* self = WrappedDynamicFont(font);
    font->m_Ascent = 14.85f;
    font->m_LineSpacing = 18.625f;
    font->m_FontSize = 16;
    EXPECT_TRUE(Font_get_dynamic(self));
    EXPECT_EQ(14, Font_get_ascent(self));
    EXPECT_EQ(18, Font_get_lineHeight(self));
    EXPECT_EQ(16, Font_get_fontSize(self));
    EXPECT_TRUE(Font_HasCharacter(self, u'A'));
    EXPECT_FALSE(Font_HasCharacter(self, u'\t'));
    EXPECT_EQ(nullptr, Font_get_material(self));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Font_get_fontSize(nullptr); }));
}

TEST_F(FontInternalCalls, FontsMadeFromScriptAreBoundToTheirWrappers)
{
    System::Object* fresh = CreateScriptingObjectForClassID(kClassFont);
    ASSERT_NE(nullptr, fresh);
    Font_Internal_CreateFont(fresh, CreateScriptingString("Pixel"));
    Font* made = ScriptingArgumentToNative<Font>(fresh);
    ASSERT_NE(nullptr, made);
    m_Objects.push_back(made->GetInstanceID());
    EXPECT_STREQ("Pixel", made->GetName());
    EXPECT_FALSE(Font_get_dynamic(fresh));

    System::Object* dynamicWrapper = CreateScriptingObjectForClassID(kClassFont);
    Font_Internal_CreateDynamicFont(dynamicWrapper, ScriptingNames({"DejaVu Sans"}), 20);
    Font* dynamicFont = ScriptingArgumentToNative<Font>(dynamicWrapper);
    ASSERT_NE(nullptr, dynamicFont);
    m_Objects.push_back(dynamicFont->GetInstanceID());
    m_Objects.push_back(dynamicFont->m_Texture.GetInstanceID());
    m_Objects.push_back(dynamicFont->m_DefaultMaterial.GetInstanceID());
    EXPECT_TRUE(Font_get_dynamic(dynamicWrapper));
    EXPECT_EQ(20, Font_get_fontSize(dynamicWrapper));
    EXPECT_EQ(GetOrCreateScriptingWrapper(dynamicFont->m_DefaultMaterial.Dereference()),
              Font_get_material(dynamicWrapper));
    Font_set_material(dynamicWrapper, nullptr);
    EXPECT_EQ(0, dynamicFont->m_DefaultMaterial.GetInstanceID());
}

TEST_F(FontInternalCalls, InstalledNamesComeFromTheFontEngine)
{
    const std::vector<std::string> names = NamesOf(Font_GetOSInstalledFontNames());
    std::vector<EngineString> expected;
    GetOSInstalledFontNames(expected);
    ASSERT_EQ(expected.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(expected[i].c_str(), names[i]);
}

TEST(FontModule, RegistrationBindsTheFontKeysAndListsTheOnesStillWaiting)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    std::set<std::string> keys;
    for (const std::string& key : bound)
        if (key.rfind("ZentuEngine.Font::", 0) == 0)
            keys.insert(key);
#define ZENTU_FONT_TEST_AWAITING(key) keys.insert(key);
    ZENTU_FONT_AWAITING_KEYS(ZENTU_FONT_TEST_AWAITING)
#undef ZENTU_FONT_TEST_AWAITING
    // The engine API's Font has 16 internal calls.
    EXPECT_EQ(16u, keys.size());
}
} // namespace
