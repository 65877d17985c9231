/*
 * Fills a scene with a line, a moving trail, two framed GUI panels and two sprites in front of one
 * camera. AddLinesScene runs the helpers in a fixed order, because later ones use what earlier
 * ones made: the line and the trail share the Trace Line material, and panels and sprites share
 * the frame texture. A typical helper creates its object through AddLinesObject, attaches and sets
 * up a component, and adds that to the writer itself. The first failure ends the build with a
 * reason in error.
 */
#include "Tools/DataBuilder/SampleLinesScene.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleBehaviours.h"
#include "Tools/DataBuilder/SampleGameObject.h"
#include "Tools/DataBuilder/SampleGlowShaders.h"
#include "Tools/DataBuilder/SampleScripts/Turner.h"

namespace
{
const ColorRGBA kLinesSceneBackground(12 / 255.0f, 40 / 255.0f, 64 / 255.0f, 1.0f);
constexpr int kFrameTextureSize = 16;
// Leaves a middle of 16 - 2 * 4 = 8 texels each way. The texture painter and the panels' borders
// both use this value, so the painted ring and the slices stay in step.
constexpr int kFrameBorder = 4;

// A panel mixes two units: its centre is a fraction of the viewport, while its size stays in
// pixels at any resolution.
struct PanelPlace
{
    const char* name;
    Vector3f viewportPosition;
    float width, height; // pixels, centred on the position
};
// One is stretched mostly across and one mostly down. With 4 pixel borders, the wide panel's
// middle becomes 52 x 16 pixels and the tall one's 10 x 32.
const PanelPlace kPanels[] = {{"Wide Panel", Vector3f(0.7f, 0.15f, 0.0f), 60.0f, 24.0f},
                              {"Tall Panel", Vector3f(0.9f, 0.8f, 0.0f), 18.0f, 40.0f}};

// Holds what differs between the sprite objects; the sprite and its material are shared.
struct SpritePlace
{
    const char* name;
    Vector3f position;
    float degreesAboutZ;
    ColorRGBA tint;
};
const SpritePlace kSprites[] = {
    {"Shell Sprite", Vector3f(1.5f, 3.5f, 0.0f), 0.0f, ColorRGBA(1, 1, 1, 1)},
    {"Tilted Shell Sprite", Vector3f(4.0f, 3.5f, 0.0f), 30.0f, ColorRGBA(1, 0.5f, 0.5f, 1)}};

// An active game object with its transform at a place, optionally under a parent, added to the file.
GameObject* AddLinesObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const char* name,
                           const Vector3f& position, Transform* parent = nullptr)
{
    return AddSampleGameObject(produce, writer, name, {position, Vector3f(0, 0, 0), Vector3f(1, 1, 1), parent});
}

// The camera keeps its unturned view along positive z, so from z = -10 it faces the objects around
// z = 0. The GUI layer sits on the same object because the camera draws GUI textures through it;
// without it the panels would not appear.
bool AddLinesCamera(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    GameObject* owner = AddLinesObject(produce, writer, "Lines Camera", Vector3f(0, 0, -10));
    auto* camera = static_cast<Camera*>(produce(kClassCamera));
    auto* layer = static_cast<GUILayer*>(produce(kClassGUILayer));
    if (owner == nullptr || camera == nullptr || layer == nullptr)
        return false;
    owner->AddComponentInternal(camera);
    owner->AddComponentInternal(layer);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(kLinesSceneBackground);
    writer.AddObject(*camera);
    writer.AddObject(*layer);
    return true;
}

// Null can come back with error still empty, when the shader was made but the material was not, so
// the caller fills in a general reason in that case.
Material* AddTraceLineMaterial(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    Shader* shader = ProduceShaderFromText(GetTraceLineShaderText(), "Trace Line.shader", produce, error);
    auto* material = static_cast<Material*>(produce(kClassMaterial));
    if (shader == nullptr || material == nullptr)
        return nullptr;
    material->SetName("Trace Line");
    material->SetShader(shader);
    writer.AddObject(*shader);
    writer.AddObject(*material);
    return material;
}

