/*
 * Decodes compressed textures through OpenGL ES, so that tests can compare the result with other
 * decoders. The constructor builds the display, context and program in that order and stops at the
 * first of the display or context that fails, leaving the reason in m_Error. It also leaves the
 * context current, and the other methods rely on that: they must run on the same thread, with no
 * other context made current in between. Each sampling call makes its own texture and framebuffer
 * and deletes them before it returns, while the destructor releases whatever the constructor
 * stored.
 */
#include "Tests/Runtime/Textures/MesaCompressedSampler.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// Mesa keeps a few driver allocations past eglTerminate, which unloads the driver (so the leak reports
// cannot even name it). What GL allocates is not ours to check: leak checking pauses around it.
struct MesaAllocations
{
#if defined(__SANITIZE_ADDRESS__)
    // Disable and enable must pair up on one thread, so they are tied to a local object's scope
    // and early returns stay balanced.
    MesaAllocations() { __lsan_disable(); }
    ~MesaAllocations() { __lsan_enable(); }
#else
    // An empty but user-written destructor keeps compilers from warning that the local object is
    // unused.
    ~MesaAllocations() {}
#endif
};

// Vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), one triangle that covers the whole
// viewport without a vertex buffer.
const char* kVertexShader = "#version 300 es\n"
                            "void main() {\n"
                            "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
                            "  gl_Position = vec4(p, 0.0, 1.0);\n"
                            "}\n";
// Fragment centres lie at half positions, so (2.5, 0.5) truncates to texel (2, 0): each pixel
// takes one unfiltered texel.
const char* kFragmentShader = "#version 300 es\n"
                              "precision highp float;\n"
                              "uniform highp sampler2D image;\n"
                              "out vec4 colour;\n"
                              "void main() { colour = texelFetch(image, ivec2(gl_FragCoord.xy), 0); }\n";

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // 0 is not a valid shader name, so the constructor can use it as the sign of failure.
    return ok ? shader : 0;
}
} // namespace

MesaCompressedSampler::MesaCompressedSampler()
{
    const MesaAllocations notOurs;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // A missing entry point is treated like a missing display.
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                            : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        m_Error = "no surfaceless EGL display";
        return;
    }
    // Stored only after initialisation succeeds but before the context is made, so the destructor
    // terminates the display even if a later step fails.
    m_Display = display;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        m_Error = "no OpenGL ES 3 context";
        return;
    }
    // Set only once the context is current, so a non-null m_Context means that GL can be called.
    m_Context = context;
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    m_Program = glCreateProgram();
    glAttachShader(m_Program, vertex);
    glAttachShader(m_Program, fragment);
    glLinkProgram(m_Program);
    GLint linked = 0;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    // Shaders attached to a program are only marked for deletion and live as long as it does.
    // Deleting 0 is ignored.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!vertex || !fragment || !linked)
        m_Error = "the sampling program did not build";
}

MesaCompressedSampler::~MesaCompressedSampler()
{
    const MesaAllocations notOurs;
    if (m_Context)
    {
        // The program must go while its context is still current. The context is then released so
        // that it can be destroyed at once, and the display goes last.
        glDeleteProgram(m_Program);
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_Display, m_Context);
    }
    if (m_Display)
        eglTerminate(m_Display);
}

bool MesaCompressedSampler::HasExtension(const char* name) const
{
    if (!m_Context)
        return false;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t length = std::strlen(name);
    // Only whole words count: a name that is just the start of a longer extension is followed by
    // '_' or a letter, and the search moves on. Testing for the start of the string first keeps
    // at[-1] inside it.
    for (const char* at = extensions ? std::strstr(extensions, name) : nullptr; at; at = std::strstr(at + 1, name))
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
            return true;
    return false;
}

bool MesaCompressedSampler::Sample(unsigned internalFormat, int width, int height, const uint8_t* data, size_t size,
                                   std::vector<uint8_t>& rgba)
{
    if (!m_Error.empty())
        return false;
    const MesaAllocations notOurs;
    // Errors left by earlier calls would otherwise be blamed on this upload.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint texture = 0, framebuffer = 0, colour = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLsizei(size), data);
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and its fetches undefined.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A refused upload is remembered instead of returned, so that the deletions at the end still
    // run.
    bool ok = glGetError() == GL_NO_ERROR;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok)
    {
        glViewport(0, 0, width, height);
        glUseProgram(m_Program);
        // Unit 0 is the default active unit, where the texture was bound above.
        glUniform1i(glGetUniformLocation(m_Program, "image"), 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Reached only after a good upload and a complete framebuffer; before that a failure
        // leaves the caller's vector as it was.
        rgba.assign(size_t(width) * height * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ok = glGetError() == GL_NO_ERROR;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    glDeleteTextures(1, &texture);
    return ok;
}
