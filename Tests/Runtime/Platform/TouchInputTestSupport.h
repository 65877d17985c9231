#pragma once
// A small finger model over the touch table for tests and benchmarks: fingers go down, move and lift
// in one engine view, and every change reaches ProcessTouchEvent with the list of every finger down.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Platform/TouchInput.h"

class TouchFingers
{
public:
    explicit TouchFingers(const TouchView* view) : m_View(view) { m_Down.reserve(kMaxTouches + 8); }

    void Down(int64_t id, float x, float y, double time, const TouchView* view = nullptr)
    {
        PlatformTouch touch;
        touch.identifier = id;
        touch.view = view ? view : m_View;
        touch.windowX = touch.previousWindowX = x;
        touch.windowY = touch.previousWindowY = y;
        touch.timestamp = time;
        touch.phase = kTouchBegan;
        m_Down.push_back(touch);
        Send(m_Down.back());
    }
    void Move(int64_t id, float x, float y, double time)
    {
        PlatformTouch& touch = Find(id);
        touch.previousWindowX = touch.windowX;
        touch.previousWindowY = touch.windowY;
        touch.windowX = x;
        touch.windowY = y;
        touch.timestamp = time;
        touch.phase = kTouchMoved;
        Send(touch);
    }
    void Up(int64_t id, double time, int32_t phase = kTouchEnded)
    {
        PlatformTouch& touch = Find(id);
        touch.previousWindowX = touch.windowX;
        touch.previousWindowY = touch.windowY;
        touch.timestamp = time;
        touch.phase = phase;
        Send(touch);
        m_Down.erase(m_Down.begin() + (&touch - m_Down.data()));
    }
    // The platform forgets a finger without telling (no end event).
    void Forget(int64_t id) { m_Down.erase(m_Down.begin() + (&Find(id) - m_Down.data())); }
    void Send(const PlatformTouch& touch) { ProcessTouchEvent(&touch, 1, m_Down.data(), m_Down.size()); }

private:
    PlatformTouch& Find(int64_t id)
    {
        return *std::find_if(m_Down.begin(), m_Down.end(), [id](const PlatformTouch& t) { return t.identifier == id; });
    }

    const TouchView* m_View;
    std::vector<PlatformTouch> m_Down;
};
