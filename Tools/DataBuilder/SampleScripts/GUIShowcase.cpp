/*
 * Draws a screen of GUI controls at fixed places, split into four Draw methods that OnGUI calls in
 * the same order for each event. Values live in the behaviour's fields: a control takes the
 * current value and returns the one after this event, which is stored for the next pass. Presses
 * and toggle changes are logged in the pass that returns them. The controls that show the image
 * are left out while image is null.
 */
#include "Tools/DataBuilder/SampleScripts/GUIShowcase.h"

#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
namespace
{
ZentuEngine::Rect MakeRect(float x, float y, float width, float height)
{
    ZentuEngine::Rect rect;
    rect.Construct(x, y, width, height);
    return rect;
}

ZentuEngine::Rect MakeRect(const float (&place)[4])
{
    return MakeRect(place[0], place[1], place[2], place[3]);
}

void Log(const std::string& message)
{
    ZentuEngine::Debug::Log(zm::NewString(message.c_str()));
}
} // namespace

void GUIShowcase::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    // These values lie inside the ranges DrawValueControls uses, away from both ends, so each
    // thumb starts part of the way along its track.
    horizontalSliderValue = 4.0f;
    verticalSliderValue = 7.0f;
    horizontalScrollValue = 3.0f;
    verticalScrollValue = 5.0f;
    text = zm::NewString("Edit me");
    password = zm::NewString("secret");
    notes = zm::NewString("Two lines\nof notes");
}

void GUIShowcase::OnGUI()
{
    ZM_FRAME();
    // Control ids in an immediate-mode GUI depend on the order of the calls, so this order must
    // not vary from one event to the next.
    DrawButtons();
    DrawTextControls();
    DrawValueControls();
    DrawContainers();
}

void GUIShowcase::DrawButtons()
{
    using ZentuEngine::GUI;
    GUI::LabelText(MakeRect(8, 4, 140, 22), zm::NewString("Zentu GUI"));
    GUI::BoxTextWithStyle(MakeRect(8, 28, 140, 40), zm::NewString("Box"), GUI::GetSkin()->GetBoxStyle());
    // True only in the pass that completes a press, so one tap adds one. The count is raised
    // before it is logged and includes this press.
    if (GUI::ButtonText(MakeRect(kShowcaseButtonRect), zm::NewString("Tap")))
        Log("GUIShowcase button pressed " + std::to_string(++buttonPresses));
    // Unlike the button above, this returns true again while it is held, so a single hold can
    // raise the count and log several times.
    if (GUI::RepeatButtonText(MakeRect(kShowcaseRepeatButtonRect), zm::NewString("Hold")))
        Log("GUIShowcase repeat button pressed " + std::to_string(++repeatButtonPresses));
    // The old state is kept because the next line overwrites it; comparing the two logs a flip
    // once instead of the state on each pass.
    const bool wasToggled = toggled;
    toggled = GUI::ToggleText(MakeRect(kShowcaseToggleRect), toggled, zm::NewString("Toggle"));
    if (toggled != wasToggled)
        Log(std::string("GUIShowcase toggle ") + (toggled ? "on" : "off"));
    if (image != nullptr && GUI::ButtonImage(MakeRect(kShowcaseImageButtonRect), image))
        Log("GUIShowcase image button pressed " + std::to_string(++imageButtonPresses));
}

void GUIShowcase::DrawTextControls()
{
    using ZentuEngine::GUI;
    text = GUI::TextFieldText(MakeRect(8, 128, 140, 24), text);
    // The mask character changes only what is drawn. The returned string is the real text, so
    // storing it back loses nothing.
    password = GUI::PasswordFieldText(MakeRect(8, 156, 140, 24), password, u'*');
    notes = GUI::TextAreaText(MakeRect(8, 184, 140, 48), notes);
}

