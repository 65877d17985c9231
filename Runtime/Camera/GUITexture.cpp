/*
 * Draws a texture as a coloured rectangle, either for a GUITexture element or directly through
 * DrawTexture. Both routes build a grid of positions and texture coordinates, set the texture and
 * its scale on a material, then write one vertex chunk that every pass reuses. The default
 * material and the vertex declaration are shared by all draws and built on demand. An element also
 * remembers its texture's size and mip limit, and compares them with the live values at each
 * render before it uses them.
 */
#include "Runtime/Camera/GUITexture.h"

#include <cstring>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/GUITextureGeometry.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SavedPropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
constexpr TransferMetaFlags kGUITextureFieldMetaFlags = 2048;

// Held by instance ID rather than by pointer, so each use looks the material up again and a failed
// lookup leads to a new one.
PPtr<Material> s_GUITextureMaterial;
// The declaration of the 24-byte quad vertex (position, colour, first texture coordinate) per pass.
VertexDeclaration* s_GUITextureDeclaration = nullptr;
// The device that supplied the declaration; a different device address makes GUITextureDeclaration
// fetch a new one.
GfxDevice* s_GUITextureDeclarationDevice = nullptr;

// Runs as the class's cleanup hook. It only forgets the shared references, so that a later use
// builds them afresh; nothing is destroyed here.
void CleanupGUITextureClass()
{
    s_GUITextureMaterial = PPtr<Material>();
    s_GUITextureDeclaration = nullptr;
    s_GUITextureDeclarationDevice = nullptr;
}

VertexDeclaration* GUITextureDeclaration(GfxDevice& device)
{
    if (s_GUITextureDeclarationDevice != &device)
    {
        VertexChannelLayout layout;
        // Channels other than the three set below must read as zero, since the local layout starts
        // out uninitialised.
        std::memset(&layout, 0, sizeof(layout));
        // The offsets follow the field order of GUITextureVertex: three position floats take bytes
        // 0 to 11, the packed colour 12 to 15 and two coordinate floats 16 to 23. Change the
        // vertex and this layout together.
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
        s_GUITextureDeclaration = device.GetVertexDeclaration(layout);
        s_GUITextureDeclarationDevice = &device;
    }
    return s_GUITextureDeclaration;
}

// The global mip limit counts only for textures with a mip chain; the others use 0, so their sizes
// are not shifted down.
int GUITextureMipLimit(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetGlobalMipLimit() : 0;
}

// "_MainTex" = the texture; its scale shows only the image part of a padded device texture.
void SetGUITextureOnMaterial(Material& material, Texture& texture, int dataWidth, int dataHeight, int mipLimit)
{
    static FastPropertyName mainTex;
    if (!mainTex.IsValid())
        mainTex.Init("_MainTex");
    // The texture is assigned even when the shader has no such property; only the scale and offset
    // below depend on it.
    material.SetTexture(mainTex, &texture);
    if (!material.HasProperty(mainTex))
        return;
    // A power of two has a single set bit, so n & (n - 1) is zero: 256 gives 0, while 300 & 299
    // gives 296 and counts as padded.
    const bool padded = (dataWidth & (dataWidth - 1)) != 0 || (dataHeight & (dataHeight - 1)) != 0;
    // Scaling needs a device texture whose size really differs from the image. The other branch
    // has to write 1, because the material is shared and would otherwise keep the scale of the
    // texture drawn before.
    if (texture.GetDimension() == 2 && padded &&
        (texture.GetGLWidth() != dataWidth || texture.GetGLHeight() != dataHeight))
    {
        const Vector2f scale =
            ComputeGUITextureScale(dataWidth, dataHeight, texture.GetGLWidth(), texture.GetGLHeight(), mipLimit);
        material.SetTextureScale(mainTex, scale.x, scale.y);
    }
    else
        material.SetTextureScale(mainTex, 1.0f, 1.0f);
    material.SetTextureOffset(mainTex, 0.0f, 0.0f);
}

