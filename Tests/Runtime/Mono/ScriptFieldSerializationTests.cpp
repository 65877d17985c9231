// Script-field serialization: which fields get commands and in which shape, the bytes of the streamed
// write, the streamed read (also of corrupted data), reference remapping, the command cache under
// several threads, and cloning of a script behaviour.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Instantiate.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Tests/Runtime/Mono/ScriptFieldTestScripts.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
constexpr TransferKindKey kWriteKey{kScriptTransferStreamedWrite, 0};
constexpr TransferKindKey kReadKey{kScriptTransferStreamedRead, 0};
constexpr TransferKindKey kRemapKey{kScriptTransferRemap, 1};

// Makes only the managed instance, without adding a game object or a component. Tests that need an
// engine object with an instance ID go through NewBehaviour instead.
template <class T> T* NewScript()
{
    return static_cast<T*>(CreateScriptingObject(T::StaticClass()));
}

template <class T> zm::Array<T>* NewArray(std::initializer_list<T> values)
{
    auto* array = zm::Array<T>::New(int32_t(values.size()));
    std::copy(values.begin(), values.end(), array->Data());
    return array;
}

// Joins the writer's separate blocks into one run of bytes. Every block but the last is copied
// whole, and the minimum cuts the last one to what was written: a size of one block plus 10 bytes
// copies a full block and then 10 bytes. Size 0 gives an empty vector.
std::vector<uint8_t> CopyBlocks(BlockMemoryCacheWriter& blocks, uint64_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// Runs the streamed write on the instance and returns exactly the bytes it produced. Writing is
// not free of effects on the instance: callbacks run, and null nested class objects are replaced
// by new ones.
std::vector<uint8_t> WriteFields(System::Object* instance, MonoScriptCache* cache = nullptr,
                                 TransferFlags flags = kNoTransferFlags)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(flags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    TransferScriptFields(writer, instance, instance->GetClass(), cache);
    // The blocks have a fixed size and the last may be partly filled, so the cursor's position is
    // what tells CopyBlocks where the data ends.
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    return CopyBlocks(blocks, size);
}

// True when the read neither failed nor stopped short of the end.
bool ReadFields(const std::vector<uint8_t>& bytes, System::Object* instance, MonoScriptCache* cache = nullptr,
                uint64_t blockSize = 256)
{
    ByteVectorCacher cacher(bytes, blockSize);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFields(reader, instance, instance->GetClass(), cache);
    bool failed = reader.GetCachedReader().HasFailed();
    // Comparing the end position with the size catches a read that raised no failure but consumed
    // fewer bytes than were written, as happens when reader and writer disagree on the fields.
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}

// Little-endian bytes of the values, in order.
struct Bytes
{
    std::vector<uint8_t> data;
    // Copies the value as it lies in memory, so the result is little-endian only on a
    // little-endian machine. The type decides the width: Put<uint8_t>(1) adds one byte, while a
    // bare Put(1) would add four.
    template <class T> Bytes& Put(T value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    // Adds the characters alone. The length in front and the padding behind have to be put by the
    // caller.
    Bytes& Text(const char* text)
    {
        data.insert(data.end(), text, text + std::strlen(text));
        return *this;
    }
    Bytes& Zeros(size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
};

// Builds the list directly from the class, without a script cache, and returns the same list that
// was passed in so that the call can be nested in an expectation.
const SerializationCommandList& CollectList(zm::ClassRecord* klass, const ScriptFieldKind& kind,
                                            SerializationCommandList& list)
{
    CollectSerializableFields({klass, &GetScriptingManager().GetCommonClasses(), 0, &kind}, list, true);
    return list;
}

// Flattens a list into readable names. Commands of a nested class follow their parent in the same
// array, so they appear inline, and a command without a field is a callback, shown as "<before>"
// or "<after>".
std::vector<std::string> Names(const SerializationCommandList& list)
{
    std::vector<std::string> names;
    for (const SerializationCommand& command : list.commands)
        names.push_back(command.field ? command.fieldName : (command.before ? "<before>" : "<after>"));
    return names;
}

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Maps one ID to another and records what it was asked.
class MapFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        asked.push_back(instanceID);
        flags.push_back(metaFlags);
        return instanceID == from ? to : instanceID;
    }
    // With both left at 0 the functor maps every ID to itself, and the tests that set neither use
    // it just to run a remap pass.
    int32_t from = 0;
    int32_t to = 0;
    std::vector<int32_t> asked;
    std::vector<TransferMetaFlags> flags;
};

// Without writeBack the functor is still asked about the references, but the IDs it answers with
// are not stored in the fields.
void Remap(System::Object* instance, GenerateIDFunctor& functor, bool writeBack)
{
    PPtrRemapper remapper(kNoTransferFlags, writeBack);
    remapper.SetGenerateIDFunctor(&functor);
    TransferScriptFields(remapper, instance, instance->GetClass(), nullptr);
}

class ScriptFieldTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Objects are kept by ID and looked up again, because a test may have destroyed some of
        // them already. An ID that no longer finds an object is skipped.
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
    }

    // A script behaviour of the class on a new game object.
    MonoBehaviour& NewBehaviour(zm::ClassRecord* klass)
    {
        // Two behaviours of one class share a script, so it is created only for the first. A
        // script that already existed is not recorded and so is not destroyed by the fixture.
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
        {
            MonoScript* script = CreateMonoScriptForClass(klass);
            m_Objects.push_back(script->GetInstanceID());
        }
        GameObject& gameObject = CreateGameObjectWithHideFlags("diver", true, 0, "Transform", nullptr);
        // Game objects are put at the front and scripts at the back, so TearDown destroys the
        // behaviours before the scripts they depend on.
        m_Objects.insert(m_Objects.begin(), gameObject.GetInstanceID());
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return *static_cast<MonoBehaviour*>(added);
    }

    std::vector<int> m_Objects;
};

