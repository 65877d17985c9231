/*
 * Declares the overrides behind the GUI natives. The class has no fields: what lasts between calls
 * lives in the GUIState, in its shared part or with the caller. Calls that handle events, clips or
 * drawing are given the state, while the measuring ones fetch the global state themselves.
 */
#pragma once
// GUIOperations: the GUI's own implementation of the natives' seam (IMGUIOperations): event
// masking, control ids and clipping through the GUIState, the built-in controls and the drawing and
// measuring of styles. The module installs one at initialisation.
//
// Main thread, inside GUI passes.
#include "Runtime/IMGUI/IMGUIOperations.h"

// The parameter types show the rule for styles: label, button and toggle take a pointer and skip
// drawing when it is null, while the other methods take a reference and need an existing style.
class GUIOperations : public IMGUIOperations
{
public:
    int32_t GetEventType(GUIState& state, const NativeInputEvent& event) override;
    int32_t GetEventTypeForControl(GUIState& state, const NativeInputEvent& event, int32_t controlID) override;
    // Within a GUI call, both id methods return -1 once the event is used; outside one, they hand
    // out a new number on each request.
    int32_t GetControlID(GUIState& state, int32_t hint, int32_t focus) override;
    int32_t GetControlIDForRect(GUIState& state, int32_t hint, int32_t focus, const Rectf& rect) override;
    Rectf GetLayoutWindowRect(GUIState& state, int32_t windowID) override;
    void MoveLayoutWindow(GUIState& state, int32_t windowID, const Rectf& rect) override;

    // Each push needs a matching PopClip, since event masking depends on the clip in force.
    void PushClip(GUIState& state, const Rectf& screenRect, const Vector2f& renderOffset, bool resetOffset,
                  const Vector2f& scrollOffset) override;
    void PopClip(GUIState& state) override;
    void SetClipMatrix(GUIState& state, const Matrix4x4f& matrix) override;

    void DoLabel(GUIState& state, const Rectf& rect, System::Object* content, GUIStyle* style) override;
    // True for the event that completes the click, not for the press that starts it; false on
    // repaint.
    bool DoButton(GUIState& state, const Rectf& rect, System::Object* content, GUIStyle* style) override;
    // Returns the value to keep, flipped by a click, and not whether a click happened.
    bool DoToggle(GUIState& state, const Rectf& rect, bool value, System::Object* content, GUIStyle* style,
                  int32_t controlID) override;

    float GetLineHeight(GUIStyle& style) override;
    void Draw(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
              const GUIStyleDrawFlags& flags) override;
    void DrawWithControlID(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                           int32_t controlID, bool on) override;
    // A point in real time, not a duration.
    float GetCursorFlashOffset() override;
    void DrawCursor(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content, int32_t index,
                    const ColorRGBA& color) override;
    void DrawWithTextSelection(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                               const GUIStyleDrawFlags& flags, bool drawSelectionAsComposition, int32_t firstPos,
                               int32_t lastPos, const ColorRGBA& cursorColor, const ColorRGBA& selectionColor) override;
    void SetDefaultFont(Object* font) override;
    Vector2f GetCursorPixelPosition(GUIStyle& style, const Rectf& rect, System::Object* content,
                                    int32_t index) override;
    int32_t GetCursorStringIndex(GUIStyle& style, const Rectf& rect, System::Object* content,
                                 const Vector2f& point) override;
    Vector2f CalcSize(GUIStyle& style, System::Object* content) override;
    float CalcHeight(GUIStyle& style, System::Object* content, float width) override;
    void CalcMinMaxWidth(GUIStyle& style, System::Object* content, float& minWidth, float& maxWidth) override;
};
