/*
 * Checks how a custom render path shader becomes a material in a caller's slot, and how the
 * graphics settings are stored and read back. The fixture makes shaders with one, two and no
 * passes from text and hooks the log, so that each pass count complaint is recorded with the ID of
 * its context object. GetCustomRenderPathMaterial then gets a setting, a slot and a required pass
 * count, and the tests look at both the slot and the recorded errors. The settings test writes one
 * object, reads the bytes into a second and warms up the collections that one lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Camera/CustomRenderPathMaterial.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/TransferKindsAll.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Static because the log hook is a plain function and cannot reach the fixture. It outlives each
// test, so SetUp clears it.
std::vector<std::pair<std::string, int>> s_PassCountErrors;

// Keeps just the message text and the context object's ID. The other parameters are there to match
// the hook's signature.
void RecordPassCountError(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*,
                          unsigned, int instanceID)
{
    s_PassCountErrors.emplace_back(message.c_str(), instanceID);
}

// One pass with a vertex and a fragment program. Repeating the text gives a shader one more pass.
std::string PassText()
{
    return "Pass {\nProgram \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex\" } }\n"
           "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n}\n";
}

// Real shaders made from text, with the built-in error shader in place so that a shader that cannot
// run borrows its one-pass form, as in the player.
class CustomRenderPathMaterialTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Error = NewShader(FindBuiltinShaderText("Internal-ErrorShader.shader"));
        // Must be in place before the shaders below are processed, since the one without a
        // subshader takes over its form.
        Shader::SetErrorShader(*m_Error);
        m_OnePass = NewShader("Shader \"Test/OnePass\" { SubShader { " + PassText() + "} }");
        m_TwoPass = NewShader("Shader \"Test/TwoPass\" { SubShader { " + PassText() + PassText() + "} }");
        m_Empty = NewShader("Shader \"Test/Empty\" { }");
        m_Made.push_back(m_OnePass);
        m_Made.push_back(m_TwoPass);
        m_Made.push_back(m_Empty);
        s_PassCountErrors.clear();
        // Hooked last, so messages logged while the shaders were made are not counted as pass
        // count errors.
        SetLogMessageHook(&RecordPassCountError);
    }
    void TearDown() override
    {
        // The hook goes first, so nothing logged during teardown reaches the list.
        SetLogMessageHook(nullptr);
        // Shaders on the error shader's form go before it; the error shader's form goes last.
        for (Object* object : m_Made)
            if (object != nullptr)
                DeleteObject(object);
        Shader::ReleasePlaceholder();
        DeleteObject(m_Error);
    }
    static Shader* NewShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
        return shader;
    }
    // A setting that refers to a shader by instance ID alone, so tests can also pass IDs that name
    // no shader.
    static BuiltinShaderSettings WithShader(int instanceID)
    {
        BuiltinShaderSettings settings;
        settings.m_Shader.instanceID = instanceID;
        return settings;
    }
    // Takes ownership of the slot's material for teardown.
    Material* Keep(Material* material)
    {
        // The material goes to the front so that it is deleted before the shader it uses. The
        // search stops a second Keep of the same material from listing it twice, which would
        // delete it twice.
        if (material != nullptr && std::find(m_Made.begin(), m_Made.end(), material) == m_Made.end())
            m_Made.insert(m_Made.begin(), material);
        return material;
    }
    // Must match the logged text word for word, as the tests compare whole strings. It says
    // "passes" even for a count of 1.
    static std::string NeedsPasses(int count)
    {
        return "This custom render path shader needs to have at least " + std::to_string(count) + " passes.";
    }

    Shader* m_Error = nullptr;
    Shader* m_OnePass = nullptr;
    Shader* m_TwoPass = nullptr;
    Shader* m_Empty = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(CustomRenderPathMaterialTest, OnePassShaderFailsTwoPassPathsButServesReflections)
{
    Material* slot = nullptr;
    // One pass against a required two: the slot stays null and one error is logged.
    GetCustomRenderPathMaterial(WithShader(m_OnePass->GetInstanceID()), slot, 2);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{NeedsPasses(2), m_OnePass->GetInstanceID()}}),
              s_PassCountErrors)
        << "the text with the count, the shader as context";
    // The same shader is accepted once a single pass is enough, and the empty slot gets a new
    // material. The error count below stays at 1, so success logs nothing.
    GetCustomRenderPathMaterial(WithShader(m_OnePass->GetInstanceID()), slot, 1);
    ASSERT_NE(nullptr, Keep(slot));
    EXPECT_EQ(m_OnePass, slot->GetShader());
    EXPECT_EQ(61, slot->GetHideFlags()) << "hidden and never saved";
    EXPECT_EQ(1u, s_PassCountErrors.size());
}

TEST_F(CustomRenderPathMaterialTest, ShaderThatCannotRunFailsEvenThoughItDrawsWithTheErrorShader)
{
    // Precondition for the test: the borrowed error form does have a pass. Counting the passes of
    // what is actually drawn would therefore accept this shader, and the null slot below shows
    // that its own lack of a usable subshader decides.
    ASSERT_GT(m_Error->GetRuntimeShader()->GetActiveSubShader().PassCount(), 0u);
    Material* slot = nullptr;
    GetCustomRenderPathMaterial(WithShader(m_Empty->GetInstanceID()), slot, 1);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{NeedsPasses(1), m_Empty->GetInstanceID()}}),
              s_PassCountErrors);
}

TEST_F(CustomRenderPathMaterialTest, GoodShaderReplacesTheSlotsShaderAndKeepsItsMaterial)
{
    Material* slot = nullptr;
    GetCustomRenderPathMaterial(WithShader(m_TwoPass->GetInstanceID()), slot, 2);
    Material* first = Keep(slot);
    ASSERT_NE(nullptr, first);
    // Asking again with the same shader must return the same material, not a second one that
    // nobody would delete.
    GetCustomRenderPathMaterial(WithShader(m_TwoPass->GetInstanceID()), slot, 2);
    EXPECT_EQ(first, slot);
    // A failing shader, an ID of no object, an ID of an object that is no shader and an empty setting
    // all keep what the slot held.
    for (int id : {m_Empty->GetInstanceID(), 987654, first->GetInstanceID(), 0})
    {
        GetCustomRenderPathMaterial(WithShader(id), slot, 1);
        EXPECT_EQ(first, slot) << id;
        EXPECT_EQ(m_TwoPass, slot->GetShader()) << id;
    }
    EXPECT_EQ(1u, s_PassCountErrors.size()) << "only the failing shader logs";
    // A valid shader changes the shader on the existing material, so pointers to that material
    // stay good.
    GetCustomRenderPathMaterial(WithShader(m_OnePass->GetInstanceID()), slot, 1);
    EXPECT_EQ(first, slot);
    EXPECT_EQ(m_OnePass, slot->GetShader());
}

TEST(GraphicsSettingsTest, StoredFormRoundTripsEveryModeAndReference)
{
    auto* settings = static_cast<GraphicsSettings*>(
        ProduceObject(kClassGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // The mode of a freshly produced object, before the test sets its own.
    EXPECT_EQ(1, settings->m_Deferred.m_Mode);
    // Unusual modes, one of them negative, show that the number is stored as it is and not clamped
    // to a known range.
    settings->m_Deferred.m_Mode = 7;
    settings->m_LegacyDeferred.m_Mode = -3;
    settings->m_DeferredReflections.m_Shader.instanceID = 42;
    settings->m_AlwaysIncludedShaders.push_back(ShaderReference{44});
    settings->m_PreloadedShaders.push_back(ShaderVariantCollectionReference{45});
    // The empty reference sits between two others, so dropping nulls while writing or reading
    // would change the count and shift the last ID.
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
    // The reader must stop exactly at the end of the data. Any other position means that reading
    // and writing disagree on the layout.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_EQ(7, read->m_Deferred.m_Mode);
    EXPECT_EQ(-3, read->m_LegacyDeferred.m_Mode);
    EXPECT_EQ(42, read->m_DeferredReflections.m_Shader.instanceID);
    ASSERT_EQ(1u, read->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(44, read->m_AlwaysIncludedShaders[0].instanceID);
    ASSERT_EQ(3u, read->m_PreloadedShaders.size());

    EXPECT_EQ(45, read->m_PreloadedShaders[0].instanceID);
    EXPECT_EQ(0, read->m_PreloadedShaders[1].instanceID);
    EXPECT_EQ(46, read->m_PreloadedShaders[2].instanceID);

    // IDs that name no living collection find nothing and harm nothing; a listed collection is warmed up.
    EXPECT_FALSE(WarmUpShaderVariantCollection(45));
    // This ID belongs to a living object of another class, so finding an object is not enough: its
    // type has to match too.
    EXPECT_FALSE(WarmUpShaderVariantCollection(read->GetInstanceID()));
    ShaderVariantCollection collection;
    collection.AddVariant(0, ShaderKeywordSet(), kLightModeForwardBase);
    // The list still holds 45, 0 and 46 ahead of this entry, so warming up has to pass over
    // references that find nothing and go on to the living one.
    read->m_PreloadedShaders.push_back(ShaderVariantCollectionReference{collection.GetInstanceID()});
    read->WarmUpPreloadedShaders();
    EXPECT_TRUE(collection.IsWarmedUp());
    DeleteObject(settings);
    DeleteObject(read);
}
} // namespace
