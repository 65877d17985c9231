// The text generator's natives: population through the text module's layout (a fake fills the
// record) and without a font, counts and extents, the list forms that reuse a long enough array,
// the array forms, the disposal that clears the field, and the module's registration.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/NativeHolders.h"
#include "Managed/ZentuEngine/UIValueTypes.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextGeneratorInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
using System::Collections::Generic::List;

// Lays out one vertex, character and line per byte of the text, with the extents at (10, 20).
class FakeTextGeneration : public TextGeneration
{
public:
    void Populate(TextGeneratorRecord& record, const TextGenerationSettings& settings) override
    {
        // Kept so that a test can compare what the native passed on.
        last = settings;
        const size_t n = settings.text.size();
        record.vertices.resize_uninitialized(n);
        record.characters.resize_uninitialized(n);
        record.lines.resize_uninitialized(n);
        for (size_t i = 0; i < n; ++i)
        {
            record.vertices[i] = UIVertex{};
            record.vertices[i].position = Vector3f(float(i), 0, 0);
            record.vertices[i].color = settings.color;
            record.characters[i] = UICharInfo{Vector2f(float(i), 0), 7};
            record.lines[i] = UILineInfo{int32_t(i), 12};
        }
        record.vertexCount = int32_t(n);
        record.extents = Vector2f(10, 20);
        record.fontSizeUsedForBestFit = settings.fontSize;
        // Empty text leaves an invalid record, though its counts and extents are filled in.
        record.valid = n > 0;
    }
    TextGenerationSettings last{};
};

// Mirrors the start of the managed list's layout. The order and widths must match it, because
// FieldsOf copies the raw bytes over this struct.
struct ListFields
{
    System::Array* items;
    int32_t size;
    int32_t version;
};

// Gives a snapshot: the fields follow the object header and are copied out, so it has to be called
// again after a native changes the list.
ListFields FieldsOf(System::Object* list)
{
    ListFields fields;
    std::memcpy(&fields, reinterpret_cast<char*>(list) + zm::kObjectHeaderSize, sizeof(fields));
    return fields;
}

class TextGeneratorInternalCalls : public InternalCallTest
{
protected:
    void SetUp() override
    {
        SetTextGeneration(&m_Layout);
        m_Generator = zm::New<ZentuEngine::Gradient>(); // any object with a pointer first stands in
        // Puts the native record's pointer into the object's first field, which is where Record()
        // reads it.
        TextGenerator_Init(m_Generator);
    }
    void TearDown() override
    {
        // The generator is disposed while the base fixture is still up, and the layout pointer is
        // cleared because it points at a member of this fixture, which is about to be destroyed.
        TextGenerator_Dispose_cpp(m_Generator);
        SetTextGeneration(nullptr);
        InternalCallTest::TearDown();
    }
    // The arguments after the color are, in order, font size, line spacing, scale factor, style,
    // rich text, best fit, smallest and largest size, vertical and horizontal overflow, bounds
    // update, anchor, extents, pivot and out-of-bounds generation. The first test below checks
    // each of these values, so a change here needs one there.
    bool Populate(const char* text, System::Object* font, const ColorRGBA& color = ColorRGBA(1, 1, 1, 1))
    {
        return TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(m_Generator, CreateScriptingString(text), font,
                                                                 &color, 14, 1.5f, 2.0f, 1, true, false, 10, 40, 1, 0,
                                                                 true, 4, 100, 50, 0.5f, 0.25f, false);
    }
    TextGeneratorRecord& Record() { return *static_cast<TextGeneratorRecord*>(static_cast<ZentuEngine::Gradient*>(m_Generator)->m_Ptr); }

    FakeTextGeneration m_Layout;
    System::Object* m_Generator = nullptr;
};

