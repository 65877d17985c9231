/*
 * Draws small meshes through the generic GfxDevice interface and checks what the Metal backend
 * recorded for them. A typical test builds a Mesh and a MetalTestPrograms, sets device state and
 * shader values, calls DrawBuffers, then reads the resulting draw record from the command buffer's
 * render passes. State and values have to be set before the draw, because the record shows what
 * was in force when it was issued. Other checks look at frame counters, the pipeline cache size
 * and captured console text, which show reuse, skipped draws and reported failures.
 */
#include <cstring>

#include "Runtime/Core/Math/HalfConversion.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Holds raw pointers and has no destructor, so a test passes the mesh to FreeMesh with the device
// that created it.
struct Mesh
{
    VertexBuffer* vertices = nullptr;
    // Stays null when MakeMesh is given an empty index list; FreeMesh checks for that before
    // deleting.
    IndexBuffer* indices = nullptr;
};

// Eight float3 vertices and the given indices.
Mesh MakeMesh(GfxDevice& device, const std::vector<uint16_t>& indices)
{
    Mesh mesh;
    // All positions are zero because the tests compare recorded state and buffer contents, not
    // rendered pixels.
    float positions[8 * 3] = {};
    mesh.vertices = device.CreateVertexBuffer();
    // The stride of 12 bytes is three floats, and the tests repeat it in their VertexStreamSource.
    // Eight vertices leave room for a base vertex of 4 or a second quad.
    device.UpdateVertexBuffer(mesh.vertices, VertexBufferData{positions, sizeof(positions), 8, 12, kGfxBufferStatic});
    if (!indices.empty())
    {
        mesh.indices = device.CreateIndexBuffer();
        // The byte size is two per 16-bit index, so the six indices of a two-triangle mesh give 12
        // bytes and a count of 6.
        device.UpdateIndexBuffer(mesh.indices, IndexBufferData{indices.data(), indices.size() * 2,
                                                               uint32_t(indices.size()), kGfxBufferStatic});
    }
    return mesh;
}

void FreeMesh(GfxDevice& device, Mesh& mesh)
{
    device.DeleteVertexBuffer(mesh.vertices);
    if (mesh.indices != nullptr)
        device.DeleteIndexBuffer(mesh.indices);
}

// Builds a range for one instance. The count is stored twice, so the same helper serves indexed
// draws and draws without an index buffer. The start in the index buffer is given in bytes, not
// indices: with 16-bit indices, 6 means skipping three of them.
DrawBuffersRange Range(uint32_t topology, uint32_t count, uint32_t baseVertex = 0, uint32_t firstIndexByte = 0)
{
    return DrawBuffersRange{topology, firstIndexByte, count, baseVertex, 0, count, 1};
}

// The four components differ, so a swapped or shifted component would show up in the byte
// comparison.
const float kColor[4] = {0.5f, 0.25f, 1.0f, 2.0f};
// These floats end up as bool bytes. The 3.0 shows that a nonzero value is stored as 1 and not as
// its number: {1, 0, 3, 0} becomes {1, 0, 1, 0}.
const float kFlags[4] = {1.0f, 0.0f, 3.0f, 0.0f};
// The shader's vector has two halves, so the first two values are used and the two 7.0 entries are
// surplus.
const float kHalf[4] = {1.5f, -2.0f, 7.0f, 7.0f};

// Overrides as a renderer's property block carries them: entries over value words.
class Overrides : public ShaderPropertyValues
{
public:
    Overrides() : ShaderPropertyValues(kMemGfxDevice) {}
    // Appends one entry and its value words. The caller must supply at least as many floats as
    // there are columns, since that many are read.
    void Add(int32_t name, int columns, const float* words)
    {
        // The entry stores the current size of m_Values as the index of its first word, so it must
        // be pushed before the words are. After a four-column entry, the next one starts at word
        // 4.
        m_Entries.push_back(ShaderPropertyEntry{name, 1, uint8_t(columns), 0, 0, 1, int32_t(m_Values.size())});
        for (int i = 0; i < columns; ++i)
            m_Values.push_back(words[i]);
    }
};
} // namespace

