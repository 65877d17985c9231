#include "Runtime/IMGUI/GUIStyle.h"

Rectf RectOffset::Remove(const Rectf& rect) const
{
    const float l = float(left), r = float(right), t = float(top), b = float(bottom);
    return Rectf{rect.x + l, rect.y + t, rect.width - l - r, rect.height - t - b};
}
