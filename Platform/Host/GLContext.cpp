/*
 * Keeps the one main OpenGL ES context of the process and runs the display's framebuffer object
 * through it. The context comes from EGL's surfaceless platform or from a host back end; both
 * kinds are driven by the same three function pointers in s_Main, so later code need not know
 * which it has. CreateMainGLContext then makes it current, sets up the display and runs the
 * registered callbacks. The display functions work on a record the caller owns, look up their GL
 * entry points on each call and, except for the plain bind, restore the bindings they change. The
 * shared state has no lock.
 */
#include "Platform/Host/GLContext.h"

#include <cstdio>
#include <cstring>
#include <string>

// Declares the EGL functions for direct calls: eglGetProcAddress itself must be reachable before
// anything can be looked up.
#define EGL_EGL_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
// No GL function is linked: every call goes through an entry point looked up at run time.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// A null context means there is no main context. The operations are null in that state too, so
// context is tested before one of them is called.
struct MainContext
{
    GLContextHandle context = nullptr;
    GLContextOperations operations = {};
    // Set only for the surfaceless context, which this file owns.
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
};

MainContext s_Main;
// The surfaceless display, initialised once and kept for the life of the process: terminating it
// unloads the driver, and initialising it again costs more than a context.
EGLDisplay s_SurfacelessDisplay = EGL_NO_DISPLAY;
// Written by Fail and cleared at the start of the next real creation attempt.
std::string s_Error;
MainDisplayRenderingInit s_DisplayInit = nullptr;
CallbackArray<> s_ContextCreated;
// Only a note of a name and a size: changing it neither creates nor deletes a GL object.
struct MainDisplayFramebuffer
{
    uint32_t framebuffer = 0;
    int width = 0, height = 0;
};
MainDisplayFramebuffer s_MainDisplay;

void* EGLProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Binds the context with neither a draw nor a read surface, which EGL accepts because
// CreateSurfacelessGLContext insists on EGL_KHR_surfaceless_context. A null handle becomes
// EGL_NO_CONTEXT and releases the thread.
bool EGLMakeCurrent(GLContextHandle context)
{
    if (s_Main.eglDisplay == EGL_NO_DISPLAY)
        return false;
    EGLContext eglContext = context ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT;
    return eglMakeCurrent(s_Main.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext) == EGL_TRUE;
}

// Asks EGL rather than s_Main, so the answer belongs to the calling thread and may be a context
// other than the main one.
GLContextHandle EGLCurrent()
{
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

// Answers false in every case, so a caller can log and leave with one return statement.
// eglGetError also resets the thread's error code, so it is read once, here. A failed
// eglInitialize may give "No surfaceless GL context: eglInitialize failed (EGL error 0x3001)"; a
// step that fails without an EGL error pending shows 0x3000, which is EGL_SUCCESS.
bool Fail(const char* step, const std::string& detail = "")
{
    char code[32];
    std::snprintf(code, sizeof(code), " (EGL error 0x%04X)", static_cast<unsigned>(eglGetError()));
    s_Error = std::string("No surfaceless GL context: ") + step + (detail.empty() ? "" : ": " + detail) + code;
    ErrorString(s_Error.c_str());
    return false;
}

// Looks for name as a whole word in a space-separated list, since a bare strstr would also accept
// a longer name containing it. Searching "EGL_KHR_image_base EGL_KHR_image" for EGL_KHR_image, the
// first hit is followed by '_' and refused, the second ends at the terminator and is accepted. A
// null list, which eglQueryString answers on an error, counts as empty.
bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The GL entry points this file uses, looked up for each operation (they are rare).
struct HostGL
{
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLREADPIXELSPROC ReadPixels;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLISENABLEDPROC IsEnabled;
    PFNGLENABLEPROC Enable;
    PFNGLDISABLEPROC Disable;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;

    // Must succeed before another member is used: the pointers are uninitialised until then. It
    // wants a context current on this thread as well as a main context, because GL calls have
    // nothing to act on without one.
    bool Load()
    {
        if (s_Main.context == nullptr || s_Main.operations.getCurrent() == nullptr)
            return false;
        auto get = s_Main.operations.getProcAddress;
        GetIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(get("glGetIntegerv"));
        GenFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
        DeleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
        BindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
        GenRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
        DeleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
        BindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
        RenderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
        FramebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
        CheckFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
        ReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(get("glReadPixels"));
        PixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(get("glPixelStorei"));
        BlitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
        IsEnabled = reinterpret_cast<PFNGLISENABLEDPROC>(get("glIsEnabled"));
        Enable = reinterpret_cast<PFNGLENABLEPROC>(get("glEnable"));
        Disable = reinterpret_cast<PFNGLDISABLEPROC>(get("glDisable"));
        ClearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(get("glClearColor"));
        Clear = reinterpret_cast<PFNGLCLEARPROC>(get("glClear"));
        return GetIntegerv != nullptr && GenFramebuffers != nullptr && ReadPixels != nullptr;
    }

    // Starts from 0 because glGetIntegerv writes nothing when it fails.
    GLint Integer(GLenum name) const
    {
        GLint value = 0;
        GetIntegerv(name, &value);
        return value;
    }
};

// Puts back the bindings an operation found, so the device's state cache stays true.
struct BindingRestorer
{
    // A reference, so the HostGL has to be declared before the restorer and outlive it.
    const HostGL& gl;
    // Left writable for DestroyGLDisplayFramebuffer, which zeroes the entries naming objects it
    // deletes.
    GLint draw, read, renderbuffer;
    // The bindings are read here, so construct the restorer before the first bind of an operation.
    explicit BindingRestorer(const HostGL& api)
        : gl(api), draw(api.Integer(GL_DRAW_FRAMEBUFFER_BINDING)), read(api.Integer(GL_READ_FRAMEBUFFER_BINDING)),
          renderbuffer(api.Integer(GL_RENDERBUFFER_BINDING))
    {
    }
    // Draw and read framebuffers are put back one by one, since they may have differed and binding
    // GL_FRAMEBUFFER sets both.
    ~BindingRestorer()
    {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        gl.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    }
};
} // namespace

