/*
 * Stands in for a GL driver by resolving GL names to local functions that log their arguments as
 * doubles and answer queries from the fields of the live FakeGL. The constructor publishes the
 * instance and installs Resolve; Resolve then looks a name up in the Fakes table, which holds
 * generic Recorder instances and handwritten fakes for calls that need an answer or a deeper look
 * at their arguments. Since GL functions carry no user data, the fakes reach their state through
 * one global pointer, so a FakeGL has to be alive whenever a resolved function is called.
 */
#include "Tests/Runtime/GfxDevice/GLES/FakeGL.h"

#include <cstring>
#include <ostream>
#include <type_traits>

#include "Runtime/GfxDevice/GLES/GLSymbolResolver.h"

namespace
{
// Set by the constructor and nulled by the destructor. With two instances alive, the later one
// would receive the calls, and destroying either would clear the pointer for both.
FakeGL* s_Current = nullptr;

// Lets a string literal be a template argument, so that each GL name gets its own Recorder
// function. N counts the terminator, so text can be used as a C string: "glClear" gives N = 8.
template <size_t N>
struct FixedString
{
    char text[N];
    constexpr FixedString(const char (&value)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = value[i];
    }
};

// Pointers go through uintptr_t because they cannot be cast straight to double. A byte offset of
// 16 passed as a pointer is thus logged as 16.0.
template <class T>
double ToNumber(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

// A recording fake for any GL signature.
template <FixedString Name, class F>
struct Recorder;
// Takes the return type and the parameter list apart from a function pointer type, so Call has the
// same parameters as the GL function it replaces.
template <FixedString Name, class R, class... A>
struct Recorder<Name, R (*)(A...)>
{
    // A non-void function answers the zero value of its type after logging. glUnmapBuffer, for
    // instance, returns GL_FALSE and glCheckNamedFramebufferStatus returns 0.
    static R Call(A... args)
    {
        FakeGL::Current().Record(Name.text, {ToNumber(args)...});
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

FakeGL& F()
{
    return FakeGL::Current();
}

// Names are consecutive and come from one counter shared by the object kinds, so a buffer and a
// texture made by the same FakeGL get different names. With nextName at 1 and n at 3, out receives
// 1, 2, 3, the log holds (3, 1), and nextName becomes 4.
void GenNames(const char* name, GLsizei n, GLuint* out)
{
    GLuint first = F().nextName;
    for (GLsizei i = 0; i < n; ++i)
        out[i] = F().nextName++;
    F().Record(name, {double(n), double(first)});
}
// Only the count and the first name are logged, so a test that deletes several names in one call
// cannot see the rest. A count of zero logs 0 as the name and leaves the pointer unread.
void DeleteNames(const char* name, GLsizei n, const GLuint* names)
{
    F().Record(name, {double(n), n > 0 ? double(names[0]) : 0.0});
}

// Follows the GL rule that size includes the terminator while length does not. "hello" with size 4
// writes "hel" plus the terminator and reports 3.
void CopyText(const std::string& text, GLsizei size, GLsizei* length, GLchar* out)
{
    // Without this exit a size of 0 would make size - 1 wrap to a huge size_t and the copy would
    // overrun the buffer; out and length stay untouched.
    if (size <= 0)
        return;
    size_t count = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    if (length)
        *length = GLsizei(count);
}

// Fakes with behaviour.
void FakeGenBuffers(GLsizei n, GLuint* out) { GenNames("glGenBuffers", n, out); }
void FakeGenTextures(GLsizei n, GLuint* out) { GenNames("glGenTextures", n, out); }
void FakeGenRenderbuffers(GLsizei n, GLuint* out) { GenNames("glGenRenderbuffers", n, out); }
void FakeGenFramebuffers(GLsizei n, GLuint* out) { GenNames("glGenFramebuffers", n, out); }
void FakeGenSamplers(GLsizei n, GLuint* out) { GenNames("glGenSamplers", n, out); }
void FakeGenVertexArrays(GLsizei n, GLuint* out) { GenNames("glGenVertexArrays", n, out); }
void FakeCreateBuffers(GLsizei n, GLuint* out) { GenNames("glCreateBuffers", n, out); }
void FakeCreateRenderbuffers(GLsizei n, GLuint* out) { GenNames("glCreateRenderbuffers", n, out); }
void FakeCreateTextures(GLenum target, GLsizei n, GLuint* out)
{
    GenNames("glCreateTextures", n, out);
    // GenNames has just logged the count and first name, so the target is put in front to match
    // the GL argument order: one texture named 5 is logged as (target, 1, 5).
    F().calls.back().args.insert(F().calls.back().args.begin(), double(target));
}
void FakeDeleteBuffers(GLsizei n, const GLuint* p) { DeleteNames("glDeleteBuffers", n, p); }
void FakeDeleteTextures(GLsizei n, const GLuint* p) { DeleteNames("glDeleteTextures", n, p); }
void FakeDeleteRenderbuffers(GLsizei n, const GLuint* p) { DeleteNames("glDeleteRenderbuffers", n, p); }
void FakeDeleteFramebuffers(GLsizei n, const GLuint* p) { DeleteNames("glDeleteFramebuffers", n, p); }
void FakeDeleteSamplers(GLsizei n, const GLuint* p) { DeleteNames("glDeleteSamplers", n, p); }
void FakeDeleteVertexArrays(GLsizei n, const GLuint* p) { DeleteNames("glDeleteVertexArrays", n, p); }
// Shaders and programs draw from the same counter as the generated names. The new name is returned
// but not logged.
GLuint FakeCreateShader(GLenum type)
{
    F().Record("glCreateShader", {double(type)});
    return F().nextName++;
}
GLuint FakeCreateProgram()
{
    F().Record("glCreateProgram", {});
    return F().nextName++;
}
void FakeGetIntegerv(GLenum name, GLint* out)
{
    F().Record("glGetIntegerv", {double(name)});
    auto found = F().integers.find(name);
    // The extension count follows the extensions list, so an entry for it in integers has no
    // effect. Other names missing from integers answer 0.
    if (name == GL_NUM_EXTENSIONS)
        *out = GLint(F().extensions.size());
    else
        *out = found != F().integers.end() ? found->second : 0;
}
const GLubyte* FakeGetString(GLenum name)
{
    F().Record("glGetString", {double(name)});
    if (name == GL_VERSION)
        return reinterpret_cast<const GLubyte*>(F().version.c_str());
    // An empty string is reported as null, so a test can present a driver that offers extensions
    // only through the indexed list.
    if (name == GL_EXTENSIONS)
        return F().extensionString.empty() ? nullptr : reinterpret_cast<const GLubyte*>(F().extensionString.c_str());
    return reinterpret_cast<const GLubyte*>(F().renderer.c_str());
}
void FakeGetTexParameteriv(GLenum target, GLenum name, GLint* out)
{
    F().Record("glGetTexParameteriv", {double(target), double(name)});
    auto found = F().texParameters.find(name);
    *out = found != F().texParameters.end() ? found->second : 0;
}
// The offset and length are logged but not applied: a mapping at offset 16 still starts at byte 0
// of the vector. The test must size the vector for what will be written, and resizing it later can
// invalidate the pointer.
void* FakeMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    F().Record("glMapBufferRange", {double(target), double(offset), double(length), double(access)});
    return F().mapping.empty() ? nullptr : F().mapping.data();
}
const GLubyte* FakeGetStringi(GLenum name, GLuint index)
{
    F().Record("glGetStringi", {double(name), double(index)});
    // The bound matches the count that FakeGetIntegerv gives for GL_NUM_EXTENSIONS; an index past
    // the end answers null.
    if (name != GL_EXTENSIONS || index >= F().extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(F().extensions[index].c_str());
}
void FakeGetShaderiv(GLuint shader, GLenum name, GLint* out)
{
    F().Record("glGetShaderiv", {double(shader), double(name)});
    const FakeGL& gl = F();
    switch (name)
    {
    case GL_COMPILE_STATUS: *out = gl.compileStatus; break;
    // GL counts the terminator in these lengths, hence the + 1: a log of "bad" reports 4, while an
    // empty log reports 0 rather than 1.
    case GL_INFO_LOG_LENGTH: *out = gl.shaderInfoLog.empty() ? 0 : GLint(gl.shaderInfoLog.size() + 1); break;
    case GL_SHADER_SOURCE_LENGTH: *out = gl.shaderSource.empty() ? 0 : GLint(gl.shaderSource.size() + 1); break;
    case GL_SHADER_TYPE: *out = gl.shaderType; break;
    default: *out = 0;
    }
}
// Reading a log or the source back leaves no entry in calls, unlike the length query before it.
// The shader name is ignored, so all shaders share one log text.
void FakeGetShaderInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* out)
{
    CopyText(F().shaderInfoLog, size, length, out);
}
void FakeGetShaderSource(GLuint, GLsizei size, GLsizei* length, GLchar* out)
{
    CopyText(F().shaderSource, size, length, out);
}
// The uniform count comes from the same list that FakeGetActiveUniform indexes, so a loop over the
// reported count stays in range. Parameters not handled here answer 0.
void FakeGetProgramiv(GLuint program, GLenum name, GLint* out)
{
    F().Record("glGetProgramiv", {double(program), double(name)});
    if (name == GL_LINK_STATUS)
        *out = F().linkStatus;
    else if (name == GL_ACTIVE_UNIFORMS)
        *out = GLint(F().uniforms.size());
    else if (name == GL_INFO_LOG_LENGTH)
        *out = F().programInfoLog.empty() ? 0 : GLint(F().programInfoLog.size() + 1);
    else
        *out = 0;
}
void FakeGetProgramInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* out)
{
    CopyText(F().programInfoLog, size, length, out);
}
GLenum FakeCheckFramebufferStatus(GLenum target)
{
    F().Record("glCheckFramebufferStatus", {double(target)});
    return F().framebufferStatus;
}
void FakeGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum name, GLint* out)
{
    F().Record("glGetFramebufferAttachmentParameteriv", {double(target), double(attachment), double(name)});
    // The lookup ignores the target, so the draw and read framebuffers give the same answer for an
    // attachment and parameter.
    auto found = F().attachmentParameters.find({attachment, name});
    *out = found != F().attachmentParameters.end() ? found->second : 0;
}
// The uniform's name is text and cannot go into the numeric log, so only the program is logged.
// Locations set by the test take priority over the fixed answers 3 and 4.
GLint FakeGetUniformLocation(GLuint program, const GLchar* name)
{
    F().Record("glGetUniformLocation", {double(program)});
    auto found = F().uniformLocations.find(name);
    if (found != F().uniformLocations.end())
        return found->second;
    return std::strcmp(name, "tex") == 0 ? 3 : 4;
}
// Joins the pieces into one text, so a source passed as "a" and "b" is stored as "ab". The lengths
// array is only logged, never applied, so each piece must be null-terminated.
void FakeShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    F().Record("glShaderSource", {double(shader), double(count), ToNumber(strings), ToNumber(lengths)});
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text += strings[i];
    F().shaderSources.push_back(text);
}
// Only the first vector is logged, whatever count says, and the pointer must lead to at least four
// floats.
void FakeUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    F().Record("glUniform4fv", {double(location), double(count), value[0], value[1], value[2], value[3]});
}
void FakeTransformFeedbackVaryings(GLuint program, GLsizei count, const GLchar* const* names, GLenum mode)
{
    F().Record("glTransformFeedbackVaryings", {double(program), double(count), double(mode)});
    // The names are copied into strings, so they can be inspected after the caller's array is
    // gone.
    F().feedbackVaryings.assign(names, names + count);
}
// The block name is ignored, so different blocks of a program get the same index.
GLuint FakeGetUniformBlockIndex(GLuint program, const GLchar*)
{
    F().Record("glGetUniformBlockIndex", {double(program)});
    return F().uniformBlockIndex;
}
// Program uniforms record the program, location, count and the first element's components.
template <FixedString Name, class T, int N>
void ProgramUniformValues(GLuint program, GLint location, GLsizei count, const T* value)
{
    // N is the component count of one element. A glProgramUniform4fv call with count 2 therefore
    // logs three leading arguments and four values, and the second element is not seen.
    std::vector<double> args = {double(program), double(location), double(count)};
    for (int i = 0; i < N; ++i)
        args.push_back(double(value[i]));
    F().Record(Name.text, std::move(args));
}

