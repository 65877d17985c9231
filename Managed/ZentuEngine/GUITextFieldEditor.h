#pragma once
// ZentuEngine.TextFieldEditor: the editing state behind one text field, kept as the field's
// per-control state object so that it survives between GUI passes. The edited text lives in the
// editor's own content; the field copies it in before and out after each event. This player's fields
// edit through the on-screen keyboard (keyboardOnScreen); caret, selection and key handling are the
// editor's desktop side.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/Geometry.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class GUIContent;
class GUIStyle;
class TouchScreenKeyboard;

class TextFieldEditor : public System::Object
{
    ZM_CLASS(TextFieldEditor, System::Object)
public:
    TouchScreenKeyboard* keyboardOnScreen;
    int32_t controlID;
    GUIContent* content;
    GUIStyle* style;
    bool multiline;
    bool isPasswordField;
    bool hasFocus;
    Vector2 scrollOffset;
    Rect position;
    int32_t cursorIndex;
    int32_t selectIndex;
    bool revealCursor;
    Vector2 graphicalCursorPos;
    Vector2 graphicalSelectCursorPos;
    bool dragSelectsWholeWords;
    int32_t dragAnchorIndex;
    uint8_t dragSnap;
    bool justSelectedWord;
    int32_t altCursorIndex;
    System::String* backupText;
    int32_t backupCursorIndex;
    int32_t backupSelectIndex;

    // An empty content, the shared empty style, no second caret.
    void ctor();
    // Text, caret and anchor, for an undo of the next change.
    void SaveBackup();
    void SetPosition(Rect value) { position = value; }
    System::String* GetText();
};
} // namespace ZentuEngine