// ---- Selection and command lists ---------------------------------------------------------------------

TEST_F(ScriptFieldTest, BossListsHoldBasesCallbacksAndTheWaveSubList)
{
    MonoScriptCache* cache = AcquireScriptMethodCache(SfBoss::StaticClass(), 0);
    const SerializationCommandList* write = GetSerializationCommandList(cache, kWriteKey);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(Names(*write),
              (std::vector<std::string>{"<before>", "health", "home", "waves", "delay", "target", "<after>"}));
    // Index 3 is "waves", after "<before>", "health" and "home". Its sub-list length of 2 says
    // that the next two commands, "delay" and "target", belong to the element class SfWave and not
    // to the boss.
    EXPECT_EQ(write->commands[3].subListLength, 2u);
    EXPECT_STREQ(write->commands[3].valueClassName, "SfWave");
    EXPECT_EQ(write->commands[3].valueClass, SfWave::StaticClass());

    const SerializationCommandList* remap = GetSerializationCommandList(cache, kRemapKey);
    ASSERT_NE(remap, nullptr);
    EXPECT_EQ(Names(*remap), (std::vector<std::string>{"<before>", "waves", "target", "<after>"}));
    // A remap concerns references only, so "health", "home" and "delay" are gone. That moves
    // "waves" to index 1 and shortens its sub-list to "target".
    EXPECT_EQ(remap->commands[1].subListLength, 1u);

    // Built once: later requests find the same lists, whatever the kind.
    EXPECT_EQ(GetSerializationCommandList(cache, kWriteKey), write);
    EXPECT_NE(GetSerializationCommandList(cache, kReadKey), nullptr);
    // A kind for which no list is kept gives null, even on a cache whose other lists are built.
    EXPECT_EQ(GetSerializationCommandList(cache, {kScriptTransferSwappedRead, 0}), nullptr);
    ReleaseScriptCache(cache);
}

TEST_F(ScriptFieldTest, SelectionSkipsStaticReadonlyDottedDelegatesAndSelfTypedFields)
{
    ConsoleCapture console;
    SerializationCommandList list;
    CollectList(SfSelection::StaticClass(), kStreamedWriteScriptFieldKind, list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"kept", "flag", "letter", "tone", "mode", "node", "value"}));
    // The three values share 0x800. "flag" adds 0x100 to it and "letter" adds 0x2000000, while
    // "kept" at index 0 has nothing more.
    EXPECT_EQ(list.commands[1].metaFlags, 0x900u);
    EXPECT_EQ(list.commands[2].metaFlags, 0x2000800u);
    EXPECT_EQ(list.commands[0].metaFlags, 0x800u);
    // "node" at index 5 has one command of its own, the "value" that ends the list. A field of a
    // class's own type is left out at selection, so the depth limit is not reached, as the last
    // console check confirms.
    EXPECT_EQ(list.commands[5].subListLength, 1u);
    EXPECT_NE(console.Text().find("Unsupported enum type 'SfDepthBand' used for field 'band' in class 'SfSelection'"),
              std::string::npos)
        << console.Text();
    EXPECT_EQ(console.Text().find("depth limit"), std::string::npos);

    // Type trees name a script reference by its class, however long the name.
    EXPECT_EQ(MakeScriptPPtrTypeName(SfSelection::StaticClass()), "PPtr<$SfSelection>");

    SerializationCommandList privates;
    EXPECT_EQ(Names(CollectList(SfPrivates::StaticClass(), kStreamedWriteScriptFieldKind, privates)),
              (std::vector<std::string>{"secret"}));
}

TEST_F(ScriptFieldTest, RemapListKeepsOnlyReferenceFields)
{
    // "target" appears twice because the single wave and the array of waves each carry their own
    // sub-list. A class without references yields no commands at all.
    SerializationCommandList everything;
    EXPECT_EQ(Names(CollectList(SfEverything::StaticClass(), kRemapScriptFieldKind, everything)),
              (std::vector<std::string>{"wave", "target", "waves", "target", "buddy", "crew"}));
    SerializationCommandList scalars;
    EXPECT_TRUE(CollectList(SfScalars::StaticClass(), kRemapScriptFieldKind, scalars).commands.empty());
}

