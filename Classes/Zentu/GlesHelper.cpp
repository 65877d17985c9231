/*
 * Builds, presents and releases the OpenGL ES buffers of a display surface and describes them to
 * the engine as render surface records. InitRenderingGLES sets the shared capabilities first; then
 * the screen, target and depth buffers are built in that order, and WrapEngineBuffersGLES makes
 * the records from the resulting names. Per frame, PreparePresentGLES moves the picture from the
 * multisampled buffer through the optional target texture to the screen buffer, and
 * PresentScreenGLES counts it as shown. Code that binds framebuffers or renderbuffers does so
 * inside a ScopedGLContext, which puts the caller's bindings back.
 */
#include "Classes/Zentu/GlesHelper.h"

#include <cstring>

#include "Classes/Zentu/CVTextureCache.h"
#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HostRecords.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"

namespace
{
// Written by InitRenderingGLES and open to change through GetDisplaySurfaceCapabilities. Building
// and presenting both read it, so a change between the two can make them disagree about the
// buffers that exist.
DisplaySurfaceCapabilities s_DisplayCaps;
// Null until a registrar is set; framebuffers are then not registered.
DisplayFramebufferRegistrar s_DisplayRegistrar;

// An unchecked downcast: the caller has to pass a surface that really is a
// ZentuDisplaySurfaceGLES.
ZentuDisplaySurfaceGLES& AsGLES(ZentuDisplaySurfaceBase* surface)
{
    return *static_cast<ZentuDisplaySurfaceGLES*>(surface);
}

// Without a GL context (a host whose display fell back to memory) the GL objects are not made; the
// engine records still are, so the display answers its sizes.
bool HasDisplayGL()
{
    return GetMainGLContext() != nullptr;
}

// A numeric comparison, so it relies on the later interfaces having larger values than
// apiOpenGLES2.
bool AboveES2(const ZentuDisplaySurfaceBase& surface)
{
    return surface.api > apiOpenGLES2;
}

// Keeps the caller's current context (with one context on this platform it never switches) and the
// framebuffer and renderbuffer bindings: the graphics device's state cache must stay true.
class ScopedGLContext
{
public:
    explicit ScopedGLContext(void* wanted) : m_Previous(GetCurrentDisplayGLContext()), m_Wanted(wanted)
    {
        // The switch comes before the bindings are read, because the saved names have to be those
        // of the wanted context.
        if (m_Wanted != m_Previous)
            SetCurrentDisplayGLContext(m_Wanted);
        // With no current context there is nothing to query. m_Restore stays false, so the
        // destructor leaves the bindings alone too.
        if (GetCurrentDisplayGLContext() == nullptr)
            return;
        DisplayGL& gl = GL();
        // Draw and read framebuffer are saved separately because the code in these scopes binds
        // them to different objects.
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_Bindings[0]);
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_Bindings[1]);
        gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &m_Bindings[2]);
        m_Restore = true;
    }
    // A Metal surface is not a ZentuDisplaySurfaceGLES, so its context field must not be read;
    // taking the current context instead means that nothing is switched.
    explicit ScopedGLContext(const ZentuDisplaySurfaceBase* surface)
        : ScopedGLContext(surface->api == apiMetal ? GetCurrentDisplayGLContext()
                                                   : static_cast<const ZentuDisplaySurfaceGLES*>(surface)->context)
    {
    }
    // Works backwards: the bindings are restored while the wanted context is still current, and
    // only then does the previous context return.
    ~ScopedGLContext()
    {
        if (m_Restore)
        {
            // A caller's framebuffer deleted inside the scope (a display rebuilt while the engine had it
            // bound) comes back as an empty object under the name the caller's cache still holds.
            DisplayGL& gl = GL();
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_Bindings[0]));
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_Bindings[1]));
            gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(m_Bindings[2]));
        }
        if (m_Previous != m_Wanted)
            SetCurrentDisplayGLContext(m_Previous);
    }
    // A copy would restore the bindings a second time, possibly after other code had changed them.
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

