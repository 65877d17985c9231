/*
 * Stores a sprite's rectangles and mesh, derives its texture coordinates and answers geometry
 * queries in units or in normalised texture space. Loading restores the vertex positions, and
 * Awake then computes the coordinates from the texture size and the stored transform if they are
 * marked stale. A static pass can mark the registered sprites stale again, which leaves the
 * recomputation to a later update. Deletion first waits for pending rendering, then detaches and
 * notifies listeners before the base class cleans up.
 */
#include "Runtime/Textures/Sprite.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"

// Stored form of a float rectangle.
template <> struct SerializeTraits<Rectf>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        // Reading and writing both run through this function, so the names and order below define
        // the stored layout in both directions.
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

namespace
{
// Marks vectors whose components an editor shows side by side.
constexpr TransferMetaFlags kSpriteVectorMetaFlags = 0x200000;
} // namespace

template <class TransferFunction> void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(pos, "pos", kSpriteVectorMetaFlags);
    // Older files stored the coordinates; current ones compute them from the texture.
    if constexpr (TransferFunction::kIsReading)
        if (transfer.FileVersionEquals(1))
            transfer.Transfer(uv, "uv");
}

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    // The padding belongs between the indices and the rectangle; moving it would change where the
    // following fields are stored.
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset", kSpriteVectorMetaFlags);
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform", kSpriteVectorMetaFlags);
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    // A missing texture also returns early, but leaves uvsStale as it was, so stale coordinates
    // can still be computed by a later call once the texture is there.
    if (!uvsStale && !force)
        return;
    Texture2D* image = texture;
    if (image == nullptr)
        return;
    const float gw = float(image->GetGLWidth());
    const float gh = float(image->GetGLHeight());
    // uvTransform packs x scale, x offset, y scale and y offset, and maps positions to texels.
    // With scale 100, offset 64 and a 256 texel wide texture, x = 0.5 gives (50 + 64) / 256, about
    // 0.445.
    const float sx = uvTransform.x, ox = uvTransform.y, sy = uvTransform.z, oy = uvTransform.w;
    const float w = textureRect.width, h = textureRect.height;
    // The low edge is the offset minus the pivot's share of the rectangle, and the high edge lies
    // one textureRect size further. Offset 64, width 100 and pivot 0.5 give texels 14 and 114.
    // Adding and then subtracting w cancels out apart from float rounding.
    const float highU = (w + (ox - rect.width * pivot.x)) / gw;
    const float lowU = ((w + (ox - rect.width * pivot.x)) - w) / gw;
    const float highV = (h + (oy - rect.height * pivot.y)) / gh;
    const float lowV = ((h + (oy - rect.height * pivot.y)) - h) / gh;
    const int rotation = GetPackingRotation();
    for (SpriteVertex& vertex : vertices)
    {
        const float x = vertex.pos.x, y = vertex.pos.y;
        const float u = (x * sx + ox) / gw;
        const float v = (y * sy + oy) / gh;
        switch (rotation)
        {
        case 0:
            vertex.uv = Vector2f(u, v);
            break;
        case 1:
            // Mirrors u between the two edges: with edges at texels 14 and 114, texel 20 lands on
            // 108. Case 2 does the same for v, and case 3 for both, which is a half turn.
            vertex.uv = Vector2f(lowU + (highU - u), v);
            break;
        case 2:
            vertex.uv = Vector2f(u, lowV + (highV - v));
            break;
        case 3:
            vertex.uv = Vector2f(lowU + (highU - u), lowV + (highV - v));
            break;
        case 4:
            // A quarter turn feeds y into the horizontal formula and x into the vertical one.
            // Rotation values above 4 leave the stored coordinates as they are.
            vertex.uv = Vector2f((y * sx + ox) / gw, (x * sy + oy) / gh);
            break;
        default:
            break;
        }
    }
    uvsStale = false;
}

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Sprite::~Sprite()
{
    // Detaches listeners that are still linked. The deletion event is sent from
    // CleanupBeforeDelete, not from here.
    m_Listeners.UnlinkAll();
}

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset", kSpriteVectorMetaFlags);
    transfer.Transfer(m_Border, "m_Border", kSpriteVectorMetaFlags);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Sprite)

void Sprite::CleanupBeforeDelete()
{
    // The wait comes before anything is torn down, so that rendering covered by the fence has
    // finished. Without a device there is nothing to wait on, and the pending flag is cleared
    // either way.
    if (m_RenderFencePending && GfxDeviceExists())
        GetGfxDevice()->WaitOnCPUFence(m_RenderFence);
    m_RenderFencePending = false;
    m_Listeners.ForEach(
        [](SpriteListener& listener)
        {
            // Unlinked before the callback, so the listener is no longer in this sprite's list
            // while it handles the event.
            listener.m_SpriteNode.Unlink();
            listener.OnSpriteEvent(kSpriteDeleted);
        });
    NamedObject::CleanupBeforeDelete();
}

