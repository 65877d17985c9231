#include <gtest/gtest.h>

#include "Runtime/Camera/CustomRenderPathMaterial.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/TransferKindsAll.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Shaders and materials as the services see them: shader IDs with a pass count, materials as records.
struct FakeMaterial
{
    int shader;
};
std::vector<FakeMaterial*> s_CreatedMaterials;
std::vector<std::pair<int, int>> s_PassCountErrors;

int PassCount(int shader)
{
    switch (shader)
    {
    case 101:
        return 1;
    case 102:
        return 2;
    case 103:
        return 0; // no subshader
    default:
        return -1;
    }
}
Material* CreateWithShader(int shader)
{
    s_CreatedMaterials.push_back(new FakeMaterial{shader});
    return reinterpret_cast<Material*>(s_CreatedMaterials.back());
}
int ShaderOf(const Material& material)
{
    return reinterpret_cast<const FakeMaterial&>(material).shader;
}
void SetShader(Material& material, int shader)
{
    reinterpret_cast<FakeMaterial&>(material).shader = shader;
}
std::vector<int> s_WarmedUpCollections;
bool WarmUp(int collection)
{
    s_WarmedUpCollections.push_back(collection);
    return true;
}
const CustomRenderPathMaterialServices kFakeMaterialServices = {&PassCount, &CreateWithShader, &ShaderOf, &SetShader, &WarmUp};

void RecordPassCountError(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned,
                 int instanceID)
{
    s_PassCountErrors.emplace_back(std::string(message.c_str()) == "This custom render path shader needs to have at least 2 passes."
                              ? 2
                              : -1,
                          instanceID);
}

class CustomRenderPathMaterialTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetCustomRenderPathMaterialServices(&kFakeMaterialServices);
        SetLogMessageHook(&RecordPassCountError);
        s_PassCountErrors.clear();
    }
    void TearDown() override
    {
        SetLogMessageHook(nullptr);
        SetCustomRenderPathMaterialServices(nullptr);
        for (FakeMaterial* material : s_CreatedMaterials)
            delete material;
        s_CreatedMaterials.clear();
    }
    BuiltinShaderSettings WithShader(int shader)
    {
        BuiltinShaderSettings settings;
        settings.m_Shader.instanceID = shader;
        return settings;
    }
};

TEST_F(CustomRenderPathMaterialTest, OnePassShaderFailsTwoPassPathsButServesReflections)
{
    Material* slot = nullptr;
    GetCustomRenderPathMaterial(WithShader(101), slot, 2);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 101}}), s_PassCountErrors) << "the text with the count, the shader as context";
    GetCustomRenderPathMaterial(WithShader(101), slot, 1);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(101, ShaderOf(*slot));
}

TEST_F(CustomRenderPathMaterialTest, GoodShaderReplacesTheSlotsShaderAndKeepsItsMaterial)
{
    Material* slot = nullptr;
    GetCustomRenderPathMaterial(WithShader(102), slot, 2);
    Material* first = slot;
    GetCustomRenderPathMaterial(WithShader(102), slot, 2);
    EXPECT_EQ(first, slot);
    EXPECT_EQ(1u, s_CreatedMaterials.size());
    // A failing or unresolved shader keeps what the slot held.
    GetCustomRenderPathMaterial(WithShader(103), slot, 1);
    GetCustomRenderPathMaterial(WithShader(555), slot, 1);
    GetCustomRenderPathMaterial(WithShader(0), slot, 1);
    EXPECT_EQ(first, slot);
    EXPECT_EQ(102, ShaderOf(*slot));
    GetCustomRenderPathMaterial(WithShader(101), slot, 1);
    EXPECT_EQ(first, slot);
    EXPECT_EQ(101, ShaderOf(*slot));
}

TEST(GraphicsSettingsTest, StoredFormRoundTripsEveryModeAndReference)
{
    auto* settings = static_cast<GraphicsSettings*>(
        ProduceObject(kClassGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(1, settings->m_Deferred.m_Mode);
    settings->m_Deferred.m_Mode = 7;
    settings->m_LegacyDeferred.m_Mode = -3;
    settings->m_DeferredReflections.m_Shader.instanceID = 42;
    settings->m_AlwaysIncludedShaders.push_back(ShaderReference{44});
    settings->m_PreloadedShaders.push_back(ShaderVariantCollectionReference{45});
    settings->m_PreloadedShaders.push_back(ShaderVariantCollectionReference{0});
    settings->m_PreloadedShaders.push_back(ShaderVariantCollectionReference{46});
    const std::vector<uint8_t> bytes =
        StreamedBytes([&](StreamedWriter& writer) { settings->TransferStreamedWrite(writer); });

    auto* read = static_cast<GraphicsSettings*>(
        ProduceObject(kClassGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    ByteVectorCacher cacher(bytes, 256);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    read->TransferStreamedRead(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_EQ(7, read->m_Deferred.m_Mode);
    EXPECT_EQ(-3, read->m_LegacyDeferred.m_Mode);
    EXPECT_EQ(42, read->m_DeferredReflections.m_Shader.instanceID);
    ASSERT_EQ(1u, read->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(44, read->m_AlwaysIncludedShaders[0].instanceID);
    ASSERT_EQ(3u, read->m_PreloadedShaders.size());

    // The missing entry in the middle is passed over; the others are warmed up in order.
    SetCustomRenderPathMaterialServices(&kFakeMaterialServices);
    s_WarmedUpCollections.clear();
    read->WarmUpPreloadedShaders();
    SetCustomRenderPathMaterialServices(nullptr);
    EXPECT_EQ((std::vector<int>{45, 46}), s_WarmedUpCollections);
    DeleteObject(settings);
    DeleteObject(read);
}
} // namespace