// Checks the platform, opens the display, finds a config if one is needed and creates the context.
// s_Main is written only after the last step, so a failure leaves it empty. The new context is not
// current yet: CreateMainGLContext or AcquireMainGLContext sees to that.
bool CreateSurfacelessGLContext(int apiVersion)
{
    // A context handed over by a host back end also counts as existing.
    if (s_Main.context != nullptr)
        return true;
    s_Error.clear();
    if (apiVersion != 2 && apiVersion != 3)
        return Fail("unsupported OpenGL ES version", std::to_string(apiVersion));

    // Client extensions are queried without a display, because they tell which platforms a display
    // can be opened on.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        return Fail("EGL_MESA_platform_surfaceless is not available");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return Fail("eglGetPlatformDisplayEXT is missing");
    // The display is stored only once eglInitialize has succeeded, so a failed attempt starts
    // again from the beginning next time.
    if (s_SurfacelessDisplay == EGL_NO_DISPLAY)
    {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            return Fail("no surfaceless EGL display");
        EGLint major = 0, minor = 0;
        if (eglInitialize(display, &major, &minor) != EGL_TRUE)
            return Fail("eglInitialize failed");
        s_SurfacelessDisplay = display;
    }
    EGLDisplay display = s_SurfacelessDisplay;
    auto giveUp = [](const char* step) { return Fail(step); };
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!HasExtension(displayExtensions, "EGL_KHR_surfaceless_context"))
        return giveUp("EGL_KHR_surfaceless_context is not available");
    // eglCreateContext makes a context for whichever API is bound on this thread, so OpenGL ES is
    // selected first.
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
        return giveUp("eglBindAPI(EGL_OPENGL_ES_API) failed");

    // With EGL_KHR_no_config_context the context needs no config and this value is passed on as it
    // is. Otherwise a config is chosen that can render the version asked for.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasExtension(displayExtensions, "EGL_KHR_no_config_context"))
    {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, apiVersion == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT,
                                     EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed and still match nothing, so the count is tested too.
        if (eglChooseConfig(display, attributes, &config, 1, &count) != EGL_TRUE || count < 1)
            return giveUp("no EGL config for OpenGL ES");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, apiVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return giveUp("eglCreateContext failed");

    // Context and display are set together: a display in s_Main marks the context as one to
    // destroy, not just to forget.
    s_Main.context = context;
    s_Main.eglDisplay = display;
    s_Main.operations = {&EGLProcAddress, &EGLMakeCurrent, &EGLCurrent};
    return true;
}

