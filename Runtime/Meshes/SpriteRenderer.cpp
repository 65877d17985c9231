/*
 * Draws sprites by writing their vertices and indices into the device's dynamic vertex buffer for
 * each draw, with the tint baked into the vertices. Awake and SetSprite copy the sprite's textures
 * into the renderer's property block, which is set on the device before drawing. Render emits one
 * sprite in local space, while RenderBatched groups neighbouring nodes up to an index limit and
 * lets DrawSpriteBatch emit each group in world space. Both paths take stride and declaration from
 * MakeSpriteDrawFormat, so the written vertices match what the pass reads. The default material is
 * shared by all renderers and is loaded by a callback once graphics are up.
 */
#include "Runtime/Meshes/SpriteRenderer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/BatchVertexTransforms.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SavedPropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
// Set by LoadDefaultMaterial and cleared at class cleanup; until the load has run it refers to
// nothing.
PPtr<Material> s_DefaultSpriteMaterial;

struct SpritePropertyNames
{
    FastPropertyName mainTex, alphaTex, alphaSplitEnabled, mainTexTexelSize;
    SpritePropertyNames()
    {
        mainTex.Init("_MainTex");
        alphaTex.Init("_AlphaTex");
        alphaSplitEnabled.Init("_AlphaSplitEnabled");
        mainTexTexelSize.Init("_MainTex_TexelSize");
    }
};
// The local static is built on the first call, so the names are not looked up during static
// initialisation.
const SpritePropertyNames& GetSpritePropertyNames()
{
    static const SpritePropertyNames names;
    return names;
}

void InitializeSpriteRendererClass()
{
    // The default material is a graphics resource, so loading it is put off until the graphics
    // callback fires. Each registration here needs its counterpart in CleanupSpriteRendererClass.
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Register(&SpriteRenderer::LoadDefaultMaterial);
    RegisterSpriteRendererAnimationBinding();
}

void CleanupSpriteRendererClass()
{
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Unregister(&SpriteRenderer::LoadDefaultMaterial);
    UnregisterSpriteRendererAnimationBinding();
    s_DefaultSpriteMaterial = PPtr<Material>();
}

// The sRGB curve for one channel: 0.5 becomes ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. Values
// from 1 upwards use a plain 2.2 power, which still maps 1 to 1 and lets brighter colours through
// unclamped, so 2 becomes about 4.59. Negative values take the linear branch and never reach pow.
float SpriteGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.2f);
}

// The counting pass in RenderBatched and the writing pass in DrawSpriteBatch both use this test.
// They must agree on which sprites are skipped, or the reserved chunk would not fit what is
// written.
bool SpriteHasGeometry(const Sprite* sprite)
{
    return sprite != nullptr && !sprite->GetRenderData().vertices.empty() && !sprite->GetRenderData().indices.empty();
}

// The stride and declaration of a draw: position, colour, uv, and the normal and tangent the pass reads.
struct SpriteDrawFormat
{
    uint32_t mask;
    uint32_t stride;
    bool normal;
    bool tangent;
    VertexDeclaration* declaration;
};
SpriteDrawFormat MakeSpriteDrawFormat(const VertexChannelBindings& channels)
{
    SpriteDrawFormat format{};
    // Bit 0x02 of the mask stands for the normal and 0x80 for the tangent, as the two tests below
    // show.
    format.mask = Sprite::GetVertexChannelMask(channels.sourceMask);
    format.normal = (format.mask & 0x02u) != 0;
    // The writer has no layout with a tangent but no normal: such a pass gets neither.
    format.tangent = format.normal && (format.mask & 0x80u) != 0;
    // The tangent bit is dropped from the mask as well, so the declaration describes the same
    // vertex as the stride. A mask with 0x80 but not 0x02 ends up with neither channel in both.
    if (!format.normal)
        format.mask &= ~0x80u;
    format.stride = SpriteVertexStride(format.normal, format.tangent);
    StaticVertexFormat holder = {format.mask, nullptr};
    MeshVertexFormat* vertexFormat = GetStaticVertexFormat(holder);
    format.declaration = vertexFormat != nullptr ? vertexFormat->GetVertexDeclaration(channels.sourceMask) : nullptr;
    return format;
}

