// The managed Texture's, Texture2D's and RenderTexture's natives on real textures with a recording
// device: textures made from script and refused, data sizes, bilinear reads and the unreadable refusal,
// render texture settings and temporaries, the receiver conversion and the registration.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureInternalCalls.h"
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Counts through a collected list of the registered objects. Tests compare the count before and
// after a call, so textures that were already alive do not matter.
int LiveTexture2DCount()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfClass(kClassTexture2D, textures, false);
    return int(textures.size());
}

// Fixture for textures made from script. It remembers instance IDs instead of pointers, so a
// texture that a test has already deleted is simply not found at the end, where a kept pointer
// would dangle.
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
        // The wrapper has to exist first, because the native call attaches the new texture to it.
        // The creation must succeed: the native object is dereferenced right after to read its ID,
        // so tests of refused parameters make their wrappers themselves.
        System::Object* wrapper = CreateScriptingObjectForClassID(kClassTexture2D);
        Texture2D_Internal_Create(wrapper, width, height, format, mipmap, linear, nullptr);
        m_Made.push_back(GetNativeObjectFromWrapper(wrapper)->GetInstanceID());
        return wrapper;
    }

    // As a member it outlives TearDown, so the textures are deleted while the device object still
    // exists.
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

    // Both flags are the reverse of the first texture's, so a swapped mipmap and linear argument
    // would fail one of the two halves.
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
    // One parameter is wrong in each case: the width in the first, the format in the other two,
    // once below and once above the known identifiers.
    for (Case c : {Case{20000, 4, kTexFormatRGBA32}, Case{4, 4, -7}, Case{4, 4, 9999}})
    {
        System::Object* wrapper = CreateScriptingObjectForClassID(kClassTexture2D);
        EXPECT_EQ(
            "ZentuEngine.ZentuException: Failed to create texture because of invalid parameters.",
            RaisedBy([&] { Texture2D_Internal_Create(wrapper, c.width, c.height, c.format, false, false, nullptr); }))
            << c.width << " " << c.format;
        // A refused creation must leave neither a half-made texture bound to the wrapper nor one
        // in the registry, where nothing would delete it: these wrappers are not recorded in
        // m_Made.
        EXPECT_EQ(nullptr, GetNativeObjectFromWrapper(wrapper));
        EXPECT_EQ(before, LiveTexture2DCount()) << c.width << " " << c.format;
    }
}

TEST_F(TextureInternalCalls, BilinearReadsFollowTheWrapModeAndRefuseUnreadableTextures)
{
    // Without mipmaps the data is one level of 2 * 1 * 4 = 8 bytes, the size of the array copied
    // in below.
    System::Object* self = Create(2, 1, kTexFormatRGBA32, false, false);
    auto& texture = *static_cast<Texture2D*>(GetNativeObjectFromWrapper(self));
    // A black and a white pixel side by side.
    const uint8_t pixels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    // Written straight into the texture's own memory without an upload, since the bilinear read
    // works on that memory and not on the device's copy.
    std::memcpy(texture.GetSharedTextureData()->GetData(), pixels, sizeof(pixels));

    // The coordinate is scaled by the width with no half-pixel shift: 0.25 * 2 = 0.5 lies midway
    // between pixel 0 and pixel 1, so black and white mix to 0.5.
    EXPECT_FLOAT_EQ(0.5f, Texture2D_GetPixelBilinear(self, 0.25f, 0.5f).r) << "halfway between the two pixels";
    // Past the right edge: repeating blends back towards the black pixel, clamping stays white.
    texture.SetWrapMode(0);
    // 1.0 * 2 = 2 is one past the last pixel, the place where the two wrap modes, 0 for repeating
    // and 1 for clamping, give different answers.
    const float repeated = Texture2D_GetPixelBilinear(self, 1.0f, 0.5f).r;
    texture.SetWrapMode(1);
    const float clamped = Texture2D_GetPixelBilinear(self, 1.0f, 0.5f).r;
    EXPECT_LT(repeated, clamped);
    EXPECT_FLOAT_EQ(1.0f, clamped);

    texture.SetName("seabed");
    // Done last, because from here on each read of this texture raises. The name is set first
    // since the message quotes it.
    texture.SetIsReadable(false);
    EXPECT_EQ("ZentuEngine.ZentuException: Texture 'seabed' is not readable, the texture memory can not be accessed "
              "from scripts. You can make the texture readable in the Texture Import Settings.",
              RaisedBy([&] { Texture2D_GetPixelBilinear(self, 0.5f, 0.5f); }));
}

TEST_F(TextureInternalCalls, NullTexturesRaiseNullReference)
{
    // The text is the exception's type, a colon and its message, and here the message is empty.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture_Internal_GetWidth(nullptr); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture_Internal_GetHeight(nullptr); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture2D_GetPixelBilinear(nullptr, 0, 0); }));
}

