/*
 * Exercises materials from creation to storage: values, keywords, render queues, tags, state keys,
 * hashing, instancing and copying. The fixture builds a shader from text with four properties, and
 * the tests make materials from it or from shaders of their own. Many checks compare the two
 * places where a value can live: the saved maps, which are hashed and written out, and the
 * property sheet, which drawing reads and which can be dropped and rebuilt. Objects are registered
 * through Make, and TearDown deletes them newest first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// NameToID gives a new name its id when it is first asked for, so ids follow the order of first
// use and not the alphabet. The test of the saved file's order depends on this.
FastPropertyName PropertyName(const char* name)
{
    return FastPropertyName{FastPropertyName::NameToID(name)};
}

// _Color and _Plain both hold four floats, but only _Color is declared as a Color, so only it is
// converted between colour spaces. The defaults matter to the tests: 0.75 for _Shine, for
// instance, is what a saved value must differ from to be recognised.
const char* const kMaterialTestProperties = "_Color (\"C\", Color) = (0.5, 0.25, 1, 0.5)\n"
                                            "_Plain (\"P\", Vector) = (0.5, 0.5, 0.5, 0.5)\n"
                                            "_Shine (\"S\", Float) = 0.75\n"
                                            "_MainTex (\"T\", 2D) = \"white\" {}\n";

class MaterialAsset : public testing::Test
{
protected:
    void SetUp() override
    {
        // A material without a shader falls back to the error shader, so that one has to exist
        // before a test makes or changes a material.
        EnsureTestErrorShader();
        m_Shader = Make<Shader>(NewShaderFromText(TestShaderText("Test/Material", kMaterialTestProperties)));
    }
    void TearDown() override
    {
        // Going backwards deletes a material before the shader it was made from, since the shader
        // was registered earlier.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DeleteTestObject(*it);
    }
    // Hands the object to TearDown for deletion and returns it, so that a factory call can be
    // wrapped in place. An object must be passed in once only, or it would be deleted twice.
    template <class T> T* Make(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    Material* NewMaterial(Shader* shader) { return Make(Material::CreateWithShader(shader, 0)); }
    // The sheet's value of a vector property, as drawing reads it.
    Vector4f SheetVector(Material& material, const char* name)
    {
        Fragscape::PropertySheet& sheet = *material.GetPropertySheet();
        // Reads the slot as it is, without the conversion back that GetColor makes. The name has
        // to be in the sheet, because FindVector answers -1 for one that is not and the index is
        // not checked here.
        return sheet.GetVectorAt(sheet.FindVector(PropertyName(name)));
    }

    Shader* m_Shader = nullptr;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(MaterialAsset, CreatedMaterialIsNamedAfterItsShaderAndSavesEveryDeclaredProperty)
{
    Material* material = NewMaterial(m_Shader);
    EXPECT_STREQ("Test/Material", material->GetName());
    EXPECT_EQ(m_Shader, material->GetShader());
    const ZentuPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(1u, saved.m_Floats.count(PropertyName("_Shine")));
    EXPECT_EQ(1u, saved.m_Colors.count(PropertyName("_Color")));
    EXPECT_EQ(0u, saved.m_Colors.count(PropertyName("_MainTex_ST"))) << "auxiliary vectors are not saved";
    ASSERT_EQ(1u, saved.m_TexEnvs.count(PropertyName("_MainTex")));
    // The scale is saved inside the texture's own entry, which is why no separate _MainTex_ST
    // vector is needed in the saved colours.
    EXPECT_EQ(Vector2f(1.0f, 1.0f), saved.m_TexEnvs.at(PropertyName("_MainTex")).m_Scale);
}

TEST_F(MaterialAsset, ColoursAreConvertedIntoTheSheetInLinearSpaceAndBackOnRead)
{
    // Stays in force for the whole test, so that the write and the later read convert in the same
    // colour space.
    ScopedLinearColorSpace linear;
    Material* material = NewMaterial(m_Shader);
    const ColorRGBA authored(0.5f, 0.2f, 0.9f, 0.5f);
    material->SetColor(PropertyName("_Color"), authored);

    const Vector4f stored = SheetVector(*material, "_Color");
    // Worked through the curve, 0.5 is stored as about 0.214, 0.2 as about 0.033 and 0.9 as about
    // 0.787.
    EXPECT_FLOAT_EQ(GammaToLinearValue(0.5f), stored.x);
    EXPECT_FLOAT_EQ(GammaToLinearValue(0.2f), stored.y);
    EXPECT_FLOAT_EQ(GammaToLinearValue(0.9f), stored.z);
    EXPECT_FLOAT_EQ(0.5f, stored.w) << "alpha is never converted";
    EXPECT_EQ(authored, material->GetSavedProperties().m_Colors.at(PropertyName("_Color"))) << "files keep gamma";

    const ColorRGBA read = material->GetColor(PropertyName("_Color"));
    // The way back applies a power curve again, so the three colour channels return only to within
    // a tolerance. Alpha skipped both conversions and has to match exactly.
    EXPECT_NEAR(authored.r, read.r, 1e-4f);
    EXPECT_NEAR(authored.g, read.g, 1e-4f);
    EXPECT_NEAR(authored.b, read.b, 1e-4f);
    EXPECT_EQ(authored.a, read.a);

    // A vector that is not a colour is stored as given.
    material->SetColor(PropertyName("_Plain"), authored);
    // 0.2 stays 0.2, where a property declared as a colour would hold about 0.033.
    EXPECT_FLOAT_EQ(0.2f, SheetVector(*material, "_Plain").y);
}

TEST_F(MaterialAsset, OneColourComponentConvertsWhicheverItIsAlphaIncluded)
{
    ScopedLinearColorSpace linear;
    Material* material = NewMaterial(m_Shader);
    // Unlike SetColor, which leaves alpha alone, the indexed setter converts component 3 as well:
    // the sheet gets about 0.214 for 0.5, while the saved map keeps 0.5.
    material->SetColorIndexed(PropertyName("_Color"), 3, 0.5f);
    EXPECT_FLOAT_EQ(GammaToLinearValue(0.5f), SheetVector(*material, "_Color").w);
    EXPECT_EQ(0.5f, material->GetSavedProperties().m_Colors.at(PropertyName("_Color")).a);

    // A name the shader does not declare gets a vector of zeros with that component, unconverted.
    material->SetColorIndexed(PropertyName("_Undeclared"), 1, 0.5f);
    const Vector4f added = SheetVector(*material, "_Undeclared");
    EXPECT_EQ(Vector4f(0.0f, 0.5f, 0.0f, 0.0f), added);
}

// The curve has pieces, and the cases sit in and at the ends of them. At 0.04045 the value is
// divided by 12.92, giving about 0.0031; 0.5 takes the offset power of 2.4; 1 maps to itself;
// above 1 a plain power of 2.2 applies, so 2 becomes about 4.59.
TEST(MaterialColorConversion, BoundariesTakeTheirOwnFormula)
{
    struct Case
    {
        float gamma;
        float linear;
    };
    const Case cases[] = {
        {0.04045f, 0.04045f / 12.92f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},
        {1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f)},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.linear, GammaToLinearValue(c.gamma)) << c.gamma;
    // On the way back, input below zero is clamped to 0, and very small input takes the straight
    // piece, so that 0.001 becomes 0.01292.
    EXPECT_EQ(0.0f, LinearToGammaValue(-1.0f));
    EXPECT_FLOAT_EQ(0.001f * 12.92f, LinearToGammaValue(0.001f));
}

// SetFloat writes to the sheet for both names, but to the saved map only where the name already
// has an entry. A rebuild starts from the saved maps, so 0.25 survives it and 3.0 does not.
TEST_F(MaterialAsset, FloatsWithoutASavedEntryLiveOnlyUntilTheSheetIsRebuilt)
{
    Material* material = NewMaterial(m_Shader);
    material->SetFloat(PropertyName("_Shine"), 0.25f);
    material->SetFloat(PropertyName("_Transient"), 3.0f);
    EXPECT_EQ(0.25f, material->GetSavedProperties().m_Floats.at(PropertyName("_Shine")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(PropertyName("_Transient")));
    EXPECT_EQ(3.0f, material->GetFloat(PropertyName("_Transient")));

    // Drops the sheet. PeekPropertySheet shows this because it does not build a new one, whereas
    // the reads that follow need a sheet again.
    material->InvalidateProperties();
    EXPECT_EQ(nullptr, material->PeekPropertySheet());
    EXPECT_EQ(0.25f, material->GetFloat(PropertyName("_Shine")));
    EXPECT_FALSE(material->HasProperty(PropertyName("_Transient")));
    // An unknown name reads as zero, for floats and colours alike, so HasProperty is what tells it
    // apart from a stored zero.
    EXPECT_EQ(0.0f, material->GetFloat(PropertyName("_Transient")));
    EXPECT_EQ(ColorRGBA(0, 0, 0, 0), material->GetColor(PropertyName("_Transient")));
}

TEST_F(MaterialAsset, AssigningAShaderTakesItsRenderQueue)
{
    Shader* transparent =
        Make(NewShaderFromText(TestShaderText("Test/Transparent", "", "Tags { \"Queue\"=\"Transparent\" }")));
    Material* material = NewMaterial(m_Shader);
    // A custom queue is set first to show that SetShader overwrites it: 2500 gives way to the 3000
    // of the Transparent queue.
    material->SetCustomRenderQueue(2500);
    EXPECT_EQ(2500, material->GetEffectiveRenderQueue());
    material->SetShader(transparent);
    EXPECT_EQ(3000, material->GetCustomRenderQueue());
    // -1 stands for no custom queue, and the effective queue then comes from the shader, again
    // 3000.
    material->SetCustomRenderQueue(-1);
    EXPECT_EQ(3000, material->GetEffectiveRenderQueue());

    material->SetShader(nullptr);
    EXPECT_EQ(Shader::GetErrorShader(), material->GetShader()) << "a missing shader draws as the error shader";
    // The count now comes from the error shader, which has a single pass.
    EXPECT_EQ(1, material->GetPassCount());
}

TEST_F(MaterialAsset, KeywordsKeepASortedStringAndMarkTheKeysOnlyOnChange)
{
    Material* material = NewMaterial(m_Shader);
    // Brings the keys up to date first, because the stale mark checked below has to come from the
    // keywords and not from the making of the material.
    material->UpdateStateKeys();
    material->EnableKeyword("SPOT");
    material->EnableKeyword("FOG_EXP2");
    EXPECT_EQ("FOG_EXP2 SPOT", std::string(material->GetShaderKeywords().c_str()));
    EXPECT_TRUE(material->AreStateKeysStale());

    material->UpdateStateKeys();
    material->EnableKeyword("SPOT");
    EXPECT_FALSE(material->AreStateKeysStale()) << "enabling an enabled keyword changes nothing";
    material->DisableKeyword("FOG_EXP2");
    EXPECT_EQ("SPOT", std::string(material->GetShaderKeywords().c_str()));
    EXPECT_TRUE(material->AreStateKeysStale());

    // Leading, repeated and trailing blanks produce no empty keywords, and the string is put in
    // sorted order again instead of being kept as given.
    material->SetShaderKeywordsFromString("  SPOT   FOG_EXP2 ");
    EXPECT_EQ("FOG_EXP2 SPOT", std::string(material->GetShaderKeywords().c_str()));
}

TEST_F(MaterialAsset, ApplyingAPassLeavesTheGlobalKeywordsAsTheyWere)
{
    Material* material = NewMaterial(m_Shader);
    // Gives the material a keyword that could leak into the global set, and at the same time makes
    // its state keys stale for the last check.
    material->EnableKeyword("SPOT");
    ShaderGlobalState& global = GetShaderGlobalState();
    // Has to be a copy: a reference would compare the global set with itself afterwards and could
    // not fail.
    const ShaderKeywordSet before = global.keywords;
    Fragscape::RuntimePass& pass = *m_Shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    material->ApplyPassOfShader(pass, global, *m_Shader, 0);
    EXPECT_TRUE(before.Equals(global.keywords));
    EXPECT_FALSE(material->AreStateKeysStale()) << "stale keys are recomputed before the pass is applied";
}

TEST_F(MaterialAsset, InstancingForARendererCopiesOnce)
{
    Material* material = NewMaterial(m_Shader);
    material->SetFloat(PropertyName("_Shine"), 0.5f);
    material->EnableKeyword("SPOT");
    ConsoleCapture console;
    Material* first = Make(Material::InstantiateForRenderer(material, 4242, false));
    EXPECT_EQ(std::string::npos, console.Text().find("Instantiating material")) << "the player is always playing";
    EXPECT_NE(material, first);
    EXPECT_STREQ("Test/Material (Instance)", first->GetName());
    EXPECT_EQ(0.5f, first->GetFloat(PropertyName("_Shine")));
    EXPECT_TRUE(first->GetShaderKeywordSet().Equals(material->GetShaderKeywordSet()));
    EXPECT_NE(material->PeekPropertySheet(), first->PeekPropertySheet()) << "the copy owns its sheet";

    // Asked with the instance and the same owner number, 4242, the call returns that instance
    // instead of copying a copy, so the name gains its suffix only once. The result is not passed
    // to Make, since it is already registered.
    EXPECT_EQ(first, Material::InstantiateForRenderer(first, 4242, true));
    EXPECT_STREQ("Test/Material (Instance)", first->GetName());
}

TEST_F(MaterialAsset, GetTagPrefersTheMaterialsOwnOverride)
{
    Shader* tagged = Make(NewShaderFromText(TestShaderText("Test/Tagged", "", "Tags { \"RenderType\"=\"Opaque\" }")));
    Material* material = NewMaterial(tagged);
    // Without an override the value comes from the shader's Tags block. The last argument is the
    // answer for a tag that is not found.
    EXPECT_EQ("Opaque", std::string(material->GetTag("RenderType", false, "none").c_str()));
    EXPECT_EQ("none", std::string(material->GetTag("Missing", false, "none").c_str()));
    // Tag names and tag values are both stored as ids, and GetTag turns the value back into text.
    material->GetTagOverrides()[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Transparent");
    EXPECT_EQ("Transparent", std::string(material->GetTag("RenderType", true, "none").c_str()));
    EXPECT_EQ(ShaderTagNameToID("Transparent"), material->FindStringTagValue(ShaderTagNameToID("RenderType")));
    // This lookup has no default to fall back on as GetTag has, so -1 is what marks a tag that is
    // not found.
    EXPECT_EQ(-1, material->FindStringTagValue(ShaderTagNameToID("Missing")));
}

// Recomputes the checksum by hand and so fixes its input: 4 bytes of shader id, 16 of keywords,
// then 4 and 4 for the float and 4 and 16 for the colour, 48 bytes in all. Changing the order or
// width of a field in ComputeHash breaks this test.
TEST_F(MaterialAsset, HashCoversShaderKeywordsAndSavedValuesInOrder)
{
    Material* material = Make(Material::CreateWithShader(nullptr, 0));
    ZentuPropertySheet& saved = material->GetSavedProperties();
    // The maps are emptied so that only the two entries added below enter the checksum, whatever
    // properties the shader brought along.
    saved.m_TexEnvs.clear();
    saved.m_Colors.clear();
    saved.m_Floats.clear();
    saved.m_Floats[PropertyName("_Shine")] = 0.5f;
    saved.m_Colors[PropertyName("_Color")] = ColorRGBA(1, 0, 0, 1);

    uint32_t crc = Crc32Begin();
    const int32_t shaderID = material->GetShaderInstanceID();
    crc = Crc32Update(crc, &shaderID, 4);
    // No keyword is enabled yet, so the set enters as 16 zero bytes.
    const uint64_t keywords[2] = {0, 0};
    crc = Crc32Update(crc, keywords, 16);
    // The name enters as its run-time id and not as text, so hashes are only comparable between
    // materials of the same run.
    const int32_t shine = PropertyName("_Shine").index;
    const float shineValue = 0.5f;
    crc = Crc32Update(crc, &shine, 4);
    crc = Crc32Update(crc, &shineValue, 4);
    const int32_t color = PropertyName("_Color").index;
    const float colorValue[4] = {1, 0, 0, 1};
    crc = Crc32Update(crc, &color, 4);
    crc = Crc32Update(crc, colorValue, 16);
    EXPECT_EQ(Crc32Finish(crc), material->ComputeHash());

    const uint32_t before = material->ComputeHash();
    material->EnableKeyword("SPOT");
    EXPECT_NE(before, material->ComputeHash());
}

TEST_F(MaterialAsset, SavedFileListsPropertiesByNameAndReadsBack)
{
    // Registered in the opposite order of their names, so that id order and name order differ.
    const FastPropertyName zeta = PropertyName("_ZetaForFileOrder");
    const FastPropertyName alpha = PropertyName("_AlphaForFileOrder");
    ASSERT_LT(zeta.index, alpha.index);
    Material* material = NewMaterial(m_Shader);
    material->GetSavedProperties().m_Floats[zeta] = 1.0f;
    material->GetSavedProperties().m_Floats[alpha] = 2.0f;
    material->EnableKeyword("SPOT");
    material->SetCustomRenderQueue(2100);
    material->GetTagOverrides()[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");

    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { material->TransferStreamedWrite(w); });
    // Names are stored as plain characters, so searching the bytes as text shows the order in
    // which the entries were written.
    const std::string text(bytes.begin(), bytes.end());
    const size_t alphaAt = text.find("_AlphaForFileOrder");
    const size_t zetaAt = text.find("_ZetaForFileOrder");
    ASSERT_NE(std::string::npos, alphaAt);
    ASSERT_NE(std::string::npos, zetaAt);
    // Sorting by name keeps the file the same however the names happened to be registered.
    EXPECT_LT(alphaAt, zetaAt);

    Material* read =
        Make(static_cast<Material*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault)));
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    read->TransferStreamedRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    // EndRead reports how far the read came. A field read at another width than it was written
    // would shift that position away from the size.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    read->Awake(kAwakeFromLoad);

    EXPECT_EQ(m_Shader, read->GetShader());
    EXPECT_EQ(2100, read->GetCustomRenderQueue());
    // Nothing in this test sets the flags, so 5 is the value a material starts with.
    EXPECT_EQ(5u, read->GetLightmapFlags());
    EXPECT_EQ("SPOT", std::string(read->GetShaderKeywords().c_str()));
    EXPECT_TRUE(read->GetShaderKeywordSet().Equals(material->GetShaderKeywordSet())) << "Awake parses the string";
    EXPECT_EQ(2.0f, read->GetSavedProperties().m_Floats.at(alpha));
    EXPECT_EQ(material->GetSavedProperties().m_Colors, read->GetSavedProperties().m_Colors);
    EXPECT_EQ(ShaderTagNameToID("Opaque"), read->FindStringTagValue(ShaderTagNameToID("RenderType")));
    EXPECT_EQ(material->ComputeHash(), read->ComputeHash());
}

TEST_F(MaterialAsset, ShadowCasterKeyFollowsTheValuesTheCasterReads)
{
    // The line Vector 0 [_Color] makes _Color an input of the caster's vertex program, and this is
    // what ties the key to that property.
    const std::string caster = "Pass {\nTags { \"LightMode\"=\"ShadowCaster\" }\n"
                               "Program \"vp\" { SubProgram { \"!!GLES3 vertex\"\nVector 0 [_Color]\n } }\n"
                               "Program \"fp\" { SubProgram { \"!!GLES3 fragment\" } }\n}\n";
    Shader* shader =
        Make(NewShaderFromText("Shader \"Test/Caster\" {\nProperties {\n" + std::string(kMaterialTestProperties) +
                               "}\nSubShader {\n" + TestPassText() + caster + "}\n}\n"));
    ASSERT_NE(nullptr, shader->GetShadowCasterPass());
    Material* a = NewMaterial(shader);
    Material* b = NewMaterial(shader);
    EXPECT_NE(0u, a->GetShadowCasterStateKey());
    EXPECT_EQ(a->GetShadowCasterStateKey(), b->GetShadowCasterStateKey());

    b->SetColor(PropertyName("_Color"), ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
    // The key is recomputed explicitly, so that the comparison does not depend on when a changed
    // colour would reach it.
    b->UpdateStateKeys();
    EXPECT_NE(a->GetShadowCasterStateKey(), b->GetShadowCasterStateKey());
    // Setting the old colour again brings the old key back: it depends on the values and not on
    // how often they were set.
    b->SetColor(PropertyName("_Color"), a->GetColor(PropertyName("_Color")));
    b->UpdateStateKeys();
    EXPECT_EQ(a->GetShadowCasterStateKey(), b->GetShadowCasterStateKey());

    // A shader without a caster pass has no caster key.
    EXPECT_EQ(0u, NewMaterial(m_Shader)->GetShadowCasterStateKey());
}

TEST_F(MaterialAsset, MaterialMadeFromAnotherTakesItsValuesAndSettings)
{
    Material* source = NewMaterial(m_Shader);
    source->SetFloat(PropertyName("_Shine"), 0.125f);
    // Goes straight into the saved map under a name the shader does not declare. The copy must
    // therefore take the whole map and not only the declared properties.
    source->GetSavedProperties().m_Floats[PropertyName("_OnlyInSource")] = 7.0f;
    source->EnableKeyword("SPOT");
    source->SetCustomRenderQueue(2222);
    // Differs from the starting value of 5, so a copy that left the flags out would be noticed.
    source->SetLightmapFlags(1);
    source->GetTagOverrides()[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");

    Material* made = Make(Material::CreateWithMaterial(*source, 0));
    EXPECT_STREQ(source->GetName(), made->GetName());
    EXPECT_EQ(m_Shader, made->GetShader());
    EXPECT_EQ(0.125f, made->GetFloat(PropertyName("_Shine")));
    EXPECT_EQ(7.0f, made->GetSavedProperties().m_Floats.at(PropertyName("_OnlyInSource")));
    EXPECT_EQ("SPOT", std::string(made->GetShaderKeywords().c_str()));
    EXPECT_EQ(2222, made->GetCustomRenderQueue());
    EXPECT_EQ(1u, made->GetLightmapFlags());
    EXPECT_EQ(ShaderTagNameToID("Opaque"), made->FindStringTagValue(ShaderTagNameToID("RenderType")));
    EXPECT_TRUE(made->AreStateKeysStale());

    // Copying values over an existing material replaces its saved maps and sheet.
    Material* target = NewMaterial(m_Shader);
    target->CopyPropertiesFromMaterial(*source);
    EXPECT_EQ(0.125f, target->GetFloat(PropertyName("_Shine")));
    // Both must own their sheets, or a later change to the target would show in the source.
    EXPECT_NE(source->PeekPropertySheet(), target->PeekPropertySheet());
    EXPECT_EQ(2222, target->GetCustomRenderQueue());
    EXPECT_TRUE(target->AreStateKeysStale());
}

TEST_F(MaterialAsset, MissingShaderPropertiesAreAddedWithoutTouchingSavedOnes)
{
    Material* material = NewMaterial(m_Shader);
    // 0.3 differs from the shader's 0.75, so overwriting it would be noticed. Erasing _Color below
    // leaves exactly one gap among the declared properties.
    material->GetSavedProperties().m_Floats[PropertyName("_Shine")] = 0.3f;
    material->GetSavedProperties().m_Colors.erase(PropertyName("_Color"));
    const Fragscape::PropertySheet& defaults = *m_Shader->GetRuntimeShader()->GetDefaultSheet();
    // The result tells whether anything was added: true while _Color is missing, false on the
    // second call.
    EXPECT_TRUE(material->AddMissingShaderProperties(defaults));
    EXPECT_EQ(0.3f, material->GetSavedProperties().m_Floats.at(PropertyName("_Shine")));
    EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 1.0f, 0.5f), material->GetSavedProperties().m_Colors.at(PropertyName("_Color")));
    EXPECT_FALSE(material->AddMissingShaderProperties(defaults)) << "nothing left to add";
}

TEST_F(MaterialAsset, ReadingThroughTheStoredTypeTreeGivesTheSameMaterial)
{
    Material* material = NewMaterial(m_Shader);
    material->SetFloat(PropertyName("_Shine"), 0.625f);
    material->EnableKeyword("FOG_EXP2");
    material->GetTagOverrides()[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    // Describes the stored fields. The safe read goes by this description together with the bytes,
    // so both have to come from the same layout.
    TypeTree tree;
    GenerateObjectTypeTree(*material, tree, kNoTransferFlags);
    const std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { material->TransferStreamedWrite(w); });

    Material* read =
        Make(static_cast<Material*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault)));
    SafeReadSession session(tree, bytes);
    read->TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
    read->Awake(kAwakeFromLoad);
    EXPECT_EQ(0.625f, read->GetFloat(PropertyName("_Shine")));
    EXPECT_EQ("FOG_EXP2", std::string(read->GetShaderKeywords().c_str()));
    EXPECT_EQ(ShaderTagNameToID("Opaque"), read->FindStringTagValue(ShaderTagNameToID("RenderType")));
    EXPECT_EQ(material->ComputeHash(), read->ComputeHash());
}

TEST_F(MaterialAsset, AMaterialAwakenedBeforeItsShaderIsParsedTakesTheShadersPropertiesOnceItIs)
{
    // A loaded scene may awaken the material before its shader: the shader is still on the placeholder.
    Shader* waiting = Make(static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_EQ(Shader::GetPlaceholder(), waiting->GetRuntimeShader());
    Material* material = NewMaterial(waiting);
    material->GetSavedProperties().m_Colors[PropertyName("_Color")] = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    material->Awake(kAwakeFromLoad);
    // The placeholder declares no _Color, so the stored value has no slot in the sheet yet and
    // waits in the saved map.
    EXPECT_EQ(-1, material->GetPropertySheet()->FindVector(PropertyName("_Color")));

    const std::string text = TestShaderText("Test/Waiting", kMaterialTestProperties);
    // Once the text is processed, the material has to give up the sheet built for the placeholder.
    // In the new one a saved value wins over the shader's default, and _Plain, which has no saved
    // value, takes the default.
    waiting->SetTextAndProcess(EngineString(text.c_str(), text.size()));
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), SheetVector(*material, "_Color")) << "the stored value";
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), SheetVector(*material, "_Plain")) << "the shader's default";
}
