#pragma once
// ZentuView: the engine view the game draws into and that receives the touches. It tracks the size
// last reported for the drawing surface, the content orientation of that surface and whether the
// surface must be rebuilt, and forwards every touch event to the engine's touch table.
//
// The content orientation is also read by the accelerometer handler on the sensor thread, so it is
// an atomic; everything else is main thread only.
#include <atomic>
#include <functional>
#include <vector>

#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostRecords.h"
#include "Runtime/Platform/TouchInput.h"

// A subview that follows the engine view's layout (a movie view, say).
class ZentuViewLayoutListener
{
public:
    virtual ~ZentuViewLayoutListener() = default;
    virtual void onZentuUpdateViewLayout() = 0;
};

class ZentuView
{
public:
    // What the view asks of the shell: the screen manager's size record and orientation correction,
    // and the surface rebuild (run by the view handling, which owns the display and the frame loop).
    struct Hooks
    {
        std::function<int(unsigned width, unsigned height, int orientation)> onSurfaceSizeChanged;
        std::function<void()> recreateSurface;
        std::function<bool()> surfaceDiffersFromRequest; // recreateGLESSurfaceIfNeeded's comparison
    };

    // The frame in points and the content scale: initImpl (multiple and exclusive touch on).
    ZentuView(double width, double height, float scale);

    void setHooks(Hooks hooks) { m_Hooks = std::move(hooks); }
    void onUpdateSurfaceSize(double width, double height);
    // Called by the OS when the bounds may have changed; a changed size asks for a surface rebuild.
    void layoutSubviews();
    void setBounds(double width, double height);
    void willRotateToOrientation(int to, int from);
    void didRotate();
    void recreateGLESSurfaceIfNeeded();
    void recreateGLESSurface();
    int contentOrientation() const { return m_CurOrientation.load(std::memory_order_acquire); }
    void setContentOrientation(int orientation) { m_CurOrientation.store(orientation, std::memory_order_release); }

    // The four touch callbacks do the same: the phase comes from each touch.
    void touchesBegan(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all);
    void touchesMoved(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all);
    void touchesEnded(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all);
    void touchesCancelled(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all);

    void addLayoutListener(ZentuViewLayoutListener* listener) { m_LayoutListeners.push_back(listener); }
    void removeLayoutListener(ZentuViewLayoutListener* listener);

    const TouchView& touchView() const { return m_TouchView; }
    OrientedViewGeometry& geometry() { return m_Geometry; }
    double surfaceWidth() const { return m_SurfaceWidth; }
    double surfaceHeight() const { return m_SurfaceHeight; }
    bool recreateRequested() const { return m_RecreateView; }
    float contentScaleFactor = 1.0f;
    bool multipleTouchEnabled = true;
    bool exclusiveTouch = true;
    unsigned autoresizingMask = 0;

private:
    void forwardTouches(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all);

    Hooks m_Hooks;
    TouchView m_TouchView;
    OrientedViewGeometry m_Geometry;
    double m_SurfaceWidth = 0.0;
    double m_SurfaceHeight = 0.0;
    std::atomic<int> m_CurOrientation{0};
    bool m_RecreateView = false;
    std::vector<ZentuViewLayoutListener*> m_LayoutListeners;
    std::vector<PlatformTouch> m_ChangedScratch;
    std::vector<PlatformTouch> m_AllScratch;
};
