#pragma once
// HostTouchTracker: turns the host's finger events (one finger a time: phase, identifier, location in
// view points) into the platform's touch events the engine view receives: the changed touch with its
// previous location, tap count and timestamp, and the set of every finger still on the screen. A
// finger that goes down again soon near where it lifted counts one more tap.
//
// Main thread only; the lists are reused, so steady fingers allocate nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Host/HostRecords.h"

class ZentuView;

class HostTouchTracker
{
public:
    HostTouchTracker();
    // phase is the timeline word: began, moved, stationary, ended or cancelled. Unknown phases and
    // events of fingers that are not down (other than began) are ignored.
    void Handle(ZentuView& view, const std::string& phase, int64_t identifier, float x, float y, double timestamp);
    size_t FingersDown() const { return m_Down.size(); }

private:
    std::vector<host::HostTouch> m_Down;
    std::vector<host::HostTouch> m_Changed;
    std::vector<host::HostTouch> m_All;
    double m_LastTapTime = -1.0;
    float m_LastTapX = 0.0f, m_LastTapY = 0.0f;
    int m_LastTapCount = 0;
};
