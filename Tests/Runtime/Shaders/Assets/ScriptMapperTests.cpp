/*
 * Checks how a list of shaders finds one by name, also by names that builtin shaders used to have,
 * and how the list is written and read back. Listed makes a shader and adds it to the fixture's
 * mapper; RoundTrip writes that mapper and reads the bytes into a new one, whose lookups must give
 * the same shader objects.
 */
#include <gtest/gtest.h>

#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsTestSupport.h"

namespace
{
class ShaderList : public testing::Test
{
protected:
    void SetUp() override { EnsureTestErrorShader(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteTestObject(object);
    }
    Shader* Listed(const char* name, int hideFlags = 0)
    {
        Shader* shader = NewShaderFromText(TestShaderText(name));
        shader->SetHideFlags(hideFlags);
        m_Made.push_back(shader);
        m_Mapper.AddShader(shader, name);
        return shader;
    }
    // Read into a new list whose preload flag is already preloadBefore, as the flag decides before
    // it is read whether the list is there.
    ScriptMapper* RoundTrip(TransferFlags flags, bool preloadBefore = false)
    {
        std::vector<uint8_t> bytes =
            StreamedBytes([&](StreamedWriter& w) { m_Mapper.TransferStreamedWrite(w); }, flags);
        ScriptMapper* read =
            static_cast<ScriptMapper*>(ProduceObject(kClassScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(read);
        read->SetPreloadShaders(preloadBefore);
        ByteVectorCacher cacher(bytes);
        // Reading needs the flags used for writing, because they help decide whether the list is
        // in the stream at all. A disagreement would show in the size check below.
        StreamedReader reader(flags, kMemBaseObject);
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        read->TransferStreamedRead(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
        return read;
    }

    ScriptMapper m_Mapper{kMemBaseObject, kCreateObjectDefault};
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(ShaderList, OldBuiltinNamesFindTheRenamedShader)
{
    Shader* diffuse = Listed("Legacy Shaders/Diffuse");
    Shader* specular = Listed("Legacy Shaders/Specular");
    EXPECT_EQ(diffuse, m_Mapper.FindShader("Diffuse"));
    // The leading blank is part of the old name, and the lookup without it finds nothing.
    EXPECT_EQ(specular, m_Mapper.FindShader(" Glossy"));
    EXPECT_EQ(nullptr, m_Mapper.FindShader("Glossy"));
    EXPECT_EQ(nullptr, m_Mapper.FindShaderInIndex("Diffuse")) << "the index alone knows no old names";
}

TEST_F(ShaderList, ShadersHiddenWithFlags61LoseToVisibleOnesOfTheSameName)
{
    Shader* first = Listed("Test/Twice");
    Listed("Test/Twice", 61);
    EXPECT_EQ(first, m_Mapper.FindShader("Test/Twice"));

    // Adds the hidden shader first this time, so that the order of adding cannot explain the
    // result.
    Listed("Test/Again", 61);
    Shader* visible = Listed("Test/Again");
    EXPECT_EQ(visible, m_Mapper.FindShader("Test/Again"));
}

TEST_F(ShaderList, ReadingRebuildsTheIndexUnlessTheListIsLeftOut)
{
    Shader* shader = Listed("Test/Stored");
    EXPECT_EQ(shader, RoundTrip(kNoTransferFlags)->FindShader("Test/Stored"));

    ScriptMapper* skipped = RoundTrip(kTransferSkipShaderList);
    EXPECT_FALSE(skipped->GetPreloadShaders());
    EXPECT_EQ(nullptr, skipped->FindShader("Test/Stored"));
    EXPECT_TRUE(skipped->GetShaders().empty());

    // With preloading on, the list is stored in spite of the skip flag, so the reading side must
    // have preloading on as well.
    m_Mapper.SetPreloadShaders(true);
    ScriptMapper* preloaded = RoundTrip(kTransferSkipShaderList, true);
    EXPECT_EQ(shader, preloaded->FindShader("Test/Stored"));
    EXPECT_TRUE(preloaded->GetPreloadShaders());
}