void GUIShowcase::DrawValueControls()
{
    using ZentuEngine::GUI;
    using ZentuEngine::GUIUtility;
    ZentuEngine::GUISkin* skin = GUI::GetSkin();
    // Kept in a variable because the id request and the slider itself must be given the same
    // place.
    const ZentuEngine::Rect horizontal = MakeRect(160, 106, 110, 12);
    horizontalSliderValue =
        GUI::Slider(horizontal, horizontalSliderValue, 0, 0, 10, skin->GetHorizontalSliderStyle(),
                    skin->GetHorizontalSliderThumbStyle(), true,
                    GUIUtility::GetControlIDWithHintForRect(GUI::s_SliderHash, ZentuEngine::FocusType::Passive,
                                                             horizontal));
    const ZentuEngine::Rect vertical = MakeRect(278, 4, 12, 100);
    // The range runs from 10 at the top to 0 at the bottom, so the starting value 7 puts the thumb
    // three tenths of the way down.
    verticalSliderValue =
        GUI::Slider(vertical, verticalSliderValue, 0, 10, 0, skin->GetVerticalSliderStyle(),
                    skin->GetVerticalSliderThumbStyle(), false,
                    GUIUtility::GetControlIDWithHintForRect(GUI::s_SliderHash, ZentuEngine::FocusType::Passive,
                                                             vertical));
    // The thumb covers 2 units of the range 0 to 10 and the value marks its near edge, so the
    // value runs from 0 to 8; the starting 3 covers 3 to 5.
    horizontalScrollValue = GUI::HorizontalScrollbar(MakeRect(160, 124, 110, 14), horizontalScrollValue, 2, 0, 10,
                                                     skin->GetHorizontalScrollbarStyle());
    // Here 0 is at the top, the reverse of the vertical slider: the starting 5 covers 5 to 7.
    verticalScrollValue = GUI::VerticalScrollbar(MakeRect(298, 4, 14, 100), verticalScrollValue, 2, 0, 10,
                                                 skin->GetVerticalScrollbarStyle());
}

void GUIShowcase::DrawContainers()
{
    using ZentuEngine::GUI;
    // Up to EndScrollView, positions are relative to the 200 x 150 content, not the screen. The
    // view is only 66 high, so the label at y = 120 shows only after scrolling.
    scrollPosition = GUI::BeginScrollView(MakeRect(160, 4, 110, 66), scrollPosition, MakeRect(0, 0, 200, 150));
    GUI::LabelText(MakeRect(4, 4, 190, 22), zm::NewString("Inside the scroll view"));
    GUI::LabelText(MakeRect(4, 120, 190, 22), zm::NewString("Far down"));
    GUI::EndScrollView();

    // Positions inside the group count from its corner. The label would reach x = 202, but the
    // group ends at 110.
    GUI::BeginGroupWithStyle(MakeRect(160, 76, 110, 24), ZentuEngine::GUIContent::None(), GUI::GetSkin()->GetBoxStyle());
    GUI::LabelText(MakeRect(2, 1, 200, 22), zm::NewString("A label cut by its group"));
    GUI::EndGroup();

    // The scroll view and the group are both closed by now, so this early return leaves nothing
    // open.
    if (image == nullptr)
        return;
    // The places are taller than wide, so a square image tells the modes apart: stretching
    // distorts it to 32 x 40, cropping scales it to 40 x 40 and trims 8 points of width, and
    // fitting draws it 34 x 34 with 6 points of height left over.
    GUI::DrawTextureScaleMode(MakeRect(206, 146, 32, 40), image, ZentuEngine::ScaleMode::StretchToFill);
    GUI::DrawTextureScaleMode(MakeRect(242, 146, 32, 40), image, ZentuEngine::ScaleMode::ScaleAndCrop);
    GUI::DrawTextureScaleMode(MakeRect(278, 146, 34, 40), image, ZentuEngine::ScaleMode::ScaleToFit);
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::GUIShowcase, SampleScriptsImage, "Samples", "GUIShowcase")
    ZM_FIELD(image, zm::FieldAttr::Public)
    ZM_FIELD(toggled, zm::FieldAttr::Public)
    ZM_FIELD(buttonPresses, zm::FieldAttr::Public)
    ZM_FIELD(repeatButtonPresses, zm::FieldAttr::Public)
    ZM_FIELD(imageButtonPresses, zm::FieldAttr::Public)
    ZM_FIELD(horizontalSliderValue, zm::FieldAttr::Public)
    ZM_FIELD(verticalSliderValue, zm::FieldAttr::Public)
    ZM_FIELD(horizontalScrollValue, zm::FieldAttr::Public)
    ZM_FIELD(verticalScrollValue, zm::FieldAttr::Public)
    ZM_FIELD(text, zm::FieldAttr::Public)
    ZM_FIELD(password, zm::FieldAttr::Public)
    ZM_FIELD(notes, zm::FieldAttr::Public)
    ZM_FIELD(scrollPosition, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(OnGUI, zm::MethodAttr::Private)
ZM_END_CLASS()
