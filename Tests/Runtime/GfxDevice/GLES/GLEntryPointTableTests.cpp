/*
 * Checks how GL entry points are found and how a context's version and extensions decide which
 * ones are offered. The fake GL exports names, records each lookup and answers the driver queries,
 * so a test can compare both the pointer in a slot and the names that were asked for. Filling a
 * table tries the core name first and then the fallbacks, some of which also need a listed
 * extension. The last tests cover the symbol filter of a context and the order of the API's
 * initialization steps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/GLSymbolResolver.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"

namespace
{
struct EntryPointTable : testing::Test
{
    FakeGL gl;
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    // The API keeps a reference to caps, so caps is declared first, and a later change of
    // caps.level changes how the API answers.
    GLApi api{caps};

    // The level is stored as well as passed, because extension queries read it from caps.
    void Fill(int level)
    {
        caps.level = level;
        api.FillGLEntryPointTable(level);
    }
    // Tells whether the resolver was asked for the name, not whether a slot ended up holding it.
    bool LookedUp(const char* name) const
    {
        return std::find(gl.lookups.begin(), gl.lookups.end(), name) != gl.lookups.end();
    }
    // Gives the index of the first request for the name. A name that was not requested gets the
    // size of the list and so sorts after all recorded ones.
    size_t Position(const char* name) const
    {
        return size_t(std::find(gl.lookups.begin(), gl.lookups.end(), name) - gl.lookups.begin());
    }
};

TEST_F(EntryPointTable, EverySlotIsEmptyUntilFilled)
{
    for (int slot = 0; slot < kGLEntryPointCount; ++slot)
        EXPECT_EQ(nullptr, api.Entry(static_cast<GLEntryPoint>(slot))) << GetGLEntryPointName(slot);
    EXPECT_STREQ("glActiveTexture", GetGLEntryPointName(0));
    // The count is one past the last slot, and such an index gives an empty name instead of a read
    // outside the table.
    EXPECT_STREQ("", GetGLEntryPointName(kGLEntryPointCount));
}

TEST_F(EntryPointTable, GroupsAreLookedUpInTheirOrder)
{
    Fill(kGLLevelES3);
    ASSERT_GE(gl.lookups.size(), 2u);
    EXPECT_EQ("glActiveTexture", gl.lookups[0]);
    EXPECT_EQ("glAttachShader", gl.lookups[1]);
    EXPECT_LT(Position("glViewport"), Position("glGenQueries"));
    EXPECT_LT(Position("glGetInternalformativ"), Position("glProgramUniform1fv"));
    EXPECT_LT(Position("glTexStorage2DMultisample"), Position("glPatchParameteri"));
    EXPECT_LT(Position("glPatchParameterfv"), Position("glCreateTextures"));
    EXPECT_FALSE(LookedUp("glPatchParameterfvEXT")); // the core one was found
    EXPECT_LT(Position("glVertexArrayVertexBuffers"), Position("glDrawElementsBaseVertex"));
    // Token gives the pointer the fake hands out for a name, so comparing with it shows which name
    // filled the slot.
    EXPECT_EQ(FakeGL::Token("glPatchParameterfv"), api.Entry(kGL_glPatchParameterfv));
}

TEST_F(EntryPointTable, CoreEntryPointWinsOverSuffixedVariant)
{
    Fill(kGLLevelES3);
    // Asking the resolver again yields the pointer of the plain name. Once that name is found, the
    // suffixed variants must not even be requested.
    EXPECT_EQ(LookUpGLSymbol("glRenderbufferStorageMultisample"), api.Entry(kGL_glRenderbufferStorageMultisample));
    EXPECT_FALSE(LookedUp("glRenderbufferStorageMultisampleAPPLE"));
    EXPECT_EQ(LookUpGLSymbol("glPatchParameteri"), api.Entry(kGL_glPatchParameteri));
    EXPECT_FALSE(LookedUp("glPatchParameteriOES"));
}

TEST_F(EntryPointTable, FallbacksFillTheCoreSlotInTheirOrder)
{
    // One row exports a few names and says which of them must land in the core slot.
    struct Case
    {
        std::vector<std::string> exported;
        GLEntryPoint slot;
        const char* expected; // null: the slot stays empty
    };
    // Where a row exports two names, their order in the row means nothing; the search order
    // decides. The second row lists IMG before EXT, and EXT still wins.
    const Case cases[] = {
        {{"glRenderbufferStorageMultisampleNV"}, kGL_glRenderbufferStorageMultisample,
         "glRenderbufferStorageMultisampleNV"},
        {{"glRenderbufferStorageMultisampleIMG", "glRenderbufferStorageMultisampleEXT"},
         kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT"},
        {{"glRenderbufferStorageMultisampleNV", "glRenderbufferStorageMultisampleAPPLE"},
         kGL_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE"},
        {{"glFramebufferTexture2DMultisampleIMG"}, kGL_glFramebufferTexture2DMultisample,
         "glFramebufferTexture2DMultisampleIMG"},
        {{"glPatchParameteriEXT"}, kGL_glPatchParameteri, "glPatchParameteriEXT"},
        {{"glPatchParameteriOES", "glPatchParameteriEXT"}, kGL_glPatchParameteri, "glPatchParameteriOES"},
        {{"glTextureParameteriiEXT"}, kGL_glTextureParameteriiv, "glTextureParameteriiEXT"},
        {{"glTextureParameteriuiEXT"}, kGL_glTextureParameteriuiv, "glTextureParameteriuiEXT"},
        {{"glNamedBufferDataEXT"}, kGL_glNamedBufferData, "glNamedBufferDataEXT"},
        {{"glGetQueryObjectui64vNV"}, kGL_glGetQueryObjectui64v, "glGetQueryObjectui64vNV"},
        {{"glGetQueryObjectui64vEXT", "glGetQueryObjectui64vNV"}, kGL_glGetQueryObjectui64v,
         "glGetQueryObjectui64vEXT"},
        {{"glGenQueriesEXT"}, kGL_glGenQueries, "glGenQueriesEXT"},
        {{"glDebugMessageControlARB"}, kGL_glDebugMessageControl, "glDebugMessageControlARB"},
        {{}, kGL_glRenderbufferStorageMultisample, nullptr},
    };
    for (const Case& c : cases)
    {
        std::set<std::string> names(c.exported.begin(), c.exported.end());
        // The three query functions stay exported in each case, so the driver can still be asked
        // for its strings and integers while the table is filled.
        names.insert({"glGetString", "glGetIntegerv", "glGetStringi"});
        gl.ExportOnly(names);
        gl.lookups.clear();
        // A new API for each case starts with empty slots, so a pointer found by an earlier case
        // cannot satisfy this one.
        GLApi fresh(caps);
        caps.level = kGLLevelES3;
        fresh.FillGLEntryPointTable(kGLLevelES3);
        void* expected = c.expected ? FakeGL::Token(c.expected) : nullptr;
        EXPECT_EQ(expected, fresh.Entry(c.slot)) << GetGLEntryPointName(c.slot) << " from "
                                                 << (c.expected ? c.expected : "nothing");
    }
}

TEST_F(EntryPointTable, DebugNamesFollowTheLevel)
{
    Fill(kGLLevelES2);
    EXPECT_TRUE(LookedUp("glDebugMessageControlKHR"));
    EXPECT_FALSE(LookedUp("glDebugMessageControl"));
    // The cleared list and a second API keep the lookups of the first fill out of the desktop
    // checks.
    gl.lookups.clear();
    GLApi desktop(caps);
    caps.level = kGLLevelCore45;
    desktop.FillGLEntryPointTable(kGLLevelCore45);
    EXPECT_TRUE(LookedUp("glDebugMessageControl"));
    EXPECT_FALSE(LookedUp("glDebugMessageControlKHR"));
}

TEST_F(EntryPointTable, ExtensionGatedFallbacksNeedTheExtensionAndAnEmptySlot)
{
    gl.extensionString = "GL_NV_read_buffer GL_NV_framebuffer_blit GL_EXT_draw_buffers GL_NV_draw_buffers";
    // Hiding these two core names leaves their slots empty, which is one of the two conditions for
    // a gated fallback. The blit stays exported, so it tests the opposite: extension listed, slot
    // already filled.
    gl.Hide("glReadBuffer");
    gl.Hide("glDrawBuffers");
    Fill(kGLLevelES2);
    EXPECT_EQ(FakeGL::Token("glReadBufferNV"), api.Entry(kGL_glReadBuffer));
    // The core blit was found, so the NV one is not even asked for.
    EXPECT_EQ(LookUpGLSymbol("glBlitFramebuffer"), api.Entry(kGL_glBlitFramebuffer));
    EXPECT_FALSE(LookedUp("glBlitFramebufferNV"));
    // The NV draw buffers are considered only without the EXT extension.
    EXPECT_EQ(FakeGL::Token("glDrawBuffersEXT"), api.Entry(kGL_glDrawBuffers));
    EXPECT_FALSE(LookedUp("glDrawBuffersNV"));
    // Not listed: not looked up, even though the driver would answer.
    EXPECT_FALSE(LookedUp("glTexImage3DOES"));
    EXPECT_FALSE(LookedUp("glDiscardFramebufferEXT"));
}

TEST_F(EntryPointTable, NoExtensionsSwitchSkipsEveryGatedLookup)
{
    const char* arguments[] = {"player", "-no-extensions"};
    // The command line is shared by the whole process, so the switch stays on until this test
    // empties it at the end.
    StoreCommandLine(2, arguments);
    gl.extensionString = "GL_OES_texture_3D GL_OES_vertex_array_object GL_EXT_discard_framebuffer";
    // The extension is listed in both places, because ES 2 reads the single string and ES 3 the
    // indexed list.
    gl.extensions = {"GL_OES_texture_3D"};
    // With the core names hidden the slots stay empty and the extensions are listed, so only the
    // switch can stop the fallback lookups.
    gl.Hide("glTexImage3D");
    gl.Hide("glBindVertexArray");
    Fill(kGLLevelES2);
    EXPECT_FALSE(LookedUp("glTexImage3DOES"));
    EXPECT_FALSE(LookedUp("glBindVertexArrayOES"));
    EXPECT_FALSE(LookedUp("glDiscardFramebufferEXT"));
    EXPECT_EQ(nullptr, api.Entry(kGL_glTexImage3D));
    EXPECT_FALSE(api.IsGLExtensionAvailable("GL_OES_texture_3D"));
    caps.level = kGLLevelES3;
    EXPECT_FALSE(api.IsGLExtensionAvailable("GL_OES_texture_3D"));
    // The same query now succeeds, which shows that the switch caused the earlier refusal and not
    // the driver's list.
    StoreCommandLine(0, nullptr);
    EXPECT_TRUE(api.IsGLExtensionAvailable("GL_OES_texture_3D"));
}

struct ExtensionQuery : EntryPointTable
{
    // The queries go through entry points in the table, so it must be filled before a test asks
    // for extensions.
    void SetUp() override { Fill(kGLLevelES3); }
};

TEST_F(ExtensionQuery, Level1MatchesANameFollowedBySpaceOrEnd)
{
    // Only the level changes here; the table filled in SetUp stays, and the query turns to the
    // single extension string.
    caps.level = kGLLevelES2;
    struct Case
    {
        const char* list;
        const char* name;
        bool expected;
    };
    // In the first row the name matches at offset 0, but an underscore follows, so the search must
    // go on. The match at offset 15 ends the string and counts.
    const Case cases[] = {
        {"GL_EXT_foo_bar GL_EXT_foo", "GL_EXT_foo", true}, // prefix first, whole entry later
        {"GL_EXT_foo_bar GL_EXT_foo_baz", "GL_EXT_foo", false}, // only ever a prefix
        {"GL_EXT_foo GL_EXT_bar", "GL_EXT_foo", true},
        {"GL_EXT_bar GL_EXT_foo", "GL_EXT_foo", true},
        {"GL_EXT_foo_bar", "GL_EXT_foo", false},
        {"", "GL_EXT_foo", false}, // null string from the driver
    };
    for (const Case& c : cases)
    {
        gl.extensionString = c.list;
        EXPECT_EQ(c.expected, api.IsGLExtensionAvailable(c.name)) << "'" << c.list << "'";
    }
    EXPECT_EQ(0u, gl.Count("glGetStringi"));
}

TEST_F(ExtensionQuery, Level2UsesTheIndexedListOnly)
{
    gl.extensionString = "GL_EXT_foo";
    gl.extensions = {};
    // The single string names the extension but the indexed list is empty, so the answer must be
    // no.
    EXPECT_FALSE(api.IsGLExtensionAvailable("GL_EXT_foo"));
    gl.extensions = {"GL_EXT_foo_bar", "GL_EXT_foo"};
    EXPECT_TRUE(api.IsGLExtensionAvailable("GL_EXT_foo"));
    EXPECT_FALSE(api.IsGLExtensionAvailable("GL_EXT_fo"));
    // The list is joined with a space before each name, which is why the result starts with one.
    // At the ES 2 level the driver's own string comes back unchanged.
    EXPECT_EQ(" GL_EXT_foo_bar GL_EXT_foo", std::string(api.GetExtensionString().c_str()));
    caps.level = kGLLevelES2;
    EXPECT_EQ("GL_EXT_foo", std::string(api.GetExtensionString().c_str()));
}

TEST_F(ExtensionQuery, StringsAndIntegersComeFromTheDriver)
{
    gl.integers[GL_MAX_TEXTURE_SIZE] = 4096;
    EXPECT_EQ(4096, api.GetInteger(GL_MAX_TEXTURE_SIZE));
    // The number selects the string: 2 gives the version and 1, below, the renderer.
    EXPECT_STREQ("OpenGL ES 3.0 FakeGL", api.GetString(2));
    gl.ClearCalls();
    api.GetString(1);
    EXPECT_EQ(C("glGetString", GL_RENDERER), gl.calls.at(0));
}

// The filter behind the default resolver: what a context offers by version and extensions.
TEST(GLContextSymbolFilter, OffersCoreNamesOfItsVersionAndListedExtensionsOnly)
{
    FakeGL gl;
    gl.version = "OpenGL ES 3.0 Mesa";
    gl.extensions = {"GL_OES_texture_3D", "GL_EXT_debug_label"};
    GLContextSymbolFilter filter;
    // Read fetches version and extensions through the given lookup function and has to run before
    // Resolve, which answers from what was read.
    ASSERT_TRUE(filter.Read([](const char* name) { return LookUpGLSymbol(name); }));
    // The version is held as major times ten plus minor, so 3.0 becomes 30 and 2.0 becomes 20.
    EXPECT_EQ(30, filter.Version());
    EXPECT_NE(nullptr, filter.Resolve("glBindBuffer"));
    EXPECT_NE(nullptr, filter.Resolve("glTexStorage2D"));
    EXPECT_EQ(nullptr, filter.Resolve("glDispatchCompute")); // 3.1
    EXPECT_EQ(nullptr, filter.Resolve("glDrawElementsBaseVertex")); // 3.2
    EXPECT_EQ(nullptr, filter.Resolve("glPolygonMode")); // desktop only
    EXPECT_EQ(nullptr, filter.Resolve("glTextureStorage2D")); // direct state access
    EXPECT_NE(nullptr, filter.Resolve("glTexImage3DOES"));
    EXPECT_NE(nullptr, filter.Resolve("glLabelObjectEXT"));
    EXPECT_EQ(nullptr, filter.Resolve("glBindVertexArrayOES"));
    EXPECT_EQ(nullptr, filter.Resolve("glNoSuchEntryPoint"));

    // A second Read replaces what the first one learned: glTexStorage2D was offered at 3.0 and is
    // refused now.
    gl.version = "OpenGL ES 2.0 Mesa";
    // The two spaces between the names are deliberate input: the empty piece between them must not
    // hide the name that follows.
    gl.extensionString = "GL_OES_vertex_array_object  GL_EXT_debug_marker";
    ASSERT_TRUE(filter.Read([](const char* name) { return LookUpGLSymbol(name); }));
    EXPECT_EQ(20, filter.Version());
    EXPECT_EQ(nullptr, filter.Resolve("glTexStorage2D"));
    EXPECT_NE(nullptr, filter.Resolve("glBindVertexArrayOES"));
    EXPECT_NE(nullptr, filter.Resolve("glPushGroupMarkerEXT"));
    EXPECT_TRUE(filter.HasExtension("GL_EXT_debug_marker"));
    // Only whole names count, so the beginning of a listed extension is not a match.
    EXPECT_FALSE(filter.HasExtension("GL_EXT_debug"));

    gl.version = "4.6 desktop";
    // A version string that is not an OpenGL ES one makes Read fail, and the filter then offers
    // nothing, not even glBindBuffer, which it resolved at 3.0.
    EXPECT_FALSE(filter.Read([](const char* name) { return LookUpGLSymbol(name); }));
    EXPECT_EQ(nullptr, filter.Resolve("glBindBuffer"));
}
} // namespace

namespace
{
// The detection callbacks receive only the API and the capabilities, so they report through this
// shared list, which the test empties before Init.
std::vector<std::string> s_InitSteps;

void Detect(GLApi& api, GraphicsCapsGLES& caps)
{
    // The table is filled and the level stored before detection; the tables are not built yet.
    s_InitSteps.push_back(std::string("detect level ") + std::to_string(caps.level) +
                          (api.Entry(kGL_glGetStringi) ? " filled" : " empty") +
                          (api.Tables().bufferTarget[kGLBufferArray] == 0 ? " no-tables" : " tables"));
}
void DetectFormats(GLApi& api, GraphicsCapsGLES&)
{
    s_InitSteps.push_back(std::string("formats") +
                          (api.Tables().bufferTarget[kGLBufferArray] == GL_ARRAY_BUFFER ? " tables" : " no-tables"));
}

TEST(GLApiInit, StepsRunInOrderAndTheApiBecomesCurrent)
{
    FakeGL gl;
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    // The level is wiped first, so the value that Detect logs can only come from Init.
    caps.level = 0;
    GLApi api(caps);
    s_InitSteps.clear();
    GLCapabilityDetection detection;
    detection.detect = &Detect;
    detection.detectRenderTextureFormats = &DetectFormats;
    api.Init(kGLLevelES3, detection);
    // The ES 3 level prints as 2. The tables must appear between the two callbacks, since the
    // format step uses them and the first step runs before they exist.
    EXPECT_EQ((std::vector<std::string>{"detect level 2 filled no-tables", "formats tables"}), s_InitSteps);
    EXPECT_EQ(&api, GetCurrentGLApi());
    EXPECT_EQ(kGLLevelES3, caps.level);
    // Destroying the current API clears the process-wide pointer.
    {
        GLApi other(caps);
        // The second API takes over as the current one and is destroyed at the closing brace. The
        // first API is still alive but does not become current again, so the pointer ends up null.
        SetCurrentGLApi(&other);
    }
    EXPECT_EQ(nullptr, GetCurrentGLApi());
}
} // namespace