void FakeGetActiveUniform(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* arraySize, GLenum* type,
                          GLchar* name)
{
    F().Record("glGetActiveUniform", {double(program), double(index)});
    // at() throws on an index outside the list, so a wrong index from the caller does not pass as
    // an empty uniform.
    const FakeGL::Uniform& uniform = F().uniforms.at(index);
    CopyText(uniform.name, size, length, name);
    *arraySize = uniform.size;
    *type = uniform.type;
}
// Uniform uploads record their location and the values sent.
template <FixedString Name, class T, int N>
void UniformValues(GLint location, GLsizei count, const T* value)
{
    std::vector<double> args = {double(location), double(count)};
    for (int i = 0; i < N; ++i)
        args.push_back(double(value[i]));
    F().Record(Name.text, std::move(args));
}
// N is the side of a square matrix, so 3 logs nine values and 4 logs sixteen, in memory order.
// Only the first matrix is read when count is larger.
template <FixedString Name, int N>
void UniformMatrix(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)
{
    std::vector<double> args = {double(location), double(count), double(transpose)};
    for (int i = 0; i < N * N; ++i)
        args.push_back(double(value[i]));
    F().Record(Name.text, std::move(args));
}

// The signature is taken from the GL header's own declaration, so the name must be declared there.
// decltype does not evaluate its operand, so no real GL function is called or needed for the cast.
#define RECORDER(name) {#name, reinterpret_cast<void*>(&Recorder<#name, decltype(&::name)>::Call)}
// The cast drops the function's type, so nothing checks a fake against the GL prototype; its
// parameters must be kept equal by hand. Template instances are wrapped in parentheses in the
// table because their commas would otherwise split the macro's arguments.
#define FAKE(name, function) {#name, reinterpret_cast<void*>(&function)}
const std::map<std::string, void*>& Fakes()
{
    // Built once, on the first lookup. A function under RECORDER never writes through its pointer
    // arguments, so a query that must fill an output needs a FAKE entry. The KHR spelling of
    // glObjectLabel logs under the core name, which lets tests count both as one.
    static const std::map<std::string, void*> fakes = {
        FAKE(glGenBuffers, FakeGenBuffers), FAKE(glGenTextures, FakeGenTextures),
        FAKE(glGenRenderbuffers, FakeGenRenderbuffers), FAKE(glGenFramebuffers, FakeGenFramebuffers),
        FAKE(glGenSamplers, FakeGenSamplers), FAKE(glGenVertexArrays, FakeGenVertexArrays),
        FAKE(glCreateBuffers, FakeCreateBuffers), FAKE(glCreateRenderbuffers, FakeCreateRenderbuffers),
        FAKE(glCreateTextures, FakeCreateTextures), FAKE(glDeleteBuffers, FakeDeleteBuffers),
        FAKE(glDeleteTextures, FakeDeleteTextures), FAKE(glDeleteRenderbuffers, FakeDeleteRenderbuffers),
        FAKE(glDeleteFramebuffers, FakeDeleteFramebuffers), FAKE(glDeleteSamplers, FakeDeleteSamplers),
        FAKE(glDeleteVertexArrays, FakeDeleteVertexArrays), FAKE(glCreateShader, FakeCreateShader),
        FAKE(glCreateProgram, FakeCreateProgram), FAKE(glGetIntegerv, FakeGetIntegerv),
        FAKE(glGetString, FakeGetString), FAKE(glGetTexParameteriv, FakeGetTexParameteriv),
        FAKE(glMapBufferRange, FakeMapBufferRange), RECORDER(glInvalidateFramebuffer),
        RECORDER(glCopyTexSubImage2D), RECORDER(glTexParameteriv), FAKE(glGetStringi, FakeGetStringi),
        FAKE(glGetShaderiv, FakeGetShaderiv), FAKE(glGetShaderInfoLog, FakeGetShaderInfoLog),
        FAKE(glGetShaderSource, FakeGetShaderSource), FAKE(glGetProgramiv, FakeGetProgramiv),
        FAKE(glGetProgramInfoLog, FakeGetProgramInfoLog), FAKE(glCheckFramebufferStatus, FakeCheckFramebufferStatus),
        FAKE(glGetFramebufferAttachmentParameteriv, FakeGetFramebufferAttachmentParameteriv),
        FAKE(glGetUniformLocation, FakeGetUniformLocation), FAKE(glUniform4fv, FakeUniform4fv),
        FAKE(glGetActiveUniform, FakeGetActiveUniform),
        FAKE(glTransformFeedbackVaryings, FakeTransformFeedbackVaryings),
        FAKE(glGetUniformBlockIndex, FakeGetUniformBlockIndex),
        FAKE(glProgramUniform1fv, (ProgramUniformValues<"glProgramUniform1fv", GLfloat, 1>)),
        FAKE(glProgramUniform4fv, (ProgramUniformValues<"glProgramUniform4fv", GLfloat, 4>)),
        FAKE(glProgramUniform2iv, (ProgramUniformValues<"glProgramUniform2iv", GLint, 2>)),
        FAKE(glProgramUniform3uiv, (ProgramUniformValues<"glProgramUniform3uiv", GLuint, 3>)),
        RECORDER(glProgramUniformMatrix4fv), RECORDER(glProgramUniformMatrix2x3fv), RECORDER(glMemoryBarrier),
        RECORDER(glDispatchCompute), RECORDER(glBindImageTexture),
        FAKE(glUniform1fv, (UniformValues<"glUniform1fv", GLfloat, 1>)),
        FAKE(glUniform2fv, (UniformValues<"glUniform2fv", GLfloat, 2>)),
        FAKE(glUniform3fv, (UniformValues<"glUniform3fv", GLfloat, 3>)),
        FAKE(glUniform1iv, (UniformValues<"glUniform1iv", GLint, 1>)),
        FAKE(glUniform2iv, (UniformValues<"glUniform2iv", GLint, 2>)),
        FAKE(glUniform3iv, (UniformValues<"glUniform3iv", GLint, 3>)),
        FAKE(glUniform4iv, (UniformValues<"glUniform4iv", GLint, 4>)),
        FAKE(glUniformMatrix3fv, (UniformMatrix<"glUniformMatrix3fv", 3>)),
        FAKE(glUniformMatrix4fv, (UniformMatrix<"glUniformMatrix4fv", 4>)),
        RECORDER(glPolygonOffset), RECORDER(glBlendEquation), RECORDER(glFinish), RECORDER(glUniformBlockBinding),
        RECORDER(glGetActiveUniformsiv),
        RECORDER(glActiveTexture), RECORDER(glAttachShader), RECORDER(glBeginTransformFeedback),
        RECORDER(glBindAttribLocation), RECORDER(glBindBuffer), RECORDER(glBindBufferBase),
        RECORDER(glBindFramebuffer), RECORDER(glBindRenderbuffer), RECORDER(glBindSampler), RECORDER(glBindTexture),
        RECORDER(glBindVertexArray), RECORDER(glBlendEquationSeparate), RECORDER(glBlendFuncSeparate),
        RECORDER(glBlitFramebuffer), RECORDER(glBlitNamedFramebuffer), RECORDER(glBufferData),
        RECORDER(glBufferSubData), RECORDER(glCheckNamedFramebufferStatus), RECORDER(glClear),
        RECORDER(glClearColor), RECORDER(glClearDepth), RECORDER(glClearDepthf), RECORDER(glClearStencil),
        RECORDER(glColorMask), RECORDER(glCompileShader), RECORDER(glCompressedTexImage2D),
        RECORDER(glCompressedTexSubImage2D), RECORDER(glCopyBufferSubData), RECORDER(glCullFace),
        RECORDER(glDeleteProgram), RECORDER(glDeleteShader), RECORDER(glDepthFunc), RECORDER(glDepthMask),
        RECORDER(glDisable), RECORDER(glDisableVertexAttribArray), RECORDER(glDrawArrays),
        RECORDER(glDrawArraysIndirect), RECORDER(glDrawArraysInstanced), RECORDER(glDrawBuffer),
        RECORDER(glDrawBuffers), RECORDER(glDrawElements), RECORDER(glDrawElementsBaseVertex),
        RECORDER(glDrawElementsInstanced), RECORDER(glDrawElementsInstancedBaseVertex), RECORDER(glEnable),
        RECORDER(glEnableVertexAttribArray), RECORDER(glEndTransformFeedback), RECORDER(glFlushMappedBufferRange),
        RECORDER(glFlushMappedNamedBufferRange), RECORDER(glFrontFace), RECORDER(glGenerateMipmap),
        RECORDER(glGenerateTextureMipmap), RECORDER(glGetNamedFramebufferAttachmentParameteriv),
        RECORDER(glGetNamedFramebufferParameteriv), RECORDER(glGetObjectLabel), RECORDER(glLinkProgram),
        RECORDER(glMapNamedBufferRange), RECORDER(glNamedBufferData),
        RECORDER(glNamedBufferSubData), RECORDER(glNamedFramebufferReadBuffer), RECORDER(glNamedRenderbufferStorage),
        RECORDER(glNamedRenderbufferStorageMultisample), RECORDER(glObjectLabel), RECORDER(glPatchParameteri),
        RECORDER(glPixelStorei), RECORDER(glPolygonMode), RECORDER(glProgramParameteri), RECORDER(glReadBuffer),
        RECORDER(glRenderbufferStorage), RECORDER(glRenderbufferStorageMultisample), RECORDER(glSamplerParameteri),
        FAKE(glShaderSource, FakeShaderSource), RECORDER(glStencilFunc), RECORDER(glStencilFuncSeparate), RECORDER(glStencilMask),
        RECORDER(glStencilOp), RECORDER(glStencilOpSeparate), RECORDER(glTexImage2D), RECORDER(glTexImage3D),
        RECORDER(glTexParameterf), RECORDER(glTexParameteri), RECORDER(glTexStorage2D),
        RECORDER(glTexStorage2DMultisample), RECORDER(glTexStorage3D), RECORDER(glTexSubImage2D),
        RECORDER(glTexSubImage3D), RECORDER(glTextureParameteri), RECORDER(glTextureStorage2D),
        RECORDER(glTextureStorage2DMultisample), RECORDER(glTextureStorage3D), RECORDER(glUniform1i),
        RECORDER(glUnmapBuffer), RECORDER(glUnmapNamedBuffer), RECORDER(glUseProgram), RECORDER(glVertexAttribIPointer),
        RECORDER(glVertexAttribPointer), RECORDER(glViewport), RECORDER(glScissor), RECORDER(glReadPixels),
        RECORDER(glFramebufferTexture2D), RECORDER(glFramebufferRenderbuffer),
        {"glObjectLabelKHR", reinterpret_cast<void*>(&Recorder<"glObjectLabel", decltype(&::glObjectLabel)>::Call)},
    };
    return fakes;
}