// Writes the vertices and indices into a chunk and draws it with every pass of the material.
void DrawGUIChunk(Material& material, const GUITextureGrid& grid, bool nineSlice, PackedColorRGBA color)
{
    GfxDevice* device = GetGfxDevice();
    DynamicVBO* vbo = device != nullptr ? device->GetDynamicVBO() : nullptr;
    if (vbo == nullptr)
        return;
    const uint32_t vertexCount = nineSlice ? kGUINineSliceVertexCount : kGUIQuadVertexCount;
    const uint32_t indexCount = nineSlice ? kGUINineSliceIndexCount : kGUIQuadIndexCount;
    DynamicVBOChunkHandle chunk;
    // When no chunk can be had, this draw is dropped without a message.
    if (!vbo->GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    GUITextureVertex* vertices = static_cast<GUITextureVertex*>(chunk.vertices);
    if (nineSlice)
        WriteGUINineSlice(vertices, grid, color);
    else
        WriteGUIQuad(vertices, grid, color);
    // The indices are 16-bit and relative to the chunk's first vertex: 54 for the nine-slice, 6
    // for the quad. Their order relies on the vertex order of the matching Write function.
    std::memcpy(chunk.indices, nineSlice ? kGUINineSliceIndices : kGUIQuadIndices, indexCount * sizeof(uint16_t));
    // Writing ends here; the pointers in the chunk are not touched again, and the handle serves
    // each pass below.
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    VertexDeclaration* declaration = GUITextureDeclaration(*device);
    for (int pass = 0; pass < material.GetPassCount(); ++pass)
    {
        device->CountSetPassCall();
        // A pass that yields no bindings is skipped, and the remaining passes still draw.
        if (const VertexChannelBindings* bindings = material.ApplyPass(pass, GetShaderGlobalState(), subShader))
            vbo->DrawChunk(chunk, *bindings, declaration);
    }
}
} // namespace

// Returns the shared material if its ID still resolves, otherwise makes one from the built-in
// shader. Failure is not remembered: without the resource manager or the shader it returns null,
// and the next call tries again.
Material* LoadGUITextureMaterial()
{
    if (Material* material = s_GUITextureMaterial.Dereference())
        return material;
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    Object* shader = resources != nullptr ? resources->GetResource(kClassShader, "Internal-GUITexture.shader") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(static_cast<Shader*>(shader), 61);
    // A failed creation stores ID 0, the empty reference, so the next call starts over.
    s_GUITextureMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

// The cached size starts at 0 by 0, so a texture of any other size is picked up by the comparison
// in RenderGUIElement even if Awake could not resolve it.
GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_Color(0, 0, 0, 0), m_PixelInset{}, m_LeftBorder(0), m_RightBorder(0), m_TopBorder(0),
      m_BottomBorder(0), m_CachedWidth(0), m_CachedHeight(0), m_CachedMipLimit(Texture::GetGlobalMipLimit())
{
}

// Names and order define the stored layout, so both must stay as they are for existing data. The
// cached size and mip limit are left out because they are derived from the texture again in Awake.
template <class TransferFunction> void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", kGUITextureFieldMetaFlags);
    transfer.Transfer(m_Color, "m_Color", kGUITextureFieldMetaFlags);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GUITexture)

template <class TransferFunction> void GUIPixelInset::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
}

// Takes the size and mip limit of the texture that loading put in m_Texture. If it does not
// resolve yet, the old cached values stay and the first render that finds it corrects them.
void GUITexture::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    if (Texture* texture = m_Texture.Dereference())
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = GUITextureMipLimit(*texture);
    }
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = GUIPixelInset{};
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

// Stores the reference together with a snapshot of the texture's size and mip limit. Also called
// by RenderGUIElement with the current texture, just to renew the snapshot.
void GUITexture::SetTexture(Texture* texture)
{
    if (texture != nullptr)
    {
        m_Texture = PPtr<Texture>(texture->GetInstanceID());
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = GUITextureMipLimit(*texture);
    }
    else
    {
        m_Texture = PPtr<Texture>();
        m_CachedMipLimit = Texture::GetGlobalMipLimit();
    }
}

