/*
 * Lays out a small GUI screen in four areas, drawn by OnGUI, which runs once per GUI event and so
 * several times a frame. Each Draw method opens and closes its own area, passes the stored values
 * to the controls and keeps what they return for the next pass. Play also starts a chain of level
 * loads: the press sets the static s_LoadsLeft, and Start in each reloaded scene counts it down
 * and either loads again or reports the cache sizes a second time.
 */
#include "Tools/DataBuilder/SampleScripts/GUILayoutShowcase.h"

#include <cstdio>
#include <string>

#include "Managed/ZentuEngine/Application.h"
#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
namespace
{
using ZentuEngine::GUI;
using ZentuEngine::GUILayout;
using ZentuEngine::GUILayoutUtility;

// Taking the array by reference accepts both the named tables of the places header and a braced
// list written at the call, and ties the length to four.
ZentuEngine::Rect AreaRect(const float (&place)[4])
{
    ZentuEngine::Rect rect;
    rect.Construct(place[0], place[1], place[2], place[3]);
    return rect;
}

ZentuEngine::GUILayoutOptions* HeightOptions(float height)
{
    ZentuEngine::GUILayoutOptions* options = ZentuEngine::GUILayoutOptions::New(1);
    (*options)[0] = GUILayout::HeightOption(height);
    return options;
}

const char* const kMenuItems[] = {"Play", "Options", "Quit"};
constexpr int32_t kReloads = 10;

void ReportCaches(const char* when)
{
    // The static fields are read directly below, so the static constructors of both classes must
    // have run first. The state cache may still be null after that and then counts as 0.
    zm::EnsureClassConstructed(GUILayoutUtility::StaticClass());
    zm::EnsureClassConstructed(ZentuEngine::GUIUtility::StaticClass());
    auto* states = ZentuEngine::GUIUtility::s_StateCache;
    LogSampleLine(std::string("GUILayoutShowcase caches ") + when + ": layouts " +
            std::to_string(GUILayoutUtility::s_StoredLayouts->get_Count()) + ", windows " +
            std::to_string(GUILayoutUtility::s_StoredWindows->get_Count()) + ", control states " +
            std::to_string(states != nullptr ? states->get_Count() : 0));
}

const char* const kDivers[] = {"Ama", "Bruno", "Chen", "Dana", "Eli", "Fenna", "Goran", "Hana", "Ivo", "Jun"};
} // namespace

void GUILayoutShowcase::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    text = zm::NewString("");
    notes = zm::NewString("Reef at dawn\nVisibility 20 m");
    // Both start equal so that an untouched slider logs nothing: DrawSlider logs only when they
    // differ.
    sliderValue = loggedSliderValue = 2.0f;
}

int32_t GUILayoutShowcase::s_LoadsLeft;

void GUILayoutShowcase::Start()
{
    ZM_FRAME();
    // Zero means no reload run is under way, so an ordinary start of the scene does nothing here.
    if (s_LoadsLeft == 0)
        return;
    // With one such behaviour in the scene, Play's 10 becomes 9 in the first reloaded scene, which
    // requests the next load, and so on down to 1. The tenth scene reaches 0 and reports, so ten
    // loads run in all, the first of them requested by DrawMenu.
    if (--s_LoadsLeft == 0)
        ReportCaches("after");
    else
        ZentuEngine::Application::LoadLevelAsync(0);
}

void GUILayoutShowcase::OnGUI()
{
    ZM_FRAME();
    DrawMenu();
    DrawField();
    DrawSlider();
    DrawList();
}

void GUILayoutShowcase::DrawMenu()
{
    GUILayout::BeginArea(AreaRect({10, 10, 140, 130}));
    GUILayout::LabelText(zm::NewString("Zentu Layout"), nullptr);
    for (const char* item : kMenuItems)
        if (GUILayout::ButtonText(zm::NewString(item), nullptr))
        {
            LogSampleLine(std::string("GUILayoutShowcase pressed ") + item);
            // Comparing pointers is enough because item comes from this same array. The count test
            // keeps another press of Play from restarting the run while reloads are still due.
            if (item == kMenuItems[0] && s_LoadsLeft == 0)
            {
                ReportCaches("before");
                // Start in the loaded scene reads this; left at 0, it would return early and the
                // chain would end after one load.
                s_LoadsLeft = kReloads;
                ZentuEngine::Application::LoadLevelAsync(0);
            }
        }
    GUILayout::EndArea();
}