// Rebases a sprite's indices onto its first vertex in the chunk: after a sprite of 4 vertices,
// indices 0, 1, 2 become 4, 5, 6. The sum is stored in 16 bits, so it must not exceed 65535.
void WriteSpriteIndices(uint16_t* out, const std::vector<uint16_t>& indices, uint32_t offset)
{
    for (size_t i = 0; i < indices.size(); ++i)
        out[i] = uint16_t(indices[i] + offset);
}

// Draws a run of nodes with one call. The two totals must be the sums over the nodes in the run
// that have geometry, because they size the chunk and the loop does not check against them.
void DrawSpriteBatch(GfxDevice& device, const BatchedRenderNode* nodes, uint32_t count, uint32_t indexTotal,
                     uint32_t vertexTotal, const VertexChannelBindings& channels)
{
    if (indexTotal == 0 || vertexTotal == 0)
        return;
    // One property block serves the whole draw and comes from the first node, so the nodes of a
    // batch have to agree on their properties.
    if (ShaderPropertyBlock* properties = nodes[0].renderer->GetCustomProperties())
        device.SetShaderPropertyBlock(properties);
    const SpriteDrawFormat format = MakeSpriteDrawFormat(channels);
    DynamicVBO* vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (vbo == nullptr || !vbo->GetChunk(format.stride, vertexTotal, indexTotal, kPrimitiveTriangles, chunk))
        return;
    // The fence number is taken before the loop so that each sprite can be marked with it; the
    // fence itself goes in after the draw.
    const uint32_t fence = device.GetNextCPUFence();
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertices);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    uint32_t vertexCount = 0, indexCount = 0, objects = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(nodes[i].renderer);
        Sprite* sprite = renderer.GetSprite();
        if (!SpriteHasGeometry(sprite))
            continue;
        const SpriteRenderData& data = sprite->GetRenderData();
        // The sprite keeps its geometry until the device has read it.
        sprite->SetRenderFence(fence);
        // Each sprite is transformed by its own node's matrix and carries its own tint, which is
        // what lets different sprites share one draw.
        TransformSpriteVertices(vertices + size_t(vertexCount) * format.stride, nodes[i].worldMatrix,
                                uint32_t(data.vertices.size() * sizeof(SpriteVertex)),
                                reinterpret_cast<const uint8_t*>(data.vertices.data()),
                                renderer.GetPackedTint().GetUInt32(), format.normal, format.tangent);
        // vertexCount is still the number of vertices before this sprite, which is the base its
        // indices need; adding to it earlier would shift them onto the next sprite.
        WriteSpriteIndices(indices + indexCount, data.indices, vertexCount);
        vertexCount += uint32_t(data.vertices.size());
        indexCount += uint32_t(data.indices.size());
        ++objects;
    }
    // Writing ends here, and the counts passed are those really written; the chunk is drawn only
    // after its release.
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);
    // The vertices are in world space already.
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    vbo->DrawChunk(chunk, channels, format.declaration);
    // Three indices make a triangle, so a quad with 6 indices counts as 2.
    device.AddDynamicBatchStats(int(indexCount / 3), int(vertexCount), int(objects));
    device.InsertCPUFence();
}
} // namespace

// Vertex arrays are handed to TransformSpriteVertices as raw bytes, so a change to the struct
// would otherwise be misread without any error.
static_assert(sizeof(SpriteVertex) == kSpriteVertexSourceStride, "sprite vertices are position and uv");

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeSprite, label, mode), m_Color(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_CastShadows = 0;
    m_ReceiveShadows = false;
    m_ReflectionProbeUsage = 0;
    m_UseLightProbes = 0;
}

template <class TransferFunction> void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(SpriteRenderer)

void SpriteRenderer::LoadDefaultMaterial()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    // Without the resource manager or the material, the reference is built from ID 0.
    Object* material = resources != nullptr ? resources->GetResource(kClassMaterial, "Sprites-Default.mat") : nullptr;
    s_DefaultSpriteMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}

Material* SpriteRenderer::GetDefaultMaterial()
{
    return s_DefaultSpriteMaterial.Dereference();
}

