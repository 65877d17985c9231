/*
 * Tracks which render targets are wanted and which are bound, and keeps a cache of framebuffer
 * objects keyed by target setup. SetPendingSetup only records a request; PrepareForRendering later
 * binds it, handles contents that need not be loaded and generates mipmaps for the target just
 * left. Clears, resolves, grabs and read-backs all go through PrepareForRendering first, so they
 * act on the requested targets. Load and store hints sit on the surfaces themselves and are reset
 * once used. Destroying a surface also removes every cached framebuffer that names it.
 */
#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/Textures/ImageOperations.h"

namespace
{
// The result has no texture, renderbuffer or format, which is how later code recognises the
// display's own surfaces; only the sample count and the marks are set.
RenderSurfaceGLES MakeBackBufferSurface(bool isColor)
{
    RenderSurfaceGLES surface;
    std::memset(&surface, 0, sizeof(surface));
    surface.samples = 1;
    surface.isColor = isColor ? 1 : 0;
    surface.isBackBuffer = 1;
    return surface;
}

RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

bool IsPlaceholder(const RenderSurfaceBase* surface)
{
    // A null slot and a placeholder are treated alike: neither has anything to attach, clear or
    // draw to.
    return surface == nullptr || (surface->flags & RenderSurfaceBase::kSurfacePlaceholder) != 0;
}

// Compares addresses, not contents. A null surface would match any setup with an empty slot, so
// callers pass a real one.
bool UsesSurface(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    if (setup.depth == surface)
        return true;
    for (int i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        if (setup.color[i] == surface)
            return true;
    return false;
}

// Colour channels and alpha of a GL pixel format, for deciding whether a copy keeps what the
// destination needs.
struct ChannelInfoGL
{
    int channels;
    bool alpha;
    bool known;
};
ChannelInfoGL ChannelsOf(uint32_t pixelFormat)
{
    // Alpha is counted apart from colour: RGBA is 3 channels plus alpha, while GL_ALPHA is 0
    // channels plus alpha. An unlisted format is marked unknown, which makes the channel test in
    // GrabFromReadFramebuffer fail.
    switch (pixelFormat)
    {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_STENCIL: return {0, false, true};
    case GL_ALPHA: return {0, true, true};
    case GL_RGB: case GL_RGB_INTEGER: return {3, false, true};
    case GL_RGBA: case GL_RGBA_INTEGER: case GL_BGRA_EXT: return {3, true, true};
    case GL_RED: case GL_RED_INTEGER: return {1, false, true};
    case GL_RG: case GL_RG_INTEGER: return {2, false, true};
    default: return {0, false, false};
    }
}

// Bytes per pixel of the image formats a read-back can fill; 0 for the others.
int ReadbackBytesPerPixel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return 1;
    case kTexFormatRGB24: return 3;
    case kTexFormatRGBA32: case kTexFormatARGB32: return 4;
    case kTexFormatARGBFloat: case kTexFormatRGBAFloat: return 16;
    case kTexFormatRGB565: return 2;
    case kTexFormatRGBAHalf: return 8;
    default: return 0;
    }
}
} // namespace

RenderSurfaceGLES& BackBufferColorSurfaceGLES()
{
    // The address stays the same for the life of the process, which matters because setups compare
    // and order surfaces by pointer.
    static RenderSurfaceGLES s_Color = MakeBackBufferSurface(true);
    return s_Color;
}

RenderSurfaceGLES& BackBufferDepthSurfaceGLES()
{
    static RenderSurfaceGLES s_Depth = MakeBackBufferSurface(false);
    return s_Depth;
}

// Orders setups for the framebuffer map. Load actions are left out on purpose of the key: two
// setups that differ only in them share one framebuffer. Comparing colorCount first ensures that
// the loop walks the same number of slots on both sides.
bool RenderTargetManagerGLES::KeyLess::operator()(const RenderTargetSetup& a, const RenderTargetSetup& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    for (int i = 0; i < a.colorCount && i < kMaxColorRenderTargets; ++i)
        if (a.color[i] != b.color[i])
            return reinterpret_cast<uintptr_t>(a.color[i]) < reinterpret_cast<uintptr_t>(b.color[i]);
    if (a.depth != b.depth)
        return reinterpret_cast<uintptr_t>(a.depth) < reinterpret_cast<uintptr_t>(b.depth);
    if (a.mipLevel != b.mipLevel)
        return a.mipLevel < b.mipLevel;
    return a.cubeFace < b.cubeFace;
}

RenderTargetManagerGLES::RenderTargetManagerGLES(GLApi& api, const GraphicsCaps& caps) : m_Api(&api), m_Caps(&caps)
{
}

RenderTargetManagerGLES::~RenderTargetManagerGLES()
{
    // Registered framebuffers were made elsewhere, so only the ones generated by
    // GetOrCreateFramebuffer are deleted here.
    for (auto& entry : m_Framebuffers)
        if (entry.second.owned)
            m_Api->DeleteFramebuffer(entry.second.framebuffer);
}

// ---- Setups ---------------------------------------------------------------------------------------------