TEST_F(ScriptFieldTest, CompositionCycleStopsAtDepthEightWithOneMessagePerBuild)
{
    ConsoleCapture console;
    MonoScriptCache* cache = AcquireScriptMethodCache(SfCycleHolder::StaticClass(), 0);
    const SerializationCommandList* write = GetSerializationCommandList(cache, kWriteKey);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(CountOccurrences(console.Text(), "Serialization depth limit exceeded at 'Reef::SfCycleB'. There may be "
                                               "an object composition cycle"),
              1u)
        << console.Text();
    // start, then A (depths 1, 3, 5, 7: b, a, numbers) and B (depths 2, 4, 6, 8: a, b) nested in turn;
    // B at depth 8 loses its class-typed a and keeps its int b.
    std::vector<std::string> names = Names(*write);
    // The guard comes before front(), which is undefined on an empty vector.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "start");
    EXPECT_EQ(std::count(names.begin(), names.end(), "b"), 8);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a"), 7);
    EXPECT_EQ(std::count(names.begin(), names.end(), "numbers"), 4);
    // The counts add up: 1 start, 8 b, 7 a and 4 numbers make 20. The four A levels give three
    // names each, 12 in all, three B levels give two each, and the B at depth 8 gives only its b,
    // so 12 + 6 + 1 + 1 = 20.
    EXPECT_EQ(names.size(), 20u);
    ReleaseScriptCache(cache);
}

// Two threads ask a new cache for the same list at once, and both must get the same pointer.
// Whether they really collide depends on timing, so the race is repeated 20 times, each time with
// a cache whose lists have not been requested.
TEST_F(ScriptFieldTest, RacingThreadsShareOnePublishedBlock)
{
    for (int round = 0; round < 20; ++round)
    {
        MonoScriptCache* cache = BuildScriptMethodCache(SfEverything::StaticClass(), false, 0);
        RetainScriptCache(cache);
        const SerializationCommandList* seen[2] = {nullptr, nullptr};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread(
                [&, i]
                {
                    // Each thread attaches itself to the scripting domain before it touches the
                    // cache and detaches before it ends.
                    zm::ThreadRecord* thread = AttachThreadToScripting(GetScriptingDomain());
                    seen[i] = GetSerializationCommandList(cache, kReadKey);
                    DetachThreadFromScripting(thread);
                });
        // Joining both threads first makes their writes to seen visible here, so the comparisons
        // below need no lock.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(GetSerializationCommandList(cache, kReadKey), seen[0]);
        ReleaseScriptCache(cache);
    }
}

// ---- Bytes of the streamed write ------------------------------------------------------------------

TEST_F(ScriptFieldTest, ScalarsAlignAfterShortValuesAndMatrixIsWrittenRowByRow)
{
    SfScalars* script = NewScript<SfScalars>();
    script->flag = true;
    script->number = 0x11223344;
    script->big = 0x0102030405060708;
    script->text = zm::NewString("reef!");
    script->letter = u'Z';
    script->small = 7;
    // The managed matrix lies in memory column by column, so row r, column c is at index c * 4 +
    // r. Row 0, column 1 gets the value 1 at index 4, and row 1, column 0 gets 4 at index 1.
    // Written row by row, the stream then simply counts from 0 to 15.
    float* managed = &script->matrix.m00;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            managed[column * 4 + row] = float(row * 4 + column);

    Bytes expected;
    expected.Put<uint8_t>(1).Zeros(3).Put<int32_t>(0x11223344).Put<int64_t>(0x0102030405060708);
    // Each short value is padded to a multiple of four. The text takes 4 bytes of length, 5 of
    // characters and 3 zeros; the letter is 2 + 2 and the small value 1 + 3.
    expected.Put<int32_t>(5).Text("reef!").Zeros(3).Put<uint16_t>(u'Z').Zeros(2).Put<uint8_t>(7).Zeros(3);
    for (int i = 0; i < 16; ++i)
        expected.Put<float>(float(i));
    EXPECT_EQ(WriteFields(script), expected.data);

    SfScalars* copy = NewScript<SfScalars>();
    ASSERT_TRUE(ReadFields(expected.data, copy));
    // These two elements mirror each other across the diagonal, so a read that forgot to turn rows
    // back into columns would swap the 1 and the 4.
    EXPECT_EQ(copy->matrix.m01, 1.0f);
    EXPECT_EQ(copy->matrix.m10, 4.0f);
    EXPECT_EQ(ScriptingStringToUTF8(copy->text), "reef!");
    EXPECT_EQ(copy->letter, u'Z');
}

