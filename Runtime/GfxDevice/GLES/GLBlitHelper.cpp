/*
 * Draws a texture over the current render target with one triangle, a small shader program and
 * fixed device states. Init builds these once, Blit binds and draws them, and BlitFull and
 * BlitRect work out the texture rectangle, BlitRect also putting viewport and scissor back. One
 * helper shared by the process serves presentation: GetPresentBlitHelper builds it on first use,
 * and a new main GL context makes it forget its GL names. PreparePresentSurface uses it to copy a
 * frame surface into the given colour surface.
 */
#include "Runtime/GfxDevice/GLES/GLBlitHelper.h"

#include <cstdio>
#include <cstring>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// The xy of a vertex is already in clip space; zw is scaled, then offset: with uvOffsetAndScale
// (0.25, 0.25, 0.5, 0.5) a coordinate of 1 becomes 0.75.
const char kVertexShader[] = "precision mediump float;attribute vec4 vertex;\n"
                             "uniform vec4 uvOffsetAndScale;\n"
                             "varying vec2 texCoord;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                             "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                             "}\n";
const char kFragmentShaderFormat[] = "precision mediump float;varying vec2 texCoord;\n"
                                     "uniform sampler2D tex;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    vec4 c = texture2D(tex, texCoord);\n"
                                     "    gl_FragColor = %s;\n"
                                     "}\n";
// One triangle that covers the target: x, y, u, v.
const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
// Across the triangle u = (x + 1) / 2, so the 2 at x = 3 is 1 at the right edge of the target, x =
// 1; what lies beyond is clipped.
const uint16_t kIndices[3] = {0, 1, 2};

GLBlitHelper s_PresentHelper;
bool s_PresentForgetRegistered = false;

void ForgetPresentHelper()
{
    s_PresentHelper.Forget();
}
} // namespace

bool GLBlitHelper::Init(GLApi& api, GfxDevice& device, Mode mode)
{
    if (m_Program != 0)
        return true;
    // The longer replacement has 16 characters and takes the place of the 2 of %s, so 32 spare
    // bytes are enough.
    char fragment[sizeof(kFragmentShaderFormat) + 32];
    std::snprintf(fragment, sizeof(fragment), kFragmentShaderFormat, mode == kOpaque ? "vec4(c.rgb, 1.0)" : "c");
    GLuint vertexShader = api.CompileShader(kGLStageVertex, kVertexShader);
    GLuint fragmentShader = api.CompileShader(kGLStageFragment, fragment);
    m_Program = api.CreateProgram(vertexShader, 0, 0, 0, fragmentShader);
    // Takes effect at the next link only, so it must precede LinkProgram; Blit feeds its vertices
    // to attribute 0.
    GL_CALL_ON(api, glBindAttribLocation)(m_Program, 0, "vertex");
    api.LinkProgram(m_Program);
    // GL keeps attached shaders until the program goes, so they can be deleted once it is linked.
    api.DeleteShader(vertexShader);
    api.DeleteShader(fragmentShader);
    m_TexLocation = GL_CALL_ON(api, glGetUniformLocation)(m_Program, "tex");
    m_UVLocation = GL_CALL_ON(api, glGetUniformLocation)(m_Program, "uvOffsetAndScale");
    if (m_Program == 0)
        return false;
    m_VertexBuffer = api.CreateBuffer(kGLBufferArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    m_IndexBuffer = api.CreateBuffer(kGLBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);

    m_Depth = device.CreateDepthState(GfxDepthState(false, kFuncDisabled));
    GfxStencilState stencil; // disabled, masks 255, compare always, keep
    m_Stencil = device.CreateStencilState(stencil);
    GfxBlendState blend; // colour write mask 15, one and zero for colour and alpha
    m_Blend = device.CreateBlendState(blend);
    m_Raster = device.CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f));
    return true;
}

