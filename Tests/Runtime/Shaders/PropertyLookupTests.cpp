/*
 * Checks where a shader property's value comes from when a material, the global sheet and the
 * device's built-in values may all have it. A built-in name goes straight to the device. Other
 * names are looked for in the material's sheet and then in the global one, and a miss yields a
 * default value. The lookups also report a location, which packs the source with an offset or
 * index, so the tests can tell apart equal values from different places. The later tests cover the
 * code that fills the built-in textures, time vectors and colour constants.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Gives a test its own device, installed as the current one, together with a global and a material
// sheet to fill.
class PropertyLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = ZentuNew<GfxDevice>(kMemGfxDevice);
        SetGfxDevice(m_Device);
        // Copying from an empty sheet drops whatever the global sheet holds, so a name expected to
        // be missing really is missing.
        m_Global.properties->CopyFrom(Fragscape::PropertySheet(kMemShader));
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        // The provider is process-wide. Without this reset the colour space chosen by one test
        // would carry over into the next.
        SetActiveColorSpaceProvider(nullptr);
    }
    // Returns the device's live values, not a copy, so tests can write them directly and compare
    // addresses with what a lookup returns.
    BuiltinShaderValues& Builtins() { return m_Device->GetBuiltinParamValues(); }

    GfxDevice* m_Device = nullptr;
    ShaderGlobalState m_Global;
    Fragscape::PropertySheet m_Material{kMemShader};
};

// The name _Both is in both sheets, and the material's 1 wins over the global 2. Passing no
// material sheet is allowed and makes the search start at the global one.
TEST_F(PropertyLookup, ValuesComeFromTheMaterialThenTheGlobalSheet)
{
    int32_t materialOffset = m_Material.SetFloat(Name("_Both"), 1.0f);
    int32_t globalOffset = m_Global.properties->SetFloat(Name("_Both"), 2.0f);
    m_Global.properties->SetFloat(Name("_GlobalOnly"), 3.0f);
    PropertyLocation location;
    EXPECT_EQ(1.0f, LookupFloatProperty(&m_Material, m_Global, Name("_Both"), &location));
    // The second part of a location is the offset that the setter returned for the value in its
    // own sheet.
    EXPECT_EQ(MakePropertyLocation(kPropertySourceMaterial, uint32_t(materialOffset)), location);
    EXPECT_EQ(2.0f, LookupFloatProperty(nullptr, m_Global, Name("_Both"), &location));
    EXPECT_EQ(MakePropertyLocation(kPropertySourceGlobal, uint32_t(globalOffset)), location);
    EXPECT_EQ(3.0f, LookupFloatProperty(&m_Material, m_Global, Name("_GlobalOnly"), &location));
    EXPECT_EQ(kPropertySourceGlobal, GetPropertySource(location));

    EXPECT_EQ(0.0f, LookupFloatProperty(&m_Material, m_Global, Name("_Nowhere"), &location));
    // A name that is not found and an empty name both give 0 and the same all-ones offset. Only
    // the source part tells them apart.
    EXPECT_EQ(MakePropertyLocation(kPropertySourceNotFound, 0xFFFFFFFFu), location);
    EXPECT_EQ(0.0f, LookupFloatProperty(&m_Material, m_Global, FastPropertyName{}, &location));
    EXPECT_EQ(MakePropertyLocation(kPropertySourceNoName, 0xFFFFFFFFu), location);

    // A missing matrix still yields a readable pointer, here to an identity matrix, and a missing
    // vector yields zeros, so the results are read without a null check.
    const Matrix4x4f* matrix = LookupMatrixProperty(&m_Material, m_Global, Name("_NoMatrix"), &location);
    EXPECT_EQ(1.0f, matrix->Get(0, 0));
    EXPECT_EQ(0.0f, matrix->Get(0, 1));
    EXPECT_EQ(1.0f, matrix->Get(3, 3));
    const Vector4f* vector = LookupVectorProperty(&m_Material, m_Global, Name("_NoVector"), &location);
    EXPECT_EQ(0.0f, vector->x);
    EXPECT_EQ(0.0f, vector->w);
}

TEST_F(PropertyLookup, BuiltinNamesAnswerTheDeviceEvenWhenASheetHasThem)
{
    FastPropertyName time = Name("_Time");
    // The nines would show up in the result if the material's sheet were consulted before the
    // built-in name.
    m_Material.SetVector(time, Vector4f(9, 9, 9, 9));
    Builtins().vectors[70] = Vector4f(1, 2, 3, 4);
    PropertyLocation location;
    const Vector4f* value = LookupVectorProperty(&m_Material, m_Global, time, &location);
    EXPECT_EQ(&Builtins().vectors[70], value);
    EXPECT_EQ(MakePropertyLocation(kPropertySourceBuiltin, 70), location);
    // Asking for a float under a vector's name gives the x component, here 1 from (1, 2, 3, 4).
    EXPECT_EQ(1.0f, LookupFloatProperty(&m_Material, m_Global, time, &location));
    EXPECT_EQ(&Builtins().matrices[5], LookupMatrixProperty(nullptr, m_Global, Name("zentu_World2Shadow0"), &location));
}

// A texture lookup asks for a dimension as well as a name, and an entry holding another dimension
// is passed over instead of ending the search.
TEST_F(PropertyLookup, TexturesFallThroughByDimensionToTheDefaults)
{
    ShaderTextureInfo flat = {11, kTexDim2D, 0.5f, 0.5f, 2, 2, 0, 0};
    ShaderTextureInfo volume = {12, kTexDim3D, 0.5f, 0.5f, 2, 2, 0, 0};
    // Despite its name the property holds a 2D texture in the material, which sets up the mismatch
    // below.
    m_Material.SetTexture(Name("_Volume"), &flat);
    PropertyLocation location;
    EXPECT_EQ(11, LookupTextureProperty(&m_Material, m_Global, Name("_Volume"), kTexDimAny, &location)->textureID);
    EXPECT_EQ(kPropertySourceMaterial, GetPropertySource(location));

    // The material's 2D texture does not fit the 3D request and the global sheet has nothing yet,
    // so the shared 3D default comes back, recognised by its address.
    EXPECT_EQ(&GetDefaultTextureEnv(kTexDim3D),
              LookupTextureProperty(&m_Material, m_Global, Name("_Volume"), kTexDim3D, &location));
    EXPECT_EQ(kPropertySourceNotFound, GetPropertySource(location));

    // With a 3D texture in the global sheet the same request now gets past the material's entry
    // and finds ID 12.
    m_Global.properties->SetTexture(Name("_Volume"), &volume);
    const PropertySheetTexEnv* global = LookupTextureProperty(&m_Material, m_Global, Name("_Volume"), kTexDim3D, &location);
    EXPECT_EQ(12, global->textureID);
    EXPECT_EQ(kPropertySourceGlobal, GetPropertySource(location));
    EXPECT_EQ(kTexDim3D, GetDefaultTextureEnv(kTexDim3D).declaredDimension);
}

TEST_F(PropertyLookup, AnEmptyTextureWithABuiltinDefaultResolvesToTheDevice)
{
    FastPropertyName bump = Name("bump");
    ShaderTextureInfo normal = {21, kTexDim2D, 1, 1, 1, 1, 0, 0};
    // The null pointers and -1 indices mean that no texel-size or decode vector is to be written
    // for this texture.
    SetBuiltinTextureFromObject(Builtins().textures[bump.BuiltinIndex()], &normal, nullptr, -1, nullptr, -1);
    int32_t offset = m_Material.GetOrAddTextureProperty(Name("_NormalMap"));
    // The default is stored as a name index, which the lookup resolves later. Since bump is a
    // built-in name, the result is the device's entry 7 and not the material's own empty one.
    m_Material.GetTextureEnv(offset)->defaultTextureName = bump.index;
    PropertyLocation location;
    const PropertySheetTexEnv* env = LookupTextureProperty(&m_Material, m_Global, Name("_NormalMap"), kTexDim2D, &location);
    EXPECT_EQ(&Builtins().textures[7], env);
    EXPECT_EQ(MakePropertyLocation(kPropertySourceBuiltin, 7), location);
    EXPECT_EQ(&Builtins().textures[7], LookupTextureProperty(nullptr, m_Global, bump, kTexDimAny, &location));
}

// A handle of 0 means no buffer, so a property that exists but holds 0 does not hide a set one
// further down the search.
TEST_F(PropertyLookup, BuffersWithAZeroHandleCountAsMissing)
{
    PropertyLocation location;
    FastPropertyName buffer = Name("_Buffer");
    *static_cast<int32_t*>(m_Material.AddProperty(Fragscape::kPropertyBuffer, buffer, 4, 4)) = 0;
    // The pointer leads to the stored value itself. Writing 5 through it later changes what the
    // lookup finds, while the material's entry stays 0.
    int32_t* global = static_cast<int32_t*>(m_Global.properties->AddProperty(Fragscape::kPropertyBuffer, buffer, 4, 4));
    *global = 0;
    EXPECT_EQ(0, *LookupBufferProperty(&m_Material, m_Global, buffer, &location));
    EXPECT_EQ(kPropertySourceNotFound, GetPropertySource(location));
    *global = 5;
    EXPECT_EQ(5, *LookupBufferProperty(&m_Material, m_Global, buffer, &location));
    EXPECT_EQ(kPropertySourceGlobal, GetPropertySource(location));
}

TEST_F(PropertyLookup, BindingAnEmptyEntryTakesTheDefaultTextureAs2D)
{
    // Adding the dimension to 100 makes the returned ID reveal the argument: 104 below means that
    // the provider was called with 4.
    SetBuiltinDefaultTextureProvider([](int dimension) { return TextureID(100 + dimension); });
    PropertySheetTexEnv env;
    TexEnv::Initialize(env, kTexDimCube);
    // Marks the entry as having no texture yet. Binding it fetches the default and writes
    // kTexDim2D back into the entry, so a bind can change what it is given.
    env.assignedDimension = kTexDimAny;
    TextureBinding binding;
    BindTextureEntry(env, 3, 4, binding);
    EXPECT_EQ(3, binding.unit);
    EXPECT_EQ(4, binding.sampler);
    EXPECT_EQ(104, binding.textureID);
    EXPECT_EQ(kTexDim2D, env.assignedDimension);
    // Cleared here because the fixture's TearDown does not reset this provider.
    SetBuiltinDefaultTextureProvider(nullptr);
}

TEST_F(PropertyLookup, BuiltinTextureFromObjectWritesItsVectors)
{
    ShaderTextureInfo sky = {31, kTexDimCube, 0.25f, 0.25f, 4, 4, 2, 1};
    Vector4f texel, decode;
    PropertySheetTexEnv& env = Builtins().textures[19];
    // The texel size and decode values go both to the caller's vectors and to the device's vectors
    // 40 and 108.
    SetBuiltinTextureFromObject(env, &sky, &texel, 40, &decode, 108);
    EXPECT_EQ(31, env.textureID);
    EXPECT_EQ(kTexDimCube, env.assignedDimension);
    EXPECT_EQ(4.0f, texel.z);
    EXPECT_EQ(4.0f, Builtins().vectors[40].w);
    EXPECT_EQ(5.0f, decode.x) << "gamma space ignores the texture's colour space";
    EXPECT_EQ(5.0f, Builtins().vectors[108].x);
    // A null texture resets the ID and the dimension, so the earlier cube map does not linger in
    // the slot.
    SetBuiltinTextureFromObject(env, nullptr, nullptr, -1, nullptr, -1);
    EXPECT_EQ(0, env.textureID);
    EXPECT_EQ(kTexDimNone, env.assignedDimension);
}

TEST_F(PropertyLookup, TimeValuesAndDeltaClamps)
{
    // The arguments are the time and two deltas. For time 2, vector 70 holds 2/20, 2, 2 * 2 and 3
    // * 2.
    WriteBuiltinTimeValues(Builtins(), 2.0f, 1.0f, 0.001f);
    const Vector4f* v = Builtins().vectors;
    EXPECT_EQ(0.1f, v[70].x);
    EXPECT_EQ(2.0f, v[70].y);
    EXPECT_EQ(4.0f, v[70].z);
    EXPECT_EQ(6.0f, v[70].w);
    EXPECT_EQ(2.0f, v[73].x);
    // The last component is four times the time wrapped at pi: 8 reduced by 3.1415927.
    EXPECT_EQ(std::fmod(8.0f, 3.1415927f), v[73].w);
    EXPECT_EQ(std::sin(0.25f), v[71].x);
    EXPECT_EQ(std::cos(2.0f), v[72].w);
    // Deltas are kept within 0.005 to 0.2 and stored next to their reciprocals: 1 becomes 0.2 with
    // 5, and 0.001 becomes 0.005 with 200. The lower limit also keeps a zero delta from being
    // divided by.
    EXPECT_EQ(0.2f, v[74].x);
    EXPECT_EQ(5.0f, v[74].y);
    EXPECT_EQ(0.005f, v[74].z);
    EXPECT_EQ(200.0f, v[74].w);

    UpdateBuiltinTimeValues(3.0f);
    EXPECT_EQ(3.0f, Builtins().vectors[70].y) << "no time manager: the given time, the smallest delta";
    EXPECT_EQ(0.005f, Builtins().vectors[74].x);
}

TEST_F(PropertyLookup, ColourSpaceConstantsFollowTheActiveSpace)
{
    // Static, so that the lambda below can read it without a capture and still convert to a plain
    // function pointer.
    static int space;
    SetActiveColorSpaceProvider([] { return space; });
    struct
    {
        int space;
        // An unset colour space gives the gamma values except in gammaConstZ, where it shares 8.0
        // with linear.
        float grey, doubled, luminanceW, gammaConstZ, dielectric;
    } cases[] = {{kUninitializedColorSpace, 0.5f, 2.0f, 0.0f, 8.0f, 0.22092226f},
                 {kGammaColorSpace, 0.5f, 2.0f, 0.0f, 97.005867f, 0.22092226f},
                 {kLinearColorSpace, 0.21404114f, 4.5947938f, 1.0f, 8.0f, 0.040002052f}};
    for (const auto& c : cases)
    {
        space = c.space;
        // The colour constants are written by the same call as the time values, so it has to run
        // again after the space changes.
        WriteBuiltinTimeValues(Builtins(), 0, 0.02f, 0.02f);
        const Vector4f* v = Builtins().vectors;
        EXPECT_EQ(c.grey, v[84].x) << c.space;
        EXPECT_EQ(0.5f, v[84].w) << c.space;
        EXPECT_EQ(c.doubled, v[85].z) << c.space;
        EXPECT_EQ(c.luminanceW, v[86].w) << c.space;
        EXPECT_EQ(c.gammaConstZ, v[87].z) << c.space;
        EXPECT_EQ(c.dielectric, v[98].y) << c.space;
        EXPECT_EQ(1.0f - c.dielectric, v[98].w) << c.space;
    }
}
} // namespace