private:
    void* m_Previous;
    void* m_Wanted;
    // Draw framebuffer, read framebuffer and renderbuffer, in that order.
    GLint m_Bindings[3] = {0, 0, 0};
    bool m_Restore = false;
};

// Name 0 stands for no object. Resetting the caller's variable lets release functions run
// repeatedly, or on a surface that was never built, without deleting a name twice.
void DeleteRenderbufferName(uint32_t& name)
{
    if (name == 0)
        return;
    GL().DeleteRenderbuffers(1, &name);
    CHECK_GL();
    name = 0;
}

// Deletes only the framebuffer object; the textures and renderbuffers attached to it have to be
// released on their own.
void DeleteFramebufferName(uint32_t& name)
{
    if (name == 0)
        return;
    GL().DeleteFramebuffers(1, &name);
    CHECK_GL();
    name = 0;
}

// Multisampled storage of the bound renderbuffer: the core call above ES 2, else the Apple call where
// the driver has it. Nothing is allocated otherwise, which leaves the framebuffer incomplete.
void MultisampleStorage(const ZentuDisplaySurfaceBase& s, uint32_t format)
{
    DisplayGL& gl = GL();
    if (AboveES2(s))
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, s.sampleCount, format, GLsizei(s.targetWidth),
                                          GLsizei(s.targetHeight));
    else if (gl.RenderbufferStorageMultisampleAPPLE != nullptr)
        gl.RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER, s.sampleCount, format, GLsizei(s.targetWidth),
                                               GLsizei(s.targetHeight));
    CHECK_GL();
}

// Tells the driver that the attachments' contents are no longer needed, which spares it storing
// them. Where an ES 2 driver has no such call nothing happens, and the picture is the same.
void DiscardAttachments(const ZentuDisplaySurfaceBase& s, GLenum target, int count, const GLenum* attachments)
{
    DisplayGL& gl = GL();
    if (AboveES2(s))
        gl.InvalidateFramebuffer(target, count, attachments);
    else if (gl.DiscardFramebufferEXT != nullptr)
        gl.DiscardFramebufferEXT(target, count, attachments);
    CHECK_GL();
}

// Fills a record that refers to a GL renderbuffer the display already has. A given record is
// rewritten in place, so pointers to it stay valid across a rebuild; null allocates a new one. A
// renderbuffer name of 0 is used for colour held in the target texture or when there is no GL
// context.
RenderSurfaceGLES* WrapGLObjectsAsRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t renderbuffer,
                                                uint32_t format, uint32_t width, uint32_t height, int samples)
{
    RenderSurfaceGLES* record =
        existing != nullptr ? static_cast<RenderSurfaceGLES*>(existing) : AllocRenderSurface(isColor);
    record->textureID = 0;
    record->width = int32_t(width);
    record->height = int32_t(height);
    record->depth = 1;
    // A count of 0 or less is stored as 1, so the record describes a single-sampled surface.
    record->samples = samples < 1 ? 1 : samples;
    record->flags = 0;
    record->isColor = isColor ? 1 : 0;
    record->isBackBuffer = 1;
    record->renderbuffer = renderbuffer;
    record->format = format;
    record->dimension = 2;
    return record;
}

// For depth records that have no renderbuffer of the display behind them, as opposed to the
// wrapping function above.
RenderSurfaceGLES* CreateDisplayRenderSurface(bool isColor, uint32_t width, uint32_t height, int samples)
{
    return CreateDisplaySurface(isColor,
                                RenderSurfaceSizeGLES{int(width), int(height), 1, samples < 1 ? 1 : samples, true});
}

// Accepts a record that was never made and nulls the caller's pointer, so the same field can be
// destroyed again or refilled.
void DestroyDisplayRenderSurface(RenderSurfaceBase*& record)
{
    if (record == nullptr)
        return;
    DeallocRenderSurface(static_cast<RenderSurfaceGLES*>(record));
    record = nullptr;
}

void RegisterDisplayFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (s_DisplayRegistrar != nullptr)
        s_DisplayRegistrar(color, depth, framebuffer);
}
} // namespace

