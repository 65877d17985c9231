/*
 * Draws a GUI text element through the recording device and judges it by the view matrices it set,
 * its screen rectangle and its console output; a last test writes the element to a stream and
 * reads it back. NewText builds the label and, if asked, a font with its default material.
 * DrawnView then renders it once and picks out the matrix used for drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class GUITextTest : public DynamicFontFixture
{
protected:
    // The label's object and the extra objects go first, since the base class then flushes the
    // text cache and deletes the fonts they refer to.
    void TearDown() override
    {
        if (m_Owner != nullptr)
            DestroyObjectImmediate(m_Owner);
        for (int id : m_Others)
            DeleteObjectByInstanceID(id);
        DynamicFontFixture::TearDown();
    }
    // Call this once per test: m_Owner holds a single object, and TearDown destroys only the last
    // one stored there.
    GUIText& NewText(const char* text, bool withFont = true)
    {
        m_Owner = &CreateGameObject("Label", "Transform", "GUIText", nullptr);
        GUIText& label = *static_cast<GUIText*>(m_Owner->FindComponentDerivedFrom(kClassGUIText));
        label.m_Text = text;
        if (withFont)
        {
            Font& font = NewFont(16);
            Material* material =
                static_cast<Material*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault));
            material->Reset();
            material->Awake(kAwakeDefault);
            m_Others.push_back(material->GetInstanceID());
            // The font carries the material, so the label itself is given only the font.
            font.m_DefaultMaterial = PPtr<Material>(material);
            label.m_Font = PPtr<Font>(&font);
        }
        return label;
    }
    // The view matrix the element drew with (the one before the restore).
    Matrix4x4f DrawnView(GUIText& label, const Rectf& camera)
    {
        // Clearing first keeps earlier draws out of the count. The element's last matrix is the
        // restore, so with two recorded the drawing one is index 0. With fewer than two, the
        // expectation fails and a default matrix comes back, which avoids an index below zero.
        m_Device->views.clear();
        label.RenderGUIElement(camera);
        EXPECT_GE(m_Device->views.size(), 2u);
        return m_Device->views.size() < 2 ? Matrix4x4f() : m_Device->views[m_Device->views.size() - 2];
    }
    GameObject* m_Owner = nullptr;
    std::vector<int> m_Others;
};

TEST_F(GUITextTest, PixelCorrectTextAnchorsAtItsViewportPositionPlusThePixelOffset)
{
    GUIText& label = NewText("The quick brown fox");
    m_Owner->GetTransform().SetPosition(Vector3f(0.5f, 0.5f, 0));
    label.m_PixelOffset = Vector2f(3, -2);
    const Rectf camera{0, 0, 1024, 768};
    // Elements 12 and 13 hold the translation. Half of 1024 plus 3 is 515, and half of 768 minus 2
    // is 382.
    const Matrix4x4f upperLeft = DrawnView(label, camera);
    EXPECT_FLOAT_EQ(515.0f, upperLeft.m_Data[12]);
    EXPECT_FLOAT_EQ(382.0f, upperLeft.m_Data[13]);
    EXPECT_FLOAT_EQ(-1.0f, upperLeft.m_Data[5]); // text lays out y down

    label.m_Anchor = 4;
    const Matrix4x4f centre = DrawnView(label, camera);
    TextMeshGenerator* generator = label.GetTextMesh(label.m_Font.Dereference());
    const Rectf bounds = generator->GetTextBounds();
    // Anchor 4 shifts the block by half its bounds, rounded to whole pixels: a width of 121 would
    // give floor(61.0) = 61 and an x of 454. The y shift is added because the text runs downward
    // while the view's y goes up.
    EXPECT_FLOAT_EQ(515.0f - std::floor(bounds.width / 2 + 0.5f), centre.m_Data[12]);
    EXPECT_FLOAT_EQ(382.0f + std::floor(bounds.height / 2 + 0.5f), centre.m_Data[13]);
}

TEST_F(GUITextTest, AlignmentThreeStartsTheBlockAsTheAnchorsColumnDoes)
{
    GUIText& label = NewText("wide line\nshort");
    label.m_Anchor = 5;
    const Rectf camera{0, 0, 800, 600};
    // Anchor 5 is in the right column and alignment 2 is right, so alignment 3 has to land on the
    // same matrix as this explicit choice.
    label.m_Alignment = 2;
    const Matrix4x4f right = DrawnView(label, camera);
    label.m_Alignment = 3;
    const Matrix4x4f fromAnchor = DrawnView(label, camera);
    EXPECT_FLOAT_EQ(right.m_Data[12], fromAnchor.m_Data[12]);
    EXPECT_FLOAT_EQ(right.m_Data[13], fromAnchor.m_Data[13]);
}

TEST_F(GUITextTest, ScaledTextFollowsTheTransformScale)
{
    GUIText& label = NewText("fox");
    // With pixel correction off the transform's scale reaches the matrix. Only x is scaled below,
    // so element 0 doubles while element 5 keeps its value and its negative sign.
    label.m_PixelCorrect = false;
    const Rectf camera{0, 0, 1024, 768};
    const Matrix4x4f single = DrawnView(label, camera);
    m_Owner->GetTransform().SetLocalScale(Vector3f(2, 1, 1));
    const Matrix4x4f doubled = DrawnView(label, camera);
    EXPECT_FLOAT_EQ(2 * single.m_Data[0], doubled.m_Data[0]);
    EXPECT_FLOAT_EQ(single.m_Data[5], doubled.m_Data[5]);
    EXPECT_LT(single.m_Data[5], 0.0f);
}

TEST_F(GUITextTest, EmptyTextDrawsNothingAndHasAnEmptyRectangle)
{
    GUIText& label = NewText("");
    m_Device->views.clear();
    label.RenderGUIElement(Rectf{0, 0, 640, 480});
    // A draw would have set at least one view matrix, so an empty list shows that rendering
    // stopped before that point.
    EXPECT_TRUE(m_Device->views.empty());
    EXPECT_EQ(Rectf(0, 0, 0, 0), label.GetScreenRect(Rectf{0, 0, 640, 480}));
}

TEST_F(GUITextTest, MissingDefaultFontIsLoggedAndNothingIsDrawn)
{
    GUIText& label = NewText("fox", false);
    // The capture has to exist before the render call, or the logged message would be missed.
    ConsoleCapture console;
    label.RenderGUIElement(Rectf{0, 0, 640, 480});
    EXPECT_NE(std::string::npos, console.Text().find("Couldn't load default font!"));
    EXPECT_EQ(Rectf(0, 0, 0, 0), label.GetScreenRect(Rectf{0, 0, 640, 480}));
}

TEST_F(GUITextTest, StreamedRoundTripKeepsEveryField)
{
    GUIText& label = NewText("Score <b>10</b>");
    // A field added to the transfer functions should be set here and compared below, since the
    // size check alone can't show that its value came through.
    label.m_Anchor = 5;
    label.m_Alignment = 3;
    label.m_PixelOffset = Vector2f(4, 5);
    label.m_LineSpacing = 1.5f;
    label.m_TabSize = 2;
    label.m_FontSize = 30;
    label.m_FontStyle = 1;
    label.m_Color = PackedColorRGBA(1, 2, 3, 4);
    label.m_PixelCorrect = false;
    label.m_RichText = false;
    const std::vector<uint8_t> bytes =
        StreamedBytes([&](StreamedWriter& writer) { label.TransferStreamedWrite(writer); });

    GUIText* copy = static_cast<GUIText*>(ProduceObject(kClassGUIText, 0, kMemBaseObject, kCreateObjectDefault));
    // The copy belongs to no game object, so it is registered for deletion by ID before any check
    // runs.
    m_Others.push_back(copy->GetInstanceID());
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy->TransferStreamedRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    // The reader must stop exactly at the end of what was written. A field skipped, or read with
    // another width than it was written with, shows up here even if the values compared below
    // happen to match.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_STREQ("Score <b>10</b>", copy->m_Text.c_str());
    EXPECT_EQ(5, copy->m_Anchor);
    EXPECT_EQ(3, copy->m_Alignment);
    EXPECT_EQ(Vector2f(4, 5), copy->m_PixelOffset);
    EXPECT_FLOAT_EQ(1.5f, copy->m_LineSpacing);
    EXPECT_FLOAT_EQ(2.0f, copy->m_TabSize);
    EXPECT_EQ(label.m_Font, copy->m_Font);
    EXPECT_EQ(30, copy->m_FontSize);
    EXPECT_EQ(1, copy->m_FontStyle);
    EXPECT_EQ(PackedColorRGBA(1, 2, 3, 4), copy->m_Color);
    EXPECT_FALSE(copy->m_PixelCorrect);
    EXPECT_FALSE(copy->m_RichText);
}
} // namespace