bool GLBlitHelper::Blit(GLApi& api, GfxDevice& device, TextureID texture, const float uvOffsetAndScale[4])
{
    for (int i = 0; i < 4; ++i)
        m_LastUV[i] = uvOffsetAndScale[i];
    if (m_Program == 0)
        return false;
    // The uniform calls below act on the current program, so this comes first.
    api.UseProgram(m_Program, false);
    api.SetVertexAttribute(0, m_VertexBuffer, kGLAttributeFloat, 4, 0, 16, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    // An unknown texture leaves 0, and the draw still runs with no texture bound to unit 0.
    GLuint name = 0;
    if (TextureIdMap* map = GetTextureIdMap())
        if (const auto* record = static_cast<const TextureRecordGLES*>(map->Find(texture)))
            name = record->name;
    api.BindTextureOnUnit(0, name, 2);
    // A bound sampler object would override the texture's own filter and wrap settings.
    if (api.Caps().hasSamplerObjects)
        api.BindSampler(0, 0);
    GL_CALL_ON(api, glUniform1i)(m_TexLocation, 0);
    GL_CALL_ON(api, glUniform4fv)(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_Blend);
    device.SetDepthState(m_Depth);
    device.SetStencilState(m_Stencil, 0);
    device.SetRasterState(m_Raster);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    api.BindElementArrayBuffer(0);
    return true;
}

bool GLBlitHelper::BlitFull(GLApi& api, GfxDevice& device, TextureID texture)
{
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    return Blit(api, device, texture, full);
}

bool GLBlitHelper::BlitRect(GLApi& api, GfxDevice& device, int sourceWidth, int sourceHeight, TextureID texture,
                            float x, float y, float width, float height, const RectInt& destinationViewport)
{
    float w = static_cast<float>(sourceWidth), h = static_cast<float>(sourceHeight);
    // A 200 by 100 source with x 50, y 25, width 100 and height 50 gives (0.25, 0.25, 0.5, 0.5).
    // The source sizes are divisors and must not be 0.
    const float uv[4] = {x / w, y / h, width / w, height / h};
    bool scissor = device.IsScissorEnabled();
    RectInt scissorRect = device.GetScissorRect();
    RectInt viewport = device.GetViewport();
    device.SetViewport(destinationViewport);
    device.DisableScissor();
    bool drawn = Blit(api, device, texture, uv);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
    return drawn;
}

void GLBlitHelper::Release(GLApi& api)
{
    if (m_Program != 0)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        api.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        api.DeleteBuffer(m_IndexBuffer);
    // DeleteProgram leaves kGLInvalidName, not 0, in m_Program; Init would take that for a built
    // program and return early, so the names are reset here.
    Forget();
}

GLBlitHelper& GetPresentBlitHelper()
{
    if (!s_PresentForgetRegistered)
        s_PresentForgetRegistered = RegisterMainGLContextCreatedCallback(&ForgetPresentHelper);
    GLApi* api = GetCurrentGLApi();
    // Until a GLApi and a device exist the helper comes back unbuilt, and its blits return false.
    if (s_PresentHelper.GetProgram() == 0 && api != nullptr && GfxDeviceExists())
        s_PresentHelper.Init(*api, *GetRealGfxDevice(), GLBlitHelper::kOpaque);
    return s_PresentHelper;
}

void ReleasePresentBlitHelper()
{
    if (GLApi* api = GetCurrentGLApi())
        s_PresentHelper.Release(*api);
    else
        s_PresentHelper.Forget();
}

void PreparePresentSurface(RenderSurfaceBase* frameSurface, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GLApi* api = GetCurrentGLApi();
    if (api == nullptr || !GfxDeviceExists())
        return;
    GfxDevice& device = *GetRealGfxDevice();
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
    // Only colour is cleared, and without a frame surface this transparent black is the result.
    // Otherwise the kOpaque blit writes alpha 1 over it.
    device.Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    if (frameSurface != nullptr)
        GetPresentBlitHelper().BlitFull(*api, device, frameSurface->textureID);
}