TEST_F(ScriptFieldTest, StringsEndAtTheirFirstZeroAndNullIsEmpty)
{
    // The third string has five characters with a zero in the middle. Only "ab" is stored, as
    // length 2, two characters and two bytes of padding.
    const struct
    {
        System::String* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {nullptr, Bytes().Put<int32_t>(0).data},
        {zm::NewString(""), Bytes().Put<int32_t>(0).data},
        {zm::NewString("ab\0cd", 5), Bytes().Put<int32_t>(2).Text("ab").Zeros(2).data},
    };
    for (const auto& entry : cases)
    {
        SfScalars* script = NewScript<SfScalars>();
        script->text = entry.text;
        std::vector<uint8_t> written = WriteFields(script);
        // The text starts at byte 16: the flag with its padding takes 4 bytes, the number 4 and
        // the big value 8.
        std::vector<uint8_t> textBytes(written.begin() + 16, written.begin() + 16 + long(entry.bytes.size()));
        EXPECT_EQ(textBytes, entry.bytes);
        SfScalars* copy = NewScript<SfScalars>();
        ASSERT_TRUE(ReadFields(written, copy));
        ASSERT_NE(copy->text, nullptr);
        // Taking c_str() ends the expected text at its first zero as well, so "ab\0cd" is compared
        // as "ab". A null string is expected back as an empty one, not as null.
        EXPECT_EQ(ScriptingStringToUTF8(copy->text), entry.text ? ScriptingStringToUTF8(entry.text).c_str() : "");
    }
}

TEST_F(ScriptFieldTest, ArraysWriteCountElementsAndAlignAfterShortElements)
{
    SfArrays* script = NewScript<SfArrays>();
    script->bytes = NewArray<uint8_t>({1, 2, 3});
    script->shorts = NewArray<int16_t>({1, 2, 3});
    script->ints = NewArray<int32_t>({1, 2, 3});
    script->list = zm::New<SfList<int32_t>>();
    // Room for eight but only three added: the stream must hold the count 3 and not the capacity.
    script->list->ctor(8);
    for (int32_t value : {4, 5, 6})
        script->list->Add(value);
    script->texts = NewArray<System::String*>({zm::NewString("a"), nullptr});

    Bytes expected;
    // Padding follows the whole array, not each element: three bytes need 1 zero, three shorts
    // make 6 bytes and need 2, and the four-byte integers need none.
    expected.Put<int32_t>(3).Put<uint8_t>(1).Put<uint8_t>(2).Put<uint8_t>(3).Zeros(1);
    expected.Put<int32_t>(3).Put<int16_t>(1).Put<int16_t>(2).Put<int16_t>(3).Zeros(2);
    expected.Put<int32_t>(3).Put<int32_t>(1).Put<int32_t>(2).Put<int32_t>(3);
    expected.Put<int32_t>(3).Put<int32_t>(4).Put<int32_t>(5).Put<int32_t>(6);
    // Each string in an array is padded by itself, so "a" takes 4 + 1 + 3 bytes, and the null
    // string is just a length of 0.
    expected.Put<int32_t>(2).Put<int32_t>(1).Text("a").Zeros(3).Put<int32_t>(0);
    EXPECT_EQ(WriteFields(script), expected.data);

    // A read keeps an array of the stored length and a list's longer items array.
    SfArrays* copy = NewScript<SfArrays>();
    // The array has the stored length already, so the read must fill it in place, which the
    // pointer comparison below checks. The list goes in with four nines and must come out with the
    // three stored values.
    copy->ints = zm::Array<int32_t>::New(3);
    zm::Array<int32_t>* keptArray = copy->ints;
    copy->list = zm::New<SfList<int32_t>>();
    copy->list->ctor(10);
    for (int32_t value : {9, 9, 9, 9})
        copy->list->Add(value);
    ASSERT_TRUE(ReadFields(expected.data, copy));
    EXPECT_EQ(copy->ints, keptArray);
    EXPECT_EQ(copy->list->get_Count(), 3);
    EXPECT_EQ(copy->list->get_Item(2), 6);
    EXPECT_EQ(copy->bytes->Length(), 3);
    EXPECT_EQ(copy->shorts->Data()[2], 3);
    ASSERT_EQ(copy->texts->Length(), 2);
    EXPECT_EQ(ScriptingStringToUTF8(copy->texts->Data()[1]), "");
}

TEST_F(ScriptFieldTest, ListSizeBeyondItsItemsIsCutToTheItems)
{
    SfArrays* script = NewScript<SfArrays>();
    script->list = zm::New<SfList<int32_t>>();
    script->list->ctor(2);
    script->list->Add(5);
    script->list->Add(6);
    // Sets the size far above what the items array holds. Trusting it would read past the array,
    // so the write must stop at the two items that exist.
    script->list->_size = 1000;
    std::vector<uint8_t> bytes = WriteFields(script);
    // The three null arrays in front take 4 bytes each, so the list starts at byte 12. Its count
    // and two values fill the 12 bytes up to 24.
    std::vector<uint8_t> list(bytes.begin() + 12, bytes.begin() + 24);
    EXPECT_EQ(list, Bytes().Put<int32_t>(2).Put<int32_t>(5).Put<int32_t>(6).data);
}

