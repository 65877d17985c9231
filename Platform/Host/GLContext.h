#pragma once
// GLContext: the OpenGL ES context services the graphics device asks of the platform: the main GL
// context, making it current on a thread and releasing it, the display as a framebuffer object,
// reading its pixels back, and the lookup of GL entry points by name.
//
// Two ways to get a main context:
//   - CreateSurfacelessGLContext: an EGL context on Mesa's surfaceless platform (headless runs and
//     tests; llvmpipe when there is no GPU). Surfaceless EGL has no default framebuffer, so the
//     display is an FBO (GLDisplayFramebuffer below) that the device renders into and that the host
//     reads back for screenshots.
//   - SetMainGLContext: a host back end that made its own context (a window's) hands it over with the
//     three operations that drive it.
// Every Mesa context is OpenGL ES 3.2 whatever version is asked for; the engine's GL level follows
// the rendering interface the shell selected, not the context.
//
// Threads: the main context is created on the main thread; AcquireMainGLContext makes it current on
// the calling thread (EGL keeps the current context per thread) and ReleaseMainGLContext clears it.
// The display framebuffer operations need the main context current on the calling thread. Their GL
// calls bypass the graphics device's state cache: they put back the framebuffer and renderbuffer
// bindings they found, so the cache stays true.
#include <cstddef>
#include <cstdint>

// A platform GL context (an EGLContext for the surfaceless context); null means none.
typedef void* GLContextHandle;

// What drives a context a host back end made itself.
struct GLContextOperations
{
    // A GL or EGL entry point by name; may answer a non-null stub for names the driver lacks.
    void* (*getProcAddress)(const char* name);
    // Makes the context current on the calling thread; null releases the thread's context.
    bool (*makeCurrent)(GLContextHandle context);
    GLContextHandle (*getCurrent)();
};

// ---- The host's side ------------------------------------------------------------------------------
// Opens the EGL display on Mesa's surfaceless platform and creates the main context asking for
// OpenGL ES apiVersion (2 or 3). False, with one logged error naming the step that failed, when
// there is no EGL display or no context can be made (tests skip on it); a second call while a
// context exists answers true and changes nothing.
bool CreateSurfacelessGLContext(int apiVersion);
// Destroys the surfaceless context (releasing it on this thread first); the EGL display stays open for
// the next context. A context handed over with SetMainGLContext is only forgotten.
void DestroyMainGLContext();
// Hands over a context a host back end created; null forgets the current one.
void SetMainGLContext(GLContextHandle context, const GLContextOperations& operations);
GLContextHandle GetMainGLContext();
// Why the last CreateSurfacelessGLContext failed ("" when it did not).
const char* GetGLContextError();

// An entry point by name through the main context's loader, null without a main context. The
// loader never answers null for a GL name (glvnd hands out a dispatch stub), so callers that need
// to know whether the driver has an entry point filter by version and extensions themselves.
void* GetGLProcAddress(const char* name);

// ---- Services of the graphics device --------------------------------------------------------------
// True when a main GL context exists: asks the main display to initialise rendering (the slot
// below), makes the main context current on this thread and runs the context-created callbacks
// (camera aspects, the present blit helper). apiVersion is not consulted: the context is made by
// the host before this is called.
bool CreateMainGLContext(int apiVersion);
// Makes the main context current on the calling thread; false when there is none.
bool AcquireMainGLContext();
// Clears the calling thread's current context.
void ReleaseMainGLContext();
// The calling thread's current context, null when none; the key of the device's context records.
GLContextHandle GetCurrentGLContext();
// Always true: a context of this platform is never invalidated behind the engine's back.
bool IsMainGLContextValid();
// Sets lost to false and answers true: a lost context is never reported on this platform.
bool CheckGLContextLost(bool* lost);

// Slot filled by the host back end at start-up: initialises the main display's rendering at its
// current size (creates its framebuffer). Called by CreateMainGLContext with the context current.
typedef void (*MainDisplayRenderingInit)();
void SetMainDisplayRenderingInit(MainDisplayRenderingInit init);
// Called by CreateMainGLContext after the context is current, in registration order (at most 32).
typedef void (*MainGLContextCreatedCallback)();
bool RegisterMainGLContextCreatedCallback(MainGLContextCreatedCallback callback);
void UnregisterMainGLContextCreatedCallback(MainGLContextCreatedCallback callback);

// The framebuffer the main display shows (0: a window's default framebuffer, or none yet) and its
// size in pixels; the graphics device renders its frames there. The display surface keeps it current.
uint32_t GetMainDisplayFramebuffer(int* width, int* height);
void SetMainDisplayFramebuffer(uint32_t framebuffer, int width, int height);

// ---- The display as a framebuffer object ----------------------------------------------------------
// Colour RGBA8 and depth 24 / stencil 8 renderbuffers on one framebuffer, width x height pixels.
struct GLDisplayFramebuffer
{
    uint32_t framebuffer = 0;
    uint32_t colorRenderbuffer = 0;
    uint32_t depthStencilRenderbuffer = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Creates (or re-creates at a new size) the display's framebuffer; false with a logged error when
// the size is not positive or above the driver's renderbuffer limit, when there is no current
// context, or when the framebuffer is incomplete (nothing is left allocated then).
bool CreateGLDisplayFramebuffer(int width, int height, GLDisplayFramebuffer& display);
// Deletes the display's GL objects and zeroes the record; nothing for an empty record.
void DestroyGLDisplayFramebuffer(GLDisplayFramebuffer& display);
// Makes the display's framebuffer the one rendering goes to (the host's surface before a frame).
void BindGLDisplayFramebuffer(const GLDisplayFramebuffer& display);
// Clears colour, depth and stencil of the display, whatever scissor the device left; bindings are kept.
void ClearGLDisplayFramebuffer(const GLDisplayFramebuffer& display, float red, float green, float blue, float alpha);
// Reads the display's colour as RGBA8, rows top first (the image order of screenshots), into
// pixels of capacity bytes; false when capacity is below width x height x 4 or there is no context.
bool ReadGLDisplayPixels(const GLDisplayFramebuffer& display, uint8_t* pixels, size_t capacity);
// Copies the display's colour into framebuffer target (0: a window's default framebuffer) at
// targetWidth x targetHeight, scaling linearly. Windowed presentation; headless runs skip it.
void PresentGLDisplayFramebuffer(const GLDisplayFramebuffer& display, uint32_t target, int targetWidth,
                                 int targetHeight);