// Fixture with a temporary pool around each test. It tracks a single made texture, so a test
// should call Create at most once; a second call would overwrite the first ID and that texture
// would not be deleted.
class RenderTextureInternalCalls : public testing::Test
{
protected:
    void SetUp() override { CreateTempRenderTexturePool(); }
    void TearDown() override
    {
        DestroyTempRenderTexturePool();
        // The ID stays 0 in a test that only takes temporaries, and the lookup then has to find
        // nothing.
        if (Object* object = FindObjectInMap(m_Made))
            DeleteObject(object);
    }
    // A render texture made the way a script's constructor makes one.
    System::Object* Create()
    {
        System::Object* wrapper = CreateScriptingObjectForClassID(kClassRenderTexture);
        RenderTexture_Internal_CreateRenderTexture(wrapper);
        m_Made = GetNativeObjectFromWrapper(wrapper)->GetInstanceID();
        return wrapper;
    }

    ScopedRenderTargetDevice m_Device;
    TextureLogCapture m_Log;
    int32_t m_Made = 0;
};

TEST_F(RenderTextureInternalCalls, AScriptRenderTextureTakesItsSettingsUntilItIsCreated)
{
    System::Object* wrapper = Create();
    auto& texture = *static_cast<RenderTexture*>(GetNativeObjectFromWrapper(wrapper));
    EXPECT_EQ(wrapper, texture.GetCachedScriptingObject());
    // The setters below depend on this state: they are applied to a texture that has no device
    // surface yet.
    EXPECT_FALSE(texture.IsCreated()) << "made on the device only when first used";
    RenderTexture_Internal_SetWidth(wrapper, 320);
    RenderTexture_Internal_SetHeight(wrapper, 200);
    RenderTexture_set_format(wrapper, 2);
    RenderTexture_Internal_SetSRGBReadWrite(wrapper, true);
    // 320 and 200 are not powers of two, and the getters must still return them unchanged with
    // this flag set.
    RenderTexture_set_isPowerOfTwo(wrapper, true);
    EXPECT_EQ(320, RenderTexture_Internal_GetWidth(wrapper));
    EXPECT_EQ(200, RenderTexture_Internal_GetHeight(wrapper));
    EXPECT_EQ(2, texture.GetColorFormat());
    EXPECT_FALSE(texture.GetSRGBReadWrite()) << "sRGB reads and writes only in a linear project";
    // Bits map to depth formats by range: 0 and below give none, 1 to 16 give 1, anything above
    // gives 2. The first entry spells out std::pair because bare braces alone would leave the
    // list's type undeducible.
    for (auto [bits, format] : {std::pair{-8, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}})
    {
        RenderTexture_set_depth(wrapper, bits);
        EXPECT_EQ(format, texture.GetDepthFormat()) << bits << " bits";
    }
    // None of the calls above may log anything, not even the negative depth, which is quietly
    // taken as no depth buffer.
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(RenderTextureInternalCalls, TemporariesComeFromThePoolAndGoBackToIt)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // The last argument is the anti-aliasing level and the third the depth in bits, which follows
    // the same ranges as the depth setter.
    System::Object* first = RenderTexture_GetTemporary(64, 32, 24, 0, 0, 1);
    ASSERT_NE(nullptr, first);
    auto& texture = *static_cast<RenderTexture*>(GetNativeObjectFromWrapper(first));
    EXPECT_EQ(64, texture.GetWidth());
    EXPECT_EQ(2, texture.GetDepthFormat()) << "24 bits take the 32-bit depth buffer";
    EXPECT_EQ(1, pool.GetInUseCount());

    RenderTexture_ReleaseTemporary(first);
    // Releasing null must be harmless, and the count checked next shows that it disturbs nothing.
    RenderTexture_ReleaseTemporary(nullptr);
    EXPECT_EQ(0, pool.GetInUseCount());
    // The same wrapper comes back because the request repeats the first one exactly and that
    // texture is free again.
    EXPECT_EQ(first, RenderTexture_GetTemporary(64, 32, 24, 0, 0, 1)) << "the free texture is handed out again";
    // A refused request answers null instead of raising, so a caller has to check the result.
    EXPECT_EQ(nullptr, RenderTexture_GetTemporary(64, 32, 24, 0, 0, 3)) << "anti-aliasing 3 is refused";
}

TEST(TexturesModule, RegistrationBindsEveryTextureKey)
{
    const std::vector<std::string> bound = BoundModuleInternalCallKeys();
    // The set drops repeated keys, so the count below is of distinct keys: 2 + 4 + 11 + 5 + 4 =
    // 26. A new internal call in one of these classes has to raise it.
    const std::set<std::string> keys(bound.begin(), bound.end());
    // The engine API's Texture has 2 internal calls, Texture2D 4, RenderTexture 11, Sprite 5 and
    // Sprites.DataUtility 4.
    EXPECT_EQ(26u, keys.size());
    EXPECT_EQ(1u, keys.count("ZentuEngine.RenderTexture::GetTemporary"));
}
} // namespace
