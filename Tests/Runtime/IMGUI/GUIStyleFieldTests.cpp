// Script fields of GUIStyle and RectOffset: they travel as the native style and offset records in every
// transfer kind (streamed write and read, type tree and the tree-driven read, reference remapping), a
// style's references pass through the remapper, and cut data never crashes a reader.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

// Sends a script object with style and offset fields, single and in arrays, through
// TransferScriptFields with different transfer objects and checks what arrives. PopulatedScript
// supplies known values, WriteFields turns them into bytes, and ReadFields or ReadThroughTree
// fills a fresh script from those bytes for ExpectPopulated to compare. The tree-driven read also
// needs the description that ScriptTree makes. Remapping instead changes the populated script in
// place, and the last test feeds shortened bytes to both readers.
ZM_DEFINE_IMAGE(GUIStyleFieldTestImage, "GUIStyleFieldTests");

namespace
{
class StyledScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(StyledScript, ZentuEngine::MonoBehaviour)
public:
    ZentuEngine::GUIStyle* style;
    zm::Array<ZentuEngine::GUIStyle*>* styles;
    ZentuEngine::RectOffset* offset;
    zm::Array<ZentuEngine::RectOffset*>* offsets;
    int32_t after; // shows that what follows the records is still in step
};

// The order of this list matters to the tests: style comes first, so its name's length is at the
// very start of the written bytes, and after comes last, so a record read with the wrong size
// shows up there.
ZM_BEGIN_CLASS(StyledScript, GUIStyleFieldTestImage, "", "StyledScript")
    ZM_FIELD(style, zm::FieldAttr::Public)
    ZM_FIELD(styles, zm::FieldAttr::Public)
    ZM_FIELD(offset, zm::FieldAttr::Public)
    ZM_FIELD(offsets, zm::FieldAttr::Public)
    ZM_FIELD(after, zm::FieldAttr::Public)
ZM_END_CLASS()

constexpr int32_t kBackground = 1234;
// Differs from kBackground and kFont so that a reference that lands in the wrong slot is noticed.
constexpr int32_t kOnBackground = 99;
constexpr int32_t kFont = 77;

ZentuEngine::GUIStyle* NewStyle()
{
    auto* style = zm::New<ZentuEngine::GUIStyle>();
    style->ctor();
    return style;
}

ZentuEngine::RectOffset* NewOffset(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    auto* offset = zm::New<ZentuEngine::RectOffset>();
    // The object has to be constructed before the next step, which writes the four sides through
    // m_Ptr.
    offset->ctor();
    *static_cast<RectOffset*>(offset->m_Ptr) = RectOffset{left, right, top, bottom};
    return offset;
}

StyledScript* NewScript()
{
    return static_cast<StyledScript*>(CreateScriptingObject(StyledScript::StaticClass()));
}

// Sets values that differ from a fresh style's and leaves one element of each array null.
// ExpectPopulated repeats these values as literals, so a change here needs the same change there.
StyledScript* PopulatedScript()
{
    StyledScript* script = NewScript();
    script->style = NewStyle();
    // A reference to the native record behind the managed object, so the assignments below change
    // the style that the script field holds.
    GUIStyle& style = *script->style->GetNativeStyle();
    style.m_Name = "panel";
    style.m_States[0] = {kBackground, ColorRGBA(0.25f, 0.5f, 0.75f, 1)};
    style.m_States[4].background = kOnBackground;
    style.m_Offsets[GUIStyle::kPadding] = RectOffset{1, 2, 3, 4};
    style.m_Font = kFont;
    style.m_FontSize = 13;
    style.m_WordWrap = true;
    style.m_ContentOffset = Vector2f(2, -2);
    style.m_FixedWidth = 5;
    style.m_StretchHeight = true;
    // Only element 0 is filled. Element 1 stays null to cover the write of a missing style.
    script->styles = zm::Array<ZentuEngine::GUIStyle*>::New(2);
    script->styles->Data()[0] = NewStyle();
    script->styles->Data()[0]->GetNativeStyle()->m_Alignment = 4;
    script->offset = NewOffset(5, 6, 7, 8);
    // Here element 0 is the null one, so a filled record follows the missing one and shows whether
    // the reader is still in step.
    script->offsets = zm::Array<ZentuEngine::RectOffset*>::New(2);
    script->offsets->Data()[1] = NewOffset(-1, 0, 0, 9);
    script->after = 42;
    return script;
}