// Follows one indexed draw from device state to the record: pipeline formats, vertex layout, cull
// and depth state, and the bytes of both stages' constant blocks.
TEST_F(MetalDeviceTest, ADrawBindsItsPipelineStateAndConstantData)
{
    MetalTestPrograms programs(Metal());
    ASSERT_TRUE(programs.vertex.IsSupported());
    ASSERT_TRUE(programs.fragment.IsSupported());
    EXPECT_EQ(kGpuProgramVertex, programs.vertex.GetStage());
    Mesh mesh = MakeMesh(*device, {0, 1, 2, 2, 3, 0});
    device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullBack, 0, 0.0f)));
    device->SetDepthState(device->CreateDepthState(GfxDepthState(true, kFuncLEqual)));
    Matrix4x4f world;
    // Three different offsets let the matrix checks below tell the axes apart.
    world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device->SetWorldMatrix(world);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 6);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, device->GetVertexDeclaration(programs.layout),
                        programs.bindings);

    ASSERT_EQ(1u, Buffer()->RenderPasses().size());
    const mtl::DrawRecordList& draws = Buffer()->RenderPasses()[0]->draws;
    ASSERT_EQ(1u, draws.size());
    const mtl::DrawRecord& draw = draws[0];
    ASSERT_TRUE(draw.pipeline);
    const mtl::RenderPipelineDescriptor& pipeline = draw.pipeline->Descriptor();
    EXPECT_EQ(mtl::PixelFormatBGRA8Unorm, pipeline.colorAttachments[0].pixelFormat);
    EXPECT_EQ(mtl::PixelFormatDepth32Float, pipeline.depthAttachmentPixelFormat);
    EXPECT_EQ(mtl::PixelFormatStencil8, pipeline.stencilAttachmentPixelFormat);
    EXPECT_EQ(mtl::VertexFormatFloat3, pipeline.vertexDescriptor.attributes[0].format);
    // The mesh's stream is bound at vertex buffer 1, because index 0 carries the vertex stage's
    // constants, which are read back further down.
    EXPECT_EQ(1u, pipeline.vertexDescriptor.attributes[0].bufferIndex);
    EXPECT_EQ(12u, pipeline.vertexDescriptor.layouts[1].stride);
    EXPECT_EQ(0u, pipeline.vertexDescriptor.layouts[5].stride); // no default attribute
    EXPECT_EQ(mtl::CullModeBack, draw.cullMode);
    ASSERT_TRUE(draw.depthStencil);
    // The label carries a running number that starts at 0, so this is the first depth-stencil
    // object the device made in this test.
    EXPECT_EQ("DepthState_#0", draw.depthStencil->Label());
    EXPECT_EQ(mtl::CompareFunctionLessEqual, draw.depthStencil->Descriptor().depthCompareFunction);
    EXPECT_TRUE(draw.depthStencil->Descriptor().depthWriteEnabled);

    // The fragment stage's block: float4, four bool bytes, two halves.
    ASSERT_TRUE(draw.fragmentBuffers[0].buffer);
    // Constants are bound as a buffer plus an offset, so the block begins at the offset and not
    // necessarily at the start of the buffer.
    const uint8_t* fragment =
        static_cast<const uint8_t*>(draw.fragmentBuffers[0].buffer->Contents()) + draw.fragmentBuffers[0].offset;
    EXPECT_EQ(0, std::memcmp(fragment, kColor, 16));
    // The float4 fills bytes 0 to 15, the bools bytes 16 to 19 and the two halves bytes 20 to 23.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 1, 0}), std::vector<uint8_t>(fragment + 16, fragment + 20));
    uint16_t halves[2];
    std::memcpy(halves, fragment + 20, 4);
    EXPECT_EQ(FloatToHalf(1.5f), halves[0]);
    EXPECT_EQ(FloatToHalf(-2.0f), halves[1]);
    // The vertex stage's block holds the model-view-projection matrix at offset 0.
    const uint8_t* vertex =
        static_cast<const uint8_t*>(draw.vertexBuffers[0].buffer->Contents()) + draw.vertexBuffers[0].offset;
    Matrix4x4f mvp;
    std::memcpy(mvp.GetPtr(), vertex, 64);
    // The translation sits in column 3. With an identity projection, x and y come through as 1 and
    // 2, while z becomes (3 + 1) / 2 = 2 through the depth mapping.
    EXPECT_EQ(1.0f, mvp.Get(0, 3));
    EXPECT_EQ(2.0f, mvp.Get(1, 3));
    // The depth range is mapped to 0..1 by the device projection: z' = (z + w) / 2.
    EXPECT_EQ(2.0f, mvp.Get(2, 3));
    EXPECT_EQ(1u, device->GetFrameStats().GetCounters().draws.calls);
    EXPECT_EQ(2u, device->GetFrameStats().GetCounters().draws.triangles);
    EXPECT_EQ(0u, Metal().ValidationErrorCount());
    FreeMesh(*device, mesh);
}

