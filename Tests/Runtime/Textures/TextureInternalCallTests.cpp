// The managed Texture's and Texture2D's natives on real textures with a recording device: textures
// made from script and refused, data sizes, bilinear reads and the unreadable refusal, the receiver
// conversion and the registration.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/TextureInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
int LiveTexture2DCount()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfClass(kClassTexture2D, textures, false);
    return int(textures.size());
}

class TextureInternalCalls : public testing::Test
{
protected:
    void TearDown() override
    {
        for (int32_t id : m_Made)
            if (Object* object = FindObjectInMap(id))
                DeleteObject(object);
    }
    // A texture made the way a script's constructor makes one.
    System::Object* Create(int width, int height, int format, bool mipmap, bool linear)
    {
        System::Object* wrapper = CreateScriptingObjectForClassID(kClassTexture2D);
        Texture2D_Internal_Create(wrapper, width, height, format, mipmap, linear, nullptr);
        m_Made.push_back(GetNativeObjectFromWrapper(wrapper)->GetInstanceID());
        return wrapper;
    }

    ScopedTextureDevice m_Device;
    std::vector<int32_t> m_Made;
};

TEST_F(TextureInternalCalls, ScriptTexturesAreBoundSizedAndInTheAskedColourSpace)
{
    System::Object* srgb = Create(64, 32, kTexFormatRGBA32, true, false);
    auto& texture = *static_cast<Texture2D*>(GetNativeObjectFromWrapper(srgb));
    EXPECT_EQ(srgb, texture.GetCachedScriptingObject());
    EXPECT_EQ(64, Texture_Internal_GetWidth(srgb));
    EXPECT_EQ(32, Texture_Internal_GetHeight(srgb));
    EXPECT_EQ(1, texture.GetColorSpace()) << "not linear: sRGB";
    EXPECT_GT(texture.CountMipmaps(), 1);
    EXPECT_TRUE(texture.IsReadable());

    System::Object* linear = Create(8, 8, kTexFormatRGB24, false, true);
    auto& plain = *static_cast<Texture2D*>(GetNativeObjectFromWrapper(linear));
    EXPECT_EQ(0, plain.GetColorSpace());
    EXPECT_EQ(1, plain.CountMipmaps());
}

TEST_F(TextureInternalCalls, RefusedParametersRaiseAndLeaveNoTextureBehind)
{
    const int before = LiveTexture2DCount();
    struct Case
    {
        int width, height, format;
    };
    TextureLogCapture log;
    for (Case c : {Case{20000, 4, kTexFormatRGBA32}, Case{4, 4, -7}, Case{4, 4, 9999}})
    {
        System::Object* wrapper = CreateScriptingObjectForClassID(kClassTexture2D);
        EXPECT_EQ(
            "ZentuEngine.ZentuException: Failed to create texture because of invalid parameters.",
            RaisedBy([&] { Texture2D_Internal_Create(wrapper, c.width, c.height, c.format, false, false, nullptr); }))
            << c.width << " " << c.format;
        EXPECT_EQ(nullptr, GetNativeObjectFromWrapper(wrapper));
        EXPECT_EQ(before, LiveTexture2DCount()) << c.width << " " << c.format;
    }
}

TEST_F(TextureInternalCalls, BilinearReadsFollowTheWrapModeAndRefuseUnreadableTextures)
{
    System::Object* self = Create(2, 1, kTexFormatRGBA32, false, false);
    auto& texture = *static_cast<Texture2D*>(GetNativeObjectFromWrapper(self));
    // A black and a white pixel side by side.
    const uint8_t pixels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    std::memcpy(texture.GetSharedTextureData()->GetData(), pixels, sizeof(pixels));

    EXPECT_FLOAT_EQ(0.5f, Texture2D_GetPixelBilinear(self, 0.25f, 0.5f).r) << "halfway between the two pixels";
    // Past the right edge: repeating blends back towards the black pixel, clamping stays white.
    texture.SetWrapMode(0);
    const float repeated = Texture2D_GetPixelBilinear(self, 1.0f, 0.5f).r;
    texture.SetWrapMode(1);
    const float clamped = Texture2D_GetPixelBilinear(self, 1.0f, 0.5f).r;
    EXPECT_LT(repeated, clamped);
    EXPECT_FLOAT_EQ(1.0f, clamped);

    texture.SetName("seabed");
    texture.SetIsReadable(false);
    EXPECT_EQ("ZentuEngine.ZentuException: Texture 'seabed' is not readable, the texture memory can not be accessed "
              "from scripts. You can make the texture readable in the Texture Import Settings.",
              RaisedBy([&] { Texture2D_GetPixelBilinear(self, 0.5f, 0.5f); }));
}

TEST_F(TextureInternalCalls, NullTexturesRaiseNullReference)
{
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture_Internal_GetWidth(nullptr); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture_Internal_GetHeight(nullptr); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture2D_GetPixelBilinear(nullptr, 0, 0); }));
}

TEST(TexturesModule, RegistrationBindsTheTextureKeysAndListsTheOnesStillWaiting)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    std::set<std::string> keys(bound.begin(), bound.end());
#define ZENTU_TEXTURE_TEST_AWAITING(key) keys.insert(key);
    ZENTU_TEXTURE_AWAITING_KEYS(ZENTU_TEXTURE_TEST_AWAITING)
#undef ZENTU_TEXTURE_TEST_AWAITING
    // The engine API's Texture has 2 internal calls, Texture2D 4, RenderTexture 11, Sprite 5 and
    // Sprites.DataUtility 4.
    EXPECT_EQ(26u, keys.size());
    EXPECT_EQ(nullptr, zm::ResolveInternalCall("ZentuEngine.RenderTexture::GetTemporary")) << "take it off the waiting list";
}
} // namespace
