/*
 * Packs batches of procedural materials that name prototypes of one package and checks what
 * packing writes back into the records: flags, linked data, output and input identifiers. The
 * fixture builds a fresh two-prototype package for each test, Material makes records that fit one
 * prototype, and Pack hands them over with a capturing engine context and a sink that keeps the
 * errors. An identifier is the prototype's base plus a test constant, with base 0 for bricks and
 * 100 for stone. Some tests go on to push outputs and start the linked handle, which shows that
 * the linked result really computes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Textures/SubstanceLinking.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
// Keeps errors in the order they were posted. The text is copied into a string, so a test can
// compare it after the caller's buffer is gone.
struct RecordingSink : SubstanceErrorSink
{
    struct Posted
    {
        std::string message;
        int32_t materialInstanceID;
        uint32_t code;
    };
    std::vector<Posted> posted;
    void PostError(const char* message, int32_t materialInstanceID, uint32_t code) override
    {
        posted.push_back({message, materialInstanceID, code});
    }
};

class SubstanceLinkingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This vector ends with SetUp while the package is used until TearDown, so the tests
        // depend on the package not pointing into it.
        const std::vector<uint8_t> bytes = MakeTestPackage({"bricks", "stone"}, 2);
        package = CreateSubstancePackageData(bytes.data(), bytes.size());
    }
    // Gives back only the fixture's own reference. The batches are locals of the test bodies, so
    // they are already destroyed when this runs.
    void TearDown() override { ReleaseSubstancePackageData(package); }

    // A material of the prototype whose graph has identifierBase: the colour and checker outputs, raw, and
    // the inputs "cells" and "mix".
    ProceduralMaterialData Material(const char* prototype, uint32_t identifierBase, int32_t instanceID)
    {
        ProceduralMaterialData data;
        data.materialInstanceID = instanceID;
        data.m_PrototypeName = prototype;
        data.SetPackageData(package);
        // The order matters because tests address outputs by position: outputs[0] is the colour
        // output and outputs[1] the checker output.
        for (uint32_t id : {kTestColourOutput, kTestCheckerOutput})
        {
            ProceduralOutputDesc output;
            output.uid.package = identifierBase + id;
            output.textureFormat = kTexFormatRGBA32;
            output.m_Mipmaps = 1;
            data.outputs.push_back(output);
        }
        // Here too the position is relied on: m_Inputs[0] is "cells" and m_Inputs[1] is "mix". An
        // input that a test appends becomes m_Inputs[2].
        for (auto [name, id] : {std::pair{"cells", kTestCellsInput}, std::pair{"mix", kTestBlendInput}})
        {
            SubstanceInput input;
            input.name = name;
            // Only the identifier is set. The internalIndex stays at its default, and packing has
            // to fill it in.
            input.internalIdentifier = identifierBase + id;
            data.m_Inputs.push_back(input);
        }
        return data;
    }

    // The batch is changed in place, so a test reads the results from the same records it passed
    // in.
    void Pack(std::vector<ProceduralMaterialData>& batch) { PackSubstances(batch, *context.Get(), sink); }

    SubstancePackageData* package = nullptr;
    // Handles are created on this context, so it must outlive them. As a fixture member it
    // outlives the batches, which are local to each test.
    CapturingEngineContext context;
    RecordingSink sink;
};

TEST_F(SubstanceLinkingTest, MaterialsOfOneBatchShareOneHandleAndOnlyARepeatedPrototypePushesThePackageAgain)
{
    // Both bricks records carry the same identifiers, so within one link the second would clash
    // with the first. The stone has its own range from 100 and needs no renumbering.
    std::vector<ProceduralMaterialData> batch = {Material("bricks", 0, 1), Material("bricks", 0, 2),
                                                 Material("stone", 100, 3)};
    Pack(batch);
    // The streamed message is evaluated only when the assertion fails, and then the list has at
    // least one entry to index.
    ASSERT_TRUE(sink.posted.empty()) << sink.posted[0].message;
    for (const ProceduralMaterialData& copy : batch)
    {
        EXPECT_EQ(0u, copy.m_Flags & kSubstanceBroken);
        ASSERT_NE(nullptr, copy.linkedData);
        EXPECT_EQ(batch[0].linkedData, copy.linkedData);
        for (const SubstanceInput& input : copy.m_Inputs)
            EXPECT_NE(uint32_t(-1), input.internalIndex) << input.name;
    }
    // One reference for each record of the batch, three in all, although only one linked object
    // exists.
    EXPECT_EQ(3, batch[0].linkedData->references.load());
    EXPECT_NE(nullptr, batch[0].linkedData->handle);
    // The first bricks and the stone keep their package identifiers; the second push renumbered.
    EXPECT_EQ(kTestColourOutput, batch[0].outputs[0].selectionIdentifier);
    // The renumbered identifier must differ from the package's own, otherwise a request for the
    // second bricks could not be told apart from one for the first.
    EXPECT_NE(kTestColourOutput, batch[1].outputs[0].selectionIdentifier);
    EXPECT_NE(batch[0].m_Inputs[0].internalIndex, batch[1].m_Inputs[0].internalIndex);
    EXPECT_EQ(100 + kTestColourOutput, batch[2].outputs[0].selectionIdentifier);
    // The push state kept in the package has to be empty again after a batch. Names left over
    // would make the next batch treat its first use of a prototype as a repeat.
    EXPECT_FALSE(package->pushed);
    EXPECT_TRUE(package->pushedNames.empty());

    // Every material's outputs compute through the shared handle.
    for (const ProceduralMaterialData& copy : batch)
    {
        // The handle knows outputs by their identifier in the linked data, which can differ from
        // uid.package after renumbering, so uid.linked is the one to push.
        const uint32_t id = copy.outputs[0].uid.linked;
        ASSERT_EQ(0u, HandlePushOutputs(copy.linkedData->handle, kSubstanceOutputsPush, &id, 1, 0));
    }
    // All three records share one handle, so a single start computes the three outputs queued
    // above.
    ASSERT_EQ(0u, HandleStart(batch[0].linkedData->handle, 0));
    ASSERT_EQ(3u, context.outputs.size());
    // Compares the first pixel only: four bytes, opaque red in RGBA order.
    for (const CapturedOutput& out : context.outputs)
        EXPECT_EQ(0, std::memcmp(out.result.pixels, "\xFF\x00\x00\xFF", 4));
}

TEST_F(SubstanceLinkingTest, APackagePrototypeStoresItsLinkedDataOnceAndReusesIt)
{
    std::vector<ProceduralMaterialData> first = {Material("bricks", 0, 1)};
    // With this flag the linked bytes are stored in the package under the prototype's name, where
    // a later pack can find them.
    first[0].m_Flags |= kSubstanceLinkedDataInPackage;
    Pack(first);
    ASSERT_NE(nullptr, first[0].linkedData);
    ASSERT_TRUE(HasLinkedData(*package, "bricks"));
    // The bytes now belong to the package, so the material's linked object must be marked as not
    // owning them, or they would be freed twice.
    EXPECT_TRUE(first[0].linkedData->notOwned);
    EXPECT_EQ(GetLinkedData(*package, "bricks")->data, first[0].linkedData->data);

    std::vector<ProceduralMaterialData> second = {Material("bricks", 0, 2)};
    second[0].m_Flags |= kSubstanceLinkedDataInPackage;
    Pack(second);
    ASSERT_NE(nullptr, second[0].linkedData);
    // The second pack makes a new linked object but points it at the bytes stored by the first:
    // the objects differ while the data pointers are equal.
    EXPECT_NE(first[0].linkedData, second[0].linkedData);
    EXPECT_EQ(GetLinkedData(*package, "bricks")->data, second[0].linkedData->data);
    EXPECT_TRUE(sink.posted.empty());
}

TEST_F(SubstanceLinkingTest, AShuffleFailureBreaksOnlyItsMaterial)
{
    std::vector<ProceduralMaterialData> batch = {Material("bricks", 0, 1), Material("stone", 100, 2)};
    // No output of the bricks graph has identifier 999, so shuffling its outputs fails. The stone
    // stays valid and shows that the rest of the batch is still packed.
    batch[0].outputs[1].uid.package = 999;
    Pack(batch);
    EXPECT_NE(0u, batch[0].m_Flags & kSubstanceBroken);
    EXPECT_EQ(nullptr, batch[0].linkedData);
    EXPECT_EQ(0u, batch[1].m_Flags & kSubstanceBroken);
    EXPECT_NE(nullptr, batch[1].linkedData);
    ASSERT_EQ(1u, sink.posted.size());
    EXPECT_EQ("Failed to pack substance (ShuffleOutputs, 4)", sink.posted[0].message);
    // Instance 1 is the bricks record, so the error is tied to the material that caused it.
    EXPECT_EQ(1, sink.posted[0].materialInstanceID);
    EXPECT_EQ(uint32_t(kSubstanceUnknownIdentifier), sink.posted[0].code);
}

TEST_F(SubstanceLinkingTest, AnInputMissingFromTheLinkBreaksItsMaterialUnlessItWasFixedThere)
{
    std::vector<ProceduralMaterialData> batch = {Material("bricks", 0, 1), Material("stone", 100, 2)};
    // No input of the linked graph has identifier 555, so this input finds no index and its
    // material is marked broken.
    batch[0].m_Inputs[1].internalIdentifier = 555;
    SubstanceInput size;
    size.name = "$outputsize";
    size.internalIdentifier = 100 + kTestOutputSizeInput;
    // The value is truncated to 3 in both directions, and the size is a power of two exponent: 2
    // to the power 3 gives the width of 8 checked at the end.
    size.value.scalar[0] = size.value.scalar[1] = 3.7f;
    batch[1].m_Inputs.push_back(size);
    // With this flag the size is fixed during linking and is no longer an input of the result. Its
    // lookup therefore finds nothing, and that must not count as an error.
    batch[1].m_Flags |= kSubstanceConstSizeAndSeed;
    Pack(batch);
    EXPECT_NE(0u, batch[0].m_Flags & kSubstanceBroken);
    ASSERT_EQ(1u, sink.posted.size());
    EXPECT_EQ("Failed to pack substances (SubstanceInputDesc)", sink.posted[0].message);
    EXPECT_EQ(0u, batch[1].m_Flags & kSubstanceBroken);
    // Index 2 is the appended size input. The value -1 says it has no counterpart in the link, yet
    // the material is not broken.
    EXPECT_EQ(uint32_t(-1), batch[1].m_Inputs[2].internalIndex);

    // The fixed size (3, truncated) is what the stone computes at.
    const uint32_t id = batch[1].outputs[0].uid.linked;
    ASSERT_EQ(0u, HandlePushOutputs(batch[1].linkedData->handle, kSubstanceOutputsPush, &id, 1, 0));
    ASSERT_EQ(0u, HandleStart(batch[1].linkedData->handle, 0));
    ASSERT_EQ(1u, context.outputs.size());
    EXPECT_EQ(8, context.outputs[0].result.width);
}

TEST_F(SubstanceLinkingTest, UnknownInputIdentifiersAreFoundFromTheirIndexAndBakedMaterialsAreSkipped)
{
    std::vector<ProceduralMaterialData> batch = {Material("bricks", 0, 1), Material("stone", 100, 2)};
    // Identifier 0 stands for unknown. Packing then takes internalIndex as the position in the
    // graph's input list and recovers the identifier: 0 gives cells and 1 gives the blend input.
    batch[0].m_Inputs[0].internalIdentifier = 0;
    batch[0].m_Inputs[0].internalIndex = 0;
    batch[0].m_Inputs[1].internalIdentifier = 0;
    batch[0].m_Inputs[1].internalIndex = 1;
    // A bake-and-discard material is passed over: it gets no linked data, but it is not marked
    // broken either.
    batch[1].m_LoadingBehavior = kProceduralLoadingBakeAndDiscard;
    Pack(batch);
    EXPECT_EQ(kTestCellsInput, batch[0].m_Inputs[0].internalIdentifier);
    EXPECT_EQ(kTestBlendInput, batch[0].m_Inputs[1].internalIdentifier);
    EXPECT_NE(nullptr, batch[0].linkedData);
    EXPECT_EQ(nullptr, batch[1].linkedData);
    EXPECT_EQ(0u, batch[1].m_Flags & kSubstanceBroken);
}

TEST_F(SubstanceLinkingTest, ADamagedPackageBreaksEveryMaterialOfIt)
{
    const uint8_t junk[] = {1, 2, 3};
    SubstancePackageData* damaged = CreateSubstancePackageData(junk, sizeof(junk));
    std::vector<ProceduralMaterialData> batch = {Material("bricks", 0, 1)};
    batch[0].SetPackageData(damaged);
    // From here on only the record's reference keeps the damaged package alive for Pack.
    ReleaseSubstancePackageData(damaged);
    Pack(batch);
    EXPECT_NE(0u, batch[0].m_Flags & kSubstanceBroken);
    ASSERT_EQ(1u, sink.posted.size());
    // The failure comes at the first linking step, when the package bytes are pushed, and is
    // reported once for the one material.
    EXPECT_EQ("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", sink.posted[0].message);
}

TEST(SubstanceFormatCodes, EngineFormatsMapToTheKitsCodes)
{
    EXPECT_EQ(1u, SubstanceFormatCode(kTexFormatDXT1));
    // Both PVRTC formats share code 7, so a code cannot be turned back into a single engine
    // format.
    EXPECT_EQ(7u, SubstanceFormatCode(kTexFormatPVRTC_RGB4));
    EXPECT_EQ(7u, SubstanceFormatCode(kTexFormatPVRTC_RGBA4));
    EXPECT_EQ(17u, SubstanceFormatCode(kTexFormatDXT5));
    EXPECT_EQ(11u, SubstanceFormatCode(kTexFormatETC_RGB4));
    EXPECT_EQ(0u, SubstanceFormatCode(kTexFormatRGBA32));
}
} // namespace
