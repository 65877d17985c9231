#pragma once
// ZentuEngine.GUISliderHandler: the work of one slider or scrollbar thumb for the current event,
// rebuilt on every call (GUI.Slider) and answering the new value. Mouse down starts a drag (on the
// thumb, whose grab area is at least 12 pixels each way, or anywhere on the trough of a slider without
// page steps) or pages a scrollbar by 0.9 of its visible size; a held trough press pages again every
// 30 ms after 250 ms while the mouse stays on the same side of the thumb. The drag lives in the
// control's GUISliderState, since the handler itself does not outlive the call.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/Geometry.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class GUIStyle;

class GUISliderState : public System::Object
{
    ZM_CLASS(GUISliderState, System::Object)
public:
    // Along the slider's axis, relative to its rectangle.
    float dragStartPos;
    float dragStartValue;
    bool isDragging;

    void ctor() {}
};

struct GUISliderHandler
{
    ZM_VALUE_TYPE(GUISliderHandler, false)
    Rect position;
    float currentValue;
    // The thumb's extent in value units: 0 for a plain slider, the visible amount for a scrollbar.
    float size;
    float start;
    // May be less than start: a reversed slider.
    float end;
    GUIStyle* slider;
    GUIStyle* thumb;
    bool horiz;
    int32_t id;

    void Construct(Rect newPosition, float newCurrentValue, float newSize, float newStart, float newEnd,
                   GUIStyle* newSlider, GUIStyle* newThumb, bool newHoriz, int32_t newID);
    // The new value; currentValue when either style is missing.
    float Handle();

private:
    float OnMouseDown();
    float OnMouseDrag();
    float OnMouseUp();
    float OnRepaint();

    bool IsEmptySlider() const { return start == end; }
    float Clamp(float value) const;
    float ClampedCurrentValue() const { return Clamp(currentValue); }
    float MousePosition() const;
    float ThumbSize() const;
    float ValuesPerPixel() const;
    Rect ThumbRect() const;
    Rect ThumbSelectionRect() const;
    float ValueForCurrentMousePosition() const;
    float PageUpMovementBound() const;
    int32_t CurrentScrollTroughSide() const;
    float PageMovementValue() const;
    bool SupportsPageMovements() const;
    void StartDraggingWithValue(float dragStartValue) const;
    GUISliderState* SliderState() const;
};
} // namespace ZentuEngine