// Uses only the width and height of the camera rectangle, so the result is relative to its corner,
// wherever the camera sits on the screen. Without a game object or transform it returns a default
// rectangle.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr || owner->FindTransformComponent() == nullptr)
        return Rectf{};
    const Transform& transform = owner->GetTransform();
    return ComputeGUIScreenRect(transform.GetPosition(), transform.GetLossyScale(), m_PixelInset, cameraRect.width,
                                cameraRect.height);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = m_Texture.Dereference();
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    // The texture may have been resized, or the global mip limit changed, since the snapshot was
    // taken. Stale values would give a wrong _MainTex scale, so they are renewed before drawing.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        GUITextureMipLimit(*texture) != m_CachedMipLimit)
        SetTexture(texture);
    // Must come before the projection is replaced, and stays in scope until the draw is done.
    SavedDeviceMatrices saved(*device);
    // The origin is 0, 0 rather than the camera rectangle's corner, to match what GetScreenRect
    // returns.
    SetPixelOrthoMatrices(Rectf{0, 0, cameraRect.width, cameraRect.height}, *device, true, false);
    DrawGUITexture(GetScreenRect(cameraRect));
}

void GUITexture::DrawGUITexture(const Rectf& rect)
{
    Material* material = LoadGUITextureMaterial();
    Texture* texture = m_Texture.Dereference();
    if (material == nullptr || texture == nullptr)
        return;
    SetGUITextureOnMaterial(*material, *texture, m_CachedWidth, m_CachedHeight, m_CachedMipLimit);
    // Borders are divided by the image size, not the padded device size; the material's texture
    // scale then maps the image part.
    const GUITextureGrid grid = MakeGUIElementGrid(rect, m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder,
                                                   texture->GetDataWidth(), texture->GetDataHeight());
    // With all borders 0 the outer cells have no area and only the middle one shows, so the result
    // looks like a plain quad.
    DrawGUIChunk(*material, grid, true, PackGUIColor(m_Color));
}

void DrawTexture(const Rectf& screen, Texture* texture, const Rectf& source, int leftBorder, int rightBorder,
                 int topBorder, int bottomBorder, PackedColorRGBA color, Material* material)
{
    Material* guiMaterial = LoadGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    // A caller's material takes precedence, and it too gets its _MainTex and scale overwritten
    // below.
    Material* used = material != nullptr ? material : guiMaterial;
    if (used == nullptr)
        return;
    // One nonzero border is enough to need the inner grid lines; with none, four corner vertices
    // do.
    const bool nineSlice = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const GUITextureGrid grid = MakeDrawTextureGrid(screen, source, leftBorder, rightBorder, topBorder, bottomBorder,
                                                    texture->GetDataWidth(), texture->GetDataHeight());
    // There is no element and so no snapshot here; the size and mip limit are read from the
    // texture at each call.
    SetGUITextureOnMaterial(*used, *texture, texture->GetDataWidth(), texture->GetDataHeight(),
                            GUITextureMipLimit(*texture));
    DrawGUIChunk(*used, grid, nineSlice, color);
}

void DrawTextureWholeSource(const Rectf& screen, Texture* texture, PackedColorRGBA color, Material* material)
{
    // Texture coordinates run from 0 to 1, so this source covers the whole image.
    DrawTexture(screen, texture, Rectf{0, 0, 1, 1}, 0, 0, 0, 0, color, material);
}

void DrawTextureWholeSourceWithBorders(const Rectf& screen, Texture* texture, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, PackedColorRGBA color, Material* material)
{
    DrawTexture(screen, texture, Rectf{0, 0, 1, 1}, leftBorder, rightBorder, topBorder, bottomBorder, color, material);
}

void AttachGUITextureClass()
{
    AttachClassImplementation(kClassGUITexture, {&ProduceClassInstance<GUITexture>, int(sizeof(GUITexture)), nullptr,
                                                 nullptr, &CleanupGUITextureClass});
}
