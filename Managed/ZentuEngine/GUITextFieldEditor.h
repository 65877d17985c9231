#pragma once
// ZentuEngine.TextFieldEditor: the editing state behind one text field, kept as the field's
// per-control state object so that it survives between GUI passes. The edited text lives in the
// editor's own content; the field copies it in before and out after each event. This player's fields
// edit through the on-screen keyboard (keyboardOnScreen); caret, selection and editing are the
// editor's desktop side. Indices are UTF-16 code units; both always lie inside the text. Copy and paste
// go through the one process-wide copy buffer, never the desktop's clipboard, and a password field
// never copies or cuts.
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

    // Clamped into the text; a caret that moves asks the next scroll update to show it.
    void SetCursorIndex(int32_t value);
    void SetSelectIndex(int32_t value);
    bool get_hasSelection() { return cursorIndex != selectIndex; }

    // 0 letter-like (letters, decimal digits and the apostrophe), 1 symbol, 3 white space.
    static int32_t ClassifyCharacter(char16_t c);
    static bool IsLetterLike(char16_t c) { return ClassifyCharacter(c) == 0; }
    // After the run of the character at p and the spaces that follow it.
    int32_t StartOfNextWord(int32_t p);
    // The start of the run before p, spaces skipped.
    int32_t StartOfPreviousWord(int32_t p);

    // Gaining focus selects all of a one-line field and puts a text area's caret at the start; losing it
    // scrolls back to the origin. DetectFocusChange keeps hasFocus equal to holding keyboard focus.
    void OnFocus();
    void OnLostFocus();
    void DetectFocusChange();

    void MoveLeft();
    void MoveRight();
    void MoveLineStart();
    void MoveLineEnd();
    void MoveTextStart();
    void MoveTextEnd();
    void MoveToNextWordStart();
    void MoveToPreviousWordStart();
    void SelectLeft();
    void SelectRight();
    void SelectTextStart();
    void SelectTextEnd();
    void SelectToPreviousWordStart();
    void SelectToNextWordStart();
    void SelectAll();
    void SelectNone();
    // Each answers whether the text changed.
    bool DeleteSelection();
    bool Delete();
    bool Backspace();
    bool DeleteWordBack();
    bool DeleteWordForward();
    void ReplaceSelection(System::String* replacement);
    void InsertCharacter(char16_t c);
    void Copy();
    bool Cut();
    bool Paste();
    // Line breaks of a one-line field's paste become spaces.
    static System::String* ReplaceNewlinesWithSpaces(System::String* value);

private:
    int32_t TextLength();
    // The index after the last line feed before k, or 0.
    int32_t LineStartBefore(int32_t k);
    void MoveBothTo(int32_t index);
    // The text with [from, to) replaced by the insertion.
    void Splice(int32_t from, int32_t to, const char16_t* insertion, int32_t insertionLength);
};
} // namespace ZentuEngine