void Sprite::Awake(AwakeMode mode)
{
    NamedObject::Awake(mode);
    const Rectf& rect = m_RD.textureRect;
    // In effect 0.5 + offset / size: with a width of 64, offset 0 gives pivot 0.5 and offset -32
    // gives 0. UpdateUVs runs unforced, so coordinates that are not stale are kept.
    const Vector2f pivot(((rect.x + rect.width * 0.5f + m_Offset.x) - rect.x) / rect.width,
                         ((rect.y + rect.height * 0.5f + m_Offset.y) - rect.y) / rect.height);
    m_RD.UpdateUVs(false, pivot, m_Rect);
}

AABB Sprite::GetBounds(float offsetX, float offsetY) const
{
    const float ppu = m_PixelsToUnits;
    // m_Offset is the pivot's distance from the centre in pixels, so it moves the box the opposite
    // way. A 100 pixel wide sprite at 100 pixels per unit spans -0.5 to 0.5; an m_Offset.x of 50
    // makes that -1 to 0. The offsetX and offsetY arguments are already in units.
    const float minX = offsetX + (m_Rect.width / ppu * -0.5f - m_Offset.x / ppu);
    const float maxX = offsetX + (m_Rect.width / ppu * 0.5f - m_Offset.x / ppu);
    const float minY = offsetY + (m_Rect.height / ppu * -0.5f - m_Offset.y / ppu);
    const float maxY = offsetY + (m_Rect.height / ppu * 0.5f - m_Offset.y / ppu);
    return AABB(Vector3f((minX + maxX) / 2.0f, (minY + maxY) / 2.0f, 0.0f),
                Vector3f((maxX - minX) / 2.0f, (maxY - minY) / 2.0f, 0.1f));
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& rect = m_RD.textureRect;
    const Vector2f& offset = m_RD.textureRectOffset;
    // Left, bottom, right, top: the gaps between the full rectangle and the part kept in the
    // texture. Width 64 with a 50 wide textureRect at offset 4 gives 4 on the left and 64 - 54 =
    // 10 on the right.
    return Vector4f(offset.x, offset.y, m_Rect.width - (offset.x + rect.width),
                    m_Rect.height - (offset.y + rect.height));
}

Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* image = m_RD.texture;
    // Without a texture there is no size to divide by, so the full 0 to 1 range is returned.
    if (image == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float iw = 1.0f / float(image->GetGLWidth());
    const float ih = 1.0f / float(image->GetGLHeight());
    const Rectf& rect = m_RD.textureRect;
    return Vector4f(iw * rect.x, ih * rect.y, iw * (rect.x + rect.width), ih * (rect.y + rect.height));
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* image = m_RD.texture;
    if (image == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float iw = 1.0f / float(image->GetGLWidth());
    const float ih = 1.0f / float(image->GetGLHeight());
    const float x = m_RD.textureRect.x, y = m_RD.textureRect.y;
    const float w = m_RD.textureRect.width, h = m_RD.textureRect.height;
    const float px = m_RD.textureRectOffset.x, py = m_RD.textureRectOffset.y;
    // Borders are measured from the full rectangle, so the padding already cut away is subtracted.
    // A left border of 10 with 4 pixels of padding lies 6 texels inside textureRect; a right
    // border of 12 with 10 of padding lies 2 inside. A border narrower than its padding falls
    // outside textureRect.
    return Vector4f(iw * (x + m_Border.x - px), ih * (y + m_Border.y - py),
                    iw * (x + w - (m_Border.z - (m_Rect.width - (px + w)))),
                    ih * (y + h - (m_Border.w - (m_Rect.height - (py + h)))));
}

void Sprite::MarkAllTextureCoordinatesStale()
{
    dynamic_array<int32_t> sprites(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassSprite, sprites, false);
    // IDs are resolved one at a time, and one that no longer finds an object is skipped. This sets
    // the flag alone; the coordinates change at the next UpdateUVs call that has a texture.
    for (int32_t instanceID : sprites)
        if (Sprite* sprite = static_cast<Sprite*>(FindObjectInMap(instanceID)))
            sprite->m_RD.uvsStale = true;
}

void AttachSpriteClass()
{
    // Gives the class table the function that creates a Sprite and its size in bytes; the three
    // remaining entries are left null.
    AttachClassImplementation(kClassSprite,
                              {&ProduceClassInstance<Sprite>, int(sizeof(Sprite)), nullptr, nullptr, nullptr});
}