void GUILayoutShowcase::DrawField()
{
    GUILayout::BeginArea(AreaRect(kLayoutFieldArea));
    ZentuEngine::GUIStyle* style = GUI::GetSkin()->GetTextFieldStyle();
    // Equal minimum and maximum fix the height at 24, while the width may range from 0 to 1000 and
    // so follows the area.
    const ZentuEngine::Rect field = GUILayoutUtility::GetRectForSizeRange(0, 1000, 24, 24, style, nullptr);
    System::String* typed = GUI::TextFieldText(field, text);
    GUILayout::EndArea();
    // Compares the characters, not the references, so a new string with the same content is no
    // change. The area is already closed, so returning here leaves the layout balanced.
    if (zm::ToUTF8(typed) == zm::ToUTF8(text))
        return;
    text = typed;
    LogSampleLine("GUILayoutShowcase text " + zm::ToUTF8(text));
}

void GUILayoutShowcase::DrawSlider()
{
    using ZentuEngine::GUIUtility;
    GUILayout::BeginArea(AreaRect(kLayoutSliderArea));
    ZentuEngine::GUISkin* skin = GUI::GetSkin();
    ZentuEngine::GUIStyle* trough = skin->GetHorizontalSliderStyle();
    const ZentuEngine::Rect place = GUILayoutUtility::GetRectForSizeRange(0, 1000, 12, 12, trough, nullptr);
    const int32_t id =
        GUIUtility::GetControlIDWithHintForRect(GUI::s_SliderHash, ZentuEngine::FocusType::Passive, place);
    const float moved =
        GUI::Slider(place, sliderValue, 0, 0, 10, trough, skin->GetHorizontalSliderThumbStyle(), true, id);
    GUILayout::EndArea();
    // Input passes only store the value and note a change; whether to log waits for the repaint.
    // The flag is gathered with "or", so a later pass without movement does not erase an earlier
    // one in the same frame.
    if (ZentuEngine::Event::GetCurrent()->get_type() != ZentuEngine::EventType::Repaint)
    {
        sliderMoved = sliderMoved || moved != sliderValue;
        sliderValue = moved;
        return;
    }
    // One repaint a frame: a frame without a change ends a drag.
    if (!sliderMoved && sliderValue != loggedSliderValue)
    {
        // A drag from 2.0 to 6.5 sets sliderMoved in each frame that moves, so those repaints skip
        // this block. The first repaint after a still frame finds 6.5 against 2.0 and logs "slider
        // 6.5" once.
        loggedSliderValue = sliderValue;
        char value[32];
        std::snprintf(value, sizeof(value), "%.1f", double(sliderValue));
        LogSampleLine(std::string("GUILayoutShowcase slider ") + value);
    }
    sliderMoved = false;
}

void GUILayoutShowcase::DrawList()
{
    GUILayout::BeginArea(AreaRect({160, 10, 150, 220}));
    GUILayout::LabelText(zm::NewString("Divers"), nullptr);
    // The returned position has to be stored, or the next pass would draw the list at its old
    // place.
    listScroll = GUILayout::BeginScrollView(listScroll, HeightOptions(110));
    for (const char* diver : kDivers)
        GUILayout::LabelText(zm::NewString(diver), nullptr);
    GUILayout::EndScrollView();
    GUILayout::Space(6);
    ZentuEngine::GUIStyle* area = GUI::GetSkin()->GetTextAreaStyle();
    notes = GUI::TextAreaText(GUILayoutUtility::GetRectForSizeRange(0, 1000, 60, 60, area, nullptr), notes);
    GUILayout::EndArea();
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::GUILayoutShowcase, SampleScriptsImage, "Samples", "GUILayoutShowcase")
    ZM_FIELD(text, zm::FieldAttr::Public)
    ZM_FIELD(notes, zm::FieldAttr::Public)
    ZM_FIELD(sliderValue, zm::FieldAttr::Public)
    ZM_FIELD(loggedSliderValue, zm::FieldAttr::Private)
    ZM_FIELD(sliderMoved, zm::FieldAttr::Private)
    ZM_FIELD(listScroll, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(s_LoadsLeft, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(OnGUI, zm::MethodAttr::Private)
ZM_END_CLASS()