DisplaySurfaceCapabilities& GetDisplaySurfaceCapabilities()
{
    return s_DisplayCaps;
}

void SetDisplayFramebufferRegistrar(DisplayFramebufferRegistrar registrar)
{
    s_DisplayRegistrar = registrar;
}

// Takes one error per call, as glGetError does, and answers it; 0 means no error or no context.
// GL_INVALID_OPERATION, for example, prints as 0x0502. Calling it right after a GL call keeps the
// printed place close to the cause.
uint32_t ReportGLError(const char* file, int line)
{
    if (GetMainGLContext() == nullptr)
        return 0;
    const GLenum error = GL().GetError();
    if (error != GL_NO_ERROR)
        PrintToConsole("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), file, line);
    return error;
}

// Compares whole names one by one rather than searching a joined string, so a name that is merely
// the beginning of a longer one does not match.
bool IsGLESExtensionSupported(const char* name)
{
    if (GetMainGLContext() == nullptr)
        return false;
    DisplayGL& gl = GL();
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Has to run before display buffers are built, since they read the capabilities set here. Any
// interface other than ES 2 or ES 3, such as Metal, throws.
void InitRenderingGLES()
{
    const int api = ZentuSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        throw ShellAssertionFailure("api == apiOpenGLES2 || api == apiOpenGLES3");
    GL();
    // On ES 2 these three abilities depend on extensions. ES 3 has framebuffer invalidation,
    // multisampled renderbuffers and packed depth-stencil in its core, so there all three are
    // simply true.
    if (api == apiOpenGLES2)
    {
        s_DisplayCaps.discardSupported = IsGLESExtensionSupported("GL_EXT_discard_framebuffer");
        s_DisplayCaps.msaaSupported = IsGLESExtensionSupported("GL_APPLE_framebuffer_multisample");
        s_DisplayCaps.packedDepthStencilSupported = IsGLESExtensionSupported("GL_OES_packed_depth_stencil");
    }
    else
        s_DisplayCaps = DisplaySurfaceCapabilities{true, true, true};
}

// Makes no new context: the given one comes back, or the main one for null, so the caller does not
// own a separate object.
void* NewSharedGLContext(void* context)
{
    return context != nullptr ? context : GetMainGLContext();
}

// Null releases the main context and the main context's own pointer acquires it. Any other pointer
// is ignored and leaves the current context as it was.
void SetCurrentDisplayGLContext(void* context)
{
    if (context == nullptr)
        ReleaseMainGLContext();
    else if (context == GetMainGLContext())
        AcquireMainGLContext();
}

void* GetCurrentDisplayGLContext()
{
    return GetCurrentGLContext();
}

// Creates the renderbuffer that is finally shown and the framebuffer around it. The old pair is
// released first, so calling this again after a size change leaks nothing. That release can also
// delete the depth buffer, so the depth buffer has to be built again afterwards.
void BuildScreenBufferGLES(ZentuDisplaySurfaceBase* base)
{
    ReleaseScreenBufferGLES(base);
    if (!HasDisplayGL())
        return;
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    ScopedGLContext scope(base);
    DisplayGL& gl = GL();
    s.layer->opaque = true;
    s.layer->retainedBacking = false;
    s.layer->colorFormat = GL_RGBA8_OES;
    // The multisampled buffer and the engine records take their format from this field, which is
    // why the screen buffer is built before them.
    s.colorInternalFormat = GL_RGBA8_OES;
    gl.GenRenderbuffers(1, &s.screenRenderbuffer);
    CHECK_GL();
    gl.BindRenderbuffer(GL_RENDERBUFFER, s.screenRenderbuffer);
    CHECK_GL();
    // The layer's storage: the view's pixels.
    const host::HostView* view = s.layer->view;
    // Without a view the storage is 1 by 1, because an attachment of zero size would make the
    // framebuffer incomplete.
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, view != nullptr ? view->widthPixels : 1,
                           view != nullptr ? view->heightPixels : 1);
    CHECK_GL();
    gl.GenFramebuffers(1, &s.screenFramebuffer);
    CHECK_GL();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.screenFramebuffer);
    CHECK_GL();
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.screenRenderbuffer);
    CHECK_GL();
}