// Works for both kinds of context and does nothing harmful when there is none. EGL puts off
// destroying a context while it is current, so it is released on this thread before the destroy
// call.
void DestroyMainGLContext()
{
    if (s_Main.eglDisplay != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(s_Main.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(s_Main.eglDisplay, static_cast<EGLContext>(s_Main.context));
        // Also resets the API bound on this thread, one reason creation binds it each time.
        eglReleaseThread();
    }
    s_Main = MainContext();
}

// The previous context goes first, so a surfaceless one is destroyed rather than lost. With a
// non-null context all three operations must be callable, as later calls go straight through them.
void SetMainGLContext(GLContextHandle context, const GLContextOperations& operations)
{
    DestroyMainGLContext();
    if (context == nullptr)
        return;
    s_Main.context = context;
    s_Main.operations = operations;
}

GLContextHandle GetMainGLContext()
{
    return s_Main.context;
}

// Points into s_Error, so the text holds only until the next creation attempt; copy it to keep it
// longer.
const char* GetGLContextError()
{
    return s_Error.c_str();
}

void* GetGLProcAddress(const char* name)
{
    if (s_Main.context == nullptr)
        return nullptr;
    return s_Main.operations.getProcAddress(name);
}

// The order matters: the display initialiser makes GL objects and needs the context current, and
// the callbacks come last so that they find the display set up. Each successful call runs both
// again.
bool CreateMainGLContext(int)
{
    if (s_Main.context == nullptr)
        return false;
    if (!s_Main.operations.makeCurrent(s_Main.context))
        return false;
    if (s_DisplayInit != nullptr)
        s_DisplayInit();
    s_ContextCreated.Invoke();
    return true;
}

bool AcquireMainGLContext()
{
    if (s_Main.context == nullptr)
        return false;
    return s_Main.operations.makeCurrent(s_Main.context);
}

// Only this thread's binding is cleared; s_Main keeps the context, so it can be acquired again.
void ReleaseMainGLContext()
{
    if (s_Main.context != nullptr)
        s_Main.operations.makeCurrent(nullptr);
}

GLContextHandle GetCurrentGLContext()
{
    if (s_Main.context == nullptr)
        return nullptr;
    return s_Main.operations.getCurrent();
}

bool IsMainGLContextValid()
{
    return true;
}

bool CheckGLContextLost(bool* lost)
{
    *lost = false;
    return true;
}

// Either pointer may be null when the caller wants just the framebuffer name.
uint32_t GetMainDisplayFramebuffer(int* width, int* height)
{
    if (width != nullptr)
        *width = s_MainDisplay.width;
    if (height != nullptr)
        *height = s_MainDisplay.height;
    return s_MainDisplay.framebuffer;
}

void SetMainDisplayFramebuffer(uint32_t framebuffer, int width, int height)
{
    s_MainDisplay = MainDisplayFramebuffer{framebuffer, width, height};
}

void SetMainDisplayRenderingInit(MainDisplayRenderingInit init)
{
    s_DisplayInit = init;
}

bool RegisterMainGLContextCreatedCallback(MainGLContextCreatedCallback callback)
{
    return s_ContextCreated.Register(callback);
}

void UnregisterMainGLContextCreatedCallback(MainGLContextCreatedCallback callback)
{
    s_ContextCreated.Unregister(callback);
}

// Context and size are checked before display is touched, so a refused size leaves the old
// framebuffer in use. After that the old objects are deleted, and an incomplete new framebuffer
// leaves display empty.
bool CreateGLDisplayFramebuffer(int width, int height, GLDisplayFramebuffer& display)
{
    HostGL gl;
    if (!gl.Load())
    {
        ErrorString("Display framebuffer: no current GL context");
        return false;
    }
    // The limit itself is allowed: if the driver answers 16384, a width of 16384 passes and 16385
    // is refused.
    GLint limit = gl.Integer(GL_MAX_RENDERBUFFER_SIZE);
    if (width <= 0 || height <= 0 || width > limit || height > limit)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Display framebuffer: size %dx%d outside 1..%d", width, height,
                      limit);
        ErrorString(message);
        return false;
    }
    DestroyGLDisplayFramebuffer(display);

    // Created after the old objects are deleted, so it cannot record one of their names and bind
    // it again at the end.
    BindingRestorer restore(gl);
    GLDisplayFramebuffer made;
    gl.GenRenderbuffers(1, &made.colorRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, made.colorRenderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.GenRenderbuffers(1, &made.depthStencilRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, made.depthStencilRenderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.GenFramebuffers(1, &made.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, made.colorRenderbuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               made.depthStencilRenderbuffer);
    made.width = width;
    made.height = height;
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Display framebuffer: incomplete (status 0x%04X)", status);
        ErrorString(message);
        // The new objects are still bound here. The restorer inside this call sets their bindings
        // to 0, then the one above puts back what was bound at the start.
        DestroyGLDisplayFramebuffer(made);
        return false;
    }
    display = made;
    return true;
}