// Checks that repeated draws with equal state share one pipeline, that a base vertex becomes a
// buffer offset, and that changing the blend state adds a second pipeline.
TEST_F(MetalDeviceTest, EqualStateReusesThePipelineAndBindsVertexBuffersOnce)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2, 1, 2, 3});
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    VertexDeclaration* declaration = device->GetVertexDeclaration(programs.layout);
    // Two ranges with one base vertex, then a third with another.
    const DrawBuffersRange ranges[3] = {Range(kPrimitiveTriangles, 3, 0, 0), Range(kPrimitiveTriangles, 3, 0, 6),
                                        Range(kPrimitiveTriangles, 3, 4, 0)};
    // One call with three ranges yields three draw records, and the single-range call after it
    // adds a fourth.
    device->DrawBuffers(mesh.indices, &stream, 1, ranges, 3, declaration, programs.bindings);
    device->DrawBuffers(mesh.indices, &stream, 1, ranges, 1, declaration, programs.bindings);
    EXPECT_EQ(1u, device->GetPipelineCacheSize());
    const mtl::DrawRecordList& draws = Buffer()->RenderPasses()[0]->draws;
    ASSERT_EQ(4u, draws.size());
    EXPECT_EQ(0u, draws[1].vertexBuffers[1].offset);
    EXPECT_EQ(48u, draws[2].vertexBuffers[1].offset); // base vertex 4 x stride 12
    // The fourth draw returns to base vertex 0, so the offset of 48 left by the third must be
    // replaced and not carried over.
    EXPECT_EQ(0u, draws[3].vertexBuffers[1].offset);
    EXPECT_EQ(4u, device->GetFrameStats().GetCounters().draws.calls);
    // Batches count DrawBuffers calls while draw calls count ranges, hence 2 batches against 4
    // calls.
    EXPECT_EQ(2u, device->GetFrameStats().GetCounters().batches);
    // Another blend state is another pipeline.
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    blend.dstBlend = kBlendOneMinusSrcAlpha;
    device->SetBlendState(device->CreateBlendState(blend));
    device->DrawBuffers(mesh.indices, &stream, 1, ranges, 1, declaration, programs.bindings);
    // The mesh, programs and range are the same as before, so the growth from 1 to 2 comes from
    // the blend state alone.
    EXPECT_EQ(2u, device->GetPipelineCacheSize());
    const mtl::RenderPipelineColorAttachmentDescriptor& attachment =
        Buffer()->RenderPasses()[0]->draws.back().pipeline->Descriptor().colorAttachments[0];
    EXPECT_TRUE(attachment.blendingEnabled);
    EXPECT_EQ(mtl::BlendFactorSourceAlpha, attachment.sourceRGBBlendFactor);
    EXPECT_EQ(mtl::BlendFactorOneMinusSourceAlpha, attachment.destinationRGBBlendFactor);
    FreeMesh(*device, mesh);
}