TEST_F(TextGeneratorInternalCalls, PopulationPassesTheSettingsAndReportsTheLayoutsResult)
{
    System::Object* font = WrapperOf(NewGameObject("font stand-in"));
    EXPECT_TRUE(Populate("abc", font, ColorRGBA(2, -1, 0.5f, 1)));
    const TextGenerationSettings& s = m_Layout.last;
    EXPECT_EQ("abc", std::string(s.text.c_str()));
    // 2 is clamped to 1 and gives 255, -1 is clamped to 0, and 0.5 gives 127.5, which rounds to
    // 128.
    EXPECT_EQ(PackedColorRGBA(255, 0, 128, 255), s.color) << "channels clamped to 0..1";
    EXPECT_EQ(14, s.fontSize);
    EXPECT_EQ(1, s.fontStyle);
    EXPECT_TRUE(s.richText);
    EXPECT_FALSE(s.resizeTextForBestFit);
    EXPECT_EQ(1.5f, s.lineSpacing);
    EXPECT_EQ(2.0f, s.scaleFactor);
    EXPECT_EQ(10, s.minSize);
    EXPECT_EQ(40, s.maxSize);
    EXPECT_EQ(1, s.verticalOverflow);
    EXPECT_EQ(0, s.horizontalOverflow);
    EXPECT_TRUE(s.updateBounds);
    EXPECT_EQ(4, s.anchor);
    EXPECT_EQ(Vector2f(100, 50), s.extents);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), s.pivot);
    EXPECT_FALSE(s.generateOutOfBounds);

    EXPECT_EQ(3, TextGenerator_get_vertexCount(m_Generator));
    EXPECT_EQ(3, TextGenerator_get_characterCount(m_Generator));
    EXPECT_EQ(3, TextGenerator_get_lineCount(m_Generator));
    EXPECT_EQ(14, TextGenerator_get_fontSizeUsedForBestFit(m_Generator));
    // Filled with 9 so that a component the call fails to write would be noticed.
    Rectf extents{9, 9, 9, 9};
    TextGenerator_INTERNAL_get_rectExtents(m_Generator, &extents);
    EXPECT_EQ((Rectf{0, 0, 10, 20}), extents);

    // Without a font the layout is not asked: counts read 0, but the arrays keep what they held.
    EXPECT_FALSE(Populate("xyz!", nullptr));
    EXPECT_EQ(0, TextGenerator_get_vertexCount(m_Generator));
    EXPECT_EQ(0, TextGenerator_get_characterCount(m_Generator));
    // The array form goes by the count, which is now 0.
    EXPECT_EQ(0, GetScriptingArrayLength(TextGenerator_GetVerticesArray(m_Generator)));
    auto* vertices = zm::New<List<ZentuEngine::UIVertex>>();
    vertices->ctor();
    // The list form goes by the stored array instead, so it still returns the three vertices of
    // "abc".
    TextGenerator_GetVerticesInternal(m_Generator, vertices);
    EXPECT_EQ(3, vertices->get_Count());
}

TEST_F(TextGeneratorInternalCalls, ListFormsReuseALongEnoughArrayAndReplaceAShortOne)
{
    System::Object* font = WrapperOf(NewGameObject("font stand-in"));
    ASSERT_TRUE(Populate("ab", font));

    auto* lines = zm::New<List<ZentuEngine::UILineInfo>>();
    // Five filled elements are more than the two lines of "ab", so the test can see both the reuse
    // of the array and what is left beyond the new size.
    lines->ctor(5);
    for (int i = 0; i < 5; ++i)
        lines->Add(ZentuEngine::UILineInfo{99, 99});
    const ListFields before = FieldsOf(lines);
    TextGenerator_GetLinesInternal(m_Generator, lines);
    ListFields after = FieldsOf(lines);
    EXPECT_EQ(before.items, after.items) << "no new array for a list that is long enough";
    EXPECT_EQ(2, after.size);
    // A managed list's enumerators compare this number to notice changes, so each fill has to
    // raise it, even one that keeps the same array.
    EXPECT_EQ(before.version + 1, after.version);
    const auto* items = static_cast<ZentuEngine::UILineInfo*>(ScriptingArrayElementAddress(after.items, 0, 8));
    EXPECT_EQ(0, items[0].startCharIdx);
    EXPECT_EQ(1, items[1].startCharIdx);
    EXPECT_EQ(12, items[1].height);
    EXPECT_EQ(99, items[2].startCharIdx) << "elements past the count are left as they were";
    TextGenerator_GetLinesInternal(m_Generator, lines);
    EXPECT_EQ(before.version + 2, FieldsOf(lines).version);

    auto* characters = zm::New<List<ZentuEngine::UICharInfo>>();
    // A capacity of 1 is too short for two characters and forces a new array.
    characters->ctor(1);
    TextGenerator_GetCharactersInternal(m_Generator, characters);
    ListFields grown = FieldsOf(characters);
    EXPECT_EQ(2, GetScriptingArrayLength(grown.items)) << "a new array of exactly the count";
    EXPECT_EQ(2, grown.size);
    // The last argument is the element size: two floats of cursor position and one of width make
    // 12 bytes.
    EXPECT_EQ(7.0f, static_cast<ZentuEngine::UICharInfo*>(ScriptingArrayElementAddress(grown.items, 1, 12))->charWidth);

    // A null list is refused before the generator is looked at.
    const std::string refused = "System.ArgumentException: The results list cannot be null";
    EXPECT_EQ(refused, RaisedBy([&] { TextGenerator_GetVerticesInternal(m_Generator, nullptr); }));
    // Both arguments are null and the list's error wins, which shows the order of the two checks.
    EXPECT_EQ(refused, RaisedBy([&] { TextGenerator_GetLinesInternal(nullptr, nullptr); }));
    EXPECT_EQ("System.NullReferenceException: GetRef",
              RaisedBy([&] { TextGenerator_GetCharactersInternal(nullptr, characters); }));
}

