/*
 * Sends procedural textures, materials and substance archives through the streamed binary form and
 * checks what comes back unchanged, what is replaced and what is refused. Write turns one object
 * into bytes and Read feeds them to a second object that starts out with different values, so a
 * match must come from the stream. The archive tests then go on to linking: a material finds its
 * package through the archive's instance ID, Awake takes the link up, and WaitForAll settles the
 * work before results are checked.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/TransferKindsAll.h"
#include "Tests/Runtime/ProceduralMaterials/ProceduralMaterialsTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
using ProceduralStoredFormTest = ProceduralMaterialTest;

template <class T>
std::vector<uint8_t> Write(T& object)
{
    return StreamedBytes([&](StreamedWriter& w) { object.TransferStreamedWrite(w); });
}

template <class T>
bool Read(T& object, const std::vector<uint8_t>& bytes)
{
    // Declared before the reader that reads through it, so it is destroyed after it.
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.TransferStreamedRead(reader);
    // The failure flag is taken before EndRead closes the read. Success needs both no failure and
    // an end position equal to the size, so a read that stops early counts as failed too.
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}

TEST_F(ProceduralStoredFormTest, AnOutputTextureKeepsItsDescriptorAndReadsUnknownFormatsAsCompressed)
{
    ProceduralTexture* texture = NewOutputTexture(kTestCheckerOutput);
    ProceduralOutputDesc& output = texture->GetOutputDesc();
    output.uid.linked = 77;
    output.alphaUID.package = kTestColourOutput;
    output.AlphaSource = 3;
    output.AlphaSourceIsGrayscale = false;
    // Format 7 goes in and 0 comes back: a number that is not a known format is replaced on the
    // way through.
    output.Format = 7;
    // Four bytes are exactly one RGBA32 pixel.
    texture->SetBakedData({1, 2, 3, 4}, {1, 1, 1, kTexFormatRGBA32});
    const std::vector<uint8_t> bytes = Write(*texture);

    // Made for output 0 rather than kTestCheckerOutput, so the package value checked below has to
    // come from the bytes.
    ProceduralTexture* read = NewOutputTexture(0);
    ASSERT_TRUE(Read(*read, bytes));
    const ProceduralOutputDesc& back = read->GetOutputDesc();
    EXPECT_EQ(77u, back.uid.linked);
    EXPECT_EQ(kTestCheckerOutput, back.uid.package);
    EXPECT_EQ(kTestColourOutput, back.alphaUID.package);
    EXPECT_EQ(3, back.AlphaSource);
    EXPECT_FALSE(back.AlphaSourceIsGrayscale);
    EXPECT_EQ(0, back.Format);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), read->GetBakedData());
}

TEST_F(ProceduralStoredFormTest, AMaterialWithoutPrototypeNameReadsBackWithItsOwnName)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingNothing, false);
    material->GetData().m_PrototypeName = "";
    material->GetFields().m_Width = 10;
    const std::vector<uint8_t> bytes = Write(*material);

    ProceduralMaterial* read = NewMaterial(kProceduralLoadingNothing, false);
    // Set to 9 so that the 10 expected after reading cannot be a leftover of this object.
    read->GetFields().m_Width = 9;
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_EQ("Bricks", std::string(read->GetData().m_PrototypeName.c_str()));
    EXPECT_EQ(10, read->GetFields().m_Width);
    ASSERT_EQ(2u, read->GetData().m_Inputs.size());
    // An input that was just read is expected to carry the must-send flag.
    EXPECT_NE(0u, read->GetData().m_Inputs[0].flags & kSubstanceInputMustSend);
}

// Resets the new archive before giving it its package. This free function cannot reach the
// fixture's made list, so the caller has to add the result there.
SubstanceArchive* NewArchive(const std::vector<uint8_t>& package)
{
    auto* archive = static_cast<SubstanceArchive*>(
        ProduceObject(kClassSubstanceArchive, 0, kMemBaseObject, kCreateObjectDefault));
    archive->Reset();
    archive->SetPackageBytes(package.data(), package.size());
    return archive;
}

TEST_F(ProceduralStoredFormTest, TheProceduralClassesCountAsTheirBases)
{
    // Renderers take a material only through its Material base, and textures through Texture.
    EXPECT_TRUE(IsDerivedFromClassID(kClassProceduralMaterial, kClassMaterial));
    EXPECT_TRUE(IsDerivedFromClassID(kClassProceduralTexture, kClassTexture));
    EXPECT_TRUE(IsDerivedFromClassID(kClassSubstanceArchive, kClassNamedObject));
    EXPECT_STREQ("SubstanceArchive", ClassNameForID(kClassSubstanceArchive));
}

TEST_F(ProceduralStoredFormTest, APackageArchiveKeepsItsBytesAndMaterialsAndMaterialsLinkThroughIt)
{
    const std::vector<uint8_t> package = MakeTestPackage({"bricks"}, 2);
    SubstanceArchive* written = NewArchive(package);
    made.push_back(written);
    written->SetName("Bricks package");
    // The test compares these two IDs as plain numbers and never looks up an object behind them.
    written->GetMaterials() = {PPtr<ProceduralMaterial>(4711), PPtr<ProceduralMaterial>(815)};
    const std::vector<uint8_t> bytes = Write(*written);

    // Starts with two bytes of its own, so that replacing a package can be told from filling an
    // empty archive.
    SubstanceArchive* read = NewArchive({9, 9});
    made.push_back(read);
    SubstancePackageData* before = read->GetPackageData();
    // This reference keeps the old package alive across the read. Without it the checks on before
    // could touch freed memory; the release further down balances it.
    RetainSubstancePackageData(before);
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_STREQ("Bricks package", read->GetName());
    EXPECT_EQ(package, read->GetPackageData()->bytes);
    ASSERT_EQ(2u, read->GetMaterials().size());
    EXPECT_EQ(815, read->GetMaterials()[1].GetInstanceID());
    // Whoever held the package read before keeps it whole.
    EXPECT_NE(before, read->GetPackageData());
    EXPECT_EQ((std::vector<uint8_t>{9, 9}), before->bytes);
    ReleaseSubstancePackageData(before);

    // A material naming the archive links and computes against the archive's package, no resolver
    // involved.
    SetSubstancePackageResolver(nullptr);
    // Created without being woken, because the archive's ID must be in place before Awake looks
    // for the package.
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate, false);
    material->GetFields().m_SubstancePackage.m_InstanceID = read->GetInstanceID();
    material->Awake(kAwakeAddedFromCode);
    ASSERT_FALSE(material->IsBroken());
    // The pointers are equal, so the material shares the archive's package data instead of copying
    // it.
    EXPECT_EQ(read->GetPackageData(), material->GetData().packageData);
    system->WaitForAll();
    EXPECT_NE(nullptr, material->GetData().linkedData);
    auto* colour = dynamic_cast<ProceduralTexture*>(FindObjectInMap(material->GetFields().m_Textures[0].GetInstanceID()));
    ASSERT_NE(nullptr, colour);
    EXPECT_EQ(kProceduralOutputGenerated, colour->GetOutputDesc().state);
}

TEST_F(ProceduralStoredFormTest, ACutArchiveFailsToReadAndDamagedPackageBytesBreakTheirMaterial)
{
    SubstanceArchive* written = NewArchive(MakeTestPackage({"bricks"}, 2));
    made.push_back(written);
    const std::vector<uint8_t> bytes = Write(*written);
    SubstanceArchive* read = NewArchive({});
    made.push_back(read);
    {
        TextureLogCapture quiet;
        // Tries each length from 0 up to one byte short of the whole; the full length is left out
        // because it would read correctly.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(Read(*read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)))) << cut;
    }

    const std::vector<uint8_t> junk = {'Z', 'S', 1, 2, 3, 4, 5, 6, 7, 8};
    // The failed reads may have left anything in this archive, so its package is set afresh. The
    // linker refuses these ten bytes.
    read->SetPackageBytes(junk.data(), junk.size());
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate, false);
    material->GetFields().m_SubstancePackage.m_InstanceID = read->GetInstanceID();
    // Opened before Awake and kept to the end of the test, so it catches the messages of both
    // materials.
    TextureLogCapture log;
    material->Awake(kAwakeAddedFromCode);
    system->WaitForAll();
    EXPECT_TRUE(material->IsBroken());
    EXPECT_EQ(nullptr, material->GetData().linkedData);
    // With the input identifiers known, the failure shows up when the package is handed to the
    // linker.
    EXPECT_TRUE(log.Contains("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory) Material(Bricks)"));

    // Inputs saved before their identifiers were known send the linker to the package alone first.
    ProceduralMaterial* unknown = NewMaterial(kProceduralLoadingGenerate, false);
    unknown->GetFields().m_SubstancePackage.m_InstanceID = read->GetInstanceID();
    // An identifier of 0 counts as not yet known. The same junk now fails at an earlier stage,
    // which is why the expected message differs.
    unknown->GetData().m_Inputs[0].internalIdentifier = 0;
    unknown->Awake(kAwakeAddedFromCode);
    system->WaitForAll();
    EXPECT_TRUE(unknown->IsBroken());
    EXPECT_TRUE(log.Contains("Failed to initialize substance linker Material(Bricks) Error Code (0)"));
}
} // namespace
