/*
 * Keeps the engine view's bounds, recorded surface size and content orientation in step, and
 * converts host touches into the engine's touch records. A resize enters through setBounds, is
 * noticed by layoutSubviews and ends in didRotate or recreateGLESSurfaceIfNeeded, which rebuild
 * the surface. m_RecreateView carries the request between these steps, so the layout has to run
 * before the rebuild check.
 */
#include "Classes/UI/ZentuView.h"

#include <algorithm>

ZentuView::ZentuView(double width, double height, float scale)
{
    contentScaleFactor = scale;
    m_Geometry.boundsWidth = width;
    m_Geometry.boundsHeight = height;
    m_TouchView = {0.0f, 0.0f, float(width), float(height)};
    m_ChangedScratch.reserve(kMaxTouches);
    m_AllScratch.reserve(kMaxTouches);
    // No hooks are set during construction, so this records the size without reporting it; a later
    // layout makes the first report.
    onUpdateSurfaceSize(width, height);
}

void ZentuView::onUpdateSurfaceSize(double width, double height)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    // Points times scale with the fraction cut off: 375 by 667 at scale 2 is reported as 750 by
    // 1334 pixels.
    const unsigned pixelWidth = unsigned(width * contentScaleFactor);
    const unsigned pixelHeight = unsigned(height * contentScaleFactor);
    if (m_Hooks.onSurfaceSizeChanged)
        setContentOrientation(m_Hooks.onSurfaceSizeChanged(pixelWidth, pixelHeight, contentOrientation()));
}

void ZentuView::setBounds(double width, double height)
{
    m_Geometry.boundsWidth = width;
    m_Geometry.boundsHeight = height;
    m_TouchView.width = float(width);
    m_TouchView.height = float(height);
}

void ZentuView::layoutSubviews()
{
    // Has to compare before onUpdateSurfaceSize overwrites the recorded size, or no change would
    // be seen. Equal sizes leave the flag alone, so a pending request survives further layouts.
    if (m_SurfaceWidth != m_Geometry.boundsWidth || m_SurfaceHeight != m_Geometry.boundsHeight)
        m_RecreateView = true;
    onUpdateSurfaceSize(m_Geometry.boundsWidth, m_Geometry.boundsHeight);
    // A listener may remove itself while being told.
    const std::vector<ZentuViewLayoutListener*> listeners = m_LayoutListeners;
    for (ZentuViewLayoutListener* listener : listeners)
        listener->onZentuUpdateViewLayout();
}

void ZentuView::removeLayoutListener(ZentuViewLayoutListener* listener)
{
    // Drops all registrations of the pointer, since adding does not check for duplicates; an
    // unknown listener changes nothing.
    m_LayoutListeners.erase(std::remove(m_LayoutListeners.begin(), m_LayoutListeners.end(), listener),
                            m_LayoutListeners.end());
}

void ZentuView::willRotateToOrientation(int to, int from)
{
    // With no earlier orientation (0) the content orientation is set outright. Otherwise it is
    // turned by the difference between the two, which preserves a correction made by the
    // onSurfaceSizeChanged hook.
    if (from == 0)
        setContentOrientation(InterfaceToEngineOrientation(to));
    else
        setContentOrientation(OrientationAfterTransform(
            contentOrientation(),
            RotationBetweenOrientations(InterfaceToEngineOrientation(from), InterfaceToEngineOrientation(to))));
}

void ZentuView::didRotate()
{
    if (m_RecreateView)
        recreateGLESSurface();
}

void ZentuView::recreateGLESSurfaceIfNeeded()
{
    if (!m_RecreateView && !(m_Hooks.surfaceDiffersFromRequest && m_Hooks.surfaceDiffersFromRequest()))
        return;
    recreateGLESSurface();
}

void ZentuView::recreateGLESSurface()
{
    if (m_Hooks.recreateSurface)
        m_Hooks.recreateSurface();
    m_RecreateView = false;
}

void ZentuView::forwardTouches(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all)
{
    auto convert = [this](const host::HostTouch& touch)
    {
        PlatformTouch t;
        t.identifier = touch.identifier;
        // Points at the member, so the converted touches must not be used after this view is gone.
        t.view = &m_TouchView;
        t.windowX = touch.x;
        t.windowY = touch.y;
        t.previousWindowX = touch.previousX;
        t.previousWindowY = touch.previousY;
        t.tapCount = touch.tapCount;
        t.timestamp = touch.timestamp;
        t.phase = int32_t(touch.phase);
        return t;
    };
    m_ChangedScratch.clear();
    m_AllScratch.clear();
    for (const host::HostTouch& touch : changed)
        m_ChangedScratch.push_back(convert(touch));
    for (const host::HostTouch& touch : all)
        m_AllScratch.push_back(convert(touch));
    ProcessTouchEvent(m_ChangedScratch.data(), m_ChangedScratch.size(), m_AllScratch.data(), m_AllScratch.size());
}

void ZentuView::touchesBegan(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all)
{
    forwardTouches(changed, all);
}

void ZentuView::touchesMoved(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all)
{
    forwardTouches(changed, all);
}

void ZentuView::touchesEnded(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all)
{
    forwardTouches(changed, all);
}

void ZentuView::touchesCancelled(const std::vector<host::HostTouch>& changed, const std::vector<host::HostTouch>& all)
{
    forwardTouches(changed, all);
}