// Shows that the default blend factors count as no blending when the write mask is left at its
// default, but that a mask of just red and alpha turns blending on. It also shows that the
// pipeline cache compares whole blend descriptions.
TEST_F(MetalDeviceTest, TheIdentityBlendWithAPartialMaskStillBlends)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    VertexDeclaration* declaration = device->GetVertexDeclaration(programs.layout);
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    GfxBlendState masked;
    masked.renderTargetWriteMask = kColorWriteR | kColorWriteA;
    GfxBlendState plain;
    // Two descriptions that differ only in bytes the pipeline does not read still give two entries.
    GfxBlendState other = plain;
    other.alphaToMask = 1;
    // The order matters, because the checks below find the masked draw at index 0 and the plain
    // one at index 1.
    for (const GfxBlendState* blend : {&masked, &plain, &other})
    {
        device->SetBlendState(device->CreateBlendState(*blend));
        device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, declaration, programs.bindings);
    }
    const mtl::DrawRecordList& draws = Buffer()->RenderPasses()[0]->draws;
    ASSERT_EQ(3u, draws.size());
    const auto& maskedAttachment = draws[0].pipeline->Descriptor().colorAttachments[0];
    EXPECT_TRUE(maskedAttachment.blendingEnabled);
    EXPECT_EQ(uint32_t(kColorWriteR | kColorWriteA), maskedAttachment.writeMask);
    EXPECT_FALSE(draws[1].pipeline->Descriptor().colorAttachments[0].blendingEnabled);
    // The third entry comes from the description that differs from the plain one in alphaToMask
    // alone.
    EXPECT_EQ(3u, device->GetPipelineCacheSize());
    FreeMesh(*device, mesh);
}

// Covers a shader input that the mesh cannot feed: the pipeline reads it from the device's default
// attribute buffer instead of from a vertex stream.
TEST_F(MetalDeviceTest, AnAttributeWithoutAChannelReadsTheDefaultBuffer)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    programs.bindings.Bind(kShaderChannelColor, 13); // the layout has no colour channel
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, device->GetVertexDeclaration(programs.layout),
                        programs.bindings);
    const mtl::DrawRecord& draw = Buffer()->RenderPasses()[0]->draws.at(0);
    const mtl::VertexDescriptor& layout = draw.pipeline->Descriptor().vertexDescriptor;
    EXPECT_EQ(mtl::VertexFormatFloat4, layout.attributes[1].format);
    EXPECT_EQ(5u, layout.attributes[1].bufferIndex);
    // A stride of 16 bytes is one float4, and the constant step function makes every vertex read
    // that same value.
    EXPECT_EQ(16u, layout.layouts[5].stride);
    EXPECT_EQ(mtl::VertexStepFunctionConstant, layout.layouts[5].stepFunction);
    EXPECT_EQ(device->GetDefaultAttributeBuffer(), draw.vertexBuffers[5].buffer.Get());
    FreeMesh(*device, mesh);
}

// Quads are turned into triangle lists through an index buffer, whether or not the draw had
// indices of its own. Corners a, b, c, d become a, b, c and a, c, d.
TEST_F(MetalDeviceTest, QuadsAreDrawnAsTwoTrianglesEach)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2, 3, 4, 5, 6, 7});
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    VertexDeclaration* declaration = device->GetVertexDeclaration(programs.layout);
    const DrawBuffersRange indexed = Range(kPrimitiveQuads, 8);
    device->DrawBuffers(mesh.indices, &stream, 1, &indexed, 1, declaration, programs.bindings);
    DrawBuffersRange plain = Range(kPrimitiveQuads, 4);
    // The first vertex must show up in the generated indices: starting at 4, the quad becomes 4,
    // 5, 6, 4, 6, 7.
    plain.firstVertex = 4;
    device->DrawBuffers(nullptr, &stream, 1, &plain, 1, declaration, programs.bindings);
    const mtl::DrawRecordList& draws = Buffer()->RenderPasses()[0]->draws;
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(mtl::PrimitiveTypeTriangle, draws[0].primitiveType);
    // Eight quad indices are two quads, and at six indices each they expand to 12.
    ASSERT_EQ(12u, draws[0].indexCount);
    const uint16_t* expanded = static_cast<const uint16_t*>(draws[0].indexBuffer.buffer->Contents());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}),
              std::vector<uint16_t>(expanded, expanded + 12));
    const uint16_t* sequence = static_cast<const uint16_t*>(draws[1].indexBuffer.buffer->Contents());
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6, 4, 6, 7}), std::vector<uint16_t>(sequence, sequence + 6));
    // Statistics count the triangles after expansion: four from the indexed draw and two from the
    // other.
    EXPECT_EQ(6u, device->GetFrameStats().GetCounters().draws.triangles);
    FreeMesh(*device, mesh);
}

