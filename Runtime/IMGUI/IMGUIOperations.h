#pragma once
// The seam between the managed GUI's natives and the immediate-mode GUI's own work: event filtering
// for controls, control IDs, layout windows, clipping, the built-in controls and the drawing and
// measuring of styles. The GUI installs its implementation at start-up (SetIMGUIOperations); without
// one (a player built without the GUI) the natives answer with defined empty results: events read
// with their stored type, control IDs are -1, nothing is drawn and sizes are 0.
//
// Content arguments are the managed GUIContent objects: the implementation converts them into its
// own temporary content, valid until the next conversion. Main thread, inside a GUI pass.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Object;
}
struct GUIState;
struct GUIStyle;
struct NativeInputEvent;
class Object;

// The flags of one style drawing.
struct GUIStyleDrawFlags
{
    bool isHover;
    bool isActive;
    bool on;
    bool hasKeyboardFocus;
};

class IMGUIOperations
{
public:
    virtual ~IMGUIOperations() = default;

    // The event's type as the current pass sees it (mouse and key events may read as ignore).
    virtual int32_t GetEventType(GUIState& state, const NativeInputEvent& event) = 0;
    virtual int32_t GetEventTypeForControl(GUIState& state, const NativeInputEvent& event, int32_t controlID) = 0;
    virtual int32_t GetControlID(GUIState& state, int32_t hint, int32_t focus) = 0;
    virtual int32_t GetControlIDForRect(GUIState& state, int32_t hint, int32_t focus, const Rectf& rect) = 0;
    // Zero when no layout window has the ID.
    virtual Rectf GetLayoutWindowRect(GUIState& state, int32_t windowID) = 0;
    virtual void MoveLayoutWindow(GUIState& state, int32_t windowID, const Rectf& rect) = 0;

    virtual void PushClip(GUIState& state, const Rectf& screenRect, const Vector2f& renderOffset, bool resetOffset,
                          const Vector2f& scrollOffset) = 0;
    virtual void PopClip(GUIState& state) = 0;
    virtual void SetClipMatrix(GUIState& state, const Matrix4x4f& matrix) = 0;

    virtual void DoLabel(GUIState& state, const Rectf& rect, System::Object* content, GUIStyle* style) = 0;
    virtual bool DoButton(GUIState& state, const Rectf& rect, System::Object* content, GUIStyle* style) = 0;
    virtual bool DoToggle(GUIState& state, const Rectf& rect, bool value, System::Object* content, GUIStyle* style,
                          int32_t controlID) = 0;

    virtual float GetLineHeight(GUIStyle& style) = 0;
    virtual void Draw(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                      const GUIStyleDrawFlags& flags) = 0;
    virtual void DrawWithControlID(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                                   int32_t controlID, bool on) = 0;
    virtual float GetCursorFlashOffset() = 0;
    virtual void DrawCursor(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content, int32_t index,
                            const ColorRGBA& color) = 0;
    virtual void DrawWithTextSelection(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                                       const GUIStyleDrawFlags& flags, bool drawSelectionAsComposition,
                                       int32_t firstPos, int32_t lastPos, const ColorRGBA& cursorColor,
                                       const ColorRGBA& selectionColor) = 0;
    // The font of styles without one; null for none.
    virtual void SetDefaultFont(Object* font) = 0;
    virtual Vector2f GetCursorPixelPosition(GUIStyle& style, const Rectf& rect, System::Object* content,
                                            int32_t index) = 0;
    virtual int32_t GetCursorStringIndex(GUIStyle& style, const Rectf& rect, System::Object* content,
                                         const Vector2f& point) = 0;
    virtual Vector2f CalcSize(GUIStyle& style, System::Object* content) = 0;
    virtual float CalcHeight(GUIStyle& style, System::Object* content, float width) = 0;
    virtual void CalcMinMaxWidth(GUIStyle& style, System::Object* content, float& minWidth, float& maxWidth) = 0;
};

// The installed operations, or null. Set at start-up, before any GUI pass.
IMGUIOperations* GetIMGUIOperations();
void SetIMGUIOperations(IMGUIOperations* operations);