void RenderTargetManagerGLES::SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth,
                                                    GLuint framebuffer)
{
    // The contents are copied into the static surfaces rather than their addresses taken, so
    // setups already pointing at the back buffer stay valid.
    CopyRenderSurfaceDesc(BackBufferColorSurfaceGLES(), color);
    CopyRenderSurfaceDesc(BackBufferDepthSurfaceGLES(), depth);
    BackBufferColorSurfaceGLES().isBackBuffer = BackBufferDepthSurfaceGLES().isBackBuffer = 1;
    std::memset(&m_BackBuffer, 0, sizeof(m_BackBuffer));
    m_BackBuffer.color[0] = &BackBufferColorSurfaceGLES();
    m_BackBuffer.depth = &BackBufferDepthSurfaceGLES();
    m_BackBuffer.colorCount = 1;
    // -1 means no cube face. The face is part of the map key, so this value must stay the same for
    // later lookups to find the entry.
    m_BackBuffer.cubeFace = -1;
    // Once registered, a lookup of m_BackBuffer finds this name, and GetOrCreateFramebuffer does
    // not generate an object for the display.
    RegisterFramebuffer(m_BackBuffer, framebuffer);
}

void RenderTargetManagerGLES::InitBackBuffer(RenderSurfaceGLES*& color, RenderSurfaceGLES*& depth, GLuint framebuffer)
{
    SetBackBufferSurfaces(MakeBackBufferSurface(true), MakeBackBufferSurface(false), framebuffer);
    color = &BackBufferColorSurfaceGLES();
    depth = &BackBufferDepthSurfaceGLES();
    // Active and pending start out equal, and nothing is bound here: the given framebuffer is
    // taken to be the current one.
    m_Active = m_Pending = m_BackBuffer;
    m_CurrentFramebuffer = m_PendingFramebuffer = framebuffer;
}

void RenderTargetManagerGLES::ForgetFramebuffers()
{
    // Owned entries are dropped without a GL delete, so this suits names that are already gone.
    // Registered entries stay, which keeps the back buffer reachable.
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
        it = it->second.owned ? m_Framebuffers.erase(it) : std::next(it);
    m_Prepared = false;
}

void RenderTargetManagerGLES::RegisterFramebuffer(const RenderTargetSetup& setup, GLuint framebuffer)
{
    // Not owned, so neither the destructor nor DestroySurface deletes the GL object. Registering
    // an equal setup again replaces the earlier name.
    m_Framebuffers[setup] = Entry{framebuffer, false};
}

RenderTargetSetup& RenderTargetManagerGLES::SetupOf(int which)
{
    return which == kBackBufferSetup ? m_BackBuffer : which == kPendingSetup ? m_Pending : m_Active;
}

GLuint RenderTargetManagerGLES::FramebufferOf(int which)
{
    // The pending and active names are cached beside their setups; only the back buffer goes
    // through the map.
    if (which == kPendingSetup)
        return m_PendingFramebuffer;
    if (which == kActiveSetup)
        return m_CurrentFramebuffer;
    return GetOrCreateFramebuffer(m_BackBuffer);
}

// Carries out the "do not store" hints of the active targets. It must run while their framebuffer
// is still bound, since InvalidateAttachments acts on the bound one. Each hint is reset as it is
// read, so it works once.
void RenderTargetManagerGLES::ApplyStoreHints()
{
    bool colors[kMaxColorRenderTargets] = {};
    bool any = false;
    for (int i = 0; i < m_Active.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_Active.color[i];
        if (surface != nullptr && surface->storeHint == RenderSurfaceBase::kStoreDontCare)
        {
            surface->storeHint = 0;
            colors[i] = any = true;
        }
    }
    bool depth = false;
    if (m_Active.depth != nullptr && m_Active.depth->storeHint == RenderSurfaceBase::kStoreDontCare)
    {
        m_Active.depth->storeHint = 0;
        depth = any = true;
    }
    if (any)
        InvalidateAttachments(colors, depth);
}

GLuint RenderTargetManagerGLES::SetPendingSetup(const RenderTargetSetup& setup)
{
    // The hints belong to the targets being left, so they are handled before the request changes
    // and before a framebuffer may be created.
    ApplyStoreHints();
    m_Pending = setup;
    m_Prepared = false;
    // The first colour surface gives the size, or the depth surface when there is no colour. A
    // 1024 by 512 target resets both viewport and scissor to {0, 0, 1024, 512}, so a caller
    // wanting a smaller rectangle must set it after the target.
    const RenderSurfaceBase* sized = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    const int width = sized != nullptr ? sized->width : 0, height = sized != nullptr ? sized->height : 0;
    const int rect[4] = {0, 0, width, height};
    std::memcpy(m_PendingViewport, rect, sizeof(rect));
    std::memcpy(m_PendingScissor, rect, sizeof(rect));
    // The framebuffer may be created at this point, but it becomes the bound one only in
    // PrepareForRendering.
    m_PendingFramebuffer = GetOrCreateFramebuffer(setup);
    return m_PendingFramebuffer;
}

void RenderTargetManagerGLES::SelectSetup(int which, bool contentsNotNeeded)
{
    // Works on a copy, so the stored setup keeps its load actions. The loadHint fields are written
    // through the pointers, though, and PrepareForRendering finds them there.
    RenderTargetSetup setup = SetupOf(which);
    if (contentsNotNeeded)
    {
        setup.colorLoad[0] = setup.depthLoad = RenderSurfaceBase::kLoadDontCare;
        if (setup.color[0] != nullptr)
            setup.color[0]->loadHint = RenderSurfaceBase::kLoadDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadHint = RenderSurfaceBase::kLoadDontCare;
    }
    SetPendingSetup(setup);
}

