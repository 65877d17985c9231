/*
 * Checks how a program source is matched to the current device by its header, how a parameter
 * table sizes, finds and writes its values, and how named #ifdef blocks are cut out of shader
 * text. The program tests replace the GLSL and Metal builders with a stub that records the text it
 * receives, so a test can see whether a builder ran and what was left after the header. The table
 * tests install a name resolver that numbers names in order of first use, which makes the expected
 * bytes predictable. Builders, resolver, capabilities and device are global state, so the fixtures
 * reset what they use in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/RecordingDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Remembers the text each builder was given.
std::string s_BuiltText;

// Overrides nothing, so whatever a test reads from a program is base-class behaviour or was set by
// the creation code.
class TestProgram : public GpuProgram
{
};

// Used in place of both real builders. It copies the text and returns a new program under
// kMemGfxDevice, which the caller has to free with the same label. The output argument is left
// untouched.
GpuProgram* BuildProgram(const char* text, GpuProgramCreateOutput&)
{
    s_BuiltText = text;
    return ZentuNew<TestProgram>(kMemGfxDevice);
}

// Installs a device of the renderer and level as the real device for the scope.
class ProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both languages share one stub, so the recorded text alone does not tell which builder
        // ran.
        SetGLSLProgramBuilder(BuildProgram);
        SetMetalProgramBuilder(BuildProgram);
        // Starts from default capabilities, so a flag left set by an earlier test cannot allow a
        // program here.
        GetGraphicsCaps() = GraphicsCaps{};
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetGLSLProgramBuilder(nullptr);
        SetMetalProgramBuilder(nullptr);
        GetGraphicsCaps() = GraphicsCaps{};
    }
    // May be called several times in one test; the table of headers calls it for every row. The
    // level is the number that decides which headers are accepted.
    void UseDevice(GfxRenderer renderer, int level)
    {
        SetGfxDevice(ZentuNew<RecordingDevice>(kMemGfxDevice, renderer, level));
    }
    // The program's text after the header, or "null".
    std::string Create(const char* source)
    {
        // Reset first, so that a program made without the stub would give "null" instead of the
        // text from the previous call.
        s_BuiltText = "null";
        GpuProgramCreateOutput output;
        GpuProgram* program = CreateGpuProgramFromSource(source, output);
        if (program == nullptr)
            return "null";
        // The stub kept its own copy of the text, so the program can be freed before the text is
        // returned.
        ZentuDelete(program, kMemGfxDevice);
        return s_BuiltText;
    }
};

// Most headers appear with a level that is too low and one that is enough: GLES3 fails at 1 and
// passes at 2, GLES31 fails at 2 and passes at 3, GLES31AEP fails at 3 and passes at 4, GL4x fails
// at 6 and passes at 11. Other rows give a device the header of another renderer and expect no
// program. The GLSL headers are stripped before the builder sees the text, while Metal source
// arrives whole.
TEST_F(ProgramFixture, HeadersChooseTheBuildByRendererAndLevel)
{
    struct Case
    {
        GfxRenderer renderer;
        int level;
        const char* source;
        const char* built; // text after the header, or "null"
    } cases[] = {
        {kGfxRendererOpenGLES2, 1, "!!GLES3 body", "null"},
        {kGfxRendererOpenGLES3, 2, "!!GLES3 body", " body"},
        {kGfxRendererOpenGLES2, 1, "!!GLES body", " body"},
        {kGfxRendererOpenGLES3, 3, "!!GLES31 body", " body"},
        {kGfxRendererOpenGLES3, 2, "!!GLES31 body", "null"},
        // The longer header is never read as a shorter one.
        {kGfxRendererOpenGLES3, 3, "!!GLES31AEP body", "null"},
        {kGfxRendererOpenGLES3, 4, "!!GLES31AEP body", " body"},
        {kGfxRendererOpenGLCore, 6, "!!GL3x body", " body"},
        {kGfxRendererOpenGLCore, 6, "!!GL4x body", "null"},
        {kGfxRendererOpenGLCore, 11, "!!GL4x body", " body"},
        {kGfxRendererOpenGLES3, 2, "!!GLSL body", "null"},
        {kGfxRendererOpenGLES3, 2, "vs_3_0 body", "null"},
        {kGfxRendererOpenGLES3, 2, "metal_vs body", "null"},
        {kGfxRendererMetal, 0, "metal_fs body", "metal_fs body"},
        {kGfxRendererMetal, 0, "!!GLES body", "null"},
    };
    for (const Case& c : cases)
    {
        UseDevice(c.renderer, c.level);
        // Compared by content, because one side is a std::string. The streamed text names the row
        // that failed.
        EXPECT_EQ(c.built, Create(c.source)) << c.source << " on " << c.renderer << " level " << c.level;
    }
}

// A flag lifts the level limit for its own header only: on a level 1 device it opens "!!GLES3",
// while "!!GLES31" stays refused.
TEST_F(ProgramFixture, CapabilityFlagsAllowProgramsOnOtherLevels)
{
    UseDevice(kGfxRendererOpenGLES2, 1);
    EXPECT_TRUE(IsGpuProgramTypeUnsupported("!!GLES3 x"));
    // Set while the device is already installed, so the query has to read the flag at call time
    // and not remember its first answer.
    GetGraphicsCaps().allowsGLES3Programs = true;
    EXPECT_FALSE(IsGpuProgramTypeUnsupported("!!GLES3 x"));
    EXPECT_EQ(" x", Create("!!GLES3 x"));
    EXPECT_TRUE(IsGpuProgramTypeUnsupported("!!GLES31 x"));
}

// The query looks at the start of the text, so these sources need no body. A false result does not
// promise that a program can be made: "something else" is not reported as unsupported, yet the
// next test shows that an unrecognised source yields no program.
TEST_F(ProgramFixture, UnsupportedTypesFollowTheRenderer)
{
    UseDevice(kGfxRendererOpenGLES3, 2);
    EXPECT_TRUE(IsGpuProgramTypeUnsupported("!!GLSL"));
    EXPECT_TRUE(IsGpuProgramTypeUnsupported("metal_vs"));
    EXPECT_TRUE(IsGpuProgramTypeUnsupported("ps_5_0"));
    EXPECT_TRUE(IsGpuProgramTypeUnsupported("3.0-!!ARBfp1.0"));
    EXPECT_FALSE(IsGpuProgramTypeUnsupported("!!GLES3"));
    EXPECT_FALSE(IsGpuProgramTypeUnsupported("something else"));
    // Without a device nothing is reported unsupported.
    UseDevice(kGfxRendererNone, 0);
    EXPECT_FALSE(IsGpuProgramTypeUnsupported("!!GLSL"));
    EXPECT_FALSE(IsGpuProgramTypeUnsupported("metal_vs"));
}

// Each block has its own capture, so a message from one cannot satisfy or spoil the checks of the
// next. The error marker is reported on the console and leaves the log empty; the other two
// sources are reported in the log.
TEST_F(ProgramFixture, UnrecognisedSourcesReportTheirThreeMessages)
{
    UseDevice(kGfxRendererOpenGLES3, 2);
    {
        LogCapture log;
        ConsoleCapture console;
        EXPECT_EQ("null", Create("!!error"));
        // Searched for rather than compared, so other console output does not matter.
        EXPECT_NE(std::string::npos, console.Text().find("Shader had programs with errors, disabling subshader\n"));
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        LogCapture log;
        EXPECT_EQ("null", Create(""));
        EXPECT_EQ(std::vector<std::string>{"GpuProgram creation error: empty shader string"}, log.Messages());
    }
    {
        LogCapture log;
        // Sixteen characters go in and the message quotes only the first ten, 0 to 9.
        EXPECT_EQ("null", Create("0123456789abcdef"));
        EXPECT_EQ(std::vector<std::string>{"Failed to create a shader variant (starts with '0123456789'). You probably "
                                           "have precompiled shader asset from an old Zentu version."},
                  log.Messages());
    }
}

// Takes the device's own entry point instead of the free function and expects the same choice by
// header, which ends in the stub builder.
TEST_F(ProgramFixture, DeviceCreatesProgramsThroughTheHeaderTable)
{
    UseDevice(kGfxRendererOpenGLES3, 2);
    GpuProgramCreateOutput output;
    GpuProgram* program = GetGfxDevice()->CreateGpuProgram(GpuProgramSource{"!!GLES body"}, output);
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(-1, program->GetKind());
    // Given back through the device that made it, where Create frees its program directly.
    GetGfxDevice()->DestroyGpuProgram(program);
}

// ---- Parameter tables -----------------------------------------------------------------------------------

std::map<std::string, int32_t> s_NameIDs;
// Returns the same id for a repeated name and otherwise the next one, counting from 1. The size is
// read before the insert, so the first name gets 0 + 1 = 1 and the second gets 2. A test can also
// plant an id in the map beforehand, and the lookup then returns that one.
int32_t ResolveTestName(const char* name)
{
    auto found = s_NameIDs.find(name);
    if (found != s_NameIDs.end())
        return found->second;
    int32_t id = int32_t(s_NameIDs.size()) + 1;
    s_NameIDs[name] = id;
    return id;
}

class ParameterTableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Numbering restarts at 1 for each test. Tests that work out values from ids depend on
        // this.
        s_NameIDs.clear();
        GpuProgramParameterTable::SetNameResolver(ResolveTestName);
    }
    void TearDown() override { GpuProgramParameterTable::SetNameResolver(nullptr); }
};

// The total grows by 16 bytes for a vector, 68 for a matrix (a 4-byte count and 16 floats), 12 for
// a texture binding and 4 for a buffer id, ending at 100.
TEST_F(ParameterTableFixture, ValueSizesPerKind)
{
    GpuProgramParameterTable table;
    table.AddVectorParam("_Color", 0, 0, 4, -1, nullptr);
    EXPECT_EQ(16u, table.GetValueSize());
    table.AddMatrixParam("glstate_matrix_mvp", 4, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(16u, table.GetValueSize()); // per-object matrices take no room
    // The built-in matrix is not dropped: it is kept in a list of its own, with its register.
    EXPECT_EQ(4, table.GetBuiltinMatrixParams()[0].registerIndex);
    table.AddMatrixParam("_MyMatrix", 8, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(16u + 68u, table.GetValueSize());
    table.AddTextureParam("_MainTex", 0, 0, 2, nullptr);
    EXPECT_EQ(16u + 68u + 12u, table.GetValueSize());
    table.AddBufferParam(0, "_Buffer", 0, nullptr, kGfxRendererMetal);
    EXPECT_EQ(16u + 68u + 12u + 4u, table.GetValueSize());
}

// The position in the list is the binding here, so adding binding 3 first makes four entries, with
// 0 to 2 as fillers that hold -1. The value size counts the fillers too: 4 entries of 4 bytes are
// 16.
TEST_F(ParameterTableFixture, OpenGLBufferListIsIndexedByBinding)
{
    GpuProgramParameterTable table;
    table.AddBufferParam(3, "_Data", 7, nullptr, kGfxRendererOpenGLES3);
    ASSERT_EQ(4u, table.GetBufferParams().size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(-1, table.GetBufferParams()[size_t(i)].nameID);
        EXPECT_EQ(-1, table.GetBufferParams()[size_t(i)].bindIndex);
    }
    EXPECT_EQ(3, table.GetBufferParams()[3].bindIndex);
    EXPECT_EQ(16u, table.GetValueSize());
    // Filling an empty slot adds nothing: every slot is already one id in the buffer.
    table.AddBufferParam(1, "_Other", 2, nullptr, kGfxRendererOpenGLES3);
    EXPECT_EQ(16u, table.GetValueSize());
    EXPECT_EQ(4u, table.GetBufferParams().size());
}

// Two tables share one collection. Both add _Color, which is counted once, and _M brings the total
// to 2 names and 16 + 68 = 84 bytes.
TEST_F(ParameterTableFixture, NameCollectionCountsEachNewNameOnce)
{
    GpuProgramNameCollection names;
    GpuProgramParameterTable a, b;
    a.AddVectorParam("_Color", 0, 0, 4, -1, &names);
    b.AddVectorParam("_Color", 0, 0, 4, -1, &names);
    b.AddMatrixParam("_M", 1, 0, 4, 4, -1, &names);
    EXPECT_EQ(2u, names.nameIDs.size());
    EXPECT_EQ(16u + 68u, names.valueSize);
    // Planted by hand so that the resolver returns an id in the built-in range. Such a name is not
    // collected, and the count stays at 2.
    s_NameIDs["unity_builtin"] = kFirstBuiltinNameID + 3;
    a.AddVectorParam("unity_builtin", 2, 0, 4, -1, &names);
    EXPECT_EQ(2u, names.nameIDs.size());
}

// FindParam gives back the parameter and, through the pointer, the constant buffer that holds it,
// or -1 for a parameter outside any constant buffer.
TEST_F(ParameterTableFixture, FindsParamsAcrossConstantBuffersAfterChanges)
{
    GpuProgramParameterTable table;
    int cb = table.AddConstantBuffer("PerMaterial", 64);
    table.AddVectorParam("_B", 0, 0, 4, -1, nullptr);
    table.AddVectorParam("_A", 16, 0, 4, cb, nullptr);
    int buffer = 5;
    const GpuProgramValueParam* found = table.FindParam(s_NameIDs["_A"], &buffer);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(cb, buffer);
    EXPECT_EQ(16, found->index);
    // Looking up a parameter leaves the table finalized. Adding one afterwards marks it as
    // changed, and the next lookup must take the newcomer into account, as the search for _C
    // shows.
    EXPECT_EQ(GpuProgramParameterTable::kStateFinalized, table.GetState());
    table.AddVectorParam("_C", 1, 0, 4, -1, nullptr);
    EXPECT_EQ(GpuProgramParameterTable::kStateChanged, table.GetState());
    ASSERT_NE(nullptr, table.FindParam(s_NameIDs["_C"], &buffer));
    EXPECT_EQ(-1, buffer);
    // No name was given id 999. The call also shows that the buffer pointer is optional.
    EXPECT_EQ(nullptr, table.FindParam(999));
}

// Derives each value from the name id, so expected bytes can be worked out by hand: vector 1 gives
// 10 to 13, matrix 3 starts at 300, texture 4 becomes 1004 and buffer 5 becomes 505. The return
// value is the source kind, which decides whether the value is noted for patching.
class TestValues : public GpuProgramValueSource
{
public:
    int GetVector(int32_t nameID, float out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = float(nameID * 10 + i);
        // Only id 1 reports a kind that is patched, so a test with two vectors expects a single
        // vector record.
        return nameID == 1 ? 1 : 0;
    }
    int GetMatrix(int32_t nameID, float out[16]) const override
    {
        for (int i = 0; i < 16; ++i)
            out[i] = float(nameID * 100 + i);
        return 2;
    }
    int GetTexture(int32_t nameID, int32_t, TextureID& texture, int32_t& sampler) const override
    {
        // A negative kind reports the texture as missing, and both outputs stay unwritten.
        if (nameID == missingTexture)
            return -1;
        texture = nameID + 1000;
        sampler = 3;
        return 0;
    }
    int GetBuffer(int32_t nameID, int32_t& id) const override
    {
        id = nameID + 500;
        return 4;
    }
    // The resolver never hands out -2 by itself, so no texture is missing until a test sets this
    // to a real id.
    int32_t missingTexture = -2;
};

// The expected layout in bytes is _V at 0, _F at 16, the count of _M at 32 and its floats at 36,
// _T at 100 and _Buf at 112, 116 in all. The ids noted beside the calls follow from their order.
TEST_F(ParameterTableFixture, CollectValuesWritesTheLayoutAndNotesPatches)
{
    GpuProgramParameterTable table;
    table.AddVectorParam("_V", 0, 0, 4, -1, nullptr);               // id 1
    table.AddVectorParam("_F", 1, 0, 1, -1, nullptr);               // id 2, a float
    table.AddMatrixParam("_M", 2, 0, 4, 4, -1, nullptr);            // id 3
    table.AddTextureParam("_T", 5, 0, 2, nullptr);                  // id 4
    table.AddBufferParam(0, "_Buf", 0, nullptr, kGfxRendererMetal); // id 5
    // Filled with a non-zero byte, so any zero found later must have been written by
    // CollectValues.
    std::vector<uint8_t> buffer(table.GetValueSize() + 16, 0xEE);
    TestValues values;
    GpuProgramPatchRecord patch;
    bool missing = false;
    uint8_t* end = table.CollectValues(values, buffer.data(), &patch, &missing);
    ASSERT_EQ(buffer.data() + table.GetValueSize(), end);
    EXPECT_FALSE(missing);

    const float v[4] = {10, 11, 12, 13};
    EXPECT_EQ(0, std::memcmp(buffer.data(), v, 16));
    // A one-component parameter still takes 16 bytes. The source fills in 20 to 23, but only the
    // first is kept and the rest are written as zero.
    const float f[4] = {20, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buffer.data() + 16, f, 16));
    int32_t count;
    std::memcpy(&count, buffer.data() + 32, 4);
    EXPECT_EQ(16, count);
    float m0;
    std::memcpy(&m0, buffer.data() + 36, 4);
    EXPECT_EQ(300.0f, m0);
    GfxTextureBinding binding;
    std::memcpy(&binding, buffer.data() + 100, 12);
    EXPECT_EQ(1004, binding.texture);
    EXPECT_EQ(5, binding.unit);
    EXPECT_EQ(3, binding.samplerState);
    int32_t bufferID;
    std::memcpy(&bufferID, buffer.data() + 112, 4);
    EXPECT_EQ(505, bufferID);

    ASSERT_EQ(1u, patch.vectors.size()); // only the source kinds 1, 2 and 4 are patched
    EXPECT_EQ(0u, patch.vectors[0].offset);
    ASSERT_EQ(1u, patch.matrices.size());
    // The record points at the start of the matrix entry, which is its count at 32, and not at the
    // floats at 36.
    EXPECT_EQ(32u, patch.matrices[0].offset);
    EXPECT_TRUE(patch.textures.empty());
    ASSERT_EQ(1u, patch.buffers.size());
    EXPECT_EQ(112u, patch.buffers[0].offset);

    values.missingTexture = 4;
    // Id 4 is _T. The patch record is optional and is left out here.
    table.CollectValues(values, buffer.data(), nullptr, &missing);
    EXPECT_TRUE(missing);
}

// Runs a table's textures from CollectValues to the device. Two bindings of 12 bytes move the
// returned pointer 24 bytes on, to where the values after the textures would start.
TEST_F(ParameterTableFixture, TexturesGoToTheDeviceFromTheBuffer)
{
    struct TextureDevice : RecordingDevice
    {
        void SetTextures(GpuProgramStage stage, int count, const GfxTextureBinding* bindings) override
        {
            lastStage = stage;
            // Copied, so the checks do not depend on how long the caller's array lives.
            set.assign(bindings, bindings + count);
        }
        // Starts at a stage other than the one the test passes, so the check proves that it was
        // set.
        GpuProgramStage lastStage = kGpuProgramVertex;
        std::vector<GfxTextureBinding> set;
    } device;
    GpuProgramParameterTable table;
    table.AddTextureParam("_A", 0, 0, 2, nullptr);
    table.AddTextureParam("_B", 1, 0, 2, nullptr);
    std::vector<uint8_t> buffer(table.GetValueSize());
    TestValues values;
    table.CollectValues(values, buffer.data(), nullptr, nullptr);
    const uint8_t* after = ApplyTextureParams(buffer.data(), device, kGpuProgramFragment, table);
    EXPECT_EQ(buffer.data() + 24, after);
    ASSERT_EQ(2u, device.set.size());
    EXPECT_EQ(kGpuProgramFragment, device.lastStage);
    EXPECT_EQ(1, device.set[1].unit);
    GpuProgramParameterTable empty;
    // A table without textures consumes no bytes, so the pointer comes back unchanged.
    EXPECT_EQ(buffer.data(), ApplyTextureParams(buffer.data(), device, kGpuProgramFragment, empty));
}

// ---- #ifdef blocks ---------------------------------------------------------------------------------------

TEST(ExtractIfdefBlocks, NestedBlocksStayWholeAndLongerKeywordsDoNotMatch)
{
    // The source holds a nested #if whose #endif must not close the outer block, a longer word
    // that begins with the keyword, and a second VERTEX block with a tab after the keyword. Each
    // match keeps the text from just after the keyword up to its own #endif, and the pieces are
    // joined in order.
    const char* source = "common\n"
                         "#ifdef VERTEX\nA\n#if FOO\nB\n#endif\nC\n#endif\n"
                         "mid\n"
                         "#ifdef VERTEXLIGHT\nX\n#endif\n"
                         "#ifdef FRAGMENT\nF\n#endif\n"
                         "#ifdef VERTEX\tD\n#endif\n"
                         "tail\n";
    std::string remainder;
    std::string blocks = ExtractIfdefBlocks("VERTEX", source, &remainder);
    EXPECT_EQ("\nA\n#if FOO\nB\n#endif\nC\n\tD\n", blocks);
    // Both directives leave with their block, but the newline after #endif stays, which gives the
    // blank lines after "common" and before "tail".
    EXPECT_EQ("common\n\nmid\n#ifdef VERTEXLIGHT\nX\n#endif\n#ifdef FRAGMENT\nF\n#endif\n\ntail\n", remainder);
    EXPECT_EQ("\nF\n", ExtractIfdefBlocks("FRAGMENT", source, nullptr));
}

TEST(ExtractIfdefBlocks, WithoutBlocksTheRemainderIsTheSource)
{
    std::string remainder;
    // VERTEXX only begins with the keyword, so it must not match.
    EXPECT_EQ("", ExtractIfdefBlocks("VERTEX", "plain text #ifdef VERTEXX\n#endif", &remainder));
    EXPECT_EQ("plain text #ifdef VERTEXX\n#endif", remainder);
    // An unclosed block is not a block.
    remainder.clear();
    EXPECT_EQ("", ExtractIfdefBlocks("VERTEX", "#ifdef VERTEX\nno end", &remainder));
    EXPECT_EQ("#ifdef VERTEX\nno end", remainder);
}
} // namespace