TEST_F(ScriptFieldTest, NullArraysAndListsWriteCountZeroAndStayNull)
{
    SfArrays* script = NewScript<SfArrays>();
    // Five fields with a count of 0 each, 20 bytes in all; a null is not told apart from an empty
    // array in the stream.
    EXPECT_EQ(WriteFields(script),
              Bytes().Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0).data);
    EXPECT_EQ(script->bytes, nullptr);
    EXPECT_EQ(script->list, nullptr);

    // Read back, they hold new empty arrays and a list of size 0.
    SfArrays* copy = NewScript<SfArrays>();
    ASSERT_TRUE(ReadFields(WriteFields(script), copy));
    ASSERT_NE(copy->bytes, nullptr);
    EXPECT_EQ(copy->bytes->Length(), 0);
    ASSERT_NE(copy->list, nullptr);
    EXPECT_EQ(copy->list->get_Count(), 0);
}

TEST_F(ScriptFieldTest, NullCurveWritesTheDefaultCurveAndStaysNull)
{
    SfEverything* script = NewScript<SfEverything>();
    std::vector<uint8_t> bytes = WriteFields(script);
    EXPECT_EQ(script->curve, nullptr);
    // A null nested class field was given a new object; null arrays stayed null.
    ASSERT_NE(script->wave, nullptr);
    // The replacement object was built through its constructor, which is what sets constructed to
    // 1.
    EXPECT_EQ(script->wave->constructed, 1);
    EXPECT_EQ(script->waves, nullptr);
    // The curve (0 keys, modes 2 and 2) and the default gradient (68 bytes) end the stream.
    std::vector<uint8_t> tail(bytes.end() - 68 - 12, bytes.end() - 68);
    EXPECT_EQ(tail, Bytes().Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).data);
}

// ---- Round trips and corrupted data ----------------------------------------------------------------

TEST_F(ScriptFieldTest, EverythingSurvivesWriteAndRead)
{
    // The native curves and gradients live on the test's stack, and the managed objects only point
    // at them. Source and copy have separate ones, so a value found in the copy must have
    // travelled through the bytes.
    AnimationCurveTpl<float> sourceCurve, copyCurve;
    sourceCurve.AddKey(Keyframe(0.5f, 2.0f));
    sourceCurve.SetPostInfinity(kWrapRepeat);
    GradientNEW sourceGradient, copyGradient;
    sourceGradient.m_NumColorKeys = 3;
    // Index 2 counts only because the number of colour keys is raised to 3 just before.
    sourceGradient.m_ColorTime[2] = 777;

    SfEverything* script = NewScript<SfEverything>();
    script->flag = true;
    script->small = 200;
    script->shortValue = -3;
    script->number = -123456;
    script->big = -9876543210;
    script->ratio = 0.25f;
    script->precise = 1e100;
    script->letter = u'\u00e9';
    script->mode = SfMode::Hunt;
    script->tone = SfTone::High;
    script->name = zm::NewString("Manta");
    script->v3 = {1, 2, 3};
    script->rotation = {0, 0, 0, 1};
    script->tint = {1, 2, 3, 4};
    script->layers.m_Mask = 0x55;
    script->box = {{1, 2, 3}, {4, 5, 6}};
    script->samples = zm::Array<float>::New(100);
    for (int i = 0; i < 100; ++i)
        script->samples->Data()[i] = float(i) * 0.5f;
    script->labels = NewArray<System::String*>({zm::NewString("kelp"), zm::NewString("coral")});
    script->scores = zm::New<SfList<int32_t>>();
    script->scores->ctor();
    script->scores->Add(42);
    script->spot = {3.5f, {1, 2}};
    script->spots = NewArray<SfSpot>({{1, {2, 3}}, {4, {5, 6}}});
    script->waves = zm::Array<SfWave*>::New(2);
    // Element 0 is left null on purpose, to show that the write fills it with a new object.
    script->waves->Data()[1] = zm::New<SfWave>();
    script->waves->Data()[1]->delay = 9.0f;
    script->curve = zm::New<ZentuEngine::AnimationCurve>();
    script->curve->m_Ptr = &sourceCurve;
    script->gradient = zm::New<ZentuEngine::Gradient>();
    script->gradient->m_Ptr = &sourceGradient;

    std::vector<uint8_t> bytes = WriteFields(script);
    // The null element of the wave array was replaced before its fields were written.
    EXPECT_NE(script->waves->Data()[0], nullptr);

    SfEverything* copy = NewScript<SfEverything>();
    // The copy's curve and gradient are connected before the read, which then fills the native
    // objects they point at.
    copy->curve = zm::New<ZentuEngine::AnimationCurve>();
    copy->curve->m_Ptr = &copyCurve;
    copy->gradient = zm::New<ZentuEngine::Gradient>();
    copy->gradient->m_Ptr = &copyGradient;
    // Read through small blocks so that values cross block ends.
    ASSERT_TRUE(ReadFields(bytes, copy, nullptr, 16));
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->small, 200);
    EXPECT_EQ(copy->shortValue, -3);
    EXPECT_EQ(copy->number, -123456);
    EXPECT_EQ(copy->big, -9876543210);
    EXPECT_EQ(copy->precise, 1e100);
    EXPECT_EQ(copy->letter, u'\u00e9');
    EXPECT_EQ(copy->mode, SfMode::Hunt);
    EXPECT_EQ(copy->tone, SfTone::High);
    EXPECT_EQ(ScriptingStringToUTF8(copy->name), "Manta");
    // The motto was never set on the source, so a null string went out and an empty one comes
    // back.
    EXPECT_EQ(ScriptingStringToUTF8(copy->motto), "");
    EXPECT_EQ(copy->v3.z, 3.0f);
    EXPECT_EQ(copy->tint.a, 4);
    EXPECT_EQ(copy->layers.m_Mask, 0x55);
    EXPECT_EQ(copy->box.m_Extents.y, 5.0f);
    ASSERT_EQ(copy->samples->Length(), 100);
    // Sample i was set to i * 0.5, so the last one is 99 * 0.5 = 49.5.
    EXPECT_EQ(copy->samples->Data()[99], 49.5f);
    EXPECT_EQ(ScriptingStringToUTF8(copy->labels->Data()[1]), "coral");
    EXPECT_EQ(copy->scores->get_Item(0), 42);
    EXPECT_EQ(copy->spot.offset.y, 2.0f);
    ASSERT_EQ(copy->spots->Length(), 2);
    EXPECT_EQ(copy->spots->Data()[1].offset.x, 5.0f);
    ASSERT_EQ(copy->waves->Length(), 2);
    EXPECT_EQ(copy->waves->Data()[1]->delay, 9.0f);
    // The commands of a wave cover only its delay and target, so this 1 was not stored: the read
    // made the element through its constructor.
    EXPECT_EQ(copy->waves->Data()[1]->constructed, 1);
    ASSERT_EQ(copyCurve.GetKeyCount(), 1);
    EXPECT_EQ(copyCurve.GetKey(0).value, 2.0f);
    EXPECT_EQ(copyCurve.GetPostInfinity(), int(kWrapRepeat));
    EXPECT_EQ(copyGradient.m_NumColorKeys, 3);
    EXPECT_EQ(copyGradient.m_ColorTime[2], 777);
}

