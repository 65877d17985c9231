/*
 * Checks the container that holds a shader's or material's property values. Properties are sorted
 * into ranges by kind, while their values sit in one buffer at offsets that stay put as more are
 * added; a position in the list can shift, an offset does not. A texture property brings along
 * vectors for tiling, texel size and HDR decoding, and setting the texture keeps them up to date
 * through its entry. The remaining tests cover dimension errors, copying a sheet, and the fallback
 * to a named default texture.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Support/ConsoleCapture.h"

using Fragscape::PropertySheet;

namespace
{
FastPropertyName SheetPropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Compares exactly, with no tolerance, and uses the label to show which vector failed.
void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
    EXPECT_EQ(expected.w, actual.w) << what;
}

// Kind i occupies the positions from bound i up to, but not including, bound i + 1, so two equal
// bounds mean that the kind is empty. The message subtracts 1 because the counter has already
// moved on by then.
void ExpectBounds(const PropertySheet& sheet, std::initializer_list<int> bounds)
{
    int kind = 0;
    for (int bound : bounds)
        EXPECT_EQ(bound, sheet.GetRangeBound(kind++)) << "bound " << kind - 1;
}

// Derives the texel size from the width and height, so the two always agree in these tests.
ShaderTextureInfo Texture(TextureID id, int dimension, int width, int height, int usageMode = 0)
{
    return {id, dimension, 1.0f / float(width), 1.0f / float(height), width, height, usageMode, 0};
}

TEST(PropertySheet, KindsKeepTheirRangesAndValuesNeverMove)
{
    PropertySheet sheet(kMemShader);
    EXPECT_EQ(0, sheet.SetFloat(SheetPropertyName("_Glossiness"), 0.5f));
    ExpectBounds(sheet, {0, 1, 1, 1, 1, 1});
    // The float before it takes 4 bytes, so the vector's value starts at offset 4.
    EXPECT_EQ(4, sheet.SetVector(SheetPropertyName("_Color"), Vector4f(1, 2, 3, 4)));
    ExpectBounds(sheet, {0, 1, 2, 2, 2, 2});
    EXPECT_EQ(20, sheet.SetFloat(SheetPropertyName("_Cutoff"), 0.25f)) << "a later float goes after the vector's value";
    // The second float joins its kind at position 1 and pushes the vector from position 1 to 2,
    // while the vector's value stays at offset 4. Code may therefore keep offsets across additions
    // but not positions.
    ExpectBounds(sheet, {0, 2, 3, 3, 3, 3});
    EXPECT_EQ(1, sheet.FindProperty(SheetPropertyName("_Cutoff"))) << "but before the vector in position";
    EXPECT_EQ(4, sheet.FindVector(SheetPropertyName("_Color")));
    EXPECT_EQ(0.25f, sheet.GetFloatAt(sheet.FindFloat(SheetPropertyName("_Cutoff"))));

    EXPECT_EQ(4, sheet.SetVector(SheetPropertyName("_Color"), Vector4f(5, 6, 7, 8))) << "overwritten in place";
    ExpectVector(Vector4f(5, 6, 7, 8), sheet.GetVectorAt(4), "_Color");
    // Finding is by name and kind together, so a vector's name is unknown to the float and matrix
    // searches.
    EXPECT_EQ(-1, sheet.FindFloat(SheetPropertyName("_Color")));
    EXPECT_EQ(-1, sheet.FindMatrix(SheetPropertyName("_Color")));
    sheet.SetFloat(SheetPropertyName("_Color"), 1.0f);
    EXPECT_NE(-1, sheet.FindFloat(SheetPropertyName("_Color"))) << "a name under another kind gets a second property";
}

TEST(PropertySheet, TexturePropertyAddsItsAuxiliaryVectorsFirst)
{
    PropertySheet sheet(kMemShader);
    int32_t slotOffset = sheet.GetOrAddTextureProperty(SheetPropertyName("_MainTex"));
    // Three vectors of 16 bytes each are added before the texture, which puts its slot at offset
    // 48.
    EXPECT_EQ(48, slotOffset);
    // Positions 0 to 2 are the three vectors and position 3 is the texture.
    ExpectBounds(sheet, {0, 0, 3, 3, 4, 4});
    struct
    {
        const char* name;
        int32_t offset;
        Vector4f value;
    } auxiliaries[] = {{"_MainTex_ST", 0, Vector4f(1, 1, 0, 0)},
                       {"_MainTex_TexelSize", 16, Vector4f(1, 1, 1, 1)},
                       {"_MainTex_HDR", 32, Vector4f(1.0f, 0.01f, 0, 0)}};
    for (const auto& aux : auxiliaries)
    {
        EXPECT_EQ(aux.offset, sheet.FindVector(SheetPropertyName(aux.name))) << aux.name;
        ExpectVector(aux.value, sheet.GetVectorAt(aux.offset), aux.name);
        int32_t position = sheet.FindProperty(SheetPropertyName(aux.name));
        // The flag tells vectors created for a texture apart from those set by name.
        EXPECT_EQ(Fragscape::kPropertyFlagAuxiliary, sheet.GetFlags(position)) << aux.name;
    }
    // The slot remembers where its three vectors are, so writing them needs no search by name.
    const Fragscape::TextureSlot& slot = sheet.GetTextureSlotAt(slotOffset);
    EXPECT_EQ(0, slot.stOffset);
    EXPECT_EQ(16, slot.texelSizeOffset);
    EXPECT_EQ(32, slot.hdrOffset);
    EXPECT_EQ(&sheet, slot.env->ownerSheet);
    EXPECT_EQ(kTexDimAny, slot.env->declaredDimension);
}

// The tiling vector holds scale x, scale y, offset x and offset y, in that order, and the
// single-value setters must leave the other components alone.
TEST(PropertySheet, SettingATextureWritesItsTexelSizeHdrAndTiling)
{
    PropertySheet sheet(kMemShader);
    ShaderTextureInfo texture = Texture(7, kTexDim2D, 256, 64, 2);
    PropertySheetTexEnv* env = sheet.SetTextureWithScaleOffset(SheetPropertyName("_BumpMap"), &texture, 2, 3, 0.5f, 0.25f);
    EXPECT_EQ(7, env->textureID);
    EXPECT_EQ(7, env->effectiveTextureID);
    EXPECT_EQ(kTexDim2D, env->assignedDimension);
    ExpectVector(Vector4f(1.0f / 256, 1.0f / 64, 256, 64), sheet.GetVectorAt(sheet.FindVector(SheetPropertyName("_BumpMap_TexelSize"))),
                 "texel size");
    // The texture's usage mode 2 is what makes the decode vector (5, 1, 0, 0) instead of the
    // default (1, 0.01, 0, 0).
    ExpectVector(Vector4f(5.0f, 1.0f, 0, 0), sheet.GetVectorAt(sheet.FindVector(SheetPropertyName("_BumpMap_HDR"))), "hdr");
    ExpectVector(Vector4f(2, 3, 0.5f, 0.25f), sheet.GetVectorAt(sheet.FindVector(SheetPropertyName("_BumpMap_ST"))), "st");

    sheet.SetTextureScale(SheetPropertyName("_BumpMap"), 4, 5);
    sheet.SetTextureOffset(SheetPropertyName("_BumpMap"), 0.125f, 0);
    // Component 3 is the y offset, so only the last number changes, from 0 to 0.75.
    sheet.SetTextureScaleOffsetComponent(SheetPropertyName("_BumpMap"), 3, 0.75f);
    ExpectVector(Vector4f(4, 5, 0.125f, 0.75f), sheet.GetVectorAt(sheet.FindVector(SheetPropertyName("_BumpMap_ST"))), "st after");

    // The last two arguments are a UV scale that multiplies the tiling but not the offset: 4 * 0.5
    // = 2 and 5 * 2 = 10.
    sheet.SetTextureFromID(SheetPropertyName("_BumpMap"), 9, 32, 16, 1.0f / 32, 1.0f / 16, 0.5f, 2.0f);
    EXPECT_EQ(kTexDim2D, env->assignedDimension);
    ExpectVector(Vector4f(2, 10, 0.125f, 0.75f), sheet.GetVectorAt(sheet.FindVector(SheetPropertyName("_BumpMap_ST"))),
                 "st with uv scale");
}

TEST(PropertySheet, DimensionMismatchIsReportedTwiceAndAssignedAnyway)
{
    PropertySheet sheet(kMemShader);
    int32_t offset = sheet.GetOrAddTextureProperty(SheetPropertyName("_Cube2D"));
    // A new entry is declared as any dimension, which would accept the cube map, so the test
    // narrows it by hand.
    sheet.GetTextureEnv(offset)->declaredDimension = kTexDim2D;
    ShaderTextureInfo cube = Texture(3, kTexDimCube, 16, 16);
    ConsoleCapture console;
    PropertySheetTexEnv* env = sheet.SetTexture(SheetPropertyName("_Cube2D"), &cube);
    EXPECT_EQ(3, env->textureID);
    // The two messages differ by the property's name before the colon, so neither search can find
    // the other's text.
    size_t first = console.Text().find("Error assigning cubemap texture to 2D texture property: Dimensions must match");
    size_t second =
        console.Text().find("Error assigning cubemap texture to 2D texture property '_Cube2D': Dimensions must match");
    EXPECT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, second);
    EXPECT_LT(first, second);

    console.Clear();
    sheet.SetTexture(SheetPropertyName("_AnyTex"), &cube);
    EXPECT_EQ("", console.Text()) << "a property declared any accepts every dimension";
}

TEST(PropertySheetTexEnv, ScaleAndOffsetSnapToTheIdentity)
{
    PropertySheetTexEnv env;
    TexEnv::Initialize(env, kTexDim2D);
    // The value is about 0.0000005 away from 1 and becomes exactly 1, while 1.1 below is far
    // enough off to be kept.
    TexEnv::SetScale(env, 1.0000005f, 1.0f);
    EXPECT_EQ(1.0f, env.scale[0]);
    TexEnv::SetScale(env, 1.1f, 1.0f);
    EXPECT_EQ(1.1f, env.scale[0]);
    TexEnv::SetOffset(env, 0.0000005f, -0.0000009f);
    EXPECT_EQ(0.0f, env.offset[0]);
    EXPECT_EQ(0.0f, env.offset[1]);
    TexEnv::SetOffset(env, 0.0000005f, 0.5f);
    EXPECT_EQ(0.0000005f, env.offset[0]) << "only both near zero snap";
}

// A copy gets its own texture entries, but they start without knowing where the copy keeps the
// tiling vector. Assigning a texture fills that in.
TEST(PropertySheet, CopiesOwnTheirEntriesAndLearnTheStPlaceOnAssignment)
{
    PropertySheet source(kMemShader);
    source.SetFloat(SheetPropertyName("_Value"), 2.0f);
    ShaderTextureInfo texture = Texture(5, kTexDim2D, 8, 8);
    source.SetTexture(SheetPropertyName("_CopyTex"), &texture);

    PropertySheet* copy = ZentuNew<PropertySheet>(kMemShader, kMemShader, source);
    EXPECT_EQ(2.0f, copy->GetFloatAt(copy->FindFloat(SheetPropertyName("_Value"))));
    int32_t slot = copy->FindTextureProperty(SheetPropertyName("_CopyTex"));
    PropertySheetTexEnv* env = copy->GetTextureEnv(slot);
    EXPECT_NE(source.GetTextureEnv(source.FindTextureProperty(SheetPropertyName("_CopyTex"))), env);
    EXPECT_EQ(5, env->textureID);
    // While this is -1, a change of UV scale cannot reach the sheet, so the tiling vector keeps
    // its old value.
    EXPECT_EQ(-1, env->stOffset);
    EXPECT_EQ(copy, env->ownerSheet);

    int32_t st = copy->FindVector(SheetPropertyName("_CopyTex_ST"));
    TexEnv::SetUVScale(*env, 3, 3);
    ExpectVector(Vector4f(1, 1, 0, 0), copy->GetVectorAt(st), "no _ST rewrite before the place is known");
    // Even assigning the same texture again is enough to record the place, after which the scale
    // of 3 turns (1, 1) into (3, 3).
    copy->SetTexture(SheetPropertyName("_CopyTex"), &texture);
    EXPECT_EQ(st, env->stOffset);
    TexEnv::SetUVScale(*env, 3, 3);
    ExpectVector(Vector4f(3, 3, 0, 0), copy->GetVectorAt(st), "rewritten once known");

    PropertySheet assigned(kMemShader);
    assigned.SetTexture(SheetPropertyName("_Other"), &texture);
    // CopyFrom replaces the whole content, so _Other is gone afterwards and nothing is merged.
    assigned.CopyFrom(*copy);
    EXPECT_EQ(-1, assigned.FindTextureProperty(SheetPropertyName("_Other")));
    EXPECT_NE(env, assigned.GetTextureEnv(assigned.FindTextureProperty(SheetPropertyName("_CopyTex"))));
    // The entry held in env belongs to this copy and must not be used after this point.
    copy->Release(kMemShader);
}

// The entry keeps two IDs: the texture that was assigned, 0 here, and the one that takes effect.
// With no texture the second comes from the default name, tried among the device's built-ins and
// then in the global sheet, and stays 0 if neither has it.
TEST(PropertySheet, NullTextureResolvesTheDefaultName)
{
    GfxDevice* device = ZentuNew<GfxDevice>(kMemGfxDevice);
    SetGfxDevice(device);
    device->GetBuiltinParamValues().textures[0].effectiveTextureID = 42;
    // This is the process-wide global sheet, so it is emptied first to keep _NotGlobal and
    // leftovers of other tests out of it.
    GetShaderGlobalState().properties->CopyFrom(PropertySheet(kMemShader));
    GetShaderGlobalState().properties->SetTextureFromID(SheetPropertyName("_GlobalFallback"), 17, 4, 4, 0.25f, 0.25f, 1, 1);

    PropertySheet sheet(kMemShader);
    struct
    {
        const char* defaultName;
        TextureID expected;
    } cases[] = {{"white", 42}, {"_GlobalFallback", 17}, {"_NotGlobal", 0}};
    for (const auto& c : cases)
    {
        // A separate property per case keeps one case's default from affecting the next.
        FastPropertyName property = SheetPropertyName((std::string("_Prop") + c.defaultName).c_str());
        int32_t offset = sheet.GetOrAddTextureProperty(property);
        sheet.GetTextureEnv(offset)->defaultTextureName = SheetPropertyName(c.defaultName).index;
        PropertySheetTexEnv* env = sheet.SetTexture(property, nullptr);
        EXPECT_EQ(0, env->textureID) << c.defaultName;
        EXPECT_EQ(c.expected, env->effectiveTextureID) << c.defaultName;
        ExpectVector(Vector4f(1, 1, 1, 1), sheet.GetVectorAt(sheet.GetTextureSlotAt(offset).texelSizeOffset),
                     c.defaultName);
    }
    SetGfxDevice(nullptr);
}
} // namespace
