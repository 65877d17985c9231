/*
 * Turns a stream of single-finger events, each with a phase name, into the touch callbacks of a
 * ZentuView. Handle keeps a record of every finger that is down, updates the one the event names,
 * and passes the view that finger along with the full set. The last ended touch is remembered so
 * that a quick touch nearby raises the tap count. Events with an unknown phase, or for a finger
 * that never began, are dropped.
 */
#include "Classes/UI/HostTouchTracker.h"

#include <algorithm>
#include <cmath>

#include "Classes/UI/ZentuView.h"

namespace
{
// Two taps count as one gesture within this time and distance (seconds, points).
constexpr double kMultiTapInterval = 0.35;
// Tested on each axis separately, so a diagonal offset of 20 by 20 points still counts.
constexpr float kMultiTapDistance = 20.0f;
} // namespace

HostTouchTracker::HostTouchTracker()
{
    // Room for 16 fingers without reallocating; more still work.
    m_Down.reserve(16);
    m_Changed.reserve(1);
    m_All.reserve(16);
}

void HostTouchTracker::Handle(ZentuView& view, const std::string& phase, int64_t identifier, float x, float y,
                              double timestamp)
{
    // The index found here is cast to host::TouchPhase, so the order must match that enum.
    static const char* const kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
    const auto* found = std::find(std::begin(kPhases), std::end(kPhases), phase);
    if (found == std::end(kPhases))
        return;
    const host::TouchPhase touchPhase = host::TouchPhase(found - std::begin(kPhases));
    auto finger = std::find_if(m_Down.begin(), m_Down.end(),
                               [identifier](const host::HostTouch& t) { return t.identifier == identifier; });
    if (touchPhase == host::TouchPhase::kBegan)
    {
        if (finger != m_Down.end())
            m_Down.erase(finger); // a repeated began starts the finger afresh
        host::HostTouch touch;
        touch.identifier = identifier;
        touch.x = touch.previousX = x;
        touch.y = touch.previousY = y;
        // Time runs from the last lift to this touch: a first tap lifted at 10.00 and a touch at
        // 10.30 nearby gives tapCount 2. A negative m_LastTapTime rules out a repeat.
        const bool repeat = m_LastTapTime >= 0.0 && timestamp - m_LastTapTime <= kMultiTapInterval &&
                            std::fabs(x - m_LastTapX) <= kMultiTapDistance &&
                            std::fabs(y - m_LastTapY) <= kMultiTapDistance;
        touch.tapCount = repeat ? m_LastTapCount + 1 : 1;
        touch.timestamp = timestamp;
        touch.phase = touchPhase;
        m_Down.push_back(touch);
        finger = m_Down.end() - 1;
    }
    else
    {
        if (finger == m_Down.end())
            return;
        finger->previousX = finger->x;
        finger->previousY = finger->y;
        finger->x = x;
        finger->y = y;
        finger->timestamp = timestamp;
        finger->phase = touchPhase;
    }
    m_Changed.assign(1, *finger);
    // Copied before a lifted finger is erased, so the view still sees it in the full set.
    m_All.assign(m_Down.begin(), m_Down.end());
    if (touchPhase == host::TouchPhase::kEnded || touchPhase == host::TouchPhase::kCancelled)
    {
        if (touchPhase == host::TouchPhase::kEnded)
        {
            // Only an ended touch counts as a tap; a cancelled one leaves the earlier tap in
            // place.
            m_LastTapTime = timestamp;
            m_LastTapX = x;
            m_LastTapY = y;
            m_LastTapCount = finger->tapCount;
        }
        m_Down.erase(finger);
    }
    switch (touchPhase)
    {
    case host::TouchPhase::kBegan:
        view.touchesBegan(m_Changed, m_All);
        break;
    case host::TouchPhase::kEnded:
        view.touchesEnded(m_Changed, m_All);
        break;
    case host::TouchPhase::kCancelled:
        view.touchesCancelled(m_Changed, m_All);
        break;
    // Moved and stationary both arrive as touchesMoved.
    default:
        view.touchesMoved(m_Changed, m_All);
        break;
    }
}
