#pragma once
// SpriteRenderer (class ID 212, renderer type 4): draws a Sprite's small mesh tinted with m_Color,
// its textures handed to the shader through the renderer's own property block ("_MainTex",
// "_MainTex_TexelSize", "_AlphaTex", "_AlphaSplitEnabled"). Alone it copies the sprite into a
// DynamicVBO chunk in the sprite's local space; in a run of one pass it merges consecutive sprites,
// transformed into world space on the CPU, into draws of at most 2048 indices. One material only;
// new renderers get the built-in "Sprites-Default.mat".
//
// Main thread. Serialized: Renderer's fields, m_Sprite (PPtr<Sprite>), m_Color (ColorRGBA), aligned.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Renderer/Renderer.h"
#include "Runtime/Textures/Sprite.h"

class SpriteRenderer : public Renderer
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(SpriteRenderer, Renderer)

public:
    static constexpr uint32_t kMaxBatchIndices = 2048;

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassSpriteRenderer; }
    void Awake(AwakeMode mode) override;
    // One material slot holding the default sprite material (none when it is not loaded).
    void ResetAfterAdd() override;
    void UpdateLocalAABB() override;
    // As the renderer's, but the transform type never flips the winding (bits 0 and 2 cleared, bit 1
    // set), and the world box encloses the local box's eight corners.
    void UpdateTransformInfo() override;
    bool CanRenderBatched() const override { return true; }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels) override;

    void SetSprite(int spriteInstanceID);
    Sprite* GetSprite() const { return m_Sprite.Dereference(); }
    int GetSpriteInstanceID() const { return m_Sprite.GetInstanceID(); }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    const ColorRGBA& GetColor() const { return m_Color; }
    // The texture properties from the current sprite.
    void UpdateSpriteProperties();
    // The tint as drawn: r, g and b converted to linear in linear colour space, then packed.
    PackedColorRGBA GetPackedTint() const;

    // Fetches "Sprites-Default.mat" (end of graphics initialisation); null when missing.
    static void LoadDefaultMaterial();
    static Material* GetDefaultMaterial();

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBA m_Color;
};

ZENTU_OBJECT_CLASS_TRAITS(SpriteRenderer)

void AttachSpriteRendererClass();
