/*
 * Runs the shader and program calls of GLApi against a fake driver and compares the GL calls it
 * logged with the expected ones. Statuses and info logs are planted in the fake's fields before
 * the call under test, and a ConsoleCapture created shortly before that call collects what is
 * printed. FakeGLApi clears the log after its own setup, so index 0 is the first call a test
 * causes. The check functions change the caller's variable on failure, so the tests look at that
 * as well.
 */
#include <gtest/gtest.h>

#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
TEST(GLShaders, CompileSendsOneSourceWithoutLengths)
{
    FakeGLApi api;
    GLuint shader = api->CompileShader(kGLStageFragment, "void main() {}");
    std::vector<GLCall> expected = {C("glCreateShader", GL_FRAGMENT_SHADER)};
    // Ends the test when the count is wrong, since the lines below index the log directly.
    ASSERT_EQ(3u, api.gl.calls.size());
    EXPECT_EQ(expected[0], api.gl.calls[0]);
    EXPECT_EQ("glShaderSource", api.gl.calls[1].name);
    // Arguments are logged as numbers in the order of the GL signature: args[1] is the string
    // count, args[3] the length pointer. With a null length pointer GL reads the source up to its
    // terminating zero.
    EXPECT_EQ(1.0, api.gl.calls[1].args[1]);
    EXPECT_EQ(0.0, api.gl.calls[1].args[3]); // no length array
    EXPECT_EQ(C("glCompileShader", shader), api.gl.calls[2]);
}

TEST(GLShaders, CompileFailurePrintsSourceStageAndLog)
{
    FakeGLApi api;
    api.gl.compileStatus = GL_FALSE;
    // The planted log has no final newline; the one that ends the expected text is added while
    // printing.
    api.gl.shaderInfoLog = "0:1: error one\n0:2: error two";
    api.gl.shaderSource = "line one\nline two";
    api.gl.shaderType = GL_FRAGMENT_SHADER;
    GLuint shader = 9;
    ConsoleCapture console;
    EXPECT_FALSE(api->CheckShader(shader));
    EXPECT_EQ("-------- Shader compilation failed\nline one\nline two\n-------- failed compiling:\n"
              "fragment evaluation shader\n-------- GLSL error:\n\n0:1: error one\n0:2: error two\n",
              console.Text());
    EXPECT_EQ(kGLInvalidName, shader);
    EXPECT_EQ(C("glDeleteShader", 9), api.gl.calls.back());
}

TEST(GLShaders, CompileFailureWithoutLogLogsTheErrorAndPrintsNoSource)
{
    FakeGLApi api;
    api.gl.compileStatus = GL_FALSE;
    api.gl.shaderSource = "the source";
    GLuint shader = 9;
    ConsoleCapture console;
    EXPECT_FALSE(api->CheckShader(shader));
    EXPECT_NE(std::string::npos, console.Text().find("GLSL compilation failed, no infolog provided"));
    EXPECT_EQ(std::string::npos, console.Text().find("the source"));
    EXPECT_EQ(std::string::npos, console.Text().find("--------"));
    EXPECT_EQ(kGLInvalidName, shader);
}

TEST(GLShaders, CompiledShaderIsKept)
{
    FakeGLApi api;
    GLuint shader = 9;
    EXPECT_TRUE(api->CheckShader(shader));
    EXPECT_EQ(9u, shader);
    EXPECT_EQ(0u, api.gl.Count("glDeleteShader"));
}

TEST(GLShaders, LinkFailureLogsAndLeavesTheCurrentProgram)
{
    FakeGLApi api;
    // Makes 12 current with the tessellation flag set, so that the failed check has both to clear.
    api->UseProgram(12, true);
    api.gl.ClearCalls();
    api.gl.linkStatus = GL_FALSE;
    api.gl.programInfoLog = "varying mismatch";
    GLuint program = 12;
    ConsoleCapture console;
    EXPECT_FALSE(api->CheckProgram(program));
    EXPECT_NE(std::string::npos, console.Text().find("-------- GLSL link error: varying mismatch\n\n"));
    EXPECT_EQ(kGLInvalidName, program);
    // GL only marks a current program for deletion, so it is unbound before the delete.
    std::vector<GLCall> tail = {C("glUseProgram", 0), C("glDeleteProgram", 12)};
    EXPECT_EQ(tail, std::vector<GLCall>(api.gl.calls.end() - 2, api.gl.calls.end()));
    EXPECT_EQ(0u, api->Cache().currentProgram);
    EXPECT_FALSE(api->Cache().programHasTessellation);

    api.gl.programInfoLog.clear();
    program = 13;
    console.Clear();
    EXPECT_FALSE(api->CheckProgram(program));
    EXPECT_NE(std::string::npos, console.Text().find("-------- GLSL link failed, no info log provided."));
    EXPECT_EQ(1u, api.gl.Count("glUseProgram")); // 13 was not current
}

TEST(GLShaders, ProgramsAttachNonZeroShadersInOrder)
{
    FakeGLApi api;
    api.caps.hasProgramBinary = true;
    // A zero stands for an absent stage and is skipped: 3, 0, 0, 5, 4 attaches 3, 5 and 4. The
    // retrievable hint has to precede linking to take effect.
    GLuint program = api->CreateProgram(3, 0, 0, 5, 4);
    std::vector<GLCall> expected = {
        C("glCreateProgram"),
        C("glProgramParameteri", program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1),
        C("glAttachShader", program, 3),
        C("glAttachShader", program, 5),
        C("glAttachShader", program, 4),
    };
    EXPECT_EQ(expected, api.gl.calls);
}

TEST(GLShaders, DeletingZeroOrInvalidNamesSendsNothing)
{
    FakeGLApi api;
    GLuint names[] = {0, kGLInvalidName};
    for (GLuint name : names)
    {
        GLuint shader = name, program = name;
        api->DeleteShader(shader);
        api->DeleteProgram(program);
    }
    EXPECT_TRUE(api.gl.calls.empty());
}

TEST(GLShaders, LabelsNeedTheDebugLabelExtension)
{
    FakeGLApi api;
    api->SetObjectLabel(8, 4, 3, "tex");
    EXPECT_TRUE(api.gl.calls.empty());
    api.caps.hasDebugLabel = true;
    api.caps.hasKHRDebug = true;
    // The label token depends on hasKHRDebug, so the tables are rebuilt after the capability
    // changes; otherwise objectType[0] would still be GL_BUFFER_OBJECT_EXT.
    api->BuildTranslationTables(kGLLevelES3);
    api->SetObjectLabel(0, 4, 3, "buf");
    EXPECT_EQ("glObjectLabel", api.gl.calls.at(0).name);
    EXPECT_EQ(double(GL_BUFFER), api.gl.calls.at(0).args[0]);
}
} // namespace
