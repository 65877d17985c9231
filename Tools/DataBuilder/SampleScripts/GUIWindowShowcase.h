#pragma once
// Samples.GUIWindowShowcase: the GUI windows build's script (zentu-data-builder --gui-windows) on a
// 320 x 240 screen. Its OnGUI draws a title label and two overlapping windows in the default skin:
// "Harbour", a window of fixed size with a label, a "Raise flag" button and a title band to drag it
// by, and "Charts", a laid-out window that takes the size of its two labels and "Plot course" button
// and drags from anywhere. Charts opens in front. The buttons log "GUIWindowShowcase flag raised
// <count>" and "GUIWindowShowcase course plotted <count>"; a window that moved logs
// "GUIWindowShowcase <title> at <x> <y>", so a run's input shows.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Geometry.h"

namespace ZentuEngine
{
class WindowFunction;
}

namespace Samples
{
// Where the windows open, in screen points; the laid-out window's height comes from its contents.
inline constexpr float kWindowShowcaseHarbourRect[4] = {20, 30, 160, 110};
inline constexpr float kWindowShowcaseChartsRect[4] = {120, 60, 130, 0};
// Harbour's title band, in its window's coordinates.
inline constexpr float kWindowShowcaseTitleHeight = 20;

class GUIWindowShowcase : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(GUIWindowShowcase, ZentuEngine::MonoBehaviour)
public:
    int32_t flagsRaised;
    int32_t coursesPlotted;

    void ctor();
    void OnGUI();
    void DrawHarbour(int32_t id);
    void DrawCharts(int32_t id);

private:
    ZentuEngine::Rect m_Harbour;
    ZentuEngine::Rect m_Charts;
    ZentuEngine::WindowFunction* m_DrawHarbour;
    ZentuEngine::WindowFunction* m_DrawCharts;

    ZentuEngine::Rect DeclareWindow(int32_t id, ZentuEngine::Rect rect, ZentuEngine::WindowFunction* function,
                                    const char* title, bool laidOut);
};
} // namespace Samples