// Returns early without a GL context, as there are then no GL objects to delete. Names already 0
// are skipped, so this also works on a surface that has not been built.
void ReleaseScreenBufferGLES(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    if (!HasDisplayGL())
        return;
    ScopedGLContext scope(base);
    DisplayGL& gl = GL();
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    CHECK_GL();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    CHECK_GL();
    DeleteRenderbufferName(s.screenRenderbuffer);
    // Without a target or multisampled framebuffer the depth buffer hangs on the screen framebuffer.
    if (s.targetFramebuffer == 0 && s.msaaFramebuffer == 0)
        DeleteRenderbufferName(s.depthRenderbuffer);
    DeleteFramebufferName(s.screenFramebuffer);
}

// Makes up to two things, independently of each other: a texture to render into when the surface
// needs an offscreen target, and a multisampled buffer when more than one sample is wanted. With
// neither, the engine draws straight into the screen framebuffer.
void BuildTargetBuffersGLES(ZentuDisplaySurfaceBase* base)
{
    ReleaseTargetBuffersGLES(base);
    if (!HasDisplayGL())
        return;
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    ScopedGLContext scope(base);
    DisplayGL& gl = GL();
    if (NeedsOffscreenTarget(s))
    {
        GLint previous = 0;
        // ScopedGLContext does not cover the texture binding, so it is saved here and put back
        // once the target is finished.
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        // In the first case the texture belongs to a cache and comes with its image buffer; in the
        // second it is a plain GL texture that this surface owns and deletes itself.
        if (s.cvBackedTarget)
        {
            s.cvTextureCache = NewCVTextureCache();
            s.cvTextureCacheTexture =
                NewCVBackedTexture(s.cvTextureCache, s.targetWidth, s.targetHeight, &s.cvImageBuffer);
            s.targetColorRT = uint32_t(uintptr_t(NativeTextureFromCVTexture(s.cvTextureCacheTexture)));
        }
        else
        {
            gl.GenTextures(1, &s.targetColorRT);
            CHECK_GL();
        }
        gl.BindTexture(GL_TEXTURE_2D, s.targetColorRT);
        CHECK_GL();
        // The default minifying filter expects mipmaps, and a texture with level 0 only would
        // count as incomplete. Clamping to the edge is also what ES 2 requires for sizes that are
        // not powers of two.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        CHECK_GL();
        // A texture from the cache already has its storage. A plain one gets it here, and the null
        // pointer leaves the contents undefined until something is drawn.
        if (s.cvTextureCache == nullptr)
        {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(s.targetWidth), GLsizei(s.targetHeight), 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, nullptr);
            CHECK_GL();
        }
        gl.GenFramebuffers(1, &s.targetFramebuffer);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.targetFramebuffer);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.targetColorRT, 0);
        CHECK_GL();
        gl.BindTexture(GL_TEXTURE_2D, GLuint(previous));
        CHECK_GL();
    }
    // A count of 0 or 1 means no anti-aliasing and makes no multisampled buffer.
    if (s_DisplayCaps.msaaSupported && s.sampleCount > 1)
    {
        gl.GenRenderbuffers(1, &s.msaaRenderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, s.msaaRenderbuffer);
        gl.GenFramebuffers(1, &s.msaaFramebuffer);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.msaaFramebuffer);
        CHECK_GL();
        MultisampleStorage(s, s.colorInternalFormat);
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.msaaRenderbuffer);
        CHECK_GL();
        // This check also catches the case where MultisampleStorage had no call to allocate with.
        if (gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            // No multisampled storage from this driver: render the display without anti-aliasing
            // rather than into a framebuffer that draws nothing.
            PrintToConsole("Display: %d-sample anti-aliasing is not available; rendering without it\n", s.sampleCount);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            DeleteFramebufferName(s.msaaFramebuffer);
            DeleteRenderbufferName(s.msaaRenderbuffer);
            // The depth buffer is built after this and reads the count: with 0 it takes
            // single-sampled storage, which matches the colour buffer that is left. Presenting
            // skips its resolve step for the same reason.
            s.sampleCount = 0;
        }
    }
}