void* Resolve(const char* name, void*)
{
    FakeGL& gl = FakeGL::Current();
    // Logged before the visibility checks, so a name that resolves to null still shows up in
    // lookups.
    gl.lookups.push_back(name);
    // Hiding wins over exporting: a hidden name answers null even if exportAll is true or the name
    // is in exported.
    if (gl.hidden.count(name) != 0 || (!gl.exportAll && gl.exported.count(name) == 0))
        return nullptr;
    auto found = Fakes().find(name);
    return found != Fakes().end() ? found->second : FakeGL::Token(name);
}
} // namespace

// Gives test failures a readable form of a call, such as glUseProgram(5).
std::ostream& operator<<(std::ostream& stream, const GLCall& call)
{
    stream << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        stream << (i ? ", " : "") << call.args[i];
    return stream << ")";
}

FakeGL::FakeGL()
{
    // The instance is published before the resolver is installed, because Resolve reaches for it
    // on its first lookup.
    s_Current = this;
    GLSymbolResolver resolver;
    resolver.lookup = &Resolve;
    SetGLSymbolResolver(resolver);
}

FakeGL::~FakeGL()
{
    // The reverse order of the constructor: Resolve is taken out before the pointer it depends on
    // is cleared.
    SetGLSymbolResolver(GLSymbolResolver());
    s_Current = nullptr;
}

FakeGL& FakeGL::Current()
{
    return *s_Current;
}

void* FakeGL::Token(const std::string& name)
{
    static std::map<std::string, int> indices;
    static char tokens[4096];
    // emplace keeps an existing entry, so a name gets the same address for the life of the
    // process, across FakeGL instances. The first name asked for gets index 0, the next 1; the
    // 4097th distinct name would wrap round to the address of the first.
    auto found = indices.emplace(name, int(indices.size())).first;
    return &tokens[found->second % 4096];
}

// Replaces any earlier set rather than adding to it, and names in hidden stay hidden. An empty set
// makes all lookups answer null.
void FakeGL::ExportOnly(std::set<std::string> names)
{
    exportAll = false;
    exported = std::move(names);
}

// Returns copies, so the result stays usable after ClearCalls.
std::vector<GLCall> FakeGL::Named(const std::string& name) const
{
    std::vector<GLCall> found;
    for (const GLCall& call : calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}