// The points are in world space, so the owner's transform does not move them. The line narrows
// from 0.3 to 0.08 units and its alpha falls from 255 to 128, which the blended shader shows as a
// half-transparent end.
bool AddTraceLine(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Material& material)
{
    GameObject* owner = AddLinesObject(produce, writer, "Trace Line", Vector3f(0, 0, 0));
    auto* line = static_cast<LineRenderer*>(produce(kClassLineRenderer));
    if (owner == nullptr || line == nullptr)
        return false;
    owner->AddComponentInternal(line);
    // The slot has to exist before a material can be put in it.
    line->SetMaterialCount(1);
    line->SetMaterialAt(material.GetInstanceID(), 0);
    line->SetUseWorldSpace(true);
    line->SetPositions(kLinesSceneTracePoints, 3);
    LineParameters& look = line->GetParameters();
    look.startWidth = 0.3f;
    look.endWidth = 0.08f;
    look.m_StartColor = PackedColorRGBA(255, 220, 96, 255);
    look.m_EndColor = PackedColorRGBA(255, 96, 48, 128);
    writer.AddObject(*line);
    return true;
}

// The harpoon circles its pivot: the pivot's up axis is turned onto the view axis, so the Turner's turn
// about it moves the harpoon across the picture.
bool AddHarpoonTrail(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Material& material,
                     std::string& error)
{
    GameObject* pivot = AddLinesObject(produce, writer, "Harpoon Pivot", kLinesScenePivot);
    // The script is looked up and not produced here, so it must already be known to the manager
    // when this runs.
    Object* script = GetMonoManager().FindScriptByClassName("Turner");
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (pivot == nullptr || script == nullptr || behaviour == nullptr || scratch == nullptr)
    {
        error = "the harpoon pivot and its Turner behaviour cannot be made";
        return false;
    }
    // Turning by -90 degrees about x takes the up axis (0, 1, 0) to (0, 0, -1), straight back
    // toward the camera's side.
    pivot->GetTransform().SetLocalEulerAngles(Vector3f(-90.0f, 0.0f, 0.0f));
    if (!FillSampleTurner(*static_cast<MonoScript*>(script), *behaviour, *pivot, *scratch, error))
        return false;
    // Stored as the writer finds the instance: fast, and under water for the whole run.
    auto* turner = static_cast<Samples::Turner*>(behaviour->GetInstance());
    // These fields belong to the instance, so they are set after FillSampleTurner has succeeded
    // and replace whatever it left in them.
    turner->degreesPerSecond = kLinesSceneDegreesPerSecond;
    turner->framesUnderwater = 1000000;
    pivot->SetActiveFlagRecursively(true);
    writer.AddObject(*behaviour);

    // The offset lies along the pivot's x axis, which a turn about x leaves in place. The harpoon
    // therefore circles in the picture plane at the full radius.
    GameObject* harpoon =
        AddLinesObject(produce, writer, "Harpoon", Vector3f(kLinesSceneHarpoonRadius, 0, 0), &pivot->GetTransform());
    auto* trail = static_cast<TrailRenderer*>(produce(kClassTrailRenderer));
    if (harpoon == nullptr || trail == nullptr)
    {
        error = "the harpoon and its trail cannot be made";
        return false;
    }
    harpoon->AddComponentInternal(trail);
    trail->SetMaterialCount(1);
    trail->SetMaterialAt(material.GetInstanceID(), 0);
    trail->m_Time = kLinesSceneTrailTime;
    // The trail takes a new point only after the harpoon has moved this far, which limits the
    // number of points and sets how finely the circle is followed.
    trail->m_MinVertexDistance = 0.1f;
    trail->GetParameters().startWidth = 0.5f;
    trail->GetParameters().endWidth = 0.0f;
    const PackedColorRGBA keys[5] = {
        {220, 255, 255, 255}, {160, 240, 255, 220}, {96, 200, 255, 160}, {64, 160, 255, 80}, {64, 128, 255, 0}};
    // The colours run from the harpoon to the oldest end. Alpha drops through 255, 220, 160, 80
    // and 0 while the width shrinks to 0, so the tail fades out instead of ending in an edge.
    for (int i = 0; i < 5; ++i)
        trail->m_Colors.m_Color[i] = keys[i];
    writer.AddObject(*trail);
    return true;
}