void RenderTargetManagerGLES::ApplyRect(const int pending[4], int current[4], bool scissor)
{
    // Skips the GL call when the rectangle was already sent. The cache is shared by all
    // framebuffers, as viewport and scissor are context state and survive a framebuffer change.
    if (std::memcmp(pending, current, sizeof(int) * 4) == 0)
        return;
    std::memcpy(current, pending, sizeof(int) * 4);
    if (scissor)
        GL_CALL_ON(*m_Api, glScissor)(pending[0], pending[1], pending[2], pending[3]);
    else
        GL_CALL_ON(*m_Api, glViewport)(pending[0], pending[1], pending[2], pending[3]);
}

void RenderTargetManagerGLES::BindSetup(int which)
{
    // With kActiveSetup this binds the current targets again, which ResolveDepthIntoTexture uses
    // to put them back after its blit.
    const GLuint framebuffer = FramebufferOf(which);
    m_Active = SetupOf(which);
    m_CurrentFramebuffer = framebuffer;
    // The draw-buffer list is stored in each framebuffer object, and the default framebuffer does
    // not accept attachment names, so 0 is left out.
    if (m_Api->BindFramebuffer(0, framebuffer) && framebuffer != 0 && m_Api->Caps().hasMRT)
    {
        GLenum buffers[kMaxColorRenderTargets];
        const int count = std::clamp(m_Active.colorCount, 0, int(kMaxColorRenderTargets));
        // Entry i has to be either GL_NONE or attachment i on OpenGL ES. Colours {surface,
        // placeholder, surface} give {attachment 0, none, attachment 2}; the gap is kept, not
        // closed up.
        for (int i = 0; i < count; ++i)
            buffers[i] = IsPlaceholder(m_Active.color[i]) ? GL_NONE : GLenum(GL_COLOR_ATTACHMENT0 + i);
        m_Api->SetDrawBuffers(count, buffers);
    }
    ApplyRect(m_PendingViewport, m_CurrentViewport, false);
    ApplyRect(m_PendingScissor, m_CurrentScissor, true);
}

void RenderTargetManagerGLES::ClearBits(bool color, bool depth, bool stencil, const float rgba[4], float depthValue,
                                        int stencilValue)
{
    const uint32_t bits = (color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u) |
                          (stencil ? GL_STENCIL_BUFFER_BIT : 0u);
    if (bits != 0)
        m_Api->Clear(bits, rgba, depthValue, stencilValue);
}

void RenderTargetManagerGLES::PrepareForRendering()
{
    // SetPendingSetup and ForgetFramebuffers reset the flag, so repeated calls between target
    // changes cost nothing.
    if (m_Prepared)
        return;
    // Both values must be read before BindSetup, which overwrites m_Active and the binding; they
    // tell whether the target changed and which surface may need mipmaps.
    RenderSurfaceBase* previous = m_Active.colorCount > 0 ? m_Active.color[0] : nullptr;
    const GLuint before = m_Api->GetFramebuffer(0);
    BindSetup(kPendingSetup);
    const GraphicsCapsGLES& gles = m_Api->Caps();
    // Load hints are looked at only when the framebuffer or the first colour surface changed.
    // Binding the same targets again must not throw away what was drawn into them.
    if (m_Api->GetFramebuffer(0) != before || previous != m_Active.color[0])
    {
        RenderSurfaceBase* color0 = m_Active.colorCount > 0 ? m_Active.color[0] : nullptr;
        const bool color = color0 != nullptr && color0->loadHint == RenderSurfaceBase::kLoadDontCare;
        const bool depth = m_Active.depth != nullptr && m_Active.depth->loadHint == RenderSurfaceBase::kLoadDontCare;
        if (color || depth)
        {
            if (gles.invalidateUnusedAttachments)
            {
                // Sets element 0 and leaves the rest false: only the first colour's load hint is
                // considered here.
                bool colors[kMaxColorRenderTargets] = {color};
                InvalidateAttachments(colors, depth);
            }
            if (gles.clearUnusedAttachments)
            {
                const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                // Placeholders are left out of the clear. Depth goes to 1, the far end of the
                // range, and stencil to 0 along with it.
                ClearBits(color && !IsPlaceholder(color0), depth && !IsPlaceholder(m_Active.depth),
                          depth && !IsPlaceholder(m_Active.depth), black, 1.0f, 0);
            }
            // The hints are spent; left in place, they would discard the contents again at the
            // next switch to this surface.
            if (color0 != nullptr)
                color0->loadHint = 0;
            if (m_Active.depth != nullptr)
                m_Active.depth->loadHint = 0;
        }
    }
    // Both flags are required: a surface that has mip levels but not kSurfaceGenerateMips keeps
    // the levels it has. The texture is updated after the switch, when drawing into its top level
    // has ended.
    const uint32_t generated = RenderSurfaceBase::kSurfaceMipMaps | RenderSurfaceBase::kSurfaceGenerateMips;
    if (previous != nullptr && (previous->flags & generated) == generated)
    {
        const GLuint texture = GetSurfaceTexture(*AsGLES(previous));
        if (texture != 0)
            m_Api->GenerateMipmaps(texture, AsGLES(previous)->dimension);
    }
    m_Prepared = true;
}

