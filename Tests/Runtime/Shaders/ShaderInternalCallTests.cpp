// The managed Shader's and Material's natives on real shaders and materials: property IDs, the global
// keywords and values, materials made from script, their values, textures and tags, the receiver
// conversion and the registration.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderInternalCalls.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
// One drawable pass, a colour, a float and a texture property, and a sub-shader tag.
const char kNativesTestShaderText[] = "Shader \"Test/Natives\" {\n"
                                      "Properties {\n"
                                      "_Color (\"C\", Color) = (0.5, 0.25, 1, 0.5)\n"
                                      "_Shine (\"S\", Float) = 0.75\n"
                                      "_MainTex (\"T\", 2D) = \"white\" {}\n"
                                      "}\n"
                                      "SubShader {\n"
                                      "Tags { \"RenderType\"=\"Opaque\" }\n"
                                      "Pass {\n"
                                      "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 vertex\" } }\n"
                                      "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 fragment\" } }\n"
                                      "}\n"
                                      "}\n"
                                      "}\n";

// Owns a parsed shader and a list of the objects that a test creates, so that they can be removed
// even when an assertion ends the test early.
class ShaderInternalCalls : public testing::Test
{
protected:
    void SetUp() override
    {
        // Produced through the class registry, like the textures below, so the shader has an
        // instance ID and can be found and deleted by it.
        m_Shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->SetTextAndProcess(EngineString(kNativesTestShaderText));
        m_Made.push_back(m_Shader->GetInstanceID());
    }
    void TearDown() override
    {
        // Going backwards deletes materials and textures before the shader, which was added first
        // and which the materials use. Looking up each ID again skips an object that is already
        // gone.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = FindObjectInMap(*it))
                DeleteObject(object);
    }
    // A material made the way a script's constructor makes one.
    Material& NewScriptMaterial(System::Object*& wrapper)
    {
        // The managed wrapper exists first and has no native object. The native call then creates
        // the material and binds it, which is why the material is read back from the wrapper. The
        // wrapper is handed out through the parameter because the tests call the natives with it.
        wrapper = CreateScriptingObjectForClassID(kClassMaterial);
        Material_Internal_CreateWithShader(wrapper, GetOrCreateScriptingWrapper(m_Shader));
        auto* material = static_cast<Material*>(GetNativeObjectFromWrapper(wrapper));
        m_Made.push_back(material->GetInstanceID());
        return *material;
    }
    // Goes through the native itself, so the tests use the same IDs that a script would get.
    static int32_t ID(const char* name) { return Shader_PropertyToID(CreateScriptingString(name)); }

    Shader* m_Shader = nullptr;
    std::vector<int32_t> m_Made; // instance IDs, deleted in reverse
};

TEST_F(ShaderInternalCalls, PropertyIDsAreTheEnginesAndANullNameIsMinusOne)
{
    EXPECT_EQ(-1, Shader_PropertyToID(nullptr));
    EXPECT_EQ(FastPropertyName::NameToID("_Color"), ID("_Color"));
    // The first call registers the unknown name and the second must find it again instead of
    // making another ID.
    EXPECT_EQ(ID("_NeverSeenBefore"), ID("_NeverSeenBefore"));
    EXPECT_NE(ID("_Color"), ID("_Shine"));
}

TEST_F(ShaderInternalCalls, GlobalKeywordsAndValuesReachTheGlobalState)
{
    // Keyword state is process-wide, so the first check holds only as long as nothing else in this
    // program uses the name.
    const char* keyword = "ZENTU_NATIVES_FRESH_KEYWORD";
    EXPECT_FALSE(IsGlobalShaderKeywordEnabled(keyword));
    Shader_EnableKeyword(CreateScriptingString(keyword));
    EXPECT_TRUE(IsGlobalShaderKeywordEnabled(keyword)) << "a name never seen is registered and set";
    Shader_DisableKeyword(CreateScriptingString(keyword));
    EXPECT_FALSE(IsGlobalShaderKeywordEnabled(keyword));

    Fragscape::PropertySheet& sheet = *GetShaderGlobalState().properties;
    Shader_SetGlobalFloat(ID("_NativesDepth"), 12.5f);
    const int32_t floatAt = sheet.FindFloat(FastPropertyName{ID("_NativesDepth")});
    // An assertion that stops the test, because a miss returns -1 and the next line would read at
    // that offset.
    ASSERT_GE(floatAt, 0);
    EXPECT_EQ(12.5f, sheet.GetFloatAt(floatAt));
    const ColorRGBA fog(0.1f, 0.2f, 0.3f, 0.4f);
    // A colour is stored as a vector with its components in the same order and their values
    // unchanged.
    Shader_INTERNAL_CALL_SetGlobalColor(ID("_NativesFog"), &fog);
    const int32_t vectorAt = sheet.FindVector(FastPropertyName{ID("_NativesFog")});
    ASSERT_GE(vectorAt, 0);
    EXPECT_EQ(Vector4f(0.1f, 0.2f, 0.3f, 0.4f), sheet.GetVectorAt(vectorAt));
}

