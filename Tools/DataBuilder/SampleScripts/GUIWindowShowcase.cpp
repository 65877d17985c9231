/*
 * Runs two draggable GUI windows whose rectangles live in fields. On each OnGUI pass DeclareWindow
 * hands the GUI a window's current rectangle and a delegate, and the rectangle it returns is
 * stored, so a drag carries on from pass to pass. The contents come from DrawHarbour and
 * DrawCharts, which the GUI calls back through the delegates made in the constructor.
 */
#include "Tools/DataBuilder/SampleScripts/GUIWindowShowcase.h"

#include <string>

#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
namespace
{
ZentuEngine::Rect WindowRect(const float (&place)[4])
{
    ZentuEngine::Rect rect;
    rect.Construct(place[0], place[1], place[2], place[3]);
    return rect;
}

// Finds the method by name and by its one parameter, the window id. The name must match a
// ZM_METHOD entry at the end of the file, so a rename has to change both.
ZentuEngine::WindowFunction* WindowFunctionOf(GUIWindowShowcase* owner, const char* method)
{
    return static_cast<ZentuEngine::WindowFunction*>(zm::NewDelegate(
        ZentuEngine::WindowFunction::StaticClass(), owner, zm::FindMethod(GUIWindowShowcase::StaticClass(), method, 1)));
}

} // namespace

void GUIWindowShowcase::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    m_Harbour = WindowRect(kWindowShowcaseHarbourRect);
    m_Charts = WindowRect(kWindowShowcaseChartsRect);
    // Made once and kept, so that OnGUI does not allocate two new delegates on each pass.
    m_DrawHarbour = WindowFunctionOf(this, "DrawHarbour");
    m_DrawCharts = WindowFunctionOf(this, "DrawCharts");
}

void GUIWindowShowcase::OnGUI()
{
    ZM_FRAME();
    using ZentuEngine::GUI;
    ZentuEngine::Rect title;
    title.Construct(10, 6, 200, 20);
    GUI::LabelText(title, zm::NewString("Fleet windows"));
    // The GUI tells windows apart by these ids, so they must differ and stay the same between
    // passes.
    m_Harbour = DeclareWindow(1, m_Harbour, m_DrawHarbour, "Harbour", false);
    m_Charts = DeclareWindow(2, m_Charts, m_DrawCharts, "Charts", true);
}

// Declares one window and returns where the GUI has put it. The cast to int drops fractions, so a
// move from 20 to 20.5 is logged, but still as 20.
ZentuEngine::Rect GUIWindowShowcase::DeclareWindow(int32_t id, ZentuEngine::Rect rect,
                                                   ZentuEngine::WindowFunction* function, const char* title,
                                                   bool laidOut)
{
    System::String* text = zm::NewString(title);
    const ZentuEngine::Rect placed = laidOut ? ZentuEngine::GUILayout::WindowText(id, rect, function, text)
                                             : ZentuEngine::GUI::WindowText(id, rect, function, text);
    // A laid-out window's layout sizes it: only moves are news.
    if (placed.GetX() != rect.GetX() || placed.GetY() != rect.GetY())
        LogSampleLine(std::string("GUIWindowShowcase ") + title + " at " + std::to_string(int(placed.GetX())) + " " +
                std::to_string(int(placed.GetY())));
    return placed;
}

void GUIWindowShowcase::DrawHarbour(int32_t)
{
    ZM_FRAME();
    using ZentuEngine::GUI;
    ZentuEngine::Rect place;
    // Positions in a window function count from the window's own corner, so the contents move with
    // it.
    place.Construct(10, 24, 140, 20);
    GUI::LabelText(place, zm::NewString("Ships in port: 3"));
    place.Construct(10, 52, 140, 24);
    if (GUI::ButtonText(place, zm::NewString("Raise flag")))
        LogSampleLine("GUIWindowShowcase flag raised " + std::to_string(++flagsRaised));
    // The band spans the window's full width of 160 and ends at y = 20, above the label at 24, so
    // it does not overlap the controls.
    place.Construct(0, 0, 160, kWindowShowcaseTitleHeight);
    GUI::DragWindowArea(place);
}

void GUIWindowShowcase::DrawCharts(int32_t)
{
    ZM_FRAME();
    using ZentuEngine::GUILayout;
    GUILayout::LabelText(zm::NewString("North sea"), nullptr);
    GUILayout::LabelText(zm::NewString("Coral reef"), nullptr);
    if (GUILayout::ButtonText(zm::NewString("Plot course"), nullptr))
        LogSampleLine("GUIWindowShowcase course plotted " + std::to_string(++coursesPlotted));
    // Without a rectangle the whole window is a drag handle, so this must come after the controls:
    // called first, it would take the mouse press meant for the button.
    ZentuEngine::GUI::DragWindow();
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::GUIWindowShowcase, SampleScriptsImage, "Samples", "GUIWindowShowcase")
    ZM_FIELD(flagsRaised, zm::FieldAttr::Public)
    ZM_FIELD(coursesPlotted, zm::FieldAttr::Public)
    ZM_FIELD(m_Harbour, zm::FieldAttr::Private)
    ZM_FIELD(m_Charts, zm::FieldAttr::Private)
    ZM_FIELD(m_DrawHarbour, zm::FieldAttr::Private)
    ZM_FIELD(m_DrawCharts, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(OnGUI, zm::MethodAttr::Private)
    ZM_METHOD(DrawHarbour, zm::MethodAttr::Public)
    ZM_METHOD(DrawCharts, zm::MethodAttr::Public)
ZM_END_CLASS()