TEST_F(ScriptFieldTest, ImpossibleCountsFailTheReaderAndReadAsEmpty)
{
    // None of these counts can be met by the two data bytes that follow: one is below zero, one is
    // the largest 32-bit value, and 5 is plausible but still three too many.
    const struct
    {
        const char* what;
        int32_t count;
    } cases[] = {{"negative", -1}, {"largest", 0x7FFFFFFF}, {"more than the data", 5}};
    for (const auto& entry : cases)
    {
        // bytes: the count, then two bytes of data; the other fields are missing.
        std::vector<uint8_t> bytes = Bytes().Put<int32_t>(entry.count).Put<uint8_t>(1).Put<uint8_t>(2).data;
        SfArrays* copy = NewScript<SfArrays>();
        ConsoleCapture console;
        EXPECT_FALSE(ReadFields(bytes, copy)) << entry.what;
        ASSERT_NE(copy->bytes, nullptr) << entry.what;
        EXPECT_EQ(copy->bytes->Length(), 0) << entry.what;
        // The later fields have no data either, yet the message must appear once and not again for
        // each field.
        EXPECT_EQ(CountOccurrences(console.Text(), "is corrupted"), 1u) << entry.what << console.Text();
    }
}

TEST_F(ScriptFieldTest, OnBeforeSerializeRunsOnWriteAndOnAfterDeserializeOnRead)
{
    SfBoss* boss = NewScript<SfBoss>();
    std::vector<uint8_t> bytes = WriteFields(boss);
    EXPECT_EQ(boss->beforeCalls, 1);
    EXPECT_EQ(boss->afterCalls, 0);
    // The same object is written and then read, so the counters show the two callbacks apart: the
    // read raises afterCalls to 1 and leaves beforeCalls where the write put it.
    ASSERT_TRUE(ReadFields(bytes, boss));
    EXPECT_EQ(boss->beforeCalls, 1);
    EXPECT_EQ(boss->afterCalls, 1);
    // The null private list was read as a new list of size 0.
    ASSERT_NE(boss->waves, nullptr);
    EXPECT_EQ(boss->waves->get_Count(), 0);
}

TEST_F(ScriptFieldTest, StoredBytesAreTakenAsTheyAre)
{
    // A Boolean stored as 2 reads as 2; nothing normalises it.
    SfScalars* script = NewScript<SfScalars>();
    std::vector<uint8_t> bytes = WriteFields(script);
    // The flag is the first field, so byte 0 of the stream is its value.
    bytes[0] = 2;
    SfScalars* copy = NewScript<SfScalars>();
    ASSERT_TRUE(ReadFields(bytes, copy));
    uint8_t stored;
    // The byte is copied out because using a bool that holds 2 is undefined in C++, and a plain
    // comparison could not show the stored value reliably.
    std::memcpy(&stored, &copy->flag, 1);
    EXPECT_EQ(stored, 2);
}