// Undoes BuildTargetBuffersGLES for both kinds of target and for the multisampled buffer. The
// depth buffer is not touched here, although it may have been attached to one of these
// framebuffers.
void ReleaseTargetBuffersGLES(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    if (!HasDisplayGL())
        return;
    ScopedGLContext scope(base);
    DisplayGL& gl = GL();
    // The cache texture owns its GL name, which goes with ReleaseCVTexture below; only a name made
    // by GenTextures is deleted here.
    if (s.targetColorRT != 0 && s.cvTextureCacheTexture == nullptr)
    {
        gl.DeleteTextures(1, &s.targetColorRT);
        CHECK_GL();
    }
    s.targetColorRT = 0;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    CHECK_GL();
    // The texture is released before the image buffer and the cache it was made from.
    ReleaseCVTexture(s.cvTextureCacheTexture);
    ReleaseCVPixelBuffer(s.cvImageBuffer);
    ReleaseCVTextureCache(s.cvTextureCache);
    s.cvTextureCacheTexture = nullptr;
    s.cvImageBuffer = nullptr;
    s.cvTextureCache = nullptr;
    DeleteFramebufferName(s.targetFramebuffer);
    DeleteRenderbufferName(s.msaaRenderbuffer);
    DeleteFramebufferName(s.msaaFramebuffer);
}

// Has to follow the screen and target buffers, because it attaches the depth buffer to whichever
// framebuffer they left for rendering and uses the sample count they settled on.
void BuildDepthBufferGLES(ZentuDisplaySurfaceBase* base)
{
    ReleaseDepthBufferGLES(base);
    if (!HasDisplayGL())
        return;
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    // The name stays 0 in this case, which WrapEngineBuffersGLES takes as the sign to create a
    // depth record of its own.
    if (s.noDepthAndStencil != 0)
        return;
    ScopedGLContext scope(base);
    DisplayGL& gl = GL();
    // The packed format holds depth and stencil together. Without it there is depth only, and no
    // stencil attachment is made below.
    s.depthInternalFormat =
        s_DisplayCaps.packedDepthStencilSupported ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT24_OES;
    gl.GenRenderbuffers(1, &s.depthRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s.depthRenderbuffer);
    CHECK_GL();
    // The sample count has to match the colour attachment's, or the framebuffer would be
    // incomplete; hence the same test as for the multisampled colour buffer.
    if (!s_DisplayCaps.msaaSupported || s.sampleCount <= 1)
    {
        gl.RenderbufferStorage(GL_RENDERBUFFER, s.depthInternalFormat, GLsizei(s.targetWidth), GLsizei(s.targetHeight));
        CHECK_GL();
    }
    else
        MultisampleStorage(s, s.depthInternalFormat);
    // The same choice as in GetDisplayRenderFramebufferGLES; if the two differed, the engine would
    // render into a framebuffer without this depth buffer.
    const uint32_t framebuffer = s.msaaFramebuffer != 0     ? s.msaaFramebuffer
                                 : s.targetFramebuffer != 0 ? s.targetFramebuffer
                                                            : s.screenFramebuffer;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depthRenderbuffer);
    // One packed renderbuffer serves both attachment points.
    if (s_DisplayCaps.packedDepthStencilSupported)
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depthRenderbuffer);
    CHECK_GL();
}

// Does nothing when ReleaseScreenBufferGLES has already deleted the buffer, since the name is then
// 0.
void ReleaseDepthBufferGLES(ZentuDisplaySurfaceBase* base)
{
    if (!HasDisplayGL())
        return;
    ScopedGLContext scope(base);
    DeleteRenderbufferName(AsGLES(base).depthRenderbuffer);
}