// Without a current context no GL call is made and only the record is zeroed.
void DestroyGLDisplayFramebuffer(GLDisplayFramebuffer& display)
{
    HostGL gl;
    if (display.framebuffer == 0 && display.colorRenderbuffer == 0 && display.depthStencilRenderbuffer == 0)
        return;
    if (gl.Load())
    {
        BindingRestorer restore(gl);
        // Deleting a bound object unbinds it; the restorer must not bind the dead name again.
        if (restore.draw == static_cast<GLint>(display.framebuffer))
            restore.draw = 0;
        if (restore.read == static_cast<GLint>(display.framebuffer))
            restore.read = 0;
        if (restore.renderbuffer == static_cast<GLint>(display.colorRenderbuffer) ||
            restore.renderbuffer == static_cast<GLint>(display.depthStencilRenderbuffer))
            restore.renderbuffer = 0;
        // GL ignores the name 0 in these calls, so a partly filled record goes the same way.
        gl.DeleteFramebuffers(1, &display.framebuffer);
        gl.DeleteRenderbuffers(1, &display.colorRenderbuffer);
        gl.DeleteRenderbuffers(1, &display.depthStencilRenderbuffer);
    }
    display = GLDisplayFramebuffer();
}

// Keeps no restorer, because leaving the framebuffer bound is the purpose. An empty record binds
// framebuffer 0.
void BindGLDisplayFramebuffer(const GLDisplayFramebuffer& display)
{
    HostGL gl;
    if (gl.Load())
        gl.BindFramebuffer(GL_FRAMEBUFFER, display.framebuffer);
}

void ClearGLDisplayFramebuffer(const GLDisplayFramebuffer& display, float red, float green, float blue, float alpha)
{
    HostGL gl;
    if (display.framebuffer == 0 || !gl.Load())
        return;
    BindingRestorer restore(gl);
    // A clear is clipped by the scissor test the device may have left on.
    bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor)
        gl.Disable(GL_SCISSOR_TEST);
    // A clear writes to the draw framebuffer, so the read binding can stay.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, display.framebuffer);
    gl.ClearColor(red, green, blue, alpha);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissor)
        gl.Enable(GL_SCISSOR_TEST);
}

// An empty record or a short buffer is refused before a pixel is written. At 800 x 600 a row takes
// 3200 bytes and the buffer must hold 1920000.
bool ReadGLDisplayPixels(const GLDisplayFramebuffer& display, uint8_t* pixels, size_t capacity)
{
    HostGL gl;
    size_t rowBytes = static_cast<size_t>(display.width) * 4;
    size_t size = rowBytes * static_cast<size_t>(display.height);
    if (display.framebuffer == 0 || size == 0 || capacity < size || !gl.Load())
        return false;
    BindingRestorer restore(gl);
    // Alignment 1 packs rows without padding, as the size above assumes. With 8, a row of 3 pixels
    // would grow from 12 to 16 bytes. The restorer covers bindings only, so the old value is put
    // back by hand.
    GLint packAlignment = gl.Integer(GL_PACK_ALIGNMENT);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, display.framebuffer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, display.width, display.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl.PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // GL's rows start at the bottom; images start at the top.
    uint8_t* top = pixels;
    // Swaps the outermost rows and moves inward. With 3 rows of 8 bytes, offsets 0 and 16 are
    // swapped, then both pointers reach 8 and the loop ends with the middle row in place.
    uint8_t* bottom = pixels + size - rowBytes;
    for (; top < bottom; top += rowBytes, bottom -= rowBytes)
        for (size_t i = 0; i < rowBytes; ++i)
        {
            uint8_t swap = top[i];
            top[i] = bottom[i];
            bottom[i] = swap;
        }
    return true;
}

void PresentGLDisplayFramebuffer(const GLDisplayFramebuffer& display, uint32_t target, int targetWidth,
                                 int targetHeight)
{
    HostGL gl;
    if (display.framebuffer == 0 || targetWidth <= 0 || targetHeight <= 0 || !gl.Load())
        return;
    BindingRestorer restore(gl);
    // A blit is clipped by the scissor test the device may have left on.
    bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor)
        gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, display.framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // The whole image is stretched to the target without keeping its shape: 800 x 600 shown at
    // 1600 x 900 grows by 2 across and 1.5 down. GL allows linear filtering for colour only, so
    // depth and stencil are not copied.
    gl.BlitFramebuffer(0, 0, display.width, display.height, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT,
                       GL_LINEAR);
    if (scissor)
        gl.Enable(GL_SCISSOR_TEST);
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa's software rasteriser now and then loses one of its own compiled shader programs (a block it
// allocates itself, holding the code generator's memory) between two runs of the same scene, so the
// leak checker of a sanitizer build would fail a clean run of the player on the driver's fault. Blocks
// allocated inside the driver or its code generator are not the engine's to free.
extern "C" const char* __lsan_default_suppressions()
{
    // The sanitizer runtime finds this function by its exact name, hence the C linkage, and reads
    // one rule per line.
    return "leak:swrast_dri.so\nleak:libLLVM\n";
}
#endif