// Returns void because the ASSERT macros need it. They leave only this function, and they guard
// the pointers that the following lines dereference.
void ExpectPopulated(StyledScript* copy)
{
    ASSERT_NE(nullptr, copy->style);
    const GUIStyle& style = *copy->style->GetNativeStyle();
    EXPECT_EQ("panel", style.m_Name);
    EXPECT_EQ(kBackground, style.m_States[0].background);
    EXPECT_EQ(ColorRGBA(0.25f, 0.5f, 0.75f, 1), style.m_States[0].textColor);
    EXPECT_EQ(kOnBackground, style.m_States[4].background);
    // State 1 was never given a background, so a value here would mean that a neighbouring state's
    // reference had slipped into it.
    EXPECT_EQ(0, style.m_States[1].background);
    EXPECT_EQ(3, style.m_Offsets[GUIStyle::kPadding].top);
    EXPECT_EQ(4, style.m_Offsets[GUIStyle::kPadding].bottom);
    EXPECT_EQ(kFont, style.m_Font);
    EXPECT_EQ(13, style.m_FontSize);
    EXPECT_TRUE(style.m_WordWrap);
    // PopulatedScript does not touch m_RichText, so this checks that a default of true also
    // survives the trip.
    EXPECT_TRUE(style.m_RichText);
    EXPECT_EQ(-2.0f, style.m_ContentOffset.y);
    EXPECT_EQ(5.0f, style.m_FixedWidth);
    EXPECT_TRUE(style.m_StretchHeight);
    // The clip offset is never stored.
    EXPECT_EQ(0.0f, style.m_ClipOffset.x);

    ASSERT_NE(nullptr, copy->styles);
    ASSERT_EQ(2, copy->styles->Length());
    EXPECT_EQ(4, copy->styles->Data()[0]->GetNativeStyle()->m_Alignment);
    // A null element is stored as the default style and comes back as one.
    ASSERT_NE(nullptr, copy->styles->Data()[1]);
    EXPECT_TRUE(copy->styles->Data()[1]->GetNativeStyle()->m_StretchWidth);

    ASSERT_NE(nullptr, copy->offset);
    EXPECT_EQ(5, copy->offset->get_left());
    EXPECT_EQ(8, copy->offset->get_bottom());
    ASSERT_NE(nullptr, copy->offsets);
    ASSERT_EQ(2, copy->offsets->Length());
    ASSERT_NE(nullptr, copy->offsets->Data()[0]);
    // The null offset comes back as an object with zero sides, in the same way as the null style
    // comes back as a default one.
    EXPECT_EQ(0, copy->offsets->Data()[0]->get_left());
    EXPECT_EQ(-1, copy->offsets->Data()[1]->get_left());
    EXPECT_EQ(9, copy->offsets->Data()[1]->get_bottom());
    EXPECT_EQ(42, copy->after);
}

// Writes the fields into block memory and joins the blocks into one vector. The size is taken from
// the cursor before writing is completed.
std::vector<uint8_t> WriteFields(System::Object* instance)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    TransferScriptFields(writer, instance, StyledScript::StaticClass(), nullptr);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    // Whole blocks are copied until the last one, where only the remaining size - at bytes are
    // taken, so that neither the vector is overrun nor unused block space included.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// True when the read neither failed nor stopped short of the end.
bool ReadFields(const std::vector<uint8_t>& bytes, System::Object* instance)
{
    ByteVectorCacher cacher(bytes, 64);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFields(reader, instance, StyledScript::StaticClass(), nullptr);
    // The failure flag is fetched before EndRead closes the read. Both conditions are needed: a
    // reader can stay free of errors and still leave bytes unread.
    bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}

// Builds the description from a fresh script, while the bytes it is later used with come from a
// populated one. The layout must therefore not depend on the field values.
TypeTree ScriptTree()
{
    TypeTree tree(kMemSerialization);
    TypeTreeBuilder builder(tree, kNoTransferFlags, nullptr, 0);
    // ReadThroughTree enters a field with this same name and type. If the two differed, it could
    // find the field missing and read nothing.
    builder.EnterField("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    TransferScriptFields(builder, NewScript(), StyledScript::StaticClass(), nullptr);
    builder.LeaveField();
    return tree;
}

void ReadThroughTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, System::Object* instance)
{
    ByteVectorCacher cacher(bytes, 64);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, bytes.size(), kNoTransferFlags, kMemSerialization).InitRead(cacher, 0, bytes.size());
    // A missing root leaves the instance untouched, and LeaveField is called only for a field that
    // was entered.
    if (reader.EnterField("Base", "MonoBehaviour", nullptr, true) != SafeReader::kFieldMissing)
    {
        TransferScriptFields(reader, instance, StyledScript::StaticClass(), nullptr);
        reader.LeaveField();
    }
    reader.GetCachedReader().EndRead();
}