// A new component gets exactly one material slot, matching Render, which draws subset 0 and warns
// about others.
void SpriteRenderer::ResetAfterAdd()
{
    SetMaterialCount(1);
    SetMaterialAt(s_DefaultSpriteMaterial.GetInstanceID(), 0);
}

void SpriteRenderer::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    // Loading can change the sprite without going through SetSprite, so the bounds and the
    // property block are brought up to date here as well.
    MarkBoundsDirty();
    UpdateSpriteProperties();
}

void SpriteRenderer::SetSprite(int spriteInstanceID)
{
    // Setting the same sprite again does nothing, so it cannot be used to pick up a changed
    // texture of that sprite.
    if (spriteInstanceID == m_Sprite.GetInstanceID())
        return;
    // The reference has to change first, since UpdateSpriteProperties reads the sprite through it.
    m_Sprite = PPtr<Sprite>(spriteInstanceID);
    MarkBoundsDirty();
    UpdateSpriteProperties();
}

void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = m_Sprite.Dereference();
    // Without a sprite the block keeps the values of the previous one; Render returns early in
    // that case.
    if (sprite == nullptr)
        return;
    const SpritePropertyNames& names = GetSpritePropertyNames();
    ShaderPropertyBlock& properties = GetOrCreateCustomProperties();
    const SpriteRenderData& data = sprite->GetRenderData();
    if (Texture2D* texture = data.texture.Dereference())
    {
        properties.SetTexture(names.mainTex, 2, texture->GetTextureID());
        const float texel[4] = {texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                                float(texture->GetDataHeight())};
        properties.SetVector(names.mainTexTexelSize, texel);
    }
    else
    {
        // The block outlives a change of sprite, so the old texture and its size have to be
        // overwritten explicitly.
        properties.SetTexture(names.mainTex, 2, 0);
        const float zero[4] = {0, 0, 0, 0};
        properties.SetVector(names.mainTexTexelSize, zero);
    }
    // The switch is turned off only where the block already holds it, so renderers that never had
    // an alpha texture do not gain an extra property.
    if (Texture2D* alpha = data.alphaTexture.Dereference())
    {
        properties.SetTexture(names.alphaTex, 2, alpha->GetTextureID());
        properties.SetFloat(names.alphaSplitEnabled, 1.0f);
    }
    else if (properties.GetFloat(names.alphaSplitEnabled) != nullptr)
    {
        // The previous sprite's alpha texture stays bound but is no longer sampled.
        properties.SetFloat(names.alphaSplitEnabled, 0.0f);
    }
    // Comes after the last change, since a hash taken earlier would not cover the values set after
    // it.
    properties.ComputeHash();
}

// The tint goes into the vertices, so its conversion to linear happens here, on floats before they
// are packed. Alpha is left as it is: with colour space 1, (0.5, 0.5, 0.5, 0.5) becomes about
// (0.214, 0.214, 0.214, 0.5).
PackedColorRGBA SpriteRenderer::GetPackedTint() const
{
    ColorRGBA tint = m_Color;
    if (GetActiveColorSpace() == 1)
        tint = ColorRGBA(SpriteGammaToLinear(tint.r), SpriteGammaToLinear(tint.g), SpriteGammaToLinear(tint.b), tint.a);
    return PackedColorRGBA::FromColorRGBA(tint);
}