TEST_F(ScriptFieldTest, GradientWithSingleKeysReadsAsTwoKeysOverTheWholeRange)
{
    GradientNEW single, read;
    // One colour key and one alpha key go in. After the round trip there are two of each, the
    // second colour equal to the first and both second times at 65535, the largest 16-bit value.
    single.m_NumColorKeys = 1;
    single.m_NumAlphaKeys = 1;
    single.m_Key[0] = PackedColorRGBA::FromUInt32(0x80402010);
    SfEverything* script = NewScript<SfEverything>();
    script->gradient = zm::New<ZentuEngine::Gradient>();
    script->gradient->m_Ptr = &single;
    SfEverything* copy = NewScript<SfEverything>();
    copy->gradient = zm::New<ZentuEngine::Gradient>();
    copy->gradient->m_Ptr = &read;
    ASSERT_TRUE(ReadFields(WriteFields(script), copy));
    EXPECT_EQ(read.m_NumColorKeys, 2);
    EXPECT_EQ(read.m_NumAlphaKeys, 2);
    EXPECT_EQ(read.m_Key[1].GetUInt32(), 0x80402010u);
    EXPECT_EQ(read.m_ColorTime[1], 65535);
    EXPECT_EQ(read.m_AlphaTime[1], 65535);
}

// ---- References ------------------------------------------------------------------------------------

TEST_F(ScriptFieldTest, ReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    MonoBehaviour& diver = NewBehaviour(TestDiver::StaticClass());
    GameObject& gameObject = diver.GetGameObject();
    SfWave* wave = zm::New<SfWave>();
    SfEverything* script = NewScript<SfEverything>();
    // The wave's target stays null, so the diver's ID occurs in the stream only for buddy and for
    // the single crew element.
    script->wave = wave;

    // The cases are the right object, a living object of the wrong class, the null ID and an ID
    // that no object has. Only the first may give a reference.
    const struct
    {
        int32_t instanceID;
        bool expectBuddy;
    } cases[] = {{diver.GetInstanceID(), true}, {gameObject.GetInstanceID(), false}, {0, false}, {-987654, false}};
    for (const auto& entry : cases)
    {
        // Write a behaviour reference, then put the case's instance ID into its file-ID word.
        script->buddy = static_cast<ZentuEngine::MonoBehaviour*>(diver.GetInstance());
        script->crew = NewArray<ZentuEngine::MonoBehaviour*>({script->buddy});
        std::vector<uint8_t> bytes = WriteFields(script);
        int32_t diverID = diver.GetInstanceID();
        int replaced = 0;
        // Stepping by four is enough because the ID words start at multiples of four: shorter
        // values before them are padded.
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (std::memcmp(&bytes[at], &diverID, 4) == 0)
            {
                std::memcpy(&bytes[at], &entry.instanceID, 4);
                ++replaced;
            }
        // Exactly two hits, buddy and crew, prove that the patch reached both references and
        // changed nothing else.
        ASSERT_EQ(replaced, 2);
        SfEverything* copy = NewScript<SfEverything>();
        ASSERT_TRUE(ReadFields(bytes, copy));
        EXPECT_EQ(copy->buddy != nullptr, entry.expectBuddy) << entry.instanceID;
        // A reference that cannot be resolved leaves a null element; the array keeps its length of
        // 1.
        ASSERT_EQ(copy->crew->Length(), 1);
        EXPECT_EQ(copy->crew->Data()[0] != nullptr, entry.expectBuddy) << entry.instanceID;
        if (entry.expectBuddy)
        {
            EXPECT_EQ(static_cast<System::Object*>(copy->buddy), diver.GetInstance());
        }
    }
}

TEST_F(ScriptFieldTest, RemapPassesEveryReferenceAndWritesBackOnlyWhenAsked)
{
    MonoBehaviour& first = NewBehaviour(TestDiver::StaticClass());
    MonoBehaviour& second = NewBehaviour(TestDiver::StaticClass());
    SfEverything* script = NewScript<SfEverything>();
    script->buddy = static_cast<ZentuEngine::MonoBehaviour*>(first.GetInstance());

    MapFunctor functor;
    functor.from = first.GetInstanceID();
    functor.to = second.GetInstanceID();
    Remap(script, functor, false);
    EXPECT_EQ(static_cast<System::Object*>(script->buddy), first.GetInstance());
    EXPECT_EQ(script->crew, nullptr);
    // A null nested class with references is created even without write-back; its null target is
    // passed as 0.
    ASSERT_NE(script->wave, nullptr);
    // The order follows the fields: the new wave's target first, as 0, then buddy. The null waves
    // and crew arrays hold no elements and so ask nothing.
    EXPECT_EQ(functor.asked, (std::vector<int32_t>{0, first.GetInstanceID()}));
    for (TransferMetaFlags flags : functor.flags)
        EXPECT_TRUE(flags & 0x800);

    // With write-back the answer is stored, so buddy moves to the second behaviour, and the null
    // crew array becomes an empty one.
    Remap(script, functor, true);
    EXPECT_EQ(static_cast<System::Object*>(script->buddy), second.GetInstance());
    ASSERT_NE(script->crew, nullptr);
    EXPECT_EQ(script->crew->Length(), 0);
}

