/*
 * Tests the linker by pushing generated packages into one pass, editing that pass, linking it and
 * parsing the result back into a graph to inspect. The edits covered are renumbering on identifier
 * collisions, shuffled outputs, output selection and inputs turned into constants. The fixture
 * opens a context and then a handle for each test, and gathers collision reports in a global list.
 * The last test feeds damaged bytes to both linker and engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
struct Collision
{
    uint32_t kind, previous, renumbered;
};
// The callback has no user pointer, so its reports go to a global, which SetUp clears so that no
// test sees those of an earlier one.
std::vector<Collision> gCollisions;

void RecordCollision(SubstanceLinkerHandle*, uint32_t kind, uint32_t previous, uint32_t renumbered)
{
    gCollisions.push_back({kind, previous, renumbered});
}

class SubstanceLinkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCollisions.clear();
        ASSERT_EQ(0u, LinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform));
        // The function is passed as void*, so the compiler cannot check its signature;
        // RecordCollision has to match what the linker calls.
        ASSERT_EQ(0u, LinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision,
                                               reinterpret_cast<void*>(&RecordCollision)));
        ASSERT_EQ(0u, LinkerHandleInit(&handle, context));
    }
    void TearDown() override
    {
        LinkerHandleRelease(handle);
        LinkerContextRelease(context);
    }
    // Hands back the linker's answer unchecked, because some tests expect a refusal.
    uint32_t Push(const std::vector<uint8_t>& package)
    {
        return substanceLinkerHandlePushAssemblyMemory(handle, package.data(), uint32_t(package.size()));
    }
    // Links the pass and parses the bytes into a graph of its own. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    SubstanceKitGraph Link()
    {
        const void* data = nullptr;
        size_t count = 0;
        EXPECT_EQ(0u, substanceLinkerHandleLink(handle, &data, &count));
        SubstanceKitGraph graph;
        EXPECT_TRUE(ReadSubstanceLinkedData(data, count, graph));
        return graph;
    }
    // Maps each slot to the same-numbered channel of one source, with levels 0 and 1. Tests start
    // from this and change one slot to get the case they need.
    static SubstanceChannelMap Plain(uint32_t source)
    {
        SubstanceChannelMap map{};
        for (int slot = 0; slot < 4; ++slot)
            map.slots[slot] = {source, slot, 0.0f, 1.0f};
        return map;
    }

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
};

TEST(SubstanceLinkerContext, OnlyTheKnownVersionAndPlatformOpen)
{
    // Starts as a non-null dummy so that the null check below proves the failed call reset it.
    SubstanceLinkerContext* context = reinterpret_cast<SubstanceLinkerContext*>(1);
    // Each refused call gets one argument wrong, 65536 for 65537 and then 26 for 27, so both are
    // shown to be checked.
    EXPECT_NE(0u, LinkerContextInit(&context, 65536, 27));
    EXPECT_EQ(nullptr, context);
    EXPECT_NE(0u, LinkerContextInit(&context, 65537, 26));
    ASSERT_EQ(0u, LinkerContextInit(&context, 65537, 27));
    EXPECT_NE(0u, LinkerContextSetCallback(context, 3, nullptr));
    EXPECT_EQ(0u, LinkerContextRelease(context));
}

TEST_F(SubstanceLinkerTest, PushingAPackageTwiceRenumbersTheSecondCopyAndReportsEachIdentifier)
{
    ASSERT_EQ(0u, Push(MakeTestPackage()));
    EXPECT_TRUE(gCollisions.empty());
    // The first copy keeps its identifiers and the second is renumbered, so the reports counted
    // below all come from this push.
    ASSERT_EQ(0u, Push(MakeTestPackage()));

    const SubstanceKitGraph linked = Link();
    // One copy brings four outputs and five inputs, so two copies make 8 and 10.
    ASSERT_EQ(8u, linked.outputs.size());
    ASSERT_EQ(10u, linked.inputs.size());
    size_t outputReports = 0, inputReports = 0;
    for (const Collision& c : gCollisions)
    {
        (c.kind == kSubstanceCollisionOutput ? outputReports : inputReports)++;
        EXPECT_NE(c.previous, c.renumbered);
    }
    EXPECT_EQ(4u, outputReports);
    EXPECT_EQ(5u, inputReports);
    // The second blend follows its renumbered sources, not the first copy's.
    auto renumbered = [&](uint32_t kind, uint32_t previous) {
        // Looks up the new identifier by kind as well as by old value, since inputs and outputs
        // are reported separately.
        for (const Collision& c : gCollisions)
            if (c.kind == kind && c.previous == previous)
                return c.renumbered;
        return 0u;
    };
    // The second copy's outputs start at index 4 and the blend is third within a copy, so it sits
    // at 4 + 2 = 6.
    const SubstanceKitOutput& secondBlend = linked.outputs[6];
    EXPECT_EQ(renumbered(kSubstanceCollisionOutput, kTestBlendOutput), secondBlend.identifier);
    EXPECT_EQ(renumbered(kSubstanceCollisionOutput, kTestColourOutput), secondBlend.refs[0]);
    EXPECT_EQ(renumbered(kSubstanceCollisionOutput, kTestCheckerOutput), secondBlend.refs[1]);
    EXPECT_EQ(renumbered(kSubstanceCollisionInput, kTestBlendInput), secondBlend.refs[2]);
}

TEST_F(SubstanceLinkerTest, ShuffleMakesANewOutputFromChannelsOfExistingOnes)
{
    ASSERT_EQ(0u, Push(MakeTestPackage()));
    SubstanceChannelMap map = Plain(kTestColourOutput);
    // The fourth slot reads channel 0 of the checker with its levels swapped to 1 and 0, so it
    // differs from the plain slots in source, channel and levels.
    map.slots[3] = {kTestCheckerOutput, 0, 1.0f, 0.0f};
    map.remap = 1;
    uint32_t shuffled = 0;
    ASSERT_EQ(0u, LinkerHandleShuffleOutput(handle, &shuffled, kSubstanceFormatDXT5, 3, 2, &map));
    EXPECT_NE(0u, shuffled);
    const SubstanceKitGraph linked = Link();
    // A shuffled output is appended after those of the package.
    const SubstanceKitOutput& output = linked.outputs.back();
    EXPECT_EQ(shuffled, output.identifier);
    EXPECT_EQ(kSubstanceFormatDXT5, output.format);
    EXPECT_EQ(3u, output.mipCount);
    EXPECT_EQ(kTestCheckerOutput, output.refs[3]);
    // Levels are stored as one pair per slot, so slot 3 starts at index 3 x 2 = 6, which holds its
    // first level, 1.
    EXPECT_EQ(1.0f, output.levels[6]);
}

TEST_F(SubstanceLinkerTest, ShuffleRefusesUnknownSourcesChannelsAndFormats)
{
    ASSERT_EQ(0u, Push(MakeTestPackage()));
    uint32_t shuffled = 0;
    SubstanceChannelMap unknown = Plain(999);
    EXPECT_EQ(uint32_t(kSubstanceUnknownIdentifier),
              LinkerHandleShuffleOutput(handle, &shuffled, 0, 1, 2, &unknown));
    SubstanceChannelMap badChannel = Plain(kTestColourOutput);
    // Channels run from 0 to 3, so 4 is the first value out of range.
    badChannel.slots[1].channel = 4;
    EXPECT_NE(0u, LinkerHandleShuffleOutput(handle, &shuffled, 0, 1, 2, &badChannel));
    SubstanceChannelMap plain = Plain(kTestColourOutput);
    // The map is valid here, so only format 5 can cause the refusal.
    EXPECT_NE(0u, LinkerHandleShuffleOutput(handle, &shuffled, 5, 1, 2, &plain));
}

TEST_F(SubstanceLinkerTest, SelectionKeepsOnlyTheChosenOutputsAndTheShufflesTheyFeed)
{
    ASSERT_EQ(0u, Push(MakeTestPackage()));
    uint32_t fromChecker = 0, fromColour = 0;
    // One shuffle is fed by the output that will stay selected and the other by one that will not.
    const SubstanceChannelMap checkerMap = Plain(kTestCheckerOutput), colourMap = Plain(kTestColourOutput);
    ASSERT_EQ(0u, LinkerHandleShuffleOutput(handle, &fromChecker, 0, 1, 2, &checkerMap));
    ASSERT_EQ(0u, LinkerHandleShuffleOutput(handle, &fromColour, 0, 1, 2, &colourMap));
    ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(handle, Substance_Linker_Select_UnselectAll, 0));
    ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(handle, Substance_Linker_Select_Select, kTestCheckerOutput));
    // A refused identifier must leave the selection made just before as it was, which the loop
    // below confirms.
    EXPECT_EQ(uint32_t(kSubstanceUnknownIdentifier),
              substanceLinkerHandleSelectOutputs(handle, Substance_Linker_Select_Select, 4242));
    // The shuffle from the checker was never selected by name and must still be marked, because
    // its source is. The shuffle from the colour must not be.
    const SubstanceKitGraph linked = Link();
    for (const SubstanceKitOutput& output : linked.outputs)
        EXPECT_EQ(output.identifier == kTestCheckerOutput || output.identifier == fromChecker, output.selected)
            << output.identifier;
}

TEST_F(SubstanceLinkerTest, ConstifiedInputsAreFixedAndOnlyIntegerInputsCanBe)
{
    ASSERT_EQ(0u, Push(MakeTestPackage()));
    // The call takes four integers, but this input has two components, so only 5 and 6 matter.
    const int32_t size[4] = {5, 6, 0, 0};
    ASSERT_EQ(0u, LinkerHandleConstifyInput(handle, kTestOutputSizeInput, size));
    const int32_t any[4] = {1, 0, 0, 0};
    // The blend factor is a float input, and only integer inputs can be fixed.
    EXPECT_EQ(uint32_t(kSubstanceTypeMismatch), LinkerHandleConstifyInput(handle, kTestBlendInput, any));
    EXPECT_EQ(uint32_t(kSubstanceUnknownIdentifier), LinkerHandleConstifyInput(handle, 77, any));
    const SubstanceKitGraph linked = Link();
    const auto it = std::find_if(linked.inputs.begin(), linked.inputs.end(),
                                 [](const SubstanceKitInput& i) { return i.identifier == kTestOutputSizeInput; });
    ASSERT_NE(linked.inputs.end(), it);
    EXPECT_TRUE(it->constant);
    EXPECT_EQ(5u, it->value[0]);
    EXPECT_EQ(6u, it->value[1]);
}

TEST_F(SubstanceLinkerTest, LinkingNothingFails)
{
    const void* data = nullptr;
    size_t count = 0;
    // Calls the linker directly because the Link helper expects success.
    EXPECT_EQ(uint32_t(kSubstanceNothingToLink), substanceLinkerHandleLink(handle, &data, &count));
}

TEST_F(SubstanceLinkerTest, DamagedPackagesAreRefusedWithoutChangingThePass)
{
    const std::vector<uint8_t> package = MakeTestPackage();
    std::vector<uint8_t> damaged = package;
    damaged[0] = 'X';
    EXPECT_EQ(uint32_t(kSubstanceInvalidData), Push(damaged));
    // The buffer itself is intact, but the size given is one byte short, which must be noticed.
    EXPECT_EQ(uint32_t(kSubstanceInvalidData),
              substanceLinkerHandlePushAssemblyMemory(handle, package.data(), uint32_t(package.size() - 1)));
    EXPECT_EQ(uint32_t(kSubstanceInvalidParameter), substanceLinkerHandlePushAssemblyMemory(handle, nullptr, 4));
    const void* data = nullptr;
    size_t count = 0;
    // Had any refused push left something behind, the link would find content instead of answering
    // that there is nothing to link.
    EXPECT_EQ(uint32_t(kSubstanceNothingToLink), substanceLinkerHandleLink(handle, &data, &count));
}

// Random damage to a package and to linked data: every call answers, none crashes or reads past the end.
TEST(SubstanceKitFuzz, DamagedBytesNeverCrashTheLinkerOrTheEngine)
{
    const std::vector<uint8_t> package = MakeTestPackage({"a", "b"}, 2);
    const std::vector<uint8_t> linked = LinkAsIs(package);
    ASSERT_FALSE(linked.empty());
    // The fixed seed makes every run produce the same damage, so a failure can be repeated.
    uint32_t state = 12345;
    // Relies on unsigned arithmetic wrapping at 2^32.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 400; ++round)
    {
        // Odd rounds damage linked data and even rounds a package, 200 rounds of each.
        std::vector<uint8_t> bytes = (round & 1) ? linked : package;
        // Overwrites one to eight randomly placed bytes. The new value comes from the top bits, as
        // the low bits of such a generator repeat after a short cycle.
        for (int flips = 1 + int(next() % 8); flips > 0; --flips)
            bytes[next() % bytes.size()] = uint8_t(next() >> 24);
        // Some rounds also cut the data to between 0 and size - 1 bytes, so empty input can occur.
        if (next() % 4 == 0)
            bytes.resize(next() % bytes.size());
        // The result is ignored, since damaged bytes may link or be refused; the call only has to
        // return.
        LinkAsIs(bytes);
        // Declared inside the round and outside the if, so captured pixels are freed after the
        // engine handle is released.
        CapturingEngineContext engineContext;
        SubstanceHandle* engine = nullptr;
        if (substanceHandleInit(&engine, engineContext.Get(), bytes.data(), bytes.size(), nullptr) == 0)
        {
            SubstanceKitGraph graph;
            // Whatever the engine accepted, the reader must accept too, as both are given the same
            // bytes.
            ASSERT_TRUE(ReadSubstanceLinkedData(bytes.data(), bytes.size(), graph));
            // Pushes may be refused here, so their answers are not checked. Each output gets its
            // own call, and one refusal does not hold back the others.
            for (const SubstanceKitOutput& output : graph.outputs)
                HandlePushOutputs(engine, kSubstanceOutputsPush, &output.identifier, 1, 0);
            HandleStart(engine, 0);
            HandleRelease(engine);
        }
    }
}
} // namespace
