#include "Tools/DataBuilder/SampleScripts/GUIShowcase.h"

#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GUI.h"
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
    horizontalSliderValue = 4.0f;
    verticalSliderValue = 7.0f;
    horizontalScrollValue = 3.0f;
    verticalScrollValue = 5.0f;
    text = zm::NewString("Edit me");
}

void GUIShowcase::OnGUI()
{
    ZM_FRAME();
    DrawButtons();
    DrawValueControls();
    DrawContainers();
}

void GUIShowcase::DrawButtons()
{
    using ZentuEngine::GUI;
    GUI::LabelText(MakeRect(10, 8, 140, 20), zm::NewString("Zentu GUI"));
    GUI::BoxTextWithStyle(MakeRect(10, 30, 140, 60), zm::NewString("Box"), GUI::GetSkin()->GetBoxStyle());
    if (GUI::ButtonText(MakeRect(kShowcaseButtonRect), zm::NewString("Tap")))
        Log("GUIShowcase button pressed " + std::to_string(++buttonPresses));
    GUI::RepeatButtonText(MakeRect(120, 96, 90, 24), zm::NewString("Hold"));
    const bool wasToggled = toggled;
    toggled = GUI::ToggleText(MakeRect(kShowcaseToggleRect), toggled, zm::NewString("Toggle"));
    if (toggled != wasToggled)
        Log(std::string("GUIShowcase toggle ") + (toggled ? "on" : "off"));
    text = GUI::TextFieldText(MakeRect(10, 150, 140, 22), text);
}

void GUIShowcase::DrawValueControls()
{
    using ZentuEngine::GUI;
    using ZentuEngine::GUIUtility;
    ZentuEngine::GUISkin* skin = GUI::GetSkin();
    const ZentuEngine::Rect horizontal = MakeRect(10, 178, 140, 12);
    horizontalSliderValue =
        GUI::Slider(horizontal, horizontalSliderValue, 0, 0, 10, skin->GetHorizontalSliderStyle(),
                    skin->GetHorizontalSliderThumbStyle(), true,
                    GUIUtility::GetControlIDWithHintForRect(GUI::s_SliderHash, ZentuEngine::FocusType::Passive,
                                                             horizontal));
    const ZentuEngine::Rect vertical = MakeRect(280, 10, 12, 100);
    verticalSliderValue =
        GUI::Slider(vertical, verticalSliderValue, 0, 10, 0, skin->GetVerticalSliderStyle(),
                    skin->GetVerticalSliderThumbStyle(), false,
                    GUIUtility::GetControlIDWithHintForRect(GUI::s_SliderHash, ZentuEngine::FocusType::Passive,
                                                             vertical));
    horizontalScrollValue = GUI::HorizontalScrollbar(MakeRect(10, 196, 140, 14), horizontalScrollValue, 2, 0, 10,
                                                     skin->GetHorizontalScrollbarStyle());
    verticalScrollValue = GUI::VerticalScrollbar(MakeRect(300, 10, 14, 100), verticalScrollValue, 2, 0, 10,
                                                 skin->GetVerticalScrollbarStyle());
}

void GUIShowcase::DrawContainers()
{
    using ZentuEngine::GUI;
    scrollPosition = GUI::BeginScrollView(MakeRect(160, 10, 110, 70), scrollPosition, MakeRect(0, 0, 200, 150));
    GUI::LabelText(MakeRect(4, 4, 190, 20), zm::NewString("Inside the scroll view"));
    GUI::LabelText(MakeRect(4, 120, 190, 20), zm::NewString("Far down"));
    GUI::EndScrollView();

    GUI::BeginGroup(MakeRect(160, 90, 80, 20));
    GUI::LabelText(MakeRect(0, 0, 200, 20), zm::NewString("A label cut by its group"));
    GUI::EndGroup();

    if (image == nullptr)
        return;
    GUI::DrawTextureScaleMode(MakeRect(160, 116, 40, 40), image, ZentuEngine::ScaleMode::StretchToFill);
    GUI::DrawTextureScaleMode(MakeRect(205, 116, 40, 40), image, ZentuEngine::ScaleMode::ScaleAndCrop);
    GUI::DrawTextureScaleMode(MakeRect(250, 116, 40, 40), image, ZentuEngine::ScaleMode::ScaleToFit);
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::GUIShowcase, SampleScriptsImage, "Samples", "GUIShowcase")
    ZM_FIELD(image, zm::FieldAttr::Public)
    ZM_FIELD(toggled, zm::FieldAttr::Public)
    ZM_FIELD(buttonPresses, zm::FieldAttr::Public)
    ZM_FIELD(horizontalSliderValue, zm::FieldAttr::Public)
    ZM_FIELD(verticalSliderValue, zm::FieldAttr::Public)
    ZM_FIELD(horizontalScrollValue, zm::FieldAttr::Public)
    ZM_FIELD(verticalScrollValue, zm::FieldAttr::Public)
    ZM_FIELD(text, zm::FieldAttr::Public)
    ZM_FIELD(scrollPosition, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(OnGUI, zm::MethodAttr::Private)
ZM_END_CLASS()