TEST_F(TextGeneratorInternalCalls, ArrayFormsHoldTheValidCounts)
{
    System::Object* font = WrapperOf(NewGameObject("font stand-in"));
    ASSERT_TRUE(Populate("abcd", font));
    System::Array* vertices = TextGenerator_GetVerticesArray(m_Generator);
    ASSERT_EQ(4, GetScriptingArrayLength(vertices));
    // With 60-byte elements, vertex 3 lies 180 bytes past the first. Its x is 3 because the fake
    // places each vertex at its own index.
    EXPECT_EQ(3.0f, static_cast<ZentuEngine::UIVertex*>(ScriptingArrayElementAddress(vertices, 3, 60))->position.x);
    EXPECT_EQ(4, GetScriptingArrayLength(TextGenerator_GetCharactersArray(m_Generator)));
    EXPECT_EQ(4, GetScriptingArrayLength(TextGenerator_GetLinesArray(m_Generator)));
    // A layout that claims more vertices than it made is held to what it made.
    Record().vertexCount = 9;
    EXPECT_EQ(4, GetScriptingArrayLength(TextGenerator_GetVerticesArray(m_Generator)));
}

TEST_F(TextGeneratorInternalCalls, WithoutALayoutPopulationProducesNothing)
{
    // Replaces the layout that SetUp installed; the font is valid, so only the absent layout can
    // make the population fail.
    SetTextGeneration(nullptr);
    System::Object* font = WrapperOf(NewGameObject("font stand-in"));
    EXPECT_FALSE(Populate("abc", font));
    EXPECT_EQ(0, TextGenerator_get_lineCount(m_Generator));
}

TEST_F(TextGeneratorInternalCalls, DisposeClearsTheFieldSoASecondDisposeAndLaterCallsAreSafe)
{
    // Uses a generator of its own, so m_Generator is still intact for TearDown to dispose.
    System::Object* generator = zm::New<ZentuEngine::Gradient>();
    TextGenerator_Init(generator);
    TextGenerator_Dispose_cpp(generator);
    // The null pointer is what the second dispose finds, and what makes the later count call raise
    // an exception instead of using a freed record.
    EXPECT_EQ(nullptr, static_cast<ZentuEngine::Gradient*>(generator)->m_Ptr);
    TextGenerator_Dispose_cpp(generator);
    TextGenerator_Dispose_cpp(nullptr);
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { TextGenerator_get_vertexCount(generator); }));
}

TEST(TextModule, RegistrationBindsEveryTextGeneratorKey)
{
    // Keys go through a set, so one bound twice counts once.
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    std::set<std::string> keys(bound.begin(), bound.end());
    size_t generatorKeys = 0;
    // The class part is compared whole, so a class whose name only begins the same way is not
    // counted. Each match adds 1.
    for (const std::string& key : keys)
        generatorKeys += std::string(InternalCallClassPart(key.c_str()).c_str()) == "TextGenerator";
    // This number has to change whenever a text generator native is added or removed.
    EXPECT_EQ(14u, generatorKeys);
}
} // namespace
