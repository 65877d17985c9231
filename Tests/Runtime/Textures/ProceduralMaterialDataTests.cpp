/*
 * Checks how a procedural material's stored fields survive writing and reading, as a plain
 * streamed copy and through a type tree from older or smaller layouts. Small structs describe the
 * stored layouts, and their Transfer methods fix the names and order of the fields.
 * ReadThroughTypeTree writes one of these layouts and reads it back as the current fields, which
 * is where old values are converted and missing ones get defaults. The last tests cover the
 * helpers for the prototype name, output formats and integer rounding.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/Hash128SerializeTraits.h"
#include "Runtime/Textures/ProceduralMaterialData.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The fields as the material stores them after Material's, at the current class data version.
struct StoredMaterial
{
    ProceduralMaterialFields fields;
    // The stored structs here share one type name, so data written by one can be read as another.
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is declared ahead of the fields, as in the other layouts, because the
        // conversion of old data depends on it.
        transfer.SetVersion(ProceduralMaterialFields::kVersion);
        fields.Transfer(transfer);
    }
};

// The layout of class data version 2: one size, and no loading behaviour.
struct StoredMaterialVersion2
{
    // The single old size: it has to reach both the width and the height on reading.
    int32_t maximumSize = 10;
    bool generateMipmaps = false;
    std::vector<ProceduralTextureReference> textures;
    // The old loading bit has to turn into a loading behaviour and vanish, and the
    // changed-since-cache bit has to vanish as well, which leaves only kSubstanceAnimated.
    uint32_t flags = kSubstanceOldLoadingBehavior | kSubstanceAnimated | kSubstanceInputChangedSinceCache;
    SubstanceArchiveReference package;
    std::vector<SubstanceInput> inputs;
    EngineString prototypeName;
    int32_t animationUpdateRate = 100;
    Hash128 hash;
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A plain 2 and not kVersion: this layout must stay as it is when the current version
        // moves on.
        transfer.SetVersion(2);
        transfer.Transfer(maximumSize, "m_MaximumSize");
        transfer.Transfer(generateMipmaps, "m_GenerateMipmaps");
        // The bool takes a single byte, so padding is needed before the array. The layout must
        // keep it, since it decides where the later fields lie.
        transfer.Align();
        transfer.Transfer(textures, "m_Textures");
        transfer.Transfer(flags, "m_Flags");
        transfer.Transfer(package, "m_SubstancePackage");
        transfer.Transfer(inputs, "m_Inputs");
        transfer.Transfer(prototypeName, "m_PrototypeName");
        // The name can have any length, so the stream is padded again before the next integer.
        transfer.Align();
        transfer.Transfer(animationUpdateRate, "m_AnimationUpdateRate");
        transfer.Transfer(hash, "m_Hash");
    }
};

// Stored data of the current version that has only the sizes.
struct StoredWithSizesOnly
{
    int32_t width = 7, height = 7;
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marked as current, so the fields left out below are missing ones and not ones an older
        // version kept elsewhere.
        transfer.SetVersion(ProceduralMaterialFields::kVersion);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
    }
};

// Writes the object in its own layout and reads the bytes with a tree generated from that same
// layout. Fields are therefore matched through the tree, which lets the two structs differ.
template <class Stored>
ProceduralMaterialFields ReadThroughTypeTree(Stored& stored)
{
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    StoredMaterial read;
    bool failed = false;
    ReadSafe(tree, WriteStreamed(stored), read, kNoTransferFlags, &failed);
    // An ASSERT cannot be used in a function that returns a value, so a failed read is reported
    // here and the fields are still returned.
    EXPECT_FALSE(failed);
    return read.fields;
}

// Fills text, numbers, pairs, a set and a list, so that an input with every one of them goes
// through the stream. Only the name and the flags differ between inputs.
SubstanceInput MakeInput(const char* name, uint32_t flags)
{
    SubstanceInput input;
    input.name = name;
    input.label = "Label";
    input.internalType = 4;
    input.internalIdentifier = 77;
    // Sets the second element and not the first, so a value read into the wrong place would show.
    input.value.scalar[1] = 2.5f;
    input.enumValues = {{1, "one"}, {2, "two"}};
    input.alteredTexturesUID = {5, 3};
    input.componentLabels = {"x", "y"};
    input.flags = flags;
    return input;
}

TEST(ProceduralMaterialData, AStreamedCopyKeepsEveryFieldAndClearsWhatReadingClears)
{
    StoredMaterial written;
    ProceduralMaterialFields& f = written.fields;
    f.m_Width = 10;
    f.m_Height = 8;
    f.m_GenerateMipmaps = false;
    f.m_Textures = {{11}, {12}};
    f.m_SubstancePackage.m_InstanceID = 40;
    // The changed-since-cache bit is set only to be lost: the flags read back are animated and
    // readable.
    f.data.m_Flags = kSubstanceAnimated | kSubstanceInputChangedSinceCache | kSubstanceReadable;
    f.data.m_LoadingBehavior = kProceduralLoadingCache;
    f.data.m_PrototypeName = "bricks";
    f.data.m_Inputs = {MakeInput("cells", kSubstanceInputClamp | kSubstanceInputAlsoHint | kSubstanceInputChanged),
                       MakeInput("$time", 0)};
    f.m_AnimationUpdateRate = 50;
    f.data.m_Hash.u64[0] = 1255;

    // No type tree is involved here, so reader and writer have to agree on the order of the
    // fields.
    StoredMaterial read;
    ASSERT_TRUE(ReadStreamed<StreamedReader>(WriteStreamed(written), read));
    const ProceduralMaterialFields& r = read.fields;
    EXPECT_EQ(10, r.m_Width);
    EXPECT_EQ(8, r.m_Height);
    EXPECT_FALSE(r.m_GenerateMipmaps);
    ASSERT_EQ(2u, r.m_Textures.size());
    EXPECT_EQ(12, r.m_Textures[1].m_InstanceID);
    EXPECT_EQ(40, r.m_SubstancePackage.m_InstanceID);
    EXPECT_EQ(uint32_t(kSubstanceAnimated | kSubstanceReadable), r.data.m_Flags);
    EXPECT_EQ(kProceduralLoadingCache, r.data.m_LoadingBehavior);
    EXPECT_EQ("bricks", r.data.m_PrototypeName);
    EXPECT_EQ(50, r.m_AnimationUpdateRate);
    EXPECT_TRUE(r.data.m_Hash == f.data.m_Hash);
    ASSERT_EQ(2u, r.data.m_Inputs.size());
    const SubstanceInput& cells = r.data.m_Inputs[0];
    EXPECT_EQ("Label", cells.label);
    EXPECT_EQ(77u, cells.internalIdentifier);
    EXPECT_EQ(2.5f, cells.value.scalar[1]);
    EXPECT_EQ("two", cells.enumValues[1].text);
    EXPECT_EQ((std::set<uint32_t>{3, 5}), cells.alteredTexturesUID);
    // Reading drops kSubstanceInputAlsoHint, keeps the clamp and changed bits and adds
    // kSubstanceInputMustSend. The second input was written with no flags and so ends up with that
    // last bit alone.
    EXPECT_EQ(uint32_t(kSubstanceInputClamp | kSubstanceInputChanged | kSubstanceInputMustSend), cells.flags);
    EXPECT_EQ(uint32_t(kSubstanceInputMustSend), r.data.m_Inputs[1].flags);
}

TEST(ProceduralMaterialData, OldDataTakesItsSizeAndLoadingBehaviourFromTheFieldsItHad)
{
    StoredMaterialVersion2 stored;
    stored.inputs = {MakeInput("cells", 0)};
    const ProceduralMaterialFields read = ReadThroughTypeTree(stored);
    EXPECT_EQ(10, read.m_Width);
    EXPECT_EQ(10, read.m_Height);
    EXPECT_FALSE(read.m_GenerateMipmaps);
    EXPECT_EQ(kProceduralLoadingGenerate, read.data.m_LoadingBehavior);
    EXPECT_EQ(uint32_t(kSubstanceAnimated), read.data.m_Flags);
    EXPECT_EQ(100, read.m_AnimationUpdateRate);
    ASSERT_EQ(1u, read.data.m_Inputs.size());
    EXPECT_EQ(uint32_t(kSubstanceInputMustSend), read.data.m_Inputs[0].flags);

    // Only the flags change from the first read. Without the old loading bit, the same version 2
    // data means that nothing is loaded.
    stored.flags = kSubstanceAnimated;
    EXPECT_EQ(kProceduralLoadingNothing, ReadThroughTypeTree(stored).data.m_LoadingBehavior);
}

TEST(ProceduralMaterialData, AMissingMipmapSwitchReadsAsOn)
{
    StoredWithSizesOnly withoutMipmaps;
    const ProceduralMaterialFields read = ReadThroughTypeTree(withoutMipmaps);
    EXPECT_EQ(7, read.m_Width);
    // The data has no such field, so the true comes from the reading side. A stored false is kept,
    // as the version 2 test shows.
    EXPECT_TRUE(read.m_GenerateMipmaps);
    EXPECT_EQ(kProceduralLoadingNothing, read.data.m_LoadingBehavior) << "no behaviour and no flag 0x1";
}

TEST(ProceduralMaterialData, AnEmptyPrototypeNameBecomesTheMaterialsName)
{
    ProceduralMaterialFields fields;
    fields.FillPrototypeName("Rock");
    EXPECT_EQ("Rock", fields.data.m_PrototypeName);
    // A name that is already there is left alone, so the second call has no effect.
    fields.FillPrototypeName("Other");
    EXPECT_EQ("Rock", fields.data.m_PrototypeName);
}

TEST(ProceduralMaterialData, OutputFormatsMapToTextureFormatsAndUnknownOnesToCompressed)
{
    // Formats 0 to 3 stay as they are; 4, 7 and -1 lie outside on either side and become 0. Both
    // functions get the raw number, so the mapping to a texture format has to cope with unknown
    // ones itself: 7 gives the same format as 0.
    const struct
    {
        int32_t format;
        int32_t sanitized;
        TextureFormat texture;
    } cases[] = {{0, 0, kTexFormatPVRTC_RGBA4}, {1, 1, kTexFormatRGBA32}, {2, 2, kTexFormatPVRTC_RGB4},
                 {3, 3, kTexFormatRGBA32},      {4, 0, kTexFormatPVRTC_RGBA4}, {7, 0, kTexFormatPVRTC_RGBA4},
                 {-1, 0, kTexFormatPVRTC_RGBA4}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.sanitized, SanitizeProceduralOutputFormat(c.format)) << c.format;
        EXPECT_EQ(c.texture, OutputFormatToTextureFormat(c.format)) << c.format;
    }
}

TEST(ProceduralMaterialData, IntegerInputsRoundHalvesUp)
{
    // The results fit floor(value + 0.5): -2.5 gives floor(-2.0) = -2 and -2.6 gives floor(-2.1) =
    // -3. Rounding halves away from zero would turn -2.5 into -3, and rounding them to even would
    // turn 2.5 into 2.
    const std::pair<float, int32_t> cases[] = {{2.5f, 3}, {-2.5f, -2}, {2.4f, 2}, {-2.6f, -3}, {0.0f, 0}};
    for (const auto& [value, stored] : cases)
        EXPECT_EQ(stored, RoundSubstanceIntegerValue(value)) << value;
}
} // namespace