void SpriteRenderer::UpdateLocalAABB()
{
    Sprite* sprite = m_Sprite.Dereference();
    // A renderer without a sprite gets an empty box at its local origin.
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(0.0f, 0.0f) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SpriteRenderer::UpdateTransformInfo()
{
    Transform& transform = GetBatchRootOrOwnTransform();
    if (m_TransformDirty)
    {
        // The matrix is fetched again only when the transform has changed. In its type, bits 0x1
        // and 0x4 are cleared and 0x2 is set: 0x4 becomes 0x2, and higher bits survive.
        const uint32_t type = uint32_t(transform.GetLocalToWorldMatrix(m_TransformInfo.worldMatrix));
        // A sprite is drawn from both sides: a negative scale must not flip its winding.
        m_TransformInfo.transformType = (type & ~0x5u) | 0x2u;
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Recomputed on every call, because either a new matrix or new local bounds changes the
    // result; both must be current by this point.
    m_TransformInfo.worldAABB = TransformAABBCornersCenterExtents(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
}

void SpriteRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    Sprite* sprite = m_Sprite.Dereference();
    if (sprite == nullptr)
        return;
    if (subsetIndex > 0)
    {
        const char* name = GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "";
        char message[512];
        // snprintf cuts a long object name to fit the buffer and still ends the text with a null.
        std::snprintf(message, sizeof(message),
                      "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                      "SpriteRenderer's material list.",
                      name);
        WarningString(message);
        return;
    }
    if (!SpriteHasGeometry(sprite))
        return;
    GfxDevice* device = GetGfxDevice();
    DynamicVBO* vbo = device != nullptr ? device->GetDynamicVBO() : nullptr;
    if (vbo == nullptr)
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    const uint32_t vertexCount = uint32_t(data.vertices.size()), indexCount = uint32_t(data.indices.size());
    const SpriteDrawFormat format = MakeSpriteDrawFormat(channels);
    DynamicVBOChunkHandle chunk;
    if (!vbo->GetChunk(format.stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // Local space: the render loop has set the renderer's world matrix.
    TransformSpriteVertices(static_cast<uint8_t*>(chunk.vertices), Matrix4x4f(Matrix4x4f::IdentityTag{}),
                            vertexCount * uint32_t(sizeof(SpriteVertex)),
                            reinterpret_cast<const uint8_t*>(data.vertices.data()), GetPackedTint().GetUInt32(),
                            format.normal, format.tangent);
    // The sprite is alone in its chunk, so its indices need no offset.
    WriteSpriteIndices(static_cast<uint16_t*>(chunk.indices), data.indices, 0);
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);
    if (m_CustomProperties != nullptr)
        device->SetShaderPropertyBlock(m_CustomProperties);
    vbo->DrawChunk(chunk, channels, format.declaration);
}

// Splits the batch greedily into runs of at most kMaxBatchIndices indices. With a limit of 12 and
// three sprites of 6, the first two fill a run; the third would make 18, so nodes 0 and 1 are
// drawn and node 2 opens the next run, drawn after the loop.
void SpriteRenderer::RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    uint32_t first = 0, indexTotal = 0, vertexTotal = 0;
    for (uint32_t i = 0; i < batch.count;)
    {
        Sprite* sprite = static_cast<SpriteRenderer*>(batch.nodes[i].renderer)->GetSprite();
        if (!SpriteHasGeometry(sprite))
        {
            ++i; // stays inside the batch range, skipped when drawn
            continue;
        }
        const uint32_t indices = uint32_t(sprite->GetRenderData().indices.size());
        if (indexTotal + indices <= kMaxBatchIndices)
        {
            indexTotal += indices;
            vertexTotal += uint32_t(sprite->GetRenderData().vertices.size());
            ++i;
            continue;
        }
        // An empty run means that this sprite alone exceeds the limit. Nodes between first and i
        // have no geometry here, so moving first past them loses nothing.
        if (indexTotal == 0)
        {
            // Too large for any batch: drawn alone.
            DrawSpriteBatch(*device, batch.nodes + i, 1, indices, uint32_t(sprite->GetRenderData().vertices.size()),
                            channels);
            first = ++i;
            continue;
        }
        DrawSpriteBatch(*device, batch.nodes + first, i - first, indexTotal, vertexTotal, channels);
        // i stays where it is, so the sprite that did not fit is looked at again with an empty
        // run: it then either starts that run or is drawn alone.
        first = i;
        indexTotal = vertexTotal = 0;
    }
    // Draws the last run. When nothing is left over, or the batch is empty, the totals are zero
    // and DrawSpriteBatch returns before it touches a node.
    DrawSpriteBatch(*device, batch.nodes + first, batch.count - first, indexTotal, vertexTotal, channels);
}

void AttachSpriteRendererClass()
{
    // Gives the class table the instance factory, the instance size and the set-up and clean-up
    // functions above, which have to stay a matching pair.
    AttachClassImplementation(kClassSpriteRenderer,
                              {&ProduceClassInstance<SpriteRenderer>, int(sizeof(SpriteRenderer)),
                               &InitializeSpriteRendererClass, nullptr, &CleanupSpriteRendererClass});
}