// Runs a table of cull and winding combinations and checks that the global depth bias and
// wireframe setting reach each draw along with them.
TEST_F(MetalDeviceTest, RasterStateReachesTheEncoder)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    VertexDeclaration* declaration = device->GetVertexDeclaration(programs.layout);
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    struct Case
    {
        int cull;
        // kCullUnknown means no override, so the raster state's own cull mode applies; another
        // value replaces it, as in the last case, where back becomes front.
        int forced;
        bool invertWinding;
        mtl::CullMode expectedCull;
        mtl::Winding expectedWinding;
    };
    // In the first case winding inversion is on but culling is off, and the front face stays
    // clockwise; with culling on, inversion makes it counter-clockwise.
    const Case cases[] = {
        {kCullOff, kCullUnknown, true, mtl::CullModeNone, mtl::WindingClockwise},
        {kCullBack, kCullUnknown, false, mtl::CullModeBack, mtl::WindingClockwise},
        {kCullBack, kCullUnknown, true, mtl::CullModeBack, mtl::WindingCounterClockwise},
        {kCullBack, kCullFront, true, mtl::CullModeFront, mtl::WindingCounterClockwise},
    };
    device->SetGlobalDepthBias(1.0f, 0.5f);
    device->SetWireframe(true);
    for (const Case& c : cases)
    {
        device->SetRasterState(device->CreateRasterState(GfxRasterState(c.cull, 2, 1.0f)));
        device->SetForceCullMode(c.forced);
        device->SetInvertWinding(c.invertWinding);
        device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, declaration, programs.bindings);
        const mtl::DrawRecord& draw = Buffer()->RenderPasses()[0]->draws.back();
        EXPECT_EQ(c.expectedCull, draw.cullMode) << c.cull << " " << c.forced;
        EXPECT_EQ(c.expectedWinding, draw.frontFacing) << c.cull << " " << c.forced;
        // The raster state's bias and the global bias add up: 2 + 1 = 3 for the constant part and
        // 1 + 0.5 = 1.5 for the slope.
        EXPECT_EQ(3.0f, draw.depthBias);
        EXPECT_EQ(1.5f, draw.slopeScale);
        EXPECT_EQ(mtl::TriangleFillModeLines, draw.fillMode);
    }
    FreeMesh(*device, mesh);
}

// A face gets a stencil descriptor according to its compare function, so setting stencilEnable
// alone does not produce one. Front and back are decided separately.
TEST_F(MetalDeviceTest, StencilStatesWithoutCompareFunctionsHaveNoStencilTest)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    programs.Set(*device, kColor, kFlags, kHalf);
    const VertexStreamSource stream{mesh.vertices, 12};
    VertexDeclaration* declaration = device->GetVertexDeclaration(programs.layout);
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    GfxStencilState off;
    off.stencilEnable = 1;
    off.stencilFuncFront = off.stencilFuncBack = kFuncDisabled;
    device->SetStencilState(device->CreateStencilState(off), 3);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, declaration, programs.bindings);
    const mtl::DrawRecord& first = Buffer()->RenderPasses()[0]->draws.back();
    EXPECT_FALSE(first.depthStencil->Descriptor().hasFrontFaceStencil);
    EXPECT_FALSE(first.depthStencil->Descriptor().hasBackFaceStencil);
    // The reference value is passed on even though neither face has a stencil test.
    EXPECT_EQ(3u, first.stencilReference);
    GfxStencilState on;
    on.stencilFuncFront = kFuncEqual;
    on.stencilPassOpFront = kStencilOpReplace;
    on.stencilFuncBack = kFuncDisabled;
    device->SetStencilState(device->CreateStencilState(on), 4);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, declaration, programs.bindings);
    const mtl::DrawRecord& second = Buffer()->RenderPasses()[0]->draws.back();
    EXPECT_TRUE(second.depthStencil->Descriptor().hasFrontFaceStencil);
    EXPECT_EQ(mtl::CompareFunctionEqual, second.depthStencil->Descriptor().frontFaceStencil.stencilCompareFunction);
    EXPECT_EQ(mtl::StencilOperationReplace,
              second.depthStencil->Descriptor().frontFaceStencil.depthStencilPassOperation);
    EXPECT_FALSE(second.depthStencil->Descriptor().hasBackFaceStencil);
    // The second stencil description produced its own depth-stencil object, numbered after the
    // first.
    EXPECT_EQ("DepthState_#1", second.depthStencil->Label());
    FreeMesh(*device, mesh);
}

