#pragma once
// FakeGL: a GL driver made of recording functions, installed as the GL API object's symbol resolver.
// Every call the engine makes lands in calls (name and arguments as numbers; a pointer argument
// records its address, which is how GL passes byte offsets), so tests can say exactly what reached
// the driver. The queries answer from the fields below. Names not in exported answer null, as a
// driver without them would; names that exist but have no fake answer a distinct token pointer
// that must never be called (the fill-order tests compare them).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GLES/GLIncludes.h"

struct GLCall
{
    std::string name;
    std::vector<double> args;
    bool operator==(const GLCall& other) const { return name == other.name && args == other.args; }
};
std::ostream& operator<<(std::ostream& stream, const GLCall& call);

// A call for comparisons: C("glBindBuffer", GL_ARRAY_BUFFER, 5).
template <class... A>
GLCall C(const char* name, A... args)
{
    return GLCall{name, {static_cast<double>(args)...}};
}

class FakeGL
{
public:
    // Clears the log and the driver state, exports every name, installs the resolver.
    FakeGL();
    // Restores the default resolver.
    ~FakeGL();
    static FakeGL& Current();

    // The token a non-fake name resolves to.
    static void* Token(const std::string& name);
    // Only these names resolve (all when exportAll is true).
    void ExportOnly(std::set<std::string> names);
    void Hide(const std::string& name) { hidden.insert(name); }

    // The calls named name, in order.
    std::vector<GLCall> Named(const std::string& name) const;
    size_t Count(const std::string& name) const { return Named(name).size(); }
    void ClearCalls() { calls.clear(); }

    std::vector<GLCall> calls;
    std::vector<std::string> lookups; // every name asked of the resolver, in order
    bool exportAll = true;
    std::set<std::string> exported;
    std::set<std::string> hidden;

    // Driver state the queries read.
    std::map<GLenum, GLint> integers;
    std::string version = "OpenGL ES 3.0 FakeGL";
    std::string renderer = "FakeGL"; // GL_RENDERER (and GL_VENDOR)
    std::map<GLenum, GLint> texParameters; // what glGetTexParameteriv answers
    std::vector<uint8_t> mapping; // glMapBufferRange hands out its start (null when empty)
    std::string extensionString; // GL_EXTENSIONS through glGetString
    std::vector<std::string> extensions; // the indexed list
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    std::map<std::pair<GLenum, GLenum>, GLint> attachmentParameters; // (attachment, parameter)
    GLint compileStatus = GL_TRUE;
    GLint linkStatus = GL_TRUE;
    std::string shaderInfoLog;
    std::string shaderSource;
    GLint shaderType = GL_VERTEX_SHADER;
    std::string programInfoLog;
    std::vector<std::string> shaderSources; // every text given to glShaderSource, in order
    std::vector<std::string> feedbackVaryings; // the names of the last glTransformFeedbackVaryings
    GLuint uniformBlockIndex = 7; // what glGetUniformBlockIndex answers
    // The active uniforms a linked program reports (glGetActiveUniform), and the locations
    // glGetUniformLocation answers by name (names not listed answer 3 for "tex", else 4).
    struct Uniform
    {
        std::string name;
        GLint size;
        GLenum type;
    };
    std::vector<Uniform> uniforms;
    std::map<std::string, GLint> uniformLocations;
    GLuint nextName = 1;

    void Record(const char* name, std::vector<double> args) { calls.push_back(GLCall{name, std::move(args)}); }
};