// A dark outline, a gold border ring out to kFrameBorder pixels and a half-transparent teal middle.
Texture2D* AddFrameTexture(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    auto* texture = static_cast<Texture2D*>(produce(kClassTexture2D));
    // A view of the texture's own memory, so the loops below write straight into the image and
    // nothing has to be copied back.
    ImageView pixels;
    if (texture == nullptr ||
        !texture->InitTexture(kFrameTextureSize, kFrameTextureSize, kTexFormatRGBA32, 0, 1, 1, nullptr) ||
        !texture->GetWritableImageView(pixels, 0, 0))
        return nullptr;
    for (int y = 0; y < kFrameTextureSize; ++y)
        for (int x = 0; x < kFrameTextureSize; ++x)
        {
            // The distance in texels to the nearest side. Texel (0, 5) gives 0 and is outline, (3,
            // 8) gives 3 and is border, (4, 8) gives 4 and is middle.
            const int edge = std::min(std::min(x, y), std::min(kFrameTextureSize - 1 - x, kFrameTextureSize - 1 - y));
            const uint8_t outline[4] = {20, 24, 32, 255}, border[4] = {240, 196, 72, 255},
                          middle[4] = {48, 150, 160, 200};
            const uint8_t* colour = edge == 0 ? outline : edge < kFrameBorder ? border : middle;
            // Each RGBA32 texel takes four bytes, so texel x starts 4 * x bytes into its row.
            std::copy(colour, colour + 4, pixels.GetRow(y) + 4 * x);
        }
    texture->GetSettings().m_FilterMode = 0; // the slices keep whole texels
    texture->GetSettings().m_WrapMode = 1;
    texture->SetName("Panel Frame");
    writer.AddObject(*texture);
    return texture;
}

// The frame texture as a sprite of kLinesSceneSpriteSize units: one quad around its centre, texture
// coordinates from the sprite's own pixel mapping.
Sprite* AddFrameSprite(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Texture2D& texture)
{
    auto* sprite = static_cast<Sprite*>(produce(kClassSprite));
    if (sprite == nullptr)
        return nullptr;
    const float size = float(kFrameTextureSize), half = kLinesSceneSpriteSize * 0.5f;
    sprite->SetName("Panel Frame Sprite");
    sprite->m_Rect = Rectf{0, 0, size, size};
    // Texels per unit, chosen so that the 16 texels span exactly the sprite's size.
    sprite->m_PixelsToUnits = size / kLinesSceneSpriteSize;
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = PPtr<Texture2D>(texture.GetInstanceID());
    data.textureRect = Rectf{0, 0, size, size};
    // Scale and offset for x, then for y, from a local position to texels. At -half the product is
    // -8 and the offset of 8 brings it to 0; at +half the result is 16, so the quad covers the
    // whole texture.
    data.uvTransform = Vector4f(sprite->m_PixelsToUnits, size * 0.5f, sprite->m_PixelsToUnits, size * 0.5f);
    // Bit 0 of the corner number picks right over left and bit 1 top over bottom: 0 is bottom
    // left, 1 bottom right, 2 top left, 3 top right. The indices below rely on this order.
    for (int corner = 0; corner < 4; ++corner)
    {
        SpriteVertex vertex;
        vertex.pos = Vector3f(corner & 1 ? half : -half, corner & 2 ? half : -half, 0.0f);
        data.vertices.push_back(vertex);
    }
    // Two triangles sharing the diagonal from corner 1 to corner 2, both clockwise as seen from
    // the camera.
    data.indices = {0, 2, 1, 1, 2, 3};
    writer.AddObject(*sprite);
    return sprite;
}

