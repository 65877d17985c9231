/*
 * Checks the objects a Metal kit device creates: textures, shader libraries, render pipelines and
 * buffers. Valid requests are followed by a look at the object's contents or properties. Invalid
 * texture requests must raise the device's validation error count, while libraries and pipelines
 * explain themselves through an error object whose text is searched for the expected reason. The
 * exact counts rely on a device that starts at zero, so the tests create their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Tests/Support/ConsoleCapture.h"

using namespace mtl;

namespace
{
Ref<Texture> MakeTexture(Device& device, PixelFormat format, uint32_t width, uint32_t height, uint32_t levels = 1)
{
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.mipmapLevelCount = levels;
    return device.NewTexture(d);
}
} // namespace

// Writes a 3 x 2 block into the inside of an 8 x 4 texture and reads it back with the same pitch
// of 12 bytes, so the texture's own row length has to be handled separately from the caller's.
TEST(MetalKitTexture, ReplaceRegionAndGetBytesRoundTripASubRectangle)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<Texture> texture = MakeTexture(*device, PixelFormatRGBA8Unorm, 8, 4);
    ASSERT_TRUE(texture);
    std::vector<uint8_t> pixels(3 * 2 * 4);
    // Values 1 to 24 are distinct and not zero, so swapped texels or bytes that were not written
    // show up.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i + 1);
    texture->ReplaceRegion(MakeRegion(4, 1, 3, 2), 0, pixels.data(), 3 * 4);
    // Prefilled with a value that does not occur in the pixels, so a read that did nothing would
    // fail the comparison.
    std::vector<uint8_t> back(3 * 2 * 4, 0xEE);
    texture->GetBytes(back.data(), 3 * 4, MakeRegion(4, 1, 3, 2), 0);
    EXPECT_EQ(pixels, back);
    // The pixel beside the region stays untouched.
    uint8_t outside[4] = {1, 1, 1, 1};
    texture->GetBytes(outside, 4, MakeRegion(3, 1, 1, 1), 0);
    // The OR is zero only if all four bytes are. The buffer started as ones, so the zeros must
    // have come from the texture.
    EXPECT_EQ(0, outside[0] | outside[1] | outside[2] | outside[3]);
    EXPECT_EQ(0u, device->ValidationErrorCount());
}

TEST(MetalKitTexture, OutOfBoundsAccessIsCountedAndWritesNothing)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<Texture> texture = MakeTexture(*device, PixelFormatRGBA8Unorm, 4, 4, 2);
    ConsoleCapture console;
    // Only the first byte is 0xFF and the rest are zero. A write that got through to level 0 would
    // leave that byte at the start of its region.
    const uint8_t pixels[64] = {0xFF};
    struct Case
    {
        Region region;
        uint32_t level;
        size_t rowBytes;
    };
    // Each case breaks one limit. In the first, columns 2 to 4 are asked for and the last column
    // is 3; the call must be refused whole, not clipped.
    const Case cases[] = {
        {MakeRegion(2, 0, 3, 1), 0, 12}, // past the right edge
        {MakeRegion(0, 3, 1, 2), 0, 4},  // past the top
        {MakeRegion(0, 0, 4, 4), 1, 16}, // level 1 is 2 x 2
        {MakeRegion(0, 0, 1, 1), 2, 4},  // no level 2
        {MakeRegion(0, 0, 4, 1), 0, 8},  // pitch below the row
    };
    for (const Case& c : cases)
        texture->ReplaceRegion(c.region, c.level, pixels, c.rowBytes);
    EXPECT_EQ(5u, device->ValidationErrorCount());
    EXPECT_NE(std::string::npos, console.Text().find("Metal validation"));
    // Starts as ones, so the comparison with zeros also proves that this valid read took place.
    std::vector<uint8_t> all(4 * 4 * 4, 1);
    texture->GetBytes(all.data(), 16, MakeRegion(0, 0, 4, 4), 0);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), all);
}

// Each step repairs the previous fault before adding the next, so every refusal has a single
// cause. The descriptor is reused, which makes the order of the steps matter.
TEST(MetalKitTexture, InvalidDescriptorsAreRefused)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    ConsoleCapture console;
    TextureDescriptor d;
    d.width = 0;
    EXPECT_FALSE(device->NewTexture(d));
    d.width = 4;
    d.pixelFormat = PixelFormatInvalid;
    EXPECT_FALSE(device->NewTexture(d));
    d.pixelFormat = PixelFormatRGBA8Unorm;
    d.mipmapLevelCount = 4; // a 4 x 1 chain has three levels
    EXPECT_FALSE(device->NewTexture(d));
    d.mipmapLevelCount = 1;
    d.sampleCount = 3;
    EXPECT_FALSE(device->NewTexture(d));
    EXPECT_EQ(4u, device->ValidationErrorCount());
}

// A 6 x 6 texture needs two 4 x 4 blocks each way, because partial blocks are stored whole. The 4
// x 4 PVRTC texture would fit one 8-byte block, but the minimum of 2 x 2 blocks makes it 32 bytes.
TEST(MetalKitTexture, BlockFormatsStoreWholeBlocks)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<Texture> etc = MakeTexture(*device, PixelFormatETC2_RGB8, 6, 6);
    ASSERT_TRUE(etc);
    EXPECT_EQ(32u, etc->ImageBytes(0)); // 2 x 2 blocks of 8 bytes
    Ref<Texture> pvrtc = MakeTexture(*device, PixelFormatPVRTC_RGBA_4BPP, 4, 4);
    ASSERT_TRUE(pvrtc);
    EXPECT_EQ(32u, pvrtc->ImageBytes(0)); // at least 2 x 2 blocks
}

// Only functions marked as vertex or fragment count as entry points. The source also holds a plain
// helper and a declaration inside a comment, and neither may be found.
TEST(MetalKitLibrary, FindsTheEntryPointsItDeclares)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<Error> error;
    Ref<Library> library = device->NewLibrary("#include <metal_stdlib>\n"
                                              "// vertex float4 commented(\n"
                                              "struct V { float4 p [[position]]; };\n"
                                              "vertex V xlatMtlMain(uint id [[vertex_id]]) { V v; return v; }\n"
                                              "fragment half4 shade(V in [[stage_in]]) { return half4(1); }\n"
                                              "float helper(float x) { return x; }\n",
                                              error);
    ASSERT_TRUE(library);
    EXPECT_FALSE(error);
    Ref<Function> vertex = library->NewFunction("xlatMtlMain");
    ASSERT_TRUE(vertex);
    EXPECT_EQ(FunctionTypeVertex, vertex->GetFunctionType());
    ASSERT_TRUE(library->NewFunction("shade"));
    EXPECT_EQ(FunctionTypeFragment, library->NewFunction("shade")->GetFunctionType());
    EXPECT_FALSE(library->NewFunction("helper"));
    EXPECT_FALSE(library->NewFunction("commented"));
}

// Failing and merely warning sources run through the same checks. The text must contain the
// reason, and directive messages carry the line they stand on.
TEST(MetalKitLibrary, ErrorsFailAndWarningsStillBuild)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    struct Case
    {
        const char* source;
        bool builds;
        const char* reason;
    };
    const Case cases[] = {
        {"fragment half4 f() { return half4(0);\n", false, "unmatched '{'"},
        {"fragment half4 f() { return half4(0)); }\n", false, "unexpected ')'"},
        {"#error no program here\nfragment half4 f() { return 0; }\n", false,
         "program_source:1: error: no program here"},
        {"#warning precision lost\nfragment half4 f() { return 0; }\n", true,
         "program_source:1: warning: precision lost"},
    };
    for (const Case& c : cases)
    {
        // A new error object per case keeps a message from an earlier source out of the check.
        Ref<Error> error;
        Ref<Library> library = device->NewLibrary(c.source, error);
        EXPECT_EQ(c.builds, bool(library)) << c.source;
        // Expected for the warning case too, so a filled error does not mean the build failed;
        // callers have to look at the library.
        ASSERT_TRUE(error) << c.source;
        EXPECT_NE(std::string::npos, error->LocalizedFailureReason().find(c.reason)) << error->LocalizedFailureReason();
        if (library)
        {
            EXPECT_TRUE(library->NewFunction("f"));
        }
    }
}

// Starts from a descriptor that is accepted and breaks one thing at a time, so each refusal can be
// tied to its message.
TEST(MetalKitPipeline, ValidationNamesWhatDoesNotFit)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<Error> error;
    Ref<Library> library =
        device->NewLibrary("vertex float4 v() { return 0; }\nfragment half4 f() { return 0; }\n", error);
    ASSERT_TRUE(library);
    RenderPipelineDescriptor good;
    good.vertexFunction = library->NewFunction("v");
    good.fragmentFunction = library->NewFunction("f");
    good.colorAttachments[0].pixelFormat = PixelFormatBGRA8Unorm;
    good.hasVertexDescriptor = true;
    good.vertexDescriptor.attributes[0] = {VertexFormatFloat3, 0, 1};
    good.vertexDescriptor.layouts[1] = {12, VertexStepFunctionPerVertex, 1};
    EXPECT_TRUE(device->NewRenderPipelineState(good, error));
    EXPECT_FALSE(error);

    struct Case
    {
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*breakIt)(RenderPipelineDescriptor&);
        const char* reason;
    };
    // In the stride case an offset of 4 plus 12 bytes of float3 ends at 16, past the stride of 12.
    // In the layout case the attribute points at buffer 2 while only buffer 1 is described.
    const Case cases[] = {
        {[](RenderPipelineDescriptor& d) { d.vertexFunction.Reset(); }, "No vertex function"},
        {[](RenderPipelineDescriptor& d) { std::swap(d.vertexFunction, d.fragmentFunction); },
         "is not a vertex function"},
        {[](RenderPipelineDescriptor& d) { d.vertexDescriptor.attributes[0].offset = 4; }, "does not fit stride"},
        {[](RenderPipelineDescriptor& d) { d.vertexDescriptor.attributes[0].bufferIndex = 2; }, "has no layout"},
        {[](RenderPipelineDescriptor& d) { d.depthAttachmentPixelFormat = PixelFormatBGRA8Unorm; },
         "not a depth format"},
        {[](RenderPipelineDescriptor& d) { d.sampleCount = 3; }, "Sample count 3"},
    };
    for (const Case& c : cases)
    {
        // A copy per case, so one change does not carry over into the next.
        RenderPipelineDescriptor d = good;
        c.breakIt(d);
        EXPECT_FALSE(device->NewRenderPipelineState(d, error)) << c.reason;
        ASSERT_TRUE(error) << c.reason;
        EXPECT_NE(std::string::npos, error->LocalizedFailureReason().find(c.reason)) << error->LocalizedFailureReason();
    }
}

// A new buffer has a count of 1, held by the local Ref alone. Copying the Ref adds one, and
// leaving the inner scope takes it away again.
TEST(MetalKitObjects, CountedReferencesReleaseTheirObjects)
{
    Ref<Device> device = CreateSystemDefaultDevice();
    Ref<Buffer> buffer = device->NewBuffer(16);
    EXPECT_EQ(1, buffer->RetainCount());
    {
        Ref<Buffer> copy = buffer;
        EXPECT_EQ(2, buffer->RetainCount());
    }
    EXPECT_EQ(1, buffer->RetainCount());
    buffer->SetLabel("Vertices");
    EXPECT_EQ("Vertices", buffer->Label());
    const float ones[4] = {1, 1, 1, 1};
    Ref<Buffer> filled = device->NewBuffer(ones, sizeof(ones));
    EXPECT_EQ(0, std::memcmp(filled->Contents(), ones, sizeof(ones)));
}