TEST_F(ShaderInternalCalls, MaximumLODAndFind)
{
    System::Object* shader = GetOrCreateScriptingWrapper(m_Shader);
    Shader_set_maximumLOD(shader, 300);
    EXPECT_EQ(300, m_Shader->GetMaximumLOD());
    Shader_set_maximumLOD(shader, 300);
    EXPECT_EQ(300, m_Shader->GetMaximumLOD());
    // The shader is alive under exactly this name, yet it is not found: the search does not cover
    // loose objects.
    EXPECT_EQ(nullptr, Shader_Find(CreateScriptingString("Test/Natives"))) << "no shader list loaded";
}

TEST_F(ShaderInternalCalls, ScriptMaterialsBindTheirWrapperAndReadWhatTheyWrite)
{
    System::Object* self = nullptr;
    Material& material = NewScriptMaterial(self);
    // The link must work both ways: the wrapper leads to the material, and the material remembers
    // this same wrapper.
    EXPECT_EQ(self, material.GetCachedScriptingObject());
    EXPECT_EQ(GetOrCreateScriptingWrapper(m_Shader), Material_get_shader(self));
    EXPECT_TRUE(Material_HasProperty(self, ID("_Shine")));
    EXPECT_FALSE(Material_HasProperty(self, ID("_NotDeclared")));
    // Nothing has been set yet, so 0.75 is the default from the shader text's property block.
    EXPECT_EQ(0.75f, Material_GetFloat(self, ID("_Shine")));
    Material_SetFloat(self, ID("_Shine"), 0.25f);
    EXPECT_EQ(0.25f, Material_GetFloat(self, ID("_Shine")));
    // These components have exact binary forms, so the value read back can be compared for
    // equality.
    const ColorRGBA coral(1.0f, 0.5f, 0.25f, 1.0f);
    Material_INTERNAL_CALL_SetColor(self, ID("_Color"), &coral);
    EXPECT_EQ(coral, Material_GetColor(self, ID("_Color")));

    // A copy made from script carries the values over and is a material of its own.
    System::Object* copy = CreateScriptingObjectForClassID(kClassMaterial);
    Material_Internal_CreateWithMaterial(copy, self);
    auto* copied = static_cast<Material*>(GetNativeObjectFromWrapper(copy));
    ASSERT_NE(nullptr, copied);
    m_Made.push_back(copied->GetInstanceID());
    EXPECT_NE(&material, copied);
    // The copy has the edited 0.25 and not the shader's default 0.75, so values come from the
    // source material.
    EXPECT_EQ(0.25f, Material_GetFloat(copy, ID("_Shine")));
    EXPECT_EQ(coral, Material_GetColor(copy, ID("_Color")));
}

TEST_F(ShaderInternalCalls, TagsFallBackToTheDefault)
{
    System::Object* self = nullptr;
    NewScriptMaterial(self);
    // RenderType is set on the sub-shader itself and Missing is set nowhere, so the flag changes
    // neither answer.
    for (bool searchFallbacks : {false, true})
    {
        EXPECT_EQ("Opaque", Text(Material_GetTag(self, CreateScriptingString("RenderType"), searchFallbacks,
                                                 CreateScriptingString("none"))));
        EXPECT_EQ("none", Text(Material_GetTag(self, CreateScriptingString("Missing"), searchFallbacks,
                                               CreateScriptingString("none"))));
    }
}

TEST_F(ShaderInternalCalls, TexturesAreSetReadAndCleared)
{
    System::Object* self = nullptr;
    NewScriptMaterial(self);
    auto* texture = static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    m_Made.push_back(texture->GetInstanceID());
    Material_SetTexture(self, ID("_MainTex"), GetOrCreateScriptingWrapper(texture));
    // Asking for the wrapper twice gives the same managed object, which is what makes comparing
    // references valid here.
    EXPECT_EQ(GetOrCreateScriptingWrapper(texture), Material_GetTexture(self, ID("_MainTex")));
    Material_SetTexture(self, ID("_MainTex"), nullptr);
    // After clearing, the script sees null and not the white texture that the shader names as its
    // default.
    EXPECT_EQ(nullptr, Material_GetTexture(self, ID("_MainTex")));
}

TEST_F(ShaderInternalCalls, NullReceiversAndSourcesRaiseNullReference)
{
    // This wrapper is never bound to a material, so it stays usable for showing that the failed
    // calls left it empty.
    System::Object* fresh = CreateScriptingObjectForClassID(kClassMaterial);
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Material_Internal_CreateWithShader(fresh, nullptr); }));
    EXPECT_EQ("System.NullReferenceException: ",
              RaisedBy([&] { Material_Internal_CreateWithMaterial(fresh, nullptr); }));
    EXPECT_EQ(nullptr, GetNativeObjectFromWrapper(fresh)) << "nothing is made for a null source";
    // The property ID does not matter here, since the missing receiver alone raises the exception.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Material_GetFloat(nullptr, 0); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Shader_set_maximumLOD(nullptr, 100); }));
}

TEST(ShadersModule, RegistrationBindsTheShaderAndMaterialKeys)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    // A set counts a key once even if it is bound twice, so the total below is the number of
    // distinct natives.
    std::set<std::string> keys(bound.begin(), bound.end());
    // The engine API's Shader has 7 internal calls and Material 12.
    EXPECT_EQ(19u, keys.size());
}
} // namespace
