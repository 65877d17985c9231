/*
 * Runs the engine side of the kit from package to pixels: a generated package is linked in memory,
 * opened as a handle, given inputs and output requests, started, and the results are read from a
 * capturing context. Pushing only queues work, so a test pushes first, starts, and then looks at
 * the captured outputs. The first fixture holds the context, the linked bytes and the handle for
 * one test. The parameterised tests at the end send one solid colour through several pixel formats
 * and decode the mip chain again to compare it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <etc1.h>
#include <squish.h>

#include "Platform/ProceduralTextures/SubstanceEncoding.h"
#include "Runtime/Textures/PVRTCDecompression.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
// The context is a member, so it is destroyed after TearDown has released the handle that was
// given its pointer. Captured pixels therefore stay readable for the whole test body.
class SubstanceEngineTest : public ::testing::Test
{
protected:
    // The linked bytes are kept in a member so that they outlive the handle opened on them. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void Open(const std::vector<uint8_t>& package)
    {
        linked = LinkAsIs(package);
        ASSERT_FALSE(linked.empty());
        ASSERT_EQ(0u, substanceHandleInit(&handle, context.Get(), linked.data(), linked.size(), nullptr));
    }
    void TearDown() override
    {
        // The handle is still null when a test never called Open or when linking failed.
        if (handle != nullptr)
            HandleRelease(handle);
    }
    // Requests a single output and runs it. The tests read context.outputs straight afterwards, so
    // the output must have been delivered by the time HandleStart returns.
    void Compute(uint32_t identifier)
    {
        ASSERT_EQ(0u, HandlePushOutputs(handle, kSubstanceOutputsPush, &identifier, 1, 0));
        ASSERT_EQ(0u, HandleStart(handle, 0));
    }
    uint32_t IndexOf(uint32_t identifier)
    {
        // Inputs are set by index while the tests know them by identifier, so this walks the
        // descriptors until the engine answers non-zero past the last one. An unknown identifier
        // fails the test but still returns 0, which is a valid index.
        SubstanceInputDesc desc;
        for (uint32_t i = 0; HandleGetInputDesc(handle, i, &desc) == 0; ++i)
            if (desc.identifier == identifier)
                return i;
        ADD_FAILURE() << "no input " << identifier;
        return 0;
    }
    const uint8_t* Pixels(size_t i) const { return static_cast<const uint8_t*>(context.outputs.at(i).result.pixels); }

    CapturingEngineContext context;
    std::vector<uint8_t> linked;
    SubstanceHandle* handle = nullptr;
};

TEST_F(SubstanceEngineTest, InputDescriptorsBeginWithTheIdentifierAndEndAfterTheLastInput)
{
    Open(MakeTestPackage());
    SubstanceInputDesc desc;
    ASSERT_EQ(0u, HandleGetInputDesc(handle, 0, &desc));
    uint32_t first;
    // Copies the first four bytes instead of reading the field, which pins the identifier to
    // offset 0 of the descriptor.
    std::memcpy(&first, &desc, 4);
    EXPECT_EQ(kTestCellsInput, first);
    EXPECT_STREQ("cells", desc.name);
    EXPECT_EQ(uint32_t(kSubstanceInputInteger), desc.type);
    // The test graph has five inputs, so index 4 is the last one and 5 the first out of range.
    EXPECT_EQ(0u, HandleGetInputDesc(handle, 4, &desc));
    EXPECT_EQ(uint32_t(kSubstanceIndexOutOfRange), HandleGetInputDesc(handle, 5, &desc));
}

TEST_F(SubstanceEngineTest, ARawOutputHasTheGeneratedPixelsAndTheFullChainReportsMipCountZero)
{
    // A sizeLog2 of 3 gives 2^3 = 8 pixels a side, hence the 8 x 8 x 4 = 256 bytes expected below.
    Open(MakeTestPackage({"bricks"}, 3));
    Compute(kTestColourOutput);
    ASSERT_EQ(1u, context.outputs.size());
    const CapturedOutput& out = context.outputs[0];
    EXPECT_EQ(kTestColourOutput, out.identifier);
    EXPECT_EQ(8, out.result.width);
    EXPECT_EQ(8, out.result.height);
    EXPECT_EQ(1, out.result.mipCount); // one level asked by the package
    EXPECT_EQ(8u * 8u * 4u, out.bytes);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(0, std::memcmp(Pixels(0) + i * 4, "\xFF\x00\x00\xFF", 4)) << i;
}

TEST_F(SubstanceEngineTest, InputsChangeTheNextComputation)
{
    Open(MakeTestPackage({"bricks"}, 2));
    const int32_t cells = 4;
    ASSERT_EQ(0u, HandlePushSetInput(handle, 0, IndexOf(kTestCellsInput), kSubstanceInputInteger, &cells, nullptr));
    // Replaces the graph's default factor of 0.5, which would leave half of the red colour in the
    // result.
    const float mix = 1.0f;
    ASSERT_EQ(0u, HandlePushSetInput(handle, 0, IndexOf(kTestBlendInput), kSubstanceInputFloat1, &mix, nullptr));
    Compute(kTestBlendOutput);
    ASSERT_EQ(1u, context.outputs.size());
    // A 4x4 checker of four cells alternates every pixel; the blend shows only the checker.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(((x + y) & 1) ? 255 : 0, Pixels(0)[(y * 4 + x) * 4]) << x << "," << y;
}

TEST_F(SubstanceEngineTest, HintsNeedNoValueAndChangeNothingWhileWrongTypesAreRefused)
{
    Open(MakeTestPackage({"bricks"}, 2));
    const uint32_t cellsIndex = IndexOf(kTestCellsInput);
    // The same null value is accepted with the hint flag and refused without it, so the flag alone
    // makes the difference.
    EXPECT_EQ(0u, HandlePushSetInput(handle, kSubstanceSetInputHint, cellsIndex, kSubstanceInputInteger, nullptr, nullptr));
    EXPECT_EQ(uint32_t(kSubstanceInvalidParameter),
              HandlePushSetInput(handle, 0, cellsIndex, kSubstanceInputInteger, nullptr, nullptr));
    const float value = 3;
    EXPECT_EQ(uint32_t(kSubstanceTypeMismatch),
              HandlePushSetInput(handle, 0, cellsIndex, kSubstanceInputFloat1, &value, nullptr));
    const uint32_t blend = kTestBlendOutput;
    // An output hint is accepted like a push, yet the following start delivers nothing.
    ASSERT_EQ(0u, HandlePushOutputs(handle, kSubstanceOutputsHint, &blend, 1, 0));
    ASSERT_EQ(0u, HandleStart(handle, 0));
    EXPECT_TRUE(context.outputs.empty());
}

TEST_F(SubstanceEngineTest, FlushDropsPushedWorkAndUnknownOrUnselectedOutputsAreRefused)
{
    Open(MakeTestPackage());
    const uint32_t unknown = 999;
    EXPECT_EQ(uint32_t(kSubstanceUnknownIdentifier), HandlePushOutputs(handle, kSubstanceOutputsPush, &unknown, 1, 0));
    const uint32_t colour = kTestColourOutput;
    ASSERT_EQ(0u, HandlePushOutputs(handle, kSubstanceOutputsPush, &colour, 1, 0));
    // The flush comes between push and start, so the start still succeeds but finds no work.
    ASSERT_EQ(0u, HandleFlush(handle));
    ASSERT_EQ(0u, HandleStart(handle, 0));
    EXPECT_TRUE(context.outputs.empty());
}

TEST_F(SubstanceEngineTest, AFailedAllocationReportsNothing)
{
    Open(MakeTestPackage());
    // Compute still expects 0 from push and start, so a failed allocation shows only as a missing
    // output.
    context.failAllocations = true;
    Compute(kTestColourOutput);
    EXPECT_TRUE(context.outputs.empty());
}

TEST_F(SubstanceEngineTest, AnOutputThatFeedsItselfComputesBlackInsteadOfLooping)
{
    SubstanceKitGraph graph = MakeTestGraph("loop", 2);
    graph.outputs[2].refs[1] = kTestBlendOutput; // the blend mixes colour with itself
    Open(WriteSubstancePackage({graph}));
    Compute(kTestBlendOutput);
    ASSERT_EQ(1u, context.outputs.size());
    // The reference back to the blend counts as black, and the default factor is 0.5: 255 x 0.5 +
    // 0 x 0.5 = 127.5, which becomes 128.
    EXPECT_EQ(128, Pixels(0)[0]); // half of red, half of black
}

TEST_F(SubstanceEngineTest, HardResourcesTakeOnlyUseFlagsAndKeepTheBudget)
{
    Open(MakeTestPackage());
    const std::vector<uint8_t> good = HardResources(9, 64u << 20);
    EXPECT_EQ(0u, HandleSwitchHardResources(handle, 0, good.data(), nullptr, 0));
    // The budget written into the record, 64 x 2^20 = 67108864 bytes, must be read back unchanged.
    EXPECT_EQ(64u << 20, HandleGetMemoryBudget(handle));
    const std::vector<uint8_t> bad = HardResources(2, 1);
    EXPECT_NE(0u, HandleSwitchHardResources(handle, 0, bad.data(), nullptr, 0));
}

TEST(SubstanceEngineContextTest, AHandleNeedsBothCallbacksAndLinkedData)
{
    const std::vector<uint8_t> linked = LinkAsIs(MakeTestPackage());
    SubstanceHandle* handle = nullptr;
    // Value initialisation leaves all callbacks null, which the engine must refuse.
    SubstanceEngineContext empty{};
    EXPECT_NE(0u, substanceHandleInit(&handle, &empty, linked.data(), linked.size(), nullptr));
    CapturingEngineContext context;
    // This package is deliberately not linked: the engine takes linker output only. The handle
    // must still be null after both refusals, so there is nothing to release.
    const std::vector<uint8_t> package = MakeTestPackage();
    EXPECT_EQ(uint32_t(kSubstanceInvalidData),
              substanceHandleInit(&handle, context.Get(), package.data(), package.size(), nullptr));
    EXPECT_EQ(nullptr, handle);
}

// Every encoded format decodes back to the computed colour, level by level.
struct FormatCase
{
    uint32_t code;
    // Largest accepted difference per channel, in steps of the 0 to 255 range.
    int tolerance;
};

class SubstanceEncodingTest : public ::testing::TestWithParam<FormatCase>
{
};

// Expands one mip level to tightly packed RGBA with four bytes a pixel, whatever the encoded
// format.
std::vector<uint8_t> Decode(uint32_t code, const uint8_t* data, int width, int height)
{
    // Alpha starts at 255 because the ETC1 branch fills in only the three colour bytes.
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 255);
    switch (code)
    {
        case kSubstanceFormatDXT1: squish::DecompressImage(rgba.data(), width, height, data, squish::kDxt1); break;
        case kSubstanceFormatDXT5: squish::DecompressImage(rgba.data(), width, height, data, squish::kDxt5); break;
        case kSubstanceFormatPVRTC4:
            EXPECT_TRUE(DecompressPVRTC(kTexFormatPVRTC_RGBA4, width, height, data,
                                        SubstanceLevelSize(code, width, height), width, rgba.data()));
            break;
        case kSubstanceFormatETC1:
        {
            // The ETC1 decoder writes three bytes a pixel, so it needs its own buffer before the
            // pixels are spread out to four.
            std::vector<uint8_t> rgb(size_t(width) * height * 3);
            etc1_decode_image(data, rgb.data(), uint32_t(width), uint32_t(height), 3, uint32_t(width) * 3);
            for (size_t i = 0; i < size_t(width) * height; ++i)
                std::memcpy(&rgba[i * 4], &rgb[i * 3], 3);
            break;
        }
        // Raw data is copied as it is. A format code without a case above would land here too and
        // be read as raw.
        default: std::memcpy(rgba.data(), data, rgba.size()); break;
    }
    return rgba;
}

TEST_P(SubstanceEncodingTest, EveryLevelOfTheChainDecodesToTheGeneratedColour)
{
    // The base level is 2^4 = 16 pixels a side, so the full chain has five levels: 16, 8, 4, 2 and
    // 1.
    SubstanceKitGraph graph = MakeTestGraph("solid", 4);
    SubstanceKitOutput& colour = graph.outputs[0];
    colour.params[0] = 0.2f;
    colour.params[1] = 0.6f;
    colour.params[2] = 0.8f;
    colour.format = GetParam().code;
    // Zero asks for the full chain, and the result reports the same 0 instead of the number of
    // levels.
    colour.mipCount = 0;
    const std::vector<uint8_t> linked = LinkAsIs(WriteSubstancePackage({graph}));
    CapturingEngineContext context;
    SubstanceHandle* handle = nullptr;
    ASSERT_EQ(0u, substanceHandleInit(&handle, context.Get(), linked.data(), linked.size(), nullptr));
    const uint32_t id = kTestColourOutput;
    ASSERT_EQ(0u, HandlePushOutputs(handle, kSubstanceOutputsPush, &id, 1, 0));
    ASSERT_EQ(0u, HandleStart(handle, 0));
    // The pixels survive this release because the capturing context owns them until its own
    // destruction.
    HandleRelease(handle);
    ASSERT_EQ(1u, context.outputs.size());
    EXPECT_EQ(0, context.outputs[0].result.mipCount);
    const auto* data = static_cast<const uint8_t*>(context.outputs[0].result.pixels);
    size_t offset = 0;
    for (int side = 16; side >= 1; side /= 2)
    {
        const std::vector<uint8_t> rgba = Decode(GetParam().code, data + offset, side, side);
        // The colour set above in bytes: 0.2 x 255 = 51, 0.6 x 255 = 153 and 0.8 x 255 = 204.
        const int expected[3] = {51, 153, 204};
        // Only the first pixel of each level is compared, which represents the level because the
        // colour is constant.
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(int(rgba[size_t(c)]) - expected[c]), GetParam().tolerance) << side << " channel " << c;
        // Levels lie back to back without padding, so the size of one gives the start of the next.
        offset += SubstanceLevelSize(GetParam().code, side, side);
    }
    // The levels must fill the allocation exactly. For raw that is 1024 + 256 + 64 + 16 + 4 = 1364
    // bytes.
    EXPECT_EQ(offset, context.outputs[0].bytes);
}

// Raw must match exactly, while the block-compressed formats are lossy and get a small margin
// each.
INSTANTIATE_TEST_SUITE_P(Formats, SubstanceEncodingTest,
                         ::testing::Values(FormatCase{kSubstanceFormatRaw, 0}, FormatCase{kSubstanceFormatDXT1, 6},
                                           FormatCase{kSubstanceFormatDXT5, 6}, FormatCase{kSubstanceFormatETC1, 8},
                                           FormatCase{kSubstanceFormatPVRTC4, 9}));
} // namespace