// Once the frame has been presented, a draw must leave a warning in the console and must not be
// counted.
TEST_F(MetalDeviceTest, DrawsAfterPresentAreIgnoredWithAWarning)
{
    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    device->PresentFrame();
    // Capture starts after the present, so the text searched below comes from the draw and the
    // calls around it, not from the frame before.
    ConsoleCapture console;
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, device->GetVertexDeclaration(programs.layout),
                        programs.bindings);
    EXPECT_NE(std::string::npos, console.Text().find("draw ignored"));
    EXPECT_EQ(0u, device->GetFrameStats().GetCounters().draws.calls);
    FreeMesh(*device, mesh);
}

// Covers how a program's first line picks its stage and how compiler output is reported. A source
// counts as supported when it compiles and contains the entry point xlatMtlMain; warnings do not
// prevent that.
TEST_F(MetalDeviceTest, ProgramHeadersAndCompilerMessages)
{
    ConsoleCapture console;
    // A first line that is not a known header still gives a fragment program.
    GpuProgramMetal arbitrary(Metal(), "whatever\nfragment half4 xlatMtlMain() { return 0; }\n");
    EXPECT_EQ(kGpuProgramFragment, arbitrary.GetStage());
    EXPECT_TRUE(arbitrary.IsSupported());

    GpuProgramMetal broken(Metal(), "metal_vs\nvertex float4 xlatMtlMain( { return 0; }\n");
    EXPECT_FALSE(broken.IsSupported());
    EXPECT_NE(std::string::npos, console.Text().find("Compilation failed\nprogram_source:"));
    EXPECT_NE(std::string::npos, console.Text().find("vertex float4 xlatMtlMain( { return 0; }"));
    // A failed compile stops before the entry point lookup, so just the compiler's message is
    // logged.
    EXPECT_EQ(std::string::npos, console.Text().find("Failed to get shader entry point"));

    console.Clear();
    GpuProgramMetal warned(Metal(), "metal_fs\n#warning slow\nfragment half4 xlatMtlMain() { return 0; }\n");
    EXPECT_TRUE(warned.IsSupported());
    EXPECT_NE(std::string::npos, console.Text().find("program_source:1: warning: slow"));

    console.Clear();
    // This source compiles, but its function has another name, so the lookup fails and the program
    // is unsupported.
    GpuProgramMetal misnamed(Metal(), "metal_fs\nfragment half4 shade() { return 0; }\n");
    EXPECT_FALSE(misnamed.IsSupported());
    EXPECT_NE(std::string::npos, console.Text().find("Metal: Failed to get shader entry point 'xlatMtlMain'\n"));

    // The device builds programs from source through the registered builder.
    RegisterMetalGfxDevice();
    GpuProgramCreateOutput output;
    GpuProgram* built = CreateGpuProgramFromSource(MetalTestPrograms::kFragmentSource, output);
    ASSERT_NE(nullptr, built);
    EXPECT_TRUE(built->IsSupported());
    device->SetGpuProgramDebugLabel(built, "Lit");
    EXPECT_EQ("Lit", static_cast<GpuProgramMetal*>(built)->GetLabel());
    device->DestroyGpuProgram(built);
}

