#pragma once
// Sprite: a 2D image asset (class ID 213): a rectangle of a Texture2D (possibly packed into an atlas,
// trimmed, flipped or rotated) with the mesh that draws it (SpriteRenderData: sprite-local vertices and
// 16-bit indices). The sprite computes the mesh's texture coordinates from the texture's device size,
// its bounds in world units, and the padding and outer and inner texture rectangles that nine-slice
// drawing uses. A change of the global mip limit or a device re-upload marks every sprite's texture
// coordinates stale; the sprite's next Awake recomputes them.
//
// Callers: the loading code, the sprite renderer (render data, bounds, channel mask, listeners) and the
// script API (padding and UV rectangles). Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Textures/Texture2D.h"

struct SpriteVertex
{
    Vector3f pos = Vector3f(0.0f, 0.0f, 0.0f);
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A stored vertex takes at least its position's three floats.
template <> struct MinimumStreamedSize<SpriteVertex>
{
    static constexpr size_t kValue = 12;
};

struct SpriteRenderData
{
    // Bits of settingsRaw.
    enum
    {
        kSettingPacked = 0x1,
        kSettingRectanglePacking = 0x2, // clear: tight packing
        kSettingRotationShift = 2,
        kSettingRotationMask = 0xF
    };

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture; // bound by the sprite renderer when set
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;          // the sprite's pixels inside the texture
    Vector2f textureRectOffset; // where textureRect lies inside the sprite's rectangle (trimmed border)
    uint32_t settingsRaw = 0;
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f); // u scale, u offset, v scale, v offset (pixels)
    bool uvsStale = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // 0 none, 1 mirrored horizontally, 2 vertically, 3 both, 4 axes swapped.
    int GetPackingRotation() const { return int((settingsRaw >> kSettingRotationShift) & kSettingRotationMask); }
    // Recomputes every vertex's uv from the texture's device size when stale or forced; without a
    // texture nothing happens and the coordinates stay stale.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
};

// Told when its sprite goes (event 0), then unlinked. The sprite renderer implements it.
class SpriteListener
{
public:
    SpriteListener() : m_SpriteNode(this) {}
    virtual ~SpriteListener() = default;
    virtual void OnSpriteEvent(int event) = 0;

private:
    friend class Sprite;
    IntrusiveListNode<SpriteListener> m_SpriteNode;
};

class Sprite : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Sprite, NamedObject)

public:
    enum
    {
        kSpriteDeleted = 0
    };

    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    int GetClassIDVirtual() const override { return kClassSprite; }
    // Waits for a pending render fence, then tells and unlinks every listener.
    void CleanupBeforeDelete() override;
    // Recomputes the texture coordinates around the pivot when they are stale.
    void Awake(AwakeMode mode) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    AABB GetBounds(float offsetX, float offsetY) const;
    // Position, normal-free colour and first UV always; 0x02 and 0x80 only when requested.
    static uint32_t GetVertexChannelMask(uint32_t requested) { return (requested & 0x82u) | 0x0Du; }
    // (left, bottom, right, top) in pixels.
    Vector4f GetPadding() const;
    // (uMin, vMin, uMax, vMax); (0, 0, 1, 1) without a texture.
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    // (border left + right, border bottom + top).
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }

    void AddListener(SpriteListener& listener) { m_Listeners.PushBack(listener.m_SpriteNode); }
    // The device fence of the last frame that drew the sprite.
    void SetRenderFence(uint32_t fence)
    {
        m_RenderFence = fence;
        m_RenderFencePending = true;
    }
    // Sets the stale flag of every loaded sprite (mip-limit change, device re-upload).
    static void MarkAllTextureCoordinatesStale();

    Rectf m_Rect;
    Vector2f m_Offset;                        // pivot offset from the rectangle's centre, pixels
    Vector4f m_Border = Vector4f(0, 0, 0, 0); // left, bottom, right, top
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;

private:
    SpriteRenderData m_RD;
    uint32_t m_RenderFence = 0;
    bool m_RenderFencePending = false;
    IntrusiveList<SpriteListener> m_Listeners;
};

ZENTU_OBJECT_CLASS_TRAITS(Sprite)

void AttachSpriteClass();
