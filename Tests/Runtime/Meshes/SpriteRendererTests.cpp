/*
 * Builds sprites, game objects and renderers through the object registry, draws them and compares
 * what a recording device captured with hand-computed vertices and indices. The fixture makes the
 * objects and deletes them after each test. A typical test goes from NewSprite to NewRenderer to
 * Render or RenderBatched, then reads the draws back from m_Device. Other tests look at the packed
 * tint, the shader properties and the transform info without drawing. The animation binding is
 * tested on its own with a fake animation interface, and the last test joins it to a real
 * renderer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
// Installed as the colour space provider by the tint test; with this result the renderer converts
// its tint to linear before packing it.
int SpriteTestLinearColorSpace()
{
    return 1;
}

class SpriteRendererTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The provider is global state, so one left installed would change the tints of the tests
        // that run afterwards.
        SetActiveColorSpaceProvider(nullptr);
        // Deletes in reverse order of creation: the renderer and transform go before the game
        // object that holds them, and the sprite, made first, goes last.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DeleteObject(*it);
    }
    // The cast is unchecked, so T must be the class that classID stands for. The object is
    // recorded for TearDown, so a test must not delete it itself.
    template <class T> T* Make(int classID)
    {
        T* object = static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }
    // A sprite of `quads` unit squares (4 vertices, 6 indices each).
    Sprite* NewSprite(int quads)
    {
        Sprite* sprite = Make<Sprite>(kClassSprite);
        SpriteRenderData& data = sprite->GetRenderData();
        for (int q = 0; q < quads; ++q)
        {
            for (int corner = 0; corner < 4; ++corner)
            {
                SpriteVertex vertex;
                // Bit 0 of the corner is x and bit 1 is y, and quad q is shifted q units along x.
                // Corner 3 of quad 1 is therefore at (2, 1, 0).
                vertex.pos = Vector3f(float(corner & 1) + float(q), float(corner >> 1), 0);
                vertex.uv = Vector2f(float(corner & 1), float(corner >> 1));
                data.vertices.push_back(vertex);
            }
            // Two triangles share the edge from corner 1 to corner 2. Each quad's indices start at
            // its own first vertex, so quad 1 gives 4, 5, 6, 6, 5, 7.
            for (uint16_t index : {0, 1, 2, 2, 1, 3})
                data.indices.push_back(uint16_t(q * 4 + index));
        }
        return sprite;
    }
    SpriteRenderer* NewRenderer(Sprite* sprite)
    {
        GameObject* gameObject = Make<GameObject>(kClassGameObject);
        gameObject->Reset();
        // The material warning starts with this name, so changing it breaks the expected message
        // in SecondMaterialWarnsAndDrawsNothing.
        gameObject->SetName("Diver");
        Transform* transform = Make<Transform>(kClassTransform);
        gameObject->AddComponentInternal(transform);
        SpriteRenderer* renderer = Make<SpriteRenderer>(kClassSpriteRenderer);
        gameObject->AddComponentInternal(renderer);
        // Instance ID 0 stands for no sprite, which suits tests that need just the tint.
        renderer->SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0);
        return renderer;
    }
    // The default 13 is binary 1101: position, colour and first texture coordinate. That makes 12
    // + 4 + 8 = 24 bytes per vertex, the stride the tests use to index the recorded bytes.
    VertexChannelBindings Channels(uint32_t mask = 13)
    {
        VertexChannelBindings channels{};
        channels.sourceMask = mask;
        return channels;
    }

    // As a member it is destroyed after TearDown, so it is still in place while the objects are
    // deleted.
    ScopedRecordingDevice m_Device;
    std::vector<Object*> m_Made;
};

TEST_F(SpriteRendererTest, SingleDrawCopiesTheSpriteInLocalSpaceWithTheTint)
{
    SpriteRenderer* renderer = NewRenderer(NewSprite(1));
    renderer->SetColor(ColorRGBA(1, 0, 0, 1));
    renderer->Render(0, Channels());
    const auto& draws = m_Device.Get().Chunks().draws;
    ASSERT_EQ(1u, draws.size());
    ASSERT_EQ(4u * 24u, draws[0].vertices.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), draws[0].indices);
    float position[3];
    // Vertex 3 is the far corner of the unit square, hence x and y of 1.
    std::memcpy(position, draws[0].vertices.data() + 3 * 24, 12);
    EXPECT_EQ(1.0f, position[0]);
    EXPECT_EQ(1.0f, position[1]);
    PackedColorRGBA colour;
    // The colour follows the 12 bytes of position.
    std::memcpy(&colour, draws[0].vertices.data() + 12, 4);
    EXPECT_EQ(PackedColorRGBA(255, 0, 0, 255), colour);
}

// Without a provider 0.5 * 255 = 127.5 rounds to 128. In linear space 0.5 becomes about 0.214, and
// 0.214 * 255 = 54.6 rounds to 55. Alpha is not a colour value and stays 128.
TEST_F(SpriteRendererTest, LinearTintOfHalfGreyPacksTo55)
{
    SpriteRenderer* renderer = NewRenderer(nullptr);
    renderer->SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(PackedColorRGBA(128, 128, 128, 128), renderer->GetPackedTint());
    SetActiveColorSpaceProvider(&SpriteTestLinearColorSpace);
    EXPECT_EQ(PackedColorRGBA(55, 55, 55, 128), renderer->GetPackedTint());
}

TEST_F(SpriteRendererTest, SecondMaterialWarnsAndDrawsNothing)
{
    SpriteRenderer* renderer = NewRenderer(NewSprite(1));
    LogCapture log;
    // Material index 1 is the second material; the renderer supports just index 0.
    renderer->Render(1, Channels());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Diver has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
              "SpriteRenderer's material list.",
              log.Messages()[0]);
    EXPECT_TRUE(m_Device.Get().Chunks().draws.empty());
}

TEST_F(SpriteRendererTest, BatchesHoldAtMost2048Indices)
{
    struct Case
    {
        std::vector<int> quadsPerSprite;
        // Index counts of the expected draws, in order. 341 * 6 = 2046 fits the limit of 2048,
        // while one more sprite would make 2052. The 500-quad sprite has 3000 indices and is drawn
        // alone, and its two neighbours are not merged across it, which keeps the drawing order.
        std::vector<size_t> indicesPerDraw;
    };
    const Case cases[] = {
        {std::vector<int>(342, 1), {2046, 6}}, // 341 six-index sprites, then a new batch
        {{1, 500, 1}, {6, 3000, 6}},           // too large for any batch: alone
    };
    for (const Case& test : cases)
    {
        // All cases share one recorder, so the draws of the previous case must go first.
        m_Device.Get().Chunks().draws.clear();
        std::vector<BatchedRenderNode> nodes;
        for (int quads : test.quadsPerSprite)
        {
            BatchedRenderNode node{};
            node.worldMatrix = Matrix4x4f(Matrix4x4f::IdentityTag{});
            node.renderer = NewRenderer(NewSprite(quads));
            nodes.push_back(node);
        }
        // The first node's renderer draws the whole array, including the nodes of the other
        // renderers.
        nodes[0].renderer->RenderBatched(RenderNodeBatch{nodes.data(), uint32_t(nodes.size()), true}, Channels());
        std::vector<size_t> drawn;
        for (const RecordedDraw& draw : m_Device.Get().Chunks().draws)
            drawn.push_back(draw.indices.size());
        EXPECT_EQ(test.indicesPerDraw, drawn);
    }
}

TEST_F(SpriteRendererTest, BatchedSpritesAreInWorldSpaceWithOffsetIndices)
{
    std::vector<BatchedRenderNode> nodes(2);
    for (int i = 0; i < 2; ++i)
    {
        nodes[size_t(i)].worldMatrix = Matrix4x4f(Matrix4x4f::IdentityTag{});
        // Row 0, column 3 is the x translation: sprite 0 stays at the origin and sprite 1 moves to
        // x = 10.
        nodes[size_t(i)].worldMatrix.Get(0, 3) = 10.0f * float(i);
        nodes[size_t(i)].renderer = NewRenderer(NewSprite(1));
    }
    nodes[0].renderer->RenderBatched(RenderNodeBatch{nodes.data(), 2, true}, Channels());
    const auto& draws = m_Device.Get().Chunks().draws;
    ASSERT_EQ(1u, draws.size());
    // Both sprites share one vertex buffer, so the second one's indices are raised by the 4
    // vertices before it.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}), draws[0].indices);
    float x;
    // Vertex 5 is corner 1 of the second sprite: local x 1 plus the translation 10 gives 11.
    std::memcpy(&x, draws[0].vertices.data() + 5 * 24, 4);
    EXPECT_EQ(11.0f, x);
}

TEST_F(SpriteRendererTest, NegativeScaleKeepsTheWinding)
{
    SpriteRenderer* renderer = NewRenderer(NewSprite(1));
    renderer->GetGameObject().GetTransform().SetLocalScale(Vector3f(-1, 1, 1));
    // The scale was changed on the transform directly, so the renderer is told before it is asked
    // to update its transform info.
    renderer->MarkTransformDirty();
    renderer->UpdateTransformInfo();
    // Of the three lowest bits, a scale of (-1, 1, 1) may set just 0x2.
    EXPECT_EQ(0u, renderer->GetTransformInfo().transformType & 0x5u);
    EXPECT_EQ(0x2u, renderer->GetTransformInfo().transformType & 0x2u);
}

TEST_F(SpriteRendererTest, SpriteWithoutAlphaTextureStopsTheAlphaSplit)
{
    Sprite* split = NewSprite(1);
    Texture2D* alpha = Make<Texture2D>(kClassTexture2D);
    // Must be set before NewRenderer assigns the sprite, because the assignment is what puts the
    // alpha split into the properties.
    split->GetRenderData().alphaTexture = PPtr<Texture2D>(alpha->GetInstanceID());
    SpriteRenderer* renderer = NewRenderer(split);
    FastPropertyName enabled, alphaTex;
    enabled.Init("_AlphaSplitEnabled");
    alphaTex.Init("_AlphaTex");
    ASSERT_NE(nullptr, renderer->GetCustomProperties());
    EXPECT_EQ(1.0f, *renderer->GetCustomProperties()->GetFloat(enabled));
    // The new sprite has no alpha texture. The flag falls to 0, but the old texture entry stays in
    // the block, as the search below confirms.
    renderer->SetSprite(NewSprite(1)->GetInstanceID());
    EXPECT_EQ(0.0f, *renderer->GetCustomProperties()->GetFloat(enabled));
    bool alphaStillThere = false;
    for (const ShaderPropertyEntry& entry : renderer->GetCustomProperties()->GetEntries())
        alphaStillThere |= entry.name == alphaTex.index;
    EXPECT_TRUE(alphaStillThere);
}
} // namespace

namespace
{
TEST(SpriteRendererAnimationBindingTest, OnlyAnObjectReferenceCurveOnTheSpriteBinds)
{
    struct Case
    {
        const char* attribute;
        bool objectReference;
        bool binds;
    };
    const Case cases[] = {{"m_Sprite", true, true},
                          {"m_Sprite", false, false},
                          {"m_Color", true, false},
                          {"m_Sprite.m_FileID", true, false}};
    const SpriteRendererAnimationBinding binding;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.attribute);
        // A value other than the expected 0 proves that a successful call writes the key.
        uint32_t key = 77;
        EXPECT_EQ(test.binds, binding.GenerateBinding(test.attribute, test.objectReference, key));
        if (test.binds)
        {
            EXPECT_EQ(0u, key);
        }
    }
    // Attribute 9 plays the same part: key 1 is refused with class 0, while key 0 returns the
    // sprite class and resets the attribute to 0.
    BoundCurve bound{nullptr, 9};
    EXPECT_EQ(0, binding.BindValue(1, bound));
    EXPECT_EQ(kClassSprite, binding.BindValue(0, bound));
    EXPECT_EQ(0u, bound.attribute);
}

// Stands in for the animation module and remembers the latest registration.
class SpriteAnimationRecorder : public IAnimation
{
public:
    void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding) override
    {
        registered = {classID, bindingType, binding};
    }
    void UnregisterCustomBinding(int classID, int bindingType) override
    {
        // Clears the entry just when both numbers match, so unregistering with a wrong pair leaves
        // the binding behind and fails the test.
        if (registered.classID == classID && registered.type == bindingType)
            registered = {};
    }
    struct
    {
        int classID = 0, type = 0;
        IAnimationBinding* binding = nullptr;
    } registered;
};

TEST(SpriteRendererAnimationBindingTest, RegistersAsBindingType23OfTheSpriteRenderer)
{
    SpriteAnimationRecorder animation;
    // The recorder lives on the stack, so the previous interface must be back before the test
    // returns. The checks in between are EXPECTs, which do not leave the test early on failure.
    IAnimation* previous = GetAnimationInterface();
    SetAnimationInterface(&animation);
    RegisterSpriteRendererAnimationBinding();
    EXPECT_EQ(kClassSpriteRenderer, animation.registered.classID);
    EXPECT_EQ(23, animation.registered.type);
    // The cast gives null for a missing binding as well as for one of another type.
    EXPECT_NE(nullptr, dynamic_cast<SpriteRendererAnimationBinding*>(animation.registered.binding));
    UnregisterSpriteRendererAnimationBinding();
    EXPECT_EQ(nullptr, animation.registered.binding);
    SetAnimationInterface(previous);
}
} // namespace

TEST_F(SpriteRendererTest, AnimatedSpriteSwapIsDrawnAndReadBack)
{
    Sprite* one = NewSprite(1);
    Sprite* two = NewSprite(2);
    SpriteRenderer* renderer = NewRenderer(one);
    const SpriteRendererAnimationBinding binding;
    BoundCurve bound{renderer, 0};
    ASSERT_EQ(kClassSprite, binding.BindValue(0, bound));
    EXPECT_EQ(one->GetInstanceID(), binding.GetObjectReferenceValue(bound));
    binding.SetObjectReferenceValue(bound, two->GetInstanceID());
    EXPECT_EQ(two->GetInstanceID(), binding.GetObjectReferenceValue(bound));
    // The curve holds an object reference, so reading it as a float gives 0.
    EXPECT_EQ(0.0f, binding.GetFloatValue(bound));
    renderer->Render(0, Channels());
    const auto& draws = m_Device.Get().Chunks().draws;
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(8u * 24u, draws[0].vertices.size()) << "the new sprite's two quads";
}
