#include <gtest/gtest.h>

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
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.TransferStreamedRead(reader);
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
    output.Format = 7;
    texture->SetBakedData({1, 2, 3, 4}, {1, 1, 1, kTexFormatRGBA32});
    const std::vector<uint8_t> bytes = Write(*texture);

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
    read->GetFields().m_Width = 9;
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_EQ("Bricks", std::string(read->GetData().m_PrototypeName.c_str()));
    EXPECT_EQ(10, read->GetFields().m_Width);
    ASSERT_EQ(2u, read->GetData().m_Inputs.size());
    EXPECT_NE(0u, read->GetData().m_Inputs[0].flags & kSubstanceInputMustSend);
}
} // namespace