TEST(GUIStyleField, StylesAndOffsetsSurviveTheStreamedWriteAndRead)
{
    std::vector<uint8_t> bytes = WriteFields(PopulatedScript());
    StyledScript* copy = NewScript();
    ASSERT_TRUE(ReadFields(bytes, copy));
    ExpectPopulated(copy);
}

TEST(GUIStyleField, TheTypeTreeDescribesTheRecordsAndTheTreeDrivenReadFindsThem)
{
    TypeTree tree = ScriptTree();
    // The first node of each name: the single fields come before the arrays.
    std::map<std::string, std::string> types;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, uint32_t(i));
        // emplace keeps the entry that is already there, so later nodes with a repeated name do
        // not replace the first. A name absent from the tree yields an empty string below and
        // fails its comparison.
        types.emplace(node.Name(), node.TypeName());
    }
    EXPECT_EQ("GUIStyle", types["style"]);
    EXPECT_EQ("GUIStyleState", types["m_Normal"]);
    EXPECT_EQ("PPtr<Texture2D>", types["m_Background"]);
    EXPECT_EQ("PPtr<Font>", types["m_Font"]);
    EXPECT_EQ("RectOffset", types["offset"]);
    EXPECT_EQ("vector", types["styles"]);

    StyledScript* copy = NewScript();
    ReadThroughTree(tree, WriteFields(PopulatedScript()), copy);
    ExpectPopulated(copy);
}

// Answers every reference with its ID plus 1000 and records what it was asked.
struct ShiftFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        asked.push_back(instanceID);
        // Zero stays zero, so an unset reference remains unset, while 1234 becomes 2234. The shift
        // makes a remapped ID easy to tell from the old one.
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
    std::vector<int32_t> asked;
};

TEST(GUIStyleField, RemappingPassesTheStateBackgroundsAndTheFont)
{
    StyledScript* script = PopulatedScript();
    ShiftFunctor functor;
    PPtrRemapper remapper(kNoTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    // Three styles pass through: the single field and two array elements, the null one included.
    // With nine references each, the functor is asked 3 * 9 = 27 times.
    TransferScriptFields(remapper, script, StyledScript::StaticClass(), nullptr);

    // Eight backgrounds and the font for the field, then for each array element.
    ASSERT_EQ(27u, functor.asked.size());
    // The first nine requests belong to the single field: the states in index order, then the
    // font. Unset references are asked about too, as zeros.
    EXPECT_EQ((std::vector<int32_t>{kBackground, 0, 0, 0, kOnBackground, 0, 0, 0, kFont}),
              std::vector<int32_t>(functor.asked.begin(), functor.asked.begin() + 9));
    const GUIStyle& style = *script->style->GetNativeStyle();
    EXPECT_EQ(kBackground + 1000, style.m_States[0].background);
    EXPECT_EQ(kOnBackground + 1000, style.m_States[4].background);
    EXPECT_EQ(kFont + 1000, style.m_Font);
    EXPECT_EQ("panel", style.m_Name);
    // The null element received a style.
    EXPECT_NE(nullptr, script->styles->Data()[1]);
}

TEST(GUIStyleField, CutDataFailsTheReadersWithoutHarm)
{
    const std::vector<uint8_t> bytes = WriteFields(PopulatedScript());
    const TypeTree tree = ScriptTree();
    ConsoleCapture console; // the readers report the corruption
    // Three bytes end inside the four-byte length of the first name, and size - 5 drops the whole
    // of after plus one byte before it. The other cuts fall at the start, at byte 40 and halfway.
    for (size_t size : {size_t(0), size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 5})
    {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(size));
        EXPECT_FALSE(ReadFields(cut, NewScript())) << size;
        // Nothing is asserted about this read's result; the test only requires that it returns.
        ReadThroughTree(tree, cut, NewScript());
    }
    // A name longer than the data.
    std::vector<uint8_t> longName = bytes;
    // Positive as a signed 32-bit number, so a check for negative lengths would not catch it. The
    // reader has to compare the length with the data that is left.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(longName.data(), &huge, 4);
    EXPECT_FALSE(ReadFields(longName, NewScript()));
}
} // namespace