void RenderTargetManagerGLES::SetViewport(const int rect[4])
{
    // Before preparation the rectangle only waits, and BindSetup sends it together with the
    // framebuffer. Afterwards it takes effect at once.
    std::memcpy(m_PendingViewport, rect, sizeof(m_PendingViewport));
    if (m_Prepared)
        ApplyRect(m_PendingViewport, m_CurrentViewport, false);
}

void RenderTargetManagerGLES::SetScissor(const int rect[4])
{
    std::memcpy(m_PendingScissor, rect, sizeof(m_PendingScissor));
    if (m_Prepared)
        ApplyRect(m_PendingScissor, m_CurrentScissor, true);
}

void RenderTargetManagerGLES::ForgetCachedRects()
{
    // A zeroed cache differs from any real rectangle, so the next one is sent even if it equals
    // the last one. Needed when GL state was changed behind this class.
    std::memset(m_CurrentViewport, 0, sizeof(m_CurrentViewport));
    std::memset(m_CurrentScissor, 0, sizeof(m_CurrentScissor));
}

// ---- Clears and invalidation -------------------------------------------------------------------------------

void RenderTargetManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    // Looks at the pending setup, since the active one may still be the previous target. This has
    // to happen before PrepareForRendering, which would otherwise act on the hints. A 512 by 512
    // target with viewport {0, 0, 512, 512} qualifies; {0, 0, 256, 512} does not.
    RenderSurfaceBase* color0 = m_Pending.colorCount > 0 ? m_Pending.color[0] : nullptr;
    if (m_Api->Caps().clearUnusedAttachments && color0 != nullptr && m_PendingViewport[0] == 0 &&
        m_PendingViewport[1] == 0 && m_PendingViewport[2] == color0->width && m_PendingViewport[3] == color0->height)
    {
        // A full clear replaces the automatic one.
        color0->loadHint = 0;
        if (m_Pending.depth != nullptr)
            m_Pending.depth->loadHint = 0;
    }
    PrepareForRendering();
    // Read again because preparation may have made another setup active.
    color0 = m_Active.colorCount > 0 ? m_Active.color[0] : nullptr;
    const RenderSurfaceBase* depthSurface = m_Active.depth;
    const bool realDepth = !IsPlaceholder(depthSurface);
    // The display's depth surface may carry format 0, which says nothing about stencil, so a back
    // buffer is taken to have one. Other surfaces need a packed depth-stencil format.
    const bool stencilToo = realDepth && (depthSurface->isBackBuffer ||
                                          IsPackedDepthStencilFormat(static_cast<const RenderSurfaceGLES*>(
                                              depthSurface)->format));
    ClearBits((flags & kGfxClearColor) && !IsPlaceholder(color0), (flags & kGfxClearDepth) && realDepth,
              (flags & kGfxClearStencil) && stencilToo, color, depth, stencil);
}

