// A texture published as a global shader texture: the shader library's global sheet holds it under
// the name with tiling (1, 1) and offset (0, 0), replacing an earlier scale and offset.
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
TEST(GlobalShaderTexture, PublishesTheTextureWithIdentityTilingUnderItsName)
{
    Texture2D* texture = NewPatternTexture(8, 4, kTexFormatRGBA32, false);
    FastPropertyName name;
    name.Init("_PublishedTex");
    Fragscape::PropertySheet& global = *GetShaderGlobalState().properties;
    global.SetTextureWithScaleOffset(name, nullptr, 3.0f, 3.0f, 0.5f, 0.5f);

    Texture::SetGlobalShaderTexture(*texture, "_PublishedTex");

    const int32_t offset = global.FindTextureProperty(name);
    ASSERT_NE(-1, offset);
    const PropertySheetTexEnv& env = *global.GetTextureEnv(offset);
    EXPECT_EQ(texture->GetMainTextureID(), env.textureID);
    EXPECT_EQ(1.0f, env.scale[0]);
    EXPECT_EQ(1.0f, env.scale[1]);
    EXPECT_EQ(0.0f, env.offset[0]);
    EXPECT_EQ(0.0f, env.offset[1]);
    DeleteObject(texture);
}
} // namespace