// A pipeline that cannot be created is cached as a null entry. The second draw finds that entry
// and neither tries again nor logs again.
TEST_F(MetalDeviceTest, AFailedPipelineIsReportedOnceAndKeptAsNull)
{
    MetalTestPrograms programs(Metal());
    // The function is not called xlatMtlMain, so this program has no usable entry point and any
    // pipeline built with it fails.
    GpuProgramMetal failed(Metal(), "metal_vs\nvertex float4 other() { return 0; }\n");
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    programs.Set(*device, kColor, kFlags, kHalf);
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    stages[kGpuProgramVertex] = {&failed, &programs.vertexTable,
                                 programs.vertexValues.data()};
    stages[kGpuProgramFragment] = {&programs.fragment,
                                   &programs.fragmentTable,
                                   programs.fragmentValues.data()};
    // Replaces the stages that programs.Set installed, pairing the failed vertex program with the
    // working fragment program.
    device->SetShadersThreadable(stages);
    ConsoleCapture console;
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    VertexDeclaration* declaration = device->GetVertexDeclaration(programs.layout);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, declaration, programs.bindings);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, declaration, programs.bindings);
    size_t first =
        console.Text().find("Metal: Error creating pipeline state: Failed to create render pipeline state\n");
    ASSERT_NE(std::string::npos, first);
    // Searching from one character past the first match finds a second report if there is one.
    EXPECT_EQ(std::string::npos, console.Text().find("Metal: Error creating pipeline state", first + 1));
    EXPECT_EQ(1u, device->GetPipelineCacheSize());
    FreeMesh(*device, mesh);
}

// A texture binding stored in the value buffer takes effect when the shaders are set, and must
// also reach draws made after the render target changes.
TEST_F(MetalDeviceTest, ProgramTexturesAreBoundFromTheValueBufferAndRebindAfterATargetChange)
{
    MetalTestPrograms programs(Metal());
    const TextureID id = device->CreateTextureID();
    const uint8_t pixel[4] = {};
    device->UploadTexture2D(id, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    programs.Set(*device, kColor, kFlags, kHalf);
    // The fragment program also samples a texture: its binding follows the three vectors.
    programs.fragmentTable.AddTextureParam("_MainTex", 2, 2, 2, nullptr);
    // Three vectors of 16 bytes take the first 48 bytes, and the binding goes behind them. The
    // resize may move the storage, so it has to come before data() is taken for the stage array.
    programs.fragmentValues.resize(48 + 12);
    const GfxTextureBinding binding{id, 2, 2};
    std::memcpy(programs.fragmentValues.data() + 48, &binding, sizeof(binding));
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    stages[kGpuProgramVertex] = {&programs.vertex, &programs.vertexTable,
                                 programs.vertexValues.data()};
    stages[kGpuProgramFragment] = {&programs.fragment,
                                   &programs.fragmentTable,
                                   programs.fragmentValues.data()};
    device->SetShadersThreadable(stages);
    mtl::Texture* texture = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    // No draw has been issued yet, so this shows that setting the shaders already binds the
    // texture on the current encoder.
    EXPECT_EQ(texture, State().renderEncoder->CurrentState().fragmentTextures[2].Get());

    // A new encoder gets the texture again at the next draw.
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    RenderSurfaceBase* target = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    SetRenderTargetsOnDevice(*device, target, nullptr, 0, -1, 0);
    device->SetShadersThreadable(stages);
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, device->GetVertexDeclaration(programs.layout),
                        programs.bindings);
    // The new target has its own render pass, so the draw is looked up in the last pass and not in
    // the first.
    EXPECT_EQ(texture, Buffer()->RenderPasses().back()->draws.back().fragmentTextures[2].Get());
    // The new target was set with a null depth surface, so the pipeline must not declare a depth
    // format.
    EXPECT_EQ(mtl::PixelFormatInvalid,
              Buffer()->RenderPasses().back()->draws.back().pipeline->Descriptor().depthAttachmentPixelFormat);
    FreeMesh(*device, mesh);
    device->DestroyRenderSurface(target);
}

