/*
 * Takes shader text through parsing and building and checks the result: subshaders, passes, tags,
 * default values, constant buffers and the messages given when something cannot be used. Shader
 * and DrawablePass compose the text; Build runs it with the console captured and returns the
 * shader, its parsed form, the error list and the console text. A null shader means that nothing
 * usable was left. UsePass and Fallback are answered from a Library, which a test has to fill
 * before it builds the shader that refers to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/ConsoleCapture.h"

using namespace Fragscape;

namespace
{
// The smallest pair of programs that lets a pass draw. A pass with the vertex program alone is
// dropped, which UnsupportedPassesRemoveTheirSubShader relies on.
const char* const kPrograms = "Program \"vp\" { SubProgram { \"!!GLES3 vertex\" } }\n"
                              "Program \"fp\" { SubProgram { \"!!GLES3 fragment\" } }\n";

std::string DrawablePass(const std::string& extra = "")
{
    // The extra commands go ahead of the programs, which is where the tests put a Name or Tags.
    return "Pass { " + extra + "\n" + kPrograms + "}\n";
}

// Shaders built so far by name, for UsePass and Fallback.
struct Library
{
    std::map<std::string, std::unique_ptr<RuntimeShader>> shaders;

    // Static so that it fits the plain function pointer in the finder; the library itself arrives
    // through context. The flag and the result are separate answers: a name stored with a null
    // shader sets found to true and still returns null, and the build reports that differently
    // from an unknown name.
    static const RuntimeShader* Find(const char* name, bool& found, void* context)
    {
        Library& library = *static_cast<Library*>(context);
        auto it = library.shaders.find(name);
        found = it != library.shaders.end();
        return found ? it->second.get() : nullptr;
    }
    ShaderBuildContext Context()
    {
        ShaderBuildContext context;
        context.finder.find = &Find;
        // The context keeps a plain pointer to this library, so the library must live until the
        // build has finished.
        context.finder.context = this;
        return context;
    }
};

struct Built
{
    std::unique_ptr<RuntimeShader> shader;
    std::unique_ptr<ParserShader> parsed;
    ShaderErrors errors;
    std::string console;

    // Compares whole messages, so a text that is merely part of one does not count. The console is
    // searched for parts of lines instead. Warnings are in the list as well as errors.
    bool HasMessage(const std::string& text) const
    {
        for (const ShaderError& error : errors)
            if (std::string(error.message.c_str()) == text)
                return true;
        return false;
    }
};

Built Build(const std::string& text, Library* library = nullptr)
{
    // Stands in when no library is given, so that a lookup finds nothing instead of having no
    // finder to ask.
    Library empty;
    Library& lib = library != nullptr ? *library : empty;
    Built built;
    // Must exist before the build starts, or lines logged during parsing would be missed.
    ConsoleCapture console;
    built.shader = ParseAndBuildShader(text.data(), text.size(), ShaderParseTarget(), lib.Context(), built.errors,
                                       built.parsed);
    built.console = console.Text();
    return built;
}

std::string Shader(const std::string& name, const std::string& body)
{
    return "Shader \"" + name + "\" {\n" + body + "\n}\n";
}
} // namespace

TEST(ShaderBuild, ActiveSubShaderFollowsTheMaximumLOD)
{
    Built built = Build(Shader("Test/LOD", "SubShader { LOD 300 " + DrawablePass() + "}\nSubShader { LOD 200 " +
                                               DrawablePass() + "}"));
    ASSERT_NE(nullptr, built.shader);
    ASSERT_EQ(2u, built.shader->SubShaderCount());
    built.shader->SetMaximumLOD(250);
    // With a limit of 250 the first subshader, at LOD 300, is passed over and the second, at LOD
    // 200, is the first one that fits.
    EXPECT_EQ(1, built.shader->GetActiveSubShaderIndex());
    built.shader->SetMaximumLOD(100);
    EXPECT_EQ(0, built.shader->GetActiveSubShaderIndex()) << "no eligible subshader";
    built.shader->SetMaximumLOD(-1);
    EXPECT_EQ(0, built.shader->GetActiveSubShaderIndex());
}

TEST(ShaderBuild, RenderQueueComesFromTheActiveSubShadersTag)
{
    struct Case
    {
        // An offset is added to the queue's number: Transparent is 3000, so "Transparent+1" gives
        // 3001, and "geometry-5" gives 2000 - 5 = 1995 although it is written in lower case. An
        // unknown name falls back to 2000 and is the one row that logs.
        const char* queue;
        int32_t expected;
        bool logged;
    } cases[] = {{"Transparent+1", 3001, false}, {"Geometry", 2000, false}, {"geometry-5", 1995, false},
                 {"Foo", 2000, true}};
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        Built built =
            Build(Shader("Test/Queue", std::string("SubShader { Tags { \"Queue\"=\"") + c.queue + "\" } " +
                                           DrawablePass() + "}"));
        ASSERT_NE(nullptr, built.shader) << c.queue;
        EXPECT_EQ(c.expected, built.shader->GetRenderQueue()) << c.queue;
        // built.console ended when Build returned, so the message has to come from the build and
        // not from the later GetRenderQueue call.
        const bool logged = built.console.find(std::string("Undefined Queue: '") + c.queue + "'") != std::string::npos;
        EXPECT_EQ(c.logged, logged) << c.queue << ": " << built.console;
    }
}

TEST(ShaderBuild, LightModeIsReadIgnoringCaseAndInvalidOnesAreLogged)
{
    Built built = Build(Shader("Test/LightMode", "SubShader { " + DrawablePass("Tags { \"LightMode\"=\"forwardbase\" }") +
                                                     DrawablePass("Tags { \"LightMode\"=\"Forward\" }") + "}"));
    ASSERT_NE(nullptr, built.shader);
    const RuntimeSubShader& sub = built.shader->GetSubShader(0);
    ASSERT_EQ(2u, sub.PassCount());
    EXPECT_EQ(kLightModeForwardBase, sub.GetPass(0)->GetLightMode());
    // "Forward" is not a light mode. The pass is kept and treated as Always instead of being
    // dropped, and the log line is the only sign of it.
    EXPECT_EQ(kLightModeAlways, sub.GetPass(1)->GetLightMode());
    EXPECT_NE(std::string::npos, built.console.find("Invalid lightMode: Forward")) << built.console;
    EXPECT_TRUE(built.shader->HasLitPasses());
}

TEST(ShaderBuild, FallbackToItselfWarnsAndBuildsOn)
{
    Built built = Build(Shader("Test/Self", "SubShader { " + DrawablePass() + "}\nFallback \"Test/Self\""));
    ASSERT_NE(nullptr, built.shader);
    // This is a warning: the shader above is still built with its own subshader.
    EXPECT_TRUE(built.HasMessage("can't fallback to the same shader name 'Test/Self'"));
    // The name is cleared, so the shader ends up as one that has no fallback.
    EXPECT_TRUE(built.shader->GetFallbackName().empty());
    EXPECT_EQ(1u, built.shader->SubShaderCount());
}

TEST(ShaderBuild, FallbackAppendsSharedCopiesOrReportsTheMissingShader)
{
    Library library;
    // The shader is moved out of a temporary whose parsed form is destroyed at the end of this
    // statement, so the built shader has to work without it.
    library.shaders["Test/Base"] = Build(Shader("Test/Base", "SubShader { " + DrawablePass("Name \"Main\"") + "}")).shader;
    ASSERT_NE(nullptr, library.shaders["Test/Base"]);
    // A name that is known but has no shader: the finder reports it as found and returns null.
    library.shaders["Test/NoForm"] = nullptr;

    Built built = Build(Shader("Test/User", "SubShader { LOD 500 " + DrawablePass() + "}\nFallback \"Test/Base\""),
                        &library);
    ASSERT_NE(nullptr, built.shader);
    ASSERT_EQ(2u, built.shader->SubShaderCount());
    // Index 0 is the shader's own subshader and index 1 the one appended from the fallback. The
    // addresses are equal because the pass is shared, not copied.
    EXPECT_EQ(library.shaders["Test/Base"]->GetSubShader(0).GetPass(0), built.shader->GetSubShader(1).GetPass(0));
    // One reference is held by the library's shader and one by this shader.
    EXPECT_EQ(2, built.shader->GetSubShader(1).GetPass(0)->RefCount());

    Built missing = Build(Shader("Test/Lost", "SubShader { " + DrawablePass() + "}\nFallback \"Test/Nowhere\""), &library);
    // An unknown name and a known name without a shader give different messages, and the next
    // check covers the second kind.
    EXPECT_NE(std::string::npos, missing.console.find("Shader 'Test/Lost': fallback shader 'Test/Nowhere' not found"))
        << missing.console;
    Built noForm = Build(Shader("Test/Odd", "SubShader { " + DrawablePass() + "}\nFallback \"Test/NoForm\""), &library);
    EXPECT_NE(std::string::npos, noForm.console.find("Shader 'Test/Odd': failed to set fallback shader 'Test/NoForm'"))
        << noForm.console;
}

TEST(ShaderBuild, UsePassSharesPassesByExactName)
{
    Library library;
    library.shaders["Test/Base"] = Build(Shader("Test/Base", "SubShader { " + DrawablePass("Name \"Main\"") + "}")).shader;
    ASSERT_NE(nullptr, library.shaders["Test/Base"]);
    // A plain pointer that takes no reference, so it stays usable only while the library keeps its
    // shader. It also leaves the count checked below at 2.
    RuntimePass* shared = library.shaders["Test/Base"]->GetSubShader(0).GetPass(0);
    // "Main" is stored in upper case, which is why the reference below has to say MAIN.
    EXPECT_EQ("MAIN", std::string(shared->GetName().c_str()));

    // The shader name itself contains a slash, so the text is split at the last one: "Test/Base"
    // is the shader and "MAIN" the pass.
    Built user = Build(Shader("Test/User", "SubShader { UsePass \"Test/Base/MAIN\" }"), &library);
    ASSERT_NE(nullptr, user.shader);
    EXPECT_EQ(shared, user.shader->GetSubShader(0).GetPass(0));
    EXPECT_EQ(2, shared->RefCount());

    // Pass names are upper case: a lower-case reference finds nothing and drops its subshader.
    Built lower = Build(Shader("Test/Lower", "SubShader { UsePass \"Test/Base/main\" }"), &library);
    EXPECT_EQ(nullptr, lower.shader);
    // The lost pass takes the only subshader with it, and no fallback is named, so the whole
    // shader counts as unsupported.
    EXPECT_TRUE(lower.HasMessage("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
}

TEST(ShaderBuild, UsePassWithoutASeparableNameIsAnError)
{
    // The part before the last slash must not be empty. The first text has no slash and the second
    // has its only slash at position 0.
    for (const char* text : {"NoSlash", "/LeadingSlash"})
    {
        Built built = Build(Shader("Test/Bad", std::string("SubShader { UsePass \"") + text + "\" }"));
        EXPECT_EQ(nullptr, built.shader) << text;
        EXPECT_TRUE(built.HasMessage(std::string("UsePass: unable to separate shader/passname part in '") + text + "'"))
            << text;
    }
}

TEST(ShaderBuild, LongUsePassShaderNamesStillResolve)
{
    Library library;
    // 5 + 300 = 305 characters. A fixed buffer of 256 would cut the name short, and the lookup
    // would then miss it.
    const std::string longName = "Test/" + std::string(300, 'x');
    library.shaders[longName] = Build(Shader(longName, "SubShader { " + DrawablePass("Name \"P\"") + "}")).shader;
    ASSERT_NE(nullptr, library.shaders[longName]);
    Built user = Build(Shader("Test/User", "SubShader { UsePass \"" + longName + "/P\" }"), &library);
    ASSERT_NE(nullptr, user.shader);
    EXPECT_EQ(1u, user.shader->GetSubShader(0).PassCount());
}

TEST(ShaderBuild, ShaderWithoutSubShadersIsEmptyNotUnsupported)
{
    // A shader that never had a subshader is built with a count of 0. That differs from one whose
    // subshaders were all dropped, which gives null.
    for (const char* body : {"", "Fallback Off"})
    {
        Built built = Build(Shader("Test/Empty", body));
        ASSERT_NE(nullptr, built.shader) << body;
        EXPECT_EQ(0u, built.shader->SubShaderCount());
        EXPECT_FALSE(ShaderErrorsHaveErrors(built.errors));
        // Stricter than the check above: the list must not hold a warning either.
        EXPECT_EQ(0u, built.errors.size()) << body;
    }
}

TEST(ShaderBuild, UnsupportedPassesRemoveTheirSubShader)
{
    // Without a LightMode the whole subshader goes, silently.
    Built silent = Build(Shader("Test/NoFragment", "SubShader { Pass { Program \"vp\" { SubProgram { \"!!GLES3 v\" } } } }"));
    EXPECT_EQ(nullptr, silent.shader);
    // Silent refers to this summary line only; the reason for the single pass is still logged, as
    // the next check shows. The name in that message is empty because the pass has none.
    EXPECT_EQ(std::string::npos, silent.console.find("All passes removed")) << silent.console;
    EXPECT_NE(std::string::npos, silent.console.find("Pass '' has no fragment shader")) << silent.console;

    // A light-mode pass is removed with its group; nothing left gives the "All passes removed" line.
    Built grouped = Build(Shader("Test/Grouped", "SubShader { Pass { Tags { \"LightMode\"=\"ForwardAdd\" } } " +
                                                     DrawablePass("Tags { \"LightMode\"=\"ForwardBase\" }") + "}"));
    // The ForwardBase pass could draw, but it belongs to the same group as the ForwardAdd pass
    // without programs and is removed with it.
    EXPECT_EQ(nullptr, grouped.shader);
    EXPECT_NE(std::string::npos, grouped.console.find("WARNING: Shader Unsupported: 'Test/Grouped' - All passes removed\n"))
        << grouped.console;

    // Fallback Off silences the build's own warning.
    Built off = Build(Shader("Test/Off", "SubShader { Pass { } }\nFallback Off"));
    EXPECT_EQ(nullptr, off.shader);
    // Without "Fallback Off" the list would hold the message that the shader is not supported, as
    // it does for Test/Lower.
    EXPECT_EQ(0u, off.errors.size());
}

TEST(ShaderBuild, DeferredPassesAreLeftOutWithoutDeferredShading)
{
    GetGraphicsCaps().supportsDeferredShading = false;
    Built built = Build(Shader("Test/Deferred", "SubShader { " + DrawablePass("Tags { \"LightMode\"=\"Deferred\" }") +
                                                    DrawablePass() + "}"));
    ASSERT_NE(nullptr, built.shader);
    // Only the deferred pass is left out. Missing deferred shading does not cost the whole
    // subshader, unlike a pass that lacks a fragment program.
    EXPECT_EQ(1u, built.shader->GetSubShader(0).PassCount());
}

namespace
{
// Render textures enabled (as a build that uses them has), of any size, on a device that can grab.
class ScopedGrabCapableDevice
{
public:
    // The default arguments describe a device that can grab; a test passes others to take one
    // ability away. m_Saved is filled before the body runs and so holds the values from before the
    // change.
    explicit ScopedGrabCapableDevice(bool renderTextures = true, int npotLevel = 2, bool canGrab = true)
        : m_Saved(GetGraphicsCaps())
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = renderTextures;
        caps.npotRenderTextureLevel = npotLevel;
        caps.canGrabScreen = canGrab;
        RenderTexture::SetTemporarilyEnabled(true);
    }
    // Runs even when a failing ASSERT leaves the test early, so the settings do not leak into the
    // next test.
    ~ScopedGrabCapableDevice()
    {
        RenderTexture::SetTemporarilyEnabled(false);
        GraphicsCaps& caps = GetGraphicsCaps();
        // Restores just the three fields set above, so a change made elsewhere to another
        // capability in the meantime is kept.
        caps.hasRenderTextures = m_Saved.hasRenderTextures;
        caps.npotRenderTextureLevel = m_Saved.npotRenderTextureLevel;
        caps.canGrabScreen = m_Saved.canGrabScreen;
    }

private:
    GraphicsCaps m_Saved;
};
} // namespace

TEST(ShaderBuild, GrabPassesKeepTheirTextureName)
{
    ScopedGrabCapableDevice device;
    Built built = Build(Shader("Test/Grab", "SubShader { GrabPass { } GrabPass { Name \"g\" \"_Grabbed\" } " +
                                                DrawablePass() + "}"));
    ASSERT_NE(nullptr, built.shader);
    const RuntimeSubShader& sub = built.shader->GetSubShader(0);
    ASSERT_EQ(3u, sub.PassCount());
    EXPECT_EQ(kRuntimePassGrab, sub.GetPass(0)->GetKind());
    // A grab pass without a texture name is valid and carries an invalid property name, so code
    // that uses the name has to check it first.
    EXPECT_FALSE(sub.GetPass(0)->GetGrabTextureName().IsValid());
    EXPECT_STREQ("_Grabbed", sub.GetPass(1)->GetGrabTextureName().GetName());
    // The pass name "g" is raised to upper case, while the texture name "_Grabbed" keeps its case.
    EXPECT_EQ("G", std::string(sub.GetPass(1)->GetName().c_str()));
}

// A grab pass has no light mode, so a subshader whose grab cannot run is dropped whole and the next
// one serves.
TEST(ShaderBuild, GrabPassesNeedRenderTexturesOfAnySizeAndAGrabbingDevice)
{
    struct Case
    {
        bool renderTextures;
        int npotLevel;
        bool canGrab;
        bool grabRuns;
    };
    // Level 1 is already enough for textures of other sizes, and level 0 is not. Each of the last
    // three rows takes away exactly one ability.
    for (const Case& c : {Case{true, 2, true, true}, Case{true, 1, true, true}, Case{false, 2, true, false},
                          Case{true, 0, true, false}, Case{true, 2, false, false}})
    {
        // Has to come before Build, because support for the grab pass is decided during the build.
        ScopedGrabCapableDevice device(c.renderTextures, c.npotLevel, c.canGrab);
        Built built = Build(Shader("Test/GrabSupport", "SubShader { GrabPass { } " + DrawablePass() +
                                                           "}\nSubShader { " + DrawablePass() + "}"));
        ASSERT_NE(nullptr, built.shader);
        SCOPED_TRACE(testing::Message() << c.renderTextures << " " << c.npotLevel << " " << c.canGrab);
        // If the grab runs, both subshaders stay and the first has two passes, the grab and the
        // drawing pass. If not, the first is dropped and index 0 is the former second subshader
        // with its single pass.
        ASSERT_EQ(c.grabRuns ? 2u : 1u, built.shader->SubShaderCount());
        EXPECT_EQ(c.grabRuns ? 2u : 1u, built.shader->GetSubShader(0).PassCount());
    }
}

TEST(ShaderBuild, DefaultSheetHoldsTheDeclaredDefaults)
{
    Built built = Build(Shader("Test/Props", "Properties {\n _Color (\"C\", Color) = (1, 0.5, 0, 1)\n"
                                             " _Cut (\"Cut\", Range (0, 1)) = 0.25\n [Gamma] _Exposure (\"E\", Float) = 2\n"
                                             " _MainTex (\"T\", 2D) = \"white\" {}\n}\n"
                                             "SubShader { " + DrawablePass() + "}"));
    ASSERT_NE(nullptr, built.shader);
    PropertySheet& sheet = *built.shader->GetDefaultSheet();
    const int32_t color = sheet.FindVector(FastPropertyName{FastPropertyName::NameToID("_Color")});
    // The find calls return an index, and a negative one means the property is absent. The
    // assertion keeps such a value from being used to read the sheet.
    ASSERT_GE(color, 0);
    EXPECT_FLOAT_EQ(0.5f, sheet.GetVectorAt(color).y);
    const int32_t cut = sheet.FindFloat(FastPropertyName{FastPropertyName::NameToID("_Cut")});
    ASSERT_GE(cut, 0);
    EXPECT_FLOAT_EQ(0.25f, sheet.GetFloatAt(cut));
    const FastPropertyName exposure{FastPropertyName::NameToID("_Exposure")};
    // [Gamma] marks a plain number as a colour value, so _Exposure carries the flag and _Cut,
    // declared without it, does not. The index for GetFlags comes from FindProperty; the result of
    // FindFloat is for GetFloatAt.
    EXPECT_NE(0, sheet.GetFlags(sheet.FindProperty(exposure)) & kPropertyFlagColor);
    const FastPropertyName cutName{FastPropertyName::NameToID("_Cut")};
    EXPECT_EQ(0, sheet.GetFlags(sheet.FindProperty(cutName)) & kPropertyFlagColor);
    const int32_t texture = sheet.FindTextureProperty(FastPropertyName{FastPropertyName::NameToID("_MainTex")});
    ASSERT_GE(texture, 0);
    // The sheet keeps the id of the default texture's name, which is compared here without loading
    // a texture.
    EXPECT_EQ(FastPropertyName::NameToID("white"), sheet.GetTextureEnv(texture)->defaultTextureName);
}

TEST(ShaderBuild, PassListsThePropertiesItsProgramsAndStateRead)
{
    // Each property is read from a different place: the stencil state, a loose vector, a loose
    // matrix, a constant buffer and a texture of the other stage. A name missing from the list
    // therefore points to the source that was not collected.
    const std::string pass =
        "Pass { Stencil { Ref [_StencilRef] }\n"
        "Program \"vp\" { SubProgram { \"!!GLES3 vertex\"\nVector 0 [_TintForUse]\nMatrix 4 [_SpinForUse]\n"
        "ConstBuffer \"Globals\" 32\nVector 0 [_InBufferForUse]\n} }\n"
        "Program \"fp\" { SubProgram { \"!!GLES3 fragment\"\nSetTexture 0 [_MainTexForUse] 2D 0\n} }\n}\n";
    Built built = Build(Shader("Test/Used", "SubShader { " + pass + "}"));
    ASSERT_NE(nullptr, built.shader);
    const GpuProgramNameCollection& used = built.shader->GetSubShader(0).GetPass(0)->GetUsedProperties();
    // binary_search gives a reliable answer only on sorted ids; the is_sorted check below confirms
    // that condition.
    for (const char* name : {"_StencilRef", "_TintForUse", "_SpinForUse", "_InBufferForUse", "_MainTexForUse"})
        EXPECT_TRUE(std::binary_search(used.nameIDs.begin(), used.nameIDs.end(), FastPropertyName::NameToID(name)))
            << name;
    EXPECT_TRUE(std::is_sorted(used.nameIDs.begin(), used.nameIDs.end()));
    EXPECT_GT(used.valueSize, 0u);
}

TEST(ShaderBuild, ConstantBuffersTakeTheirBindSlotAndARoundedSize)
{
    // "PerDraw" is bound twice: the later binding holds. "Unknown" names no buffer and changes nothing.
    const std::string pass = "Pass {\n"
                             "Program \"vp\" { SubProgram { \"!!GLES3 vertex\"\n"
                             "ConstBuffer \"Globals\" 32\nVector 0 [_InGlobals]\n"
                             "ConstBuffer \"PerDraw\" 100\nMatrix 0 [_InPerDraw]\n"
                             "BindCB \"PerDraw\" 1\nBindCB \"Unknown\" 5\nBindCB \"PerDraw\" 3\n} }\n"
                             "Program \"fp\" { SubProgram { \"!!GLES3 fragment\" } }\n}\n";
    Built built = Build(Shader("Test/Buffers", "SubShader { " + pass + "}"));
    ASSERT_NE(nullptr, built.shader);
    Program* vertex = built.shader->GetSubShader(0).GetPass(0)->GetProgram(kVertexProgramSlot);
    ASSERT_NE(nullptr, vertex);
    // One variant is expected, which makes index 0 below the one that was written in the text.
    ASSERT_EQ(1u, vertex->VariantCount());
    const auto& buffers = vertex->GetVariant(0)->GetParams().GetConstantBuffers();
    // The binding for "Unknown" must not create a third buffer.
    ASSERT_EQ(2u, buffers.size());

    struct Expected
    {
        const char* name;
        int32_t size;
        int32_t bindSlot;
        const char* param;
    };
    // Sizes are rounded up to a multiple of 16: 100 becomes 7 * 16 = 112, while 32 already fits.
    // "Globals" is never bound, so its slot stays -1; "PerDraw" is bound to 1 and then to 3, and 3
    // holds.
    const Expected expected[] = {{"Globals", 32, -1, "_InGlobals"}, {"PerDraw", 112, 3, "_InPerDraw"}};
    // The size check above keeps i within the two expected rows.
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(FastPropertyName::NameToID(expected[i].name), buffers[i].nameID);
        EXPECT_EQ(expected[i].size, buffers[i].size);
        EXPECT_EQ(expected[i].bindSlot, buffers[i].bindSlot);
        // A parameter belongs to the ConstBuffer line before it, so each buffer has exactly one
        // here.
        ASSERT_EQ(1u, buffers[i].params.size());
        EXPECT_EQ(FastPropertyName::NameToID(expected[i].param), buffers[i].params[0].nameID);
    }
}