// The tint set here reaches the shader as the vertex colour and multiplies the texture, so white
// leaves the frame's colours as painted and (1, 0.5, 0.5) halves green and blue.
bool AddSpriteObject(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const SpritePlace& place,
                     Sprite& sprite, Material& material)
{
    GameObject* owner = AddLinesObject(produce, writer, place.name, place.position);
    auto* renderer = static_cast<SpriteRenderer*>(produce(kClassSpriteRenderer));
    if (owner == nullptr || renderer == nullptr)
        return false;
    owner->GetTransform().SetLocalEulerAngles(Vector3f(0.0f, 0.0f, place.degreesAboutZ));
    owner->AddComponentInternal(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    renderer->SetSprite(sprite.GetInstanceID());
    renderer->SetColor(place.tint);
    writer.AddObject(*renderer);
    return true;
}

// The shader, the material and the sprite are made once and used for each entry of kSprites. A
// reason already set by ProduceShaderFromText is kept, as it says more than the general one.
bool AddSprites(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Texture2D& texture, std::string& error)
{
    Shader* shader = ProduceShaderFromText(GetSpritesDefaultShaderText(), "Sprites-Default.shader", produce, error);
    auto* material = static_cast<Material*>(produce(kClassMaterial));
    Sprite* sprite = AddFrameSprite(produce, writer, texture);
    if (shader == nullptr || material == nullptr || sprite == nullptr)
    {
        error = error.empty() ? "the sprite, its shader and material cannot be made" : error;
        return false;
    }
    material->SetName("Sample Sprite");
    material->SetShader(shader);
    writer.AddObject(*shader);
    writer.AddObject(*material);
    for (const SpritePlace& place : kSprites)
        if (!AddSpriteObject(produce, writer, place, *sprite, *material))
        {
            error = std::string("the sprite ") + place.name + " cannot be made";
            return false;
        }
    return true;
}

bool AddPanel(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const PanelPlace& place, Texture2D& texture)
{
    GameObject* owner = AddLinesObject(produce, writer, place.name, place.viewportPosition);
    auto* panel = static_cast<GUITexture*>(produce(kClassGUITexture));
    if (owner == nullptr || panel == nullptr)
        return false;
    // The rectangle is the inset alone: no viewport-sized scale.
    owner->GetTransform().SetLocalScale(Vector3f(0, 0, 1));
    owner->AddComponentInternal(panel);
    panel->SetTexture(&texture);
    panel->m_Color = ColorRGBA(1, 1, 1, 1); // the texture's own colours
    // The inset is measured from the object's viewport position, so minus half the size centres
    // the panel: a 60 x 24 panel starts at (-30, -12).
    panel->m_PixelInset.x = -place.width * 0.5f;
    panel->m_PixelInset.y = -place.height * 0.5f;
    panel->m_PixelInset.width = place.width;
    panel->m_PixelInset.height = place.height;
    // Matches the painted ring, so the corners keep their size and only the parts between them
    // stretch.
    panel->m_LeftBorder = panel->m_RightBorder = panel->m_TopBorder = panel->m_BottomBorder = kFrameBorder;
    writer.AddObject(*panel);
    return true;
}
} // namespace

// Objects are added as they are made and are not taken back, so after false the writer holds part
// of a scene.
bool AddLinesScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error)
{
    if (!AddLinesCamera(produce, writer))
    {
        error = "the lines scene's camera and GUI layer cannot be made";
        return false;
    }
    Material* material = AddTraceLineMaterial(produce, writer, error);
    if (material == nullptr)
    {
        error = error.empty() ? "the trace line material cannot be made" : error;
        return false;
    }
    if (!AddTraceLine(produce, writer, *material))
    {
        error = "the trace line cannot be made";
        return false;
    }
    if (!AddHarpoonTrail(produce, writer, *material, error))
        return false;
    // Made before the panels and the sprites because both refer to it, and stored once for all of
    // them.
    Texture2D* frame = AddFrameTexture(produce, writer);
    if (frame == nullptr)
    {
        error = "the panel frame texture cannot be made";
        return false;
    }
    for (const PanelPlace& place : kPanels)
        if (!AddPanel(produce, writer, place, *frame))
        {
            error = std::string("the panel ") + place.name + " cannot be made";
            return false;
        }
    return AddSprites(produce, writer, *frame, error);
}
