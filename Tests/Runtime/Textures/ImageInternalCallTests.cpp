// The managed Texture2D's LoadImage and whiteTexture natives: bytes from a managed array into the
// receiver, a null array as no bytes, the compressed-format request, and the built-in white texture's
// wrapper.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageInternalCalls.h"
#include "Runtime/Textures/TextureInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Runtime/Textures/ImageFileFixtures.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
class ImageInternalCalls : public testing::Test
{
protected:
    // Textures are remembered by instance ID and looked up again, so one that is already gone is
    // skipped instead of being deleted twice.
    void TearDown() override
    {
        DestroyBuiltinTextures();
        for (int32_t id : m_Made)
            if (Object* object = FindObjectInMap(id))
                DeleteObject(object);
    }
    // Makes a 4 x 4 texture through the same native the managed constructor uses, so the tests
    // start with a wrapper bound to a native object.
    System::Object* Create(int format)
    {
        System::Object* wrapper = CreateScriptingObjectForClassID(kClassTexture2D);
        Texture2D_Internal_Create(wrapper, 4, 4, format, false, false, nullptr);
        m_Made.push_back(GetNativeObjectFromWrapper(wrapper)->GetInstanceID());
        return wrapper;
    }
    // The address of element 0 is taken, so bytes must not be empty; the tests pass a null array
    // for that case.
    static System::Array* ByteArray(const std::vector<uint8_t>& bytes)
    {
        System::Array* array = CreateScriptingArray(zm::ClassOf<uint8_t>(), int(bytes.size()));
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }
    static Texture2D& Native(System::Object* wrapper)
    {
        return *static_cast<Texture2D*>(GetNativeObjectFromWrapper(wrapper));
    }

    ScopedTextureDevice m_Device;
    std::vector<int32_t> m_Made;
};

TEST_F(ImageInternalCalls, LoadImageDecodesTheArrayIntoTheReceiver)
{
    PngFixture png;
    png.width = 5;
    png.height = 3;
    png.rows.assign(5 * 3 * 3, 90);
    // Starts as 4 x 4 RGBA32, so both the width of 5 and ARGB32 must come from the load.
    System::Object* texture = Create(kTexFormatRGBA32);
    EXPECT_TRUE(Texture2D_LoadImage(texture, ByteArray(MakePngFile(png))));
    EXPECT_EQ(5, Texture_Internal_GetWidth(texture));
    EXPECT_EQ(kTexFormatARGB32, Native(texture).GetSharedTextureData()->GetFormat());

    // The receiver still holds the 5-pixel picture, so a width of 8 shows that the error image
    // replaced it.
    EXPECT_TRUE(Texture2D_LoadImage(texture, nullptr)) << "no bytes: the error image";
    EXPECT_EQ(8, Texture_Internal_GetWidth(texture));
    // A null receiver raises, unlike a null array. The text after the colon is empty because the
    // exception carries no message.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { Texture2D_LoadImage(nullptr, nullptr); }));
}

TEST_F(ImageInternalCalls, ADxtTextureAsksToStayCompressed)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasS3TC;
    caps.hasS3TC = true;
    PngFixture png;
    png.width = 8;
    png.height = 8;
    png.rows.assign(8 * 8 * 3, 200);
    // Both textures load the same file and differ only in their format beforehand, so that format
    // alone decides whether the result is compressed. DXT1 comes back as DXT5.
    System::Object* compressed = Create(kTexFormatDXT1);
    System::Object* plain = Create(kTexFormatRGBA32);
    EXPECT_TRUE(Texture2D_LoadImage(compressed, ByteArray(MakePngFile(png))));
    EXPECT_TRUE(Texture2D_LoadImage(plain, ByteArray(MakePngFile(png))));
    EXPECT_EQ(kTexFormatDXT5, Native(compressed).GetSharedTextureData()->GetFormat());
    EXPECT_EQ(kTexFormatARGB32, Native(plain).GetSharedTextureData()->GetFormat());
    caps.hasS3TC = saved;
}

TEST_F(ImageInternalCalls, WhiteTextureIsTheBuiltInOnceItExists)
{
    // Null is expected until the built-in textures are created. TearDown destroys them after each
    // test, so the order of the tests does not matter.
    EXPECT_EQ(nullptr, Texture2D_get_whiteTexture());
    CreateBuiltinTextures();
    System::Object* white = Texture2D_get_whiteTexture();
    ASSERT_NE(nullptr, white);
    // The wrapper must lead to the built-in object itself, not to a copy.
    EXPECT_EQ(GetBuiltinWhiteTexture(), GetNativeObjectFromWrapper(white));
    EXPECT_EQ(white, Texture2D_get_whiteTexture()) << "the same wrapper every time";
}
} // namespace