// Picks the framebuffer the engine draws into: multisampled first, then the target texture, then
// the screen. With 4 samples and an offscreen target this is the multisampled one, and the picture
// reaches the other two when it is presented.
uint32_t GetDisplayRenderFramebufferGLES(const ZentuDisplaySurfaceGLES& s)
{
    return s.msaaFramebuffer != 0     ? s.msaaFramebuffer
           : s.targetFramebuffer != 0 ? s.targetFramebuffer
                                      : s.screenFramebuffer;
}

// Describes the finished buffers to the engine, so it has to run again after any of them is
// rebuilt. It also works without a GL context: the names are then 0 and the records still carry
// the sizes. With 4 samples, a 1280x720 target and a 1920x1080 screen, the render records are
// 1280x720 with 4 samples, the system records 1920x1080 with 1, and the resolve record 1280x720
// with 1.
void WrapEngineBuffersGLES(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    // The engine renders into the multisampled renderbuffer, else the target texture, else the screen.
    const uint32_t colorRenderbuffer = s.msaaFramebuffer != 0     ? s.msaaRenderbuffer
                                       : s.targetFramebuffer != 0 ? 0
                                                                  : s.screenRenderbuffer;
    const int samples = s.msaaFramebuffer != 0 ? s.sampleCount : 1;
    s.renderColorBuffer = WrapGLObjectsAsRenderSurface(s.renderColorBuffer, true, colorRenderbuffer,
                                                       s.colorInternalFormat, s.targetWidth, s.targetHeight, samples);
    if (s.depthRenderbuffer != 0)
        s.renderDepthBuffer =
            WrapGLObjectsAsRenderSurface(s.renderDepthBuffer, false, s.depthRenderbuffer, s.depthInternalFormat,
                                         s.targetWidth, s.targetHeight, samples);
    else
    {
        // The old record may describe a depth renderbuffer that is gone, so it is replaced rather
        // than rewritten.
        DestroyDisplayRenderSurface(s.renderDepthBuffer);
        s.renderDepthBuffer = CreateDisplayRenderSurface(false, s.targetWidth, s.targetHeight, samples);
    }
    // Ties the colour and depth records to their GL framebuffer, so both have to be ready by now.
    RegisterDisplayFramebufferGLES(s.renderColorBuffer, s.renderDepthBuffer, GetDisplayRenderFramebufferGLES(s));

    // Unlike the render records these are made anew each time, and they stay null when the engine
    // draws directly to the screen.
    DestroyDisplayRenderSurface(s.systemColorBuffer);
    DestroyDisplayRenderSurface(s.systemDepthBuffer);
    DestroyDisplayRenderSurface(s.resolveTargetBuffer);
    if (s.msaaFramebuffer != 0 || s.targetFramebuffer != 0)
    {
        s.systemColorBuffer = WrapGLObjectsAsRenderSurface(nullptr, true, s.screenRenderbuffer, s.colorInternalFormat,
                                                           s.screenWidth, s.screenHeight, 1);
        s.systemDepthBuffer = CreateDisplayRenderSurface(false, s.screenWidth, s.screenHeight, 1);
        RegisterDisplayFramebufferGLES(s.systemColorBuffer, s.systemDepthBuffer, s.screenFramebuffer);
        // Only with both buffers is there a step in between, where the samples are resolved into
        // the target texture before scaling. The renderbuffer name is 0 because the destination is
        // a texture.
        if (s.msaaFramebuffer != 0 && s.targetFramebuffer != 0)
            s.resolveTargetBuffer =
                WrapGLObjectsAsRenderSurface(nullptr, true, 0, s.colorInternalFormat, s.targetWidth, s.targetHeight, 1);
    }
}

// Drops the records and nulls the five pointers. The GL names kept in the surface are left for the
// release functions of the individual buffers.
void ReleaseEngineBuffersGLES(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    DestroyDisplayRenderSurface(s.renderColorBuffer);
    DestroyDisplayRenderSurface(s.systemColorBuffer);
    DestroyDisplayRenderSurface(s.renderDepthBuffer);
    DestroyDisplayRenderSurface(s.systemDepthBuffer);
    DestroyDisplayRenderSurface(s.resolveTargetBuffer);
}

