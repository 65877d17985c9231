#pragma once
// RenderTargetManagerGLES: the render targets of one GL context. It owns the cache of framebuffer
// objects keyed by the bound surfaces (colour count, colour surfaces, depth surface, mip level, cube
// face), knows the setup that is requested (pending) and the one really bound (active), and makes the
// pending one real lazily: SetPendingSetup only records it and finds or creates its framebuffer;
// PrepareForRendering, which every clear, draw, grab and read-back calls first, binds it, applies the
// deferred viewport and scissor, and invalidates or clears the attachments whose contents are not
// needed. A run of SetPendingSetup calls without drawing costs no GL call beyond making each distinct
// framebuffer once.
//
// One manager per GL context record; GL context thread only. The two back-buffer surface records are
// process-wide (BackBufferColorSurfaceGLES / BackBufferDepthSurfaceGLES).
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageView.h"

// The display's surfaces until the application shell registers its own: zero-sized, one sample,
// isBackBuffer set.
RenderSurfaceGLES& BackBufferColorSurfaceGLES();
RenderSurfaceGLES& BackBufferDepthSurfaceGLES();

class RenderTargetManagerGLES
{
public:
    enum Which
    {
        kBackBufferSetup = 0,
        kPendingSetup = 1,
        kActiveSetup = 2,
    };

    explicit RenderTargetManagerGLES(GLApi& api, const GraphicsCaps& caps = GetGraphicsCaps());
    // Deletes the framebuffers it made (not the registered ones).
    ~RenderTargetManagerGLES();
    RenderTargetManagerGLES(const RenderTargetManagerGLES&) = delete;
    RenderTargetManagerGLES& operator=(const RenderTargetManagerGLES&) = delete;

    // The back-buffer setup over the process-wide surfaces, bound to the display's framebuffer; it also
    // becomes the active and pending setup.
    void InitBackBuffer(RenderSurfaceGLES*& color, RenderSurfaceGLES*& depth, GLuint framebuffer);
    // The display's records copied into the process-wide ones, mapped to its framebuffer.
    void SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth, GLuint framebuffer);
    // Maps a setup to a framebuffer made elsewhere (never deleted here).
    void RegisterFramebuffer(const RenderTargetSetup& setup, GLuint framebuffer);

    GLuint SetPendingSetup(const RenderTargetSetup& setup);
    // contentsNotNeeded: the setup's colour 0 and depth are to be cleared or invalidated, not loaded.
    void SelectSetup(int which, bool contentsNotNeeded);
    void BindSetup(int which);
    void PrepareForRendering();

    // x, y, width, height; applied at once when prepared (unchanged rectangles send nothing).
    void SetViewport(const int rect[4]);
    void SetScissor(const int rect[4]);
    void ForgetCachedRects();
    // The next PrepareForRendering binds the pending setup and sends viewport and scissor again (GL
    // state may have changed behind the manager).
    void ForgetPrepared() { m_Prepared = false; }
    // After a context loss: forgets every framebuffer it made without deleting it (the names died with
    // the context); the back buffer stays registered.
    void ForgetFramebuffers();

    // flags: kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    // On the bound framebuffer; only where invalidation is supported.
    void InvalidateAttachments(const bool colors[kMaxColorRenderTargets], bool depth);
    void DiscardContents(RenderSurfaceGLES& surface);

    // Resolves the bound multisampled colour source into destination (only with multisample
    // renderbuffers and without multisampled render-to-texture, where a resolve is a separate step).
    void ResolveColor(RenderSurfaceGLES& destination, RenderSurfaceGLES* source);
    // Copies the bound depth into the destination depth surface (framebuffer blits only).
    void ResolveDepthIntoTexture(RenderSurfaceGLES& destination);
    // A resolve is needed before source's pixels can be read or sampled (target: where they go, or null).
    bool NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* target);

    // Copies a rectangle of the current target into the destination's texture at (0, 0), through a
    // resolve when the target is multisampled. Logs "Unsupported render texture format :%d" when the
    // formats cannot be copied and the destination is not RGBA 8-bit.
    void GrabIntoTexture(RenderSurfaceGLES& destination, int x, int y, int width, int height);
    // Reads a rectangle of the current target into image at (destinationX, destinationY), converting
    // from what GL really hands back. False, nothing written, for an image format it cannot fill.
    bool ReadbackImage(const ImageView& image, int x, int y, int width, int height, int destinationX,
                       int destinationY);

    // Deletes every cached framebuffer that uses the surface, leaves it if it is a target (error
    // "RenderTexture warning: Destroying active render texture. Switching to main context."), then
    // deletes its texture or renderbuffer; with freeRecord, frees the record too.
    void DestroySurface(RenderSurfaceGLES* surface, bool freeRecord);

    GLuint GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    GLuint GetOrCreateColorFramebuffer(RenderSurfaceGLES* color);
    GLuint GetOrCreateDepthFramebuffer(RenderSurfaceGLES* depth);

    const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
    const RenderTargetSetup& GetBackBufferSetup() const { return m_BackBuffer; }
    GLuint GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    GLuint GetPendingFramebuffer() const { return m_PendingFramebuffer; }
    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }
    bool IsPrepared() const { return m_Prepared; }

private:
    struct KeyLess
    {
        bool operator()(const RenderTargetSetup& a, const RenderTargetSetup& b) const;
    };
    struct Entry
    {
        GLuint framebuffer;
        bool owned;
    };

    RenderTargetSetup& SetupOf(int which);
    GLuint FramebufferOf(int which);
    void ApplyStoreHints();
    // A one-sample copy of source (bound and multisampled), made with a new texture; the caller destroys it.
    RenderSurfaceGLES* ResolveIntoTemporary(RenderSurfaceGLES& source);
    bool IsDisplayColorOutsideItsFramebuffer(const RenderSurfaceGLES* source);
    // With the source's framebuffer bound for reading.
    void GrabFromReadFramebuffer(RenderSurfaceGLES& destination, RenderSurfaceGLES* source, int x, int y, int width,
                                 int height);
    void ApplyRect(const int pending[4], int current[4], bool scissor);
    void ClearBits(bool color, bool depth, bool stencil, const float rgba[4], float depthValue, int stencilValue);

    GLApi* m_Api;
    const GraphicsCaps* m_Caps;
    std::map<RenderTargetSetup, Entry, KeyLess> m_Framebuffers;
    RenderTargetSetup m_BackBuffer{};
    RenderTargetSetup m_Active{};
    RenderTargetSetup m_Pending{};
    GLuint m_CurrentFramebuffer = 0;
    GLuint m_PendingFramebuffer = 0;
    int m_CurrentViewport[4] = {};
    int m_CurrentScissor[4] = {};
    int m_PendingViewport[4] = {};
    int m_PendingScissor[4] = {};
    bool m_Prepared = false;
};