TEST_F(ScriptFieldTest, RemapDropsDestroyedObjects)
{
    MonoBehaviour& doomed = NewBehaviour(TestDiver::StaticClass());
    SfEverything* script = NewScript<SfEverything>();
    script->buddy = static_cast<ZentuEngine::MonoBehaviour*>(doomed.GetInstance());
    script->crew = NewArray<ZentuEngine::MonoBehaviour*>({script->buddy, nullptr});
    // Destroys the behaviour along with its game object, while the script's fields still hold the
    // managed object that stood for it.
    DestroyObjectImmediate(&doomed.GetGameObject());
    MapFunctor functor;
    // The functor maps nothing and writeBack is off, so the nulls checked below come from the
    // remap noticing that the object is gone.
    Remap(script, functor, false);
    EXPECT_EQ(script->buddy, nullptr);
    EXPECT_EQ(script->crew->Data()[0], nullptr);
}

TEST_F(ScriptFieldTest, RemapRunsOnAfterDeserializeOnlyWhenItWritesBack)
{
    SfBoss* boss = NewScript<SfBoss>();
    MapFunctor functor;
    // Each pass runs the callback before serialization, so beforeCalls goes to 1 here and to 2 on
    // the second pass. The callback after deserialization belongs to changed data and waits for
    // the pass that writes back.
    Remap(boss, functor, false);
    EXPECT_EQ(boss->beforeCalls, 1);
    EXPECT_EQ(boss->afterCalls, 0);
    // The null list stays null without write-back.
    EXPECT_EQ(boss->waves, nullptr);
    Remap(boss, functor, true);
    EXPECT_EQ(boss->beforeCalls, 2);
    EXPECT_EQ(boss->afterCalls, 1);
    ASSERT_NE(boss->waves, nullptr);
    EXPECT_EQ(boss->waves->get_Count(), 0);
}

// ---- Through the behaviour ---------------------------------------------------------------------------

TEST_F(ScriptFieldTest, CloneCopiesFieldsAndRedirectsReferencesIntoTheCopy)
{
    MonoBehaviour& behaviour = NewBehaviour(SfBoss::StaticClass());
    auto* boss = static_cast<SfBoss*>(behaviour.GetInstance());
    boss->health = 77;
    boss->home = {1, 2, 3};
    boss->waves = zm::New<SfList<SfWave*>>();
    boss->waves->ctor();
    SfWave* wave = zm::New<SfWave>();
    wave->delay = 1.5f;
    // The wave refers to the boss that owns it, a reference inside the copied object graph.
    // Copying the ID unchanged would leave the clone's wave aimed at the source boss.
    wave->target = boss;
    boss->waves->Add(wave);

    Object* clone = Instantiate(behaviour.GetGameObject());
    ASSERT_NE(clone, nullptr);
    // Put at the front like the game objects of NewBehaviour, so the clone is destroyed before the
    // script it uses.
    m_Objects.insert(m_Objects.begin(), clone->GetInstanceID());
    MonoBehaviour* cloneBehaviour = nullptr;
    GameObject& cloneObject = *static_cast<GameObject*>(clone);
    // The clone carries its other components too, so the behaviour is picked by class ID rather
    // than by a fixed index.
    for (int i = 0; i < cloneObject.GetComponentCount(); ++i)
        if (cloneObject.GetComponentClassIDAtIndex(i) == kClassMonoBehaviour)
            cloneBehaviour = static_cast<MonoBehaviour*>(&cloneObject.GetComponentAtIndex(i));
    ASSERT_NE(cloneBehaviour, nullptr);
    auto* copy = static_cast<SfBoss*>(cloneBehaviour->GetInstance());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, boss);
    EXPECT_EQ(copy->health, 77);
    EXPECT_EQ(copy->home.y, 2.0f);
    ASSERT_NE(copy->waves, nullptr);
    ASSERT_EQ(copy->waves->get_Count(), 1);
    SfWave* copiedWave = copy->waves->get_Item(0);
    // A different wave object with the same delay shows a deep copy; with a shared one, a change
    // to the clone would also change the source.
    EXPECT_NE(copiedWave, wave);
    EXPECT_EQ(copiedWave->delay, 1.5f);
    EXPECT_EQ(static_cast<System::Object*>(copiedWave->target), static_cast<System::Object*>(copy));
    // Only a lower bound is checked, since cloning may transfer the fields in more than one pass
    // and run the callbacks each time.
    EXPECT_GE(boss->beforeCalls, 1);
    EXPECT_GE(copy->afterCalls, 1);
}
} // namespace