void RenderTargetManagerGLES::InvalidateAttachments(const bool colors[kMaxColorRenderTargets], bool depth)
{
    // Invalidation is only a hint to the driver, so without the entry point the contents simply
    // stay.
    if (!m_Api->Caps().hasInvalidateFramebuffer)
        return;
    // The default framebuffer names its buffers GL_COLOR, GL_DEPTH and GL_STENCIL; framebuffer
    // objects use attachment names. Mixing the two is a GL error.
    const bool display = m_Api->GetFramebuffer(0) == 0;
    // Room for every colour plus the depth and stencil entries added together below.
    GLenum list[kMaxColorRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        if (colors[i])
            list[count++] = display ? GL_COLOR : GLenum(GL_COLOR_ATTACHMENT0 + i);
    if (depth)
    {
        list[count++] = display ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        list[count++] = display ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    }
    if (count > 0)
        GL_CALL_ON(*m_Api, glInvalidateFramebuffer)(GL_FRAMEBUFFER, count, list);
}

void RenderTargetManagerGLES::DiscardContents(RenderSurfaceGLES& surface)
{
    // The store hint is set only for a surface of the pending setup, because ApplyStoreHints looks
    // only at bound targets. The load hint is set in either case and acts the next time the
    // surface becomes a target.
    bool target = m_Pending.depth == &surface;
    for (int i = 0; i < m_Pending.colorCount && i < kMaxColorRenderTargets; ++i)
        target = target || m_Pending.color[i] == &surface;
    surface.storeHint = target && m_Api->Caps().hasInvalidateFramebuffer ? RenderSurfaceBase::kStoreDontCare : 0;
    surface.loadHint = RenderSurfaceBase::kLoadDontCare;
}

// ---- Framebuffers ---------------------------------------------------------------------------------------------

GLuint RenderTargetManagerGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    // Returns the cached framebuffer of an equal setup, or generates one, attaches its surfaces
    // and stores it as owned. Surfaces are found by address, so the entry stays right only as long
    // as they live; DestroySurface removes it in time.
    auto found = m_Framebuffers.find(setup);
    if (found != m_Framebuffers.end())
        return found->second.framebuffer;

    GLApi& api = *m_Api;
    const GraphicsCapsGLES& gles = api.Caps();
    // Creation can happen in the middle of other work, so the earlier binding is remembered and
    // put back at the end.
    const GLuint previous = api.GetFramebuffer(0);
    GLuint framebuffer = 0;
    GL_CALL_ON(api, glGenFramebuffers)(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    const GLenum target = GL_FRAMEBUFFER;
    const int colorCount = std::clamp(setup.colorCount, 0, int(kMaxColorRenderTargets));
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = AsGLES(setup.color[i]);
        // Skipping does not shift the later surfaces: the colour in slot 2 still goes to
        // attachment 2, matching the draw-buffer list of BindSetup.
        if (IsPlaceholder(surface))
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        const GLuint texture = GetSurfaceTexture(*surface);
        // Without a texture the surface's storage is its renderbuffer.
        if (texture == 0 || surface->format == 0)
        {
            GL_CALL_ON(api, glFramebufferRenderbuffer)(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            if (gles.resetDrawBuffersQuirk && surface->renderbuffer == 0)
            {
                const GLenum none = GL_NONE;
                api.SetDrawBuffers(1, &none);
            }
        }
        else if (surface->dimension == 4)
            GL_CALL_ON(api, glFramebufferTexture2D)(target, attachment,
                                                    GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubeFace, 0, 5),
                                                    texture, setup.mipLevel);
        else if (surface->samples > 1 && gles.hasMultisampledRenderToTexture)
        {
            // An extension entry point with no core prototype to take its type from.
            typedef void (*FramebufferTexture2DMultisample)(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei);
            // The driver keeps the multisampled pixels to itself and resolves into the texture on
            // its own, which is why NeedsResolve returns false where this is available.
            reinterpret_cast<FramebufferTexture2DMultisample>(api.Slot(kGL_glFramebufferTexture2DMultisample))(
                target, attachment, GL_TEXTURE_2D, texture, setup.mipLevel, surface->samples);
        }
        else
            GL_CALL_ON(api, glFramebufferTexture2D)(target, attachment, GL_TEXTURE_2D, texture, setup.mipLevel);
    }
    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    if (!IsPlaceholder(depth))
    {
        const GLuint texture = GetSurfaceTexture(*depth);
        const bool packed = IsPackedDepthStencilFormat(depth->format);
        if (texture != 0)
        {
            GL_CALL_ON(api, glFramebufferTexture2D)(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
            // Stencil shares the depth texture only if the format is packed and both capability
            // records allow it. Otherwise 0 is attached, leaving the framebuffer without stencil.
            const bool stencil = m_Caps->hasDepthStencilFormatTextures && packed && gles.hasPackedDepthStencil;
            GL_CALL_ON(api, glFramebufferTexture2D)(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, stencil ? texture : 0,
                                                    0);
        }
        else
        {
            // A packed renderbuffer serves both attachment points; with a depth-only format the
            // stencil point gets 0.
            GL_CALL_ON(api, glFramebufferRenderbuffer)(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            GL_CALL_ON(api, glFramebufferRenderbuffer)(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                                       packed ? depth->renderbuffer : 0);
        }
    }
    // A depth-only setup has no colour to draw to, so on drivers with this quirk the draw buffer
    // is set to none while the framebuffer is still bound.
    if (gles.resetDrawBuffersQuirk && colorCount == 0)
    {
        const GLenum none = GL_NONE;
        api.SetDrawBuffers(1, &none);
    }
    api.BindFramebuffer(0, previous);
    m_Framebuffers[setup] = Entry{framebuffer, true};
    return framebuffer;
}

GLuint RenderTargetManagerGLES::GetOrCreateColorFramebuffer(RenderSurfaceGLES* color)
{
    // A setup of one colour and no depth has a key of its own, so it does not share the
    // framebuffer of a setup pairing the same colour with depth. For a cube surface the face -1 is
    // clamped to 0 when attaching.
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.cubeFace = -1;
    return GetOrCreateFramebuffer(setup);
}

GLuint RenderTargetManagerGLES::GetOrCreateDepthFramebuffer(RenderSurfaceGLES* depth)
{
    // With no colours, the setup's key differs from any that includes the depth surface beside a
    // colour.
    RenderTargetSetup setup{};
    setup.depth = depth;
    setup.cubeFace = -1;
    return GetOrCreateFramebuffer(setup);
}

// Takes a surface out of use in a fixed order: cached framebuffers first, then the pending and
// active setups, then the GL storage, and the record last. Each step removes what still refers to
// the things freed after it. Without freeRecord the struct stays with the caller.
void RenderTargetManagerGLES::DestroySurface(RenderSurfaceGLES* surface, bool freeRecord)
{
    if (surface == nullptr)
        return;
    GLApi& api = *m_Api;
    // One surface can be part of several setups, such as colour alone and colour with depth, so
    // the whole map is searched.
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!UsesSurface(it->first, surface))
        {
            ++it;
            continue;
        }
        GLuint framebuffer = it->second.framebuffer;
        if (it->second.owned)
        {
            // Detach first: a framebuffer deleted while bound elsewhere would keep the storage alive.
            const GLuint previous = api.GetFramebuffer(0);
            // Attachments can be changed only on the bound framebuffer, hence the bind for each
            // one.
            api.BindFramebuffer(0, framebuffer);
            for (int i = 0; i < it->first.colorCount && i < kMaxColorRenderTargets; ++i)
                GL_CALL_ON(api, glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
            if (it->first.depth != nullptr)
            {
                GL_CALL_ON(api, glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                GL_CALL_ON(api, glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            }
            // If the framebuffer about to be deleted was the bound one, 0 is bound in its place,
            // so a deleted name is not bound again.
            api.BindFramebuffer(0, previous == framebuffer ? 0 : previous);
            api.DeleteFramebuffer(framebuffer);
        }
        // Registered entries are erased as well, though their GL object is left alone.
        it = m_Framebuffers.erase(it);
    }

    // Both are worked out before SetPendingSetup replaces the pending setup. If only the active
    // setup uses the surface, a newer target has already been requested, and binding that one is
    // enough, without the warning.
    const bool pending = UsesSurface(m_Pending, surface);
    const bool active = UsesSurface(m_Active, surface);
    if (pending)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // The back buffer becomes both the requested and, when the surface was bound, the bound setup:
        // neither may keep naming a framebuffer that no longer exists.
        SetPendingSetup(m_BackBuffer);
        if (active)
            BindSetup(kPendingSetup);
    }
    else if (active)
        BindSetup(kPendingSetup);

    // The texture is reached through its id, and its record goes with it. A surface has either a
    // texture or a renderbuffer, so only one of them is deleted.
    if (surface->textureID != 0)
        DestroyTextureRecord(api, surface->textureID);
    else if (surface->renderbuffer != 0)
        api.DeleteRenderbuffer(surface->renderbuffer);
    if (freeRecord)
        DeallocRenderSurface(surface);
}

// ---- Resolves ------------------------------------------------------------------------------------------------

bool RenderTargetManagerGLES::NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* target)
{
    const GraphicsCapsGLES& gles = m_Api->Caps();
    // Without multisampled renderbuffers there is nothing to resolve, and with multisampled
    // render-to-texture the driver has done it already.
    if (source == nullptr || !gles.hasMultisampleRenderbuffers || gles.hasMultisampledRenderToTexture)
        return false;
    // A mix of float and non-float formats takes the resolve path even with one sample. A null
    // target, as passed by ReadbackImage, skips this test.
    if (target != nullptr && gles.hasFramebufferBlit && IsFloatGLFormat(source->format) != IsFloatGLFormat(target->format))
        return true;
    // The samples field of a back-buffer surface does not have to match the display, so GL is
    // asked about the bound framebuffer.
    if (source->isBackBuffer)
        return m_Api->GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

void RenderTargetManagerGLES::ResolveColor(RenderSurfaceGLES& destination, RenderSurfaceGLES* source)
{
    const GraphicsCapsGLES& gles = m_Api->Caps();
    if (!gles.hasMultisampleRenderbuffers || gles.hasMultisampledRenderToTexture)
        return;
    PrepareForRendering();
    // Depth plays no part in a colour resolve, so it can be dropped beforehand. Resetting the hint
    // keeps ApplyStoreHints below from doing it twice.
    if (m_Active.depth != nullptr && m_Active.depth->storeHint == RenderSurfaceBase::kStoreDontCare)
    {
        const bool noColors[kMaxColorRenderTargets] = {};
        InvalidateAttachments(noColors, true);
        m_Active.depth->storeHint = 0;
    }
    int readIndex = m_Active.colorCount;
    // Finds the attachment holding the source; a source in slot 1 gives read-buffer index 3 + 1 =
    // 4.
    for (int i = 0; i < m_Active.colorCount && i < kMaxColorRenderTargets; ++i)
        if (m_Active.color[i] == source)
        {
            readIndex = i;
            break;
        }
    // The read-buffer table starts the colour attachments at 3.
    m_Api->ResolveFramebuffer(m_CurrentFramebuffer, 3 + readIndex, GetOrCreateColorFramebuffer(&destination),
                              destination.width, destination.height, 0);
    // Colour contents may be discarded only now, because the resolve had to read them first.
    ApplyStoreHints();
}

void RenderTargetManagerGLES::ResolveDepthIntoTexture(RenderSurfaceGLES& destination)
{
    if (!m_Api->Caps().hasFramebufferBlit)
        return;
    PrepareForRendering();
    // Read-buffer index 1 leaves the read buffer alone: depth has none.
    m_Api->ResolveFramebuffer(m_CurrentFramebuffer, 1, GetOrCreateDepthFramebuffer(&destination), destination.width,
                              destination.height, 1);
    // Makes the active framebuffer the bound one again, with its draw buffers and rectangles, so
    // that drawing can go on.
    BindSetup(kActiveSetup);
}

// ---- Grab and read-back ---------------------------------------------------------------------------------------

RenderSurfaceGLES* RenderTargetManagerGLES::ResolveIntoTemporary(RenderSurfaceGLES& source)
{
    // Copies a multisampled source into a new one-sample renderbuffer of the same size. The caller
    // owns the result and must pass it to DestroySurface with freeRecord true, which also removes
    // the framebuffer cached for it.
    GLApi& api = *m_Api;
    // CreateColorSurface takes an index into the format table, not a GL enum, so the source's GL
    // format is mapped back. A format missing from the table falls back to index 0.
    uint32_t format = source.isBackBuffer ? uint32_t(api.Caps().backBufferFormat)
                                          : api.Tables().RenderTextureFormatFromGL(source.format);
    if (format == kGLInvalidEnum)
        format = 0;
    RenderSurfaceGLES* resolved =
        CreateColorSurface(api, static_cast<int>(format), 0, 2, 0, {source.width, source.height, 1, 1, false});
    ResolveColor(*resolved, &source);
    return resolved;
}

bool RenderTargetManagerGLES::IsDisplayColorOutsideItsFramebuffer(const RenderSurfaceGLES* source)
{
    // True when the source is the display's colour, has no storage of its own, and the bound
    // framebuffer is not the one registered for the display.
    return source != nullptr && source->isBackBuffer && source->renderbuffer == 0 &&
           GetSurfaceTexture(*source) == 0 && m_CurrentFramebuffer != FramebufferOf(kBackBufferSetup);
}

void RenderTargetManagerGLES::GrabIntoTexture(RenderSurfaceGLES& destination, int x, int y, int width, int height)
{
    PrepareForRendering();
    GLApi& api = *m_Api;
    RenderSurfaceGLES* source = m_Active.colorCount > 0 ? AsGLES(m_Active.color[0]) : nullptr;
    // The display's colour has no GL object of its own: a setup pairing it with another depth surface
    // made a framebuffer without colour, so the grab reads the display's own framebuffer instead.
    const RenderTargetSetup active = m_Active;
    const GLuint activeFramebuffer = m_CurrentFramebuffer;
    const bool display = IsDisplayColorOutsideItsFramebuffer(source);
    if (display)
    {
        // ResolveColor and NeedsResolve work from the active setup and the current binding, so all
        // three are switched together for the time of the grab and put back below.
        m_Active = m_BackBuffer;
        m_CurrentFramebuffer = FramebufferOf(kBackBufferSetup);
        api.BindFramebuffer(0, m_CurrentFramebuffer);
    }
    const GLuint previousRead = api.GetFramebuffer(1);
    // Copies and pixel reads take their data from the read binding, which is separate from the
    // drawing one where the driver supports that.
    api.BindFramebuffer(1, m_CurrentFramebuffer);
    GrabFromReadFramebuffer(destination, source, x, y, width, height);
    api.BindFramebuffer(1, previousRead);
    if (display)
    {
        m_Active = active;
        m_CurrentFramebuffer = activeFramebuffer;
        api.BindFramebuffer(0, activeFramebuffer);
    }
}

// Copies a rectangle of the read framebuffer to the destination's lower left corner. It tries a
// direct texture copy, then a blit, then a trip through main memory for RGBA8 destinations, and
// logs an error if none applies. Expects GrabIntoTexture to have set the read binding.
void RenderTargetManagerGLES::GrabFromReadFramebuffer(RenderSurfaceGLES& destination, RenderSurfaceGLES* source, int x,
                                                      int y, int width, int height)
{
    GLApi& api = *m_Api;
    // The display's surface may have format 0 and is then treated as RGBA8.
    uint32_t sourceFormat = source != nullptr && source->format != 0 ? source->format : GL_RGBA8;
    const uint32_t destinationFormat = destination.format;
    const ChannelInfoGL to = ChannelsOf(GetRenderTexturePixelFormat(destinationFormat));
    // A copy can drop components but not invent them. RGBA to RGB passes (3 >= 3, no alpha
    // wanted); RGB to RGBA fails for lack of alpha, and RED to RG fails because 1 < 2.
    const auto keepsChannels = [&to](uint32_t format) {
        const ChannelInfoGL from = ChannelsOf(GetRenderTexturePixelFormat(format));
        return from.known && to.known && from.channels >= to.channels && (from.alpha || !to.alpha);
    };

    // Multisampled pixels cannot be copied: they are resolved first, straight into the destination when
    // it takes the whole source as it is.
    RenderSurfaceGLES* resolved = nullptr;
    GLuint readFramebuffer = m_CurrentFramebuffer;
    if (NeedsResolve(source, &destination))
    {
        // A resolve covers the full destination and cannot pick out a part, so the direct way
        // needs equal sizes and a rectangle starting at 0, 0.
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height &&
                           destination.width == source->width && destination.height == source->height;
        if (whole && (sourceFormat == destinationFormat || keepsChannels(sourceFormat)))
        {
            ResolveColor(destination, source);
            return;
        }
        resolved = ResolveIntoTemporary(*source);
        readFramebuffer = GetOrCreateColorFramebuffer(resolved);
        // From here on the pixels come from the temporary, whose format can differ from the
        // source's, so the choices below must use the new one.
        sourceFormat = resolved->format != 0 ? resolved->format : GL_RGBA8;
        api.BindFramebuffer(1, readFramebuffer);
    }

    // Both glCopyTexSubImage2D and glTexSubImage2D write to the texture bound here.
    api.BindTextureOnUnit(0, GetSurfaceTexture(destination), 2);
    const bool sameIntegerness = IsIntegerGLFormat(sourceFormat) == IsIntegerGLFormat(destinationFormat);
    // Equal formats are always copied directly. Different ones must both be non-float, agree on
    // being integer or not, and keep the channels the destination needs.
    const bool compatible = sourceFormat == destinationFormat ||
                            (!IsFloatGLFormat(sourceFormat) && !IsFloatGLFormat(destinationFormat) && sameIntegerness &&
                             keepsChannels(sourceFormat));
    if (compatible)
        GL_CALL_ON(api, glCopyTexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    else if (api.Caps().hasFramebufferBlit && sameIntegerness)
        api.BlitFramebuffer(readFramebuffer, 3, GetOrCreateColorFramebuffer(&destination), 0, x, y, width, height, 0, 0,
                            width, height, 0);
    else if (destinationFormat == GL_RGBA8)
    {
        // Four bytes per pixel: a 64 by 32 rectangle takes 8192 bytes. The size is computed in
        // size_t, so that large rectangles do not overflow int.
        dynamic_array<uint8_t> pixels(size_t(width) * size_t(height) * 4, kMemTempAlloc);
        GL_CALL_ON(api, glReadPixels)(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GL_CALL_ON(api, glTexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                         pixels.data());
    }
    else
        ErrorString(("Unsupported render texture format :" + std::to_string(destinationFormat)).c_str());
    if (resolved != nullptr)
    {
        // Deleting the temporary's framebuffer may unbind it; the caller restores the read binding.
        api.BindFramebuffer(1, m_CurrentFramebuffer);
        DestroySurface(resolved, true);
    }
}

// Reads a rectangle of the active colour target into an image, converting where needed. Returns
// false, before any GL call, when the image format is not supported or the rectangle is empty or
// does not fit the image.
bool RenderTargetManagerGLES::ReadbackImage(const ImageView& image, int x, int y, int width, int height,
                                            int destinationX, int destinationY)
{
    const TextureFormat format = image.GetFormat();
    const int bytesPerPixel = ReadbackBytesPerPixel(format);
    // In an image 64 pixels wide, destinationX 8 with width 56 ends exactly at the edge and fits;
    // destinationX 9 does not.
    const bool fits = destinationX >= 0 && destinationY >= 0 && destinationX + width <= image.GetWidth() &&
                      destinationY + height <= image.GetHeight();
    if (bytesPerPixel == 0 || image.IsEmpty() || width <= 0 || height <= 0 || !fits)
        return false;
    PrepareForRendering();
    GLApi& api = *m_Api;
    const GLuint previousRead = api.GetFramebuffer(1);
    // Multisampled pixels cannot be read directly: resolve them into a one-sample copy first.
    RenderSurfaceGLES* color0 = m_Active.colorCount > 0 ? AsGLES(m_Active.color[0]) : nullptr;
    RenderSurfaceGLES* resolved = nullptr;
    GLuint readFramebuffer = m_CurrentFramebuffer;
    if (NeedsResolve(color0, nullptr))
    {
        resolved = ResolveIntoTemporary(*color0);
        readFramebuffer = GetOrCreateColorFramebuffer(resolved);
    }
    api.BindFramebuffer(1, readFramebuffer);
    // GL pads rows to 4 bytes by default: three RGB24 pixels would take 12 bytes instead of 9 and
    // shift every following row.
    GL_CALL_ON(api, glPixelStorei)(GL_PACK_ALIGNMENT, 1);

    const GLTextureFormatDesc& desc = api.Tables().textureFormat[format];
    const bool floatImage = format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf ||
                            format == kTexFormatRGBAFloat;
    GLenum readFormat = GL_RGBA, readType = floatImage ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
    if (api.Caps().hasReadFormatQuery)
    {
        // The answer depends on the framebuffer bound for reading, so the query has to follow the
        // bind above.
        readFormat = static_cast<GLenum>(api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = static_cast<GLenum>(api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }
    uint8_t* target = image.GetRow(destinationY) + ptrdiff_t(destinationX) * bytesPerPixel;
    // Pixels go straight into the image only if the formats match exactly and the rectangle spans
    // the full width: rows are written one after another, so a narrower rectangle would not line
    // up with the image's rows. ARGB32 always goes through the conversion.
    if (width == image.GetWidth() && desc.pixelFormat == readFormat && desc.pixelType == readType &&
        format != kTexFormatARGB32)
    {
        GL_CALL_ON(api, glReadPixels)(x, y, width, height, readFormat, readType, target);
    }
    else
    {
        // Read in a pair every implementation accepts (RGBA bytes, or RGBA floats from float targets) and
        // convert from that: whatever the implementation's own order is (BGRA on Mesa's pbuffers), the
        // bytes are never taken for another layout.
        const bool floatRead = floatImage && (readType == GL_FLOAT || readType == api.Caps().halfFloatType);
        // A float image still gets a byte read when the framebuffer's own read type is not a float
        // one; BlitImage then converts the bytes to the image's format.
        const TextureFormat tempFormat = floatRead ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        OwnedImage temp(width, height, tempFormat);
        GL_CALL_ON(api, glReadPixels)(x, y, width, height, GL_RGBA, floatRead ? GL_FLOAT : GL_UNSIGNED_BYTE,
                                      temp.GetData());
        // The sub-image limits the write to the requested rectangle, leaving the rest of the image
        // as it was.
        BlitImage(image.GetSubImage(destinationX, destinationY, width, height), temp, kBlitCopy);
    }
    // The read binding is put back before the temporary goes, so its framebuffer is no longer
    // bound for reading when it is deleted.
    api.BindFramebuffer(1, previousRead);
    if (resolved != nullptr)
        DestroySurface(resolved, true);
    return true;
}