// Inverting the projection changes the device matrix and the matrix given to shaders, but not the
// projection the caller set. Winding flips with it, because mirroring y reverses the order of a
// triangle's corners.
TEST_F(MetalDeviceTest, InvertingTheProjectionFlipsTheBuiltinMatrixAndTheWinding)
{
    Matrix4x4f projection;
    projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    // For this ortho volume the y scale is 2 / (1 - (-1)) = 1, so the inverted value is -1 and the
    // sign change can be seen.
    const float y = device->GetDeviceProjectionMatrix().Get(1, 1);
    device->SetInvertProjectionMatrix(true);
    EXPECT_EQ(-y, device->GetDeviceProjectionMatrix().Get(1, 1));
    EXPECT_EQ(y, device->GetProjectionMatrix().Get(1, 1));

    MetalTestPrograms programs(Metal());
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    programs.Set(*device, kColor, kFlags, kHalf);
    device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullBack, 0, 0.0f)));
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, device->GetVertexDeclaration(programs.layout),
                        programs.bindings);
    const mtl::DrawRecord& draw = Buffer()->RenderPasses()[0]->draws.back();
    Matrix4x4f mvp;
    std::memcpy(mvp.GetPtr(),
                static_cast<const uint8_t*>(draw.vertexBuffers[0].buffer->Contents()) + draw.vertexBuffers[0].offset,
                64);
    EXPECT_EQ(-y, mvp.Get(1, 1));
    // Invert winding equals revert-backfacing; with the projection inverted, front faces are counter-clockwise.
    EXPECT_EQ(mtl::WindingCounterClockwise, draw.frontFacing);
    FreeMesh(*device, mesh);
}

// Packs the first three characters of a name into an integer, so "_Color" gives 0x5F436F. Names
// that share those characters get the same number, and a name needs at least two characters for
// name[2] to stay within the string.
int32_t NameByFirstLetters(const char* name)
{
    return int32_t(name[0]) << 16 | int32_t(name[1]) << 8 | name[2];
}

// Property block values replace those set with the programs, converted to the type each parameter
// has in the constant block. Parameters the block does not name keep their value.
TEST_F(MetalDeviceTest, APropertyBlockWritesIntoTheStagesConstantBlockByTheParametersType)
{
    // The resolver is static and shared by all parameter tables, so it is in place just while the
    // programs are built and is cleared at once to keep it out of other tests.
    GpuProgramParameterTable::SetNameResolver(&NameByFirstLetters);
    MetalTestPrograms programs(Metal());
    GpuProgramParameterTable::SetNameResolver(nullptr);
    Mesh mesh = MakeMesh(*device, {0, 1, 2});
    device->SetProjectionMatrix(Matrix4x4f::identity);
    programs.Set(*device, kColor, kFlags, kHalf);
    const auto& fragmentParams = programs.fragmentTable.GetConstantBuffers()[0].params;
    const float green[4] = {0, 1, 0, 1};
    const float three = 3.0f;
    Overrides overrides;
    overrides.Add(fragmentParams[0].nameID, 4, green); // _Color, floats
    overrides.Add(fragmentParams[2].nameID, 1, &three); // _Half, one value into a two-half vector
    // The block is passed by address, and the local object stays in scope until after the draw.
    device->SetShaderPropertyBlock(&overrides);
    const VertexStreamSource stream{mesh.vertices, 12};
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3);
    device->DrawBuffers(mesh.indices, &stream, 1, &range, 1, device->GetVertexDeclaration(programs.layout),
                        programs.bindings);

    const mtl::DrawRecord& draw = Buffer()->RenderPasses()[0]->draws[0];
    const uint8_t* fragment =
        static_cast<const uint8_t*>(draw.fragmentBuffers[0].buffer->Contents()) + draw.fragmentBuffers[0].offset;
    EXPECT_EQ(0, std::memcmp(fragment, green, 16));
    // The flags have no override, so they still hold what programs.Set wrote.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 1, 0}), std::vector<uint8_t>(fragment + 16, fragment + 20));
    uint16_t halves[2];
    std::memcpy(halves, fragment + 20, 4);
    EXPECT_EQ(FloatToHalf(3.0f), halves[0]);
    // An override with fewer values than the vector clears the rest: the second half becomes 0 and
    // does not keep the -2 from kHalf.
    EXPECT_EQ(FloatToHalf(0.0f), halves[1]);
    FreeMesh(*device, mesh);
}