// Brings the finished frame into the screen framebuffer in up to three stages: resolve the
// samples, scale the target onto the screen, then discard what is no longer needed. The order
// matters, since each stage reads what the one before it wrote.
void PreparePresentGLES(ZentuDisplaySurfaceBase* base)
{
    if (!HasDisplayGL())
        return;
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    DisplayGL& gl = GL();
    {
        ScopedGLContext scope(base);
        if (s_DisplayCaps.msaaSupported && s.sampleCount > 1 && s.msaaFramebuffer != 0)
        {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.msaaFramebuffer);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER,
                               s.targetFramebuffer != 0 ? s.targetFramebuffer : s.screenFramebuffer);
            CHECK_GL();
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            // Depth and stencil have done their work once the frame is drawn, so they are dropped
            // before the resolve. Colour must stay, as the resolve reads it next.
            DiscardAttachments(s, GL_READ_FRAMEBUFFER, 2, depthStencil);
            const GLint w = GLint(s.targetWidth);
            const GLint h = GLint(s.targetHeight);
            // A resolving blit has to use equal source and destination rectangles, so it cannot
            // scale as well; fitting the picture to the screen is left to the next stage. The
            // Apple call takes no rectangles and works on the two framebuffers bound above.
            if (AboveES2(s))
                gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            else if (gl.ResolveMultisampleFramebufferAPPLE != nullptr)
                gl.ResolveMultisampleFramebufferAPPLE();
            CHECK_GL();
        }
    }
    if (s.targetColorRT != 0)
    {
        // The main display's context is preferred here, and the surface's own serves when there is
        // none.
        void* mainContext = AppGetMainDisplayContext();
        ScopedGLContext scope(mainContext != nullptr ? mainContext : s.context);
        // Fails if a target texture exists but WrapEngineBuffersGLES has not made the screen's
        // records.
        if (s.systemColorBuffer == nullptr || s.systemDepthBuffer == nullptr)
            throw ShellAssertionFailure("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // The target is scaled onto the whole screen.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.targetFramebuffer);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.screenFramebuffer);
        // The sizes may differ, so the blit filters linearly: a 1280x720 target is enlarged 1.5
        // times in each direction for a 1920x1080 screen.
        gl.BlitFramebuffer(0, 0, GLint(s.targetWidth), GLint(s.targetHeight), 0, 0, GLint(s.screenWidth),
                           GLint(s.screenHeight), GL_COLOR_BUFFER_BIT, GL_LINEAR);
        CHECK_GL();
    }
    // Comes after both copies, because the contents of a discarded attachment are undefined from
    // then on.
    if (s_DisplayCaps.discardSupported)
    {
        ScopedGLContext scope(base);
        // Colour has to stay first: the last call below passes all + 1 with a count of 2, which
        // discards the screen's depth and stencil but keeps the picture about to be shown.
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (s.msaaFramebuffer != 0)
        {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.msaaFramebuffer);
            DiscardAttachments(s, GL_READ_FRAMEBUFFER, 3, all);
        }
        if (s.targetFramebuffer != 0)
        {
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.targetFramebuffer);
            DiscardAttachments(s, GL_FRAMEBUFFER, 3, all);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, s.screenFramebuffer);
        DiscardAttachments(s, GL_FRAMEBUFFER, 2, all + 1);
    }
}

// Expects PreparePresentGLES to have filled the screen buffer. A surface without a context or a
// screen renderbuffer has nothing to show, and its count does not rise.
void PresentScreenGLES(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceGLES& s = AsGLES(base);
    if (s.context == nullptr || s.screenRenderbuffer == 0)
        return;
    ScopedGLContext scope(base);
    GL().BindRenderbuffer(GL_RENDERBUFFER, s.screenRenderbuffer);
    CHECK_GL();
    // The frame is marked as presented by this count alone; no buffers are swapped here.
    ++s.layer->presentCount;
}
