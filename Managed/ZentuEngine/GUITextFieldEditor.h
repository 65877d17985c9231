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
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Event;
class GUIContent;
class GUIStyle;
class TouchScreenKeyboard;

// What a key of the key-action table does; 8, 9, 24 and 25 do nothing.
enum class TextEditOperation : int32_t
{
    MoveLeft = 0,
    MoveRight = 1,
    MoveUp = 2,
    MoveDown = 3,
    MoveLineStart = 4,
    MoveLineEnd = 5,
    MoveTextStart = 6,
    MoveTextEnd = 7,
    MoveGraphicalLineStart = 10,
    MoveGraphicalLineEnd = 11,
    MoveWordLeft = 12,
    MoveWordRight = 13,
    MoveParagraphForward = 14,
    MoveParagraphBackward = 15,
    MoveToNextWordStart = 16,
    MoveToPreviousWordStart = 17,
    SelectLeft = 18,
    SelectRight = 19,
    SelectUp = 20,
    SelectDown = 21,
    SelectTextStart = 22,
    SelectTextEnd = 23,
    ExpandSelectGraphicalLineStart = 26,
    ExpandSelectGraphicalLineEnd = 27,
    SelectGraphicalLineStart = 28,
    SelectGraphicalLineEnd = 29,
    SelectWordLeft = 30,
    SelectWordRight = 31,
    SelectToPreviousWordStart = 32,
    SelectToNextWordStart = 33,
    SelectParagraphBackward = 34,
    SelectParagraphForward = 35,
    Delete = 36,
    Backspace = 37,
    DeleteWordBack = 38,
    DeleteWordForward = 39,
    DeleteLineBack = 40,
    Cut = 41,
    Copy = 42,
    Paste = 43,
    SelectAll = 44,
    SelectNone = 45,
};
ZM_DECLARE_ENUM(TextEditOperation);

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

    // Key-down events (caps lock aside) to their TextEditOperation; built on the first key handled.
    static System::Collections::Generic::Dictionary<Event*, int32_t>* keyActions;

    // An empty content, the shared empty style, no second caret.
    void ctor();
    // Text, caret and anchor, for an undo of the next change.
    void SaveBackup();
    Rect GetPosition() { return position; }
    // An equal rectangle keeps the scroll offset; another one recomputes it.
    void SetPosition(Rect value);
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

    // True when the key is in the key-action table and its operation ran.
    bool HandleKeyEvent(Event* e);
    // True when the operation changed the text; operations without behaviour only log.
    bool PerformOperation(TextEditOperation op);
    static void MapKey(System::String* keyDescription, TextEditOperation op);
    // The common keys, then the desktop block in force on this platform.
    static void InitKeyActions();

    void MoveLeft();
    void MoveRight();
    // Up from the later end of a selection, down from the earlier one, through the style's layout.
    void MoveUp();
    void MoveDown();
    void MoveLineStart();
    void MoveLineEnd();
    void MoveTextStart();
    void MoveTextEnd();
    void MoveGraphicalLineStart();
    void MoveGraphicalLineEnd();
    void MoveWordLeft();
    void MoveWordRight();
    void MoveParagraphForward();
    void MoveParagraphBackward();
    void MoveToNextWordStart();
    void MoveToPreviousWordStart();
    void SelectLeft();
    void SelectRight();
    void SelectUp();
    void SelectDown();
    void SelectTextStart();
    void SelectTextEnd();
    void SelectGraphicalLineStart();
    void SelectGraphicalLineEnd();
    void ExpandSelectGraphicalLineStart();
    void ExpandSelectGraphicalLineEnd();
    // The caret moves by letter runs but never crosses the anchor.
    void SelectWordLeft();
    void SelectWordRight();
    void SelectToPreviousWordStart();
    void SelectToNextWordStart();
    void SelectParagraphForward();
    void SelectParagraphBackward();
    void SelectAll();
    void SelectNone();
    // The class run under the caret; the paragraph around the selection, its line feed included.
    void SelectCurrentWord();
    void SelectCurrentParagraph();
    // Mouse points are relative to the rectangle's text as drawn, so the scroll offset is added.
    void MoveCursorToPosition(Vector2 cursorPosition);
    // A drag after a double or triple click extends by whole words (snap 0) or paragraphs (1) from
    // the caret as it is now.
    void SetDragSelectsWholeWords(bool value)
    {
        dragSelectsWholeWords = value;
        dragAnchorIndex = cursorIndex;
    }
    void SetDragSnap(uint8_t value) { dragSnap = value; }
    void SelectToPosition(Vector2 cursorPosition);
    // Each answers whether the text changed.
    bool DeleteSelection();
    bool Delete();
    bool Backspace();
    bool DeleteWordBack();
    bool DeleteWordForward();
    bool DeleteLineBack();
    void ReplaceSelection(System::String* replacement);
    void InsertCharacter(char16_t c);
    void Copy();
    bool Cut();
    bool Paste();
    // Line breaks of a one-line field's paste become spaces.
    static System::String* ReplaceNewlinesWithSpaces(System::String* value);

    // Keeps the caret inside the padded rectangle when it moved; a text that fits is not scrolled.
    void UpdateScrollOffset();
    // Not on repaint or layout events, which must not change what they draw.
    void UpdateScrollOffsetIfNeeded();
    // The text with the input method's composition at the caret, its selection and the caret(s),
    // scrolled; the content's own text is put back afterwards.
    void DrawCursor(System::String* newText);

private:
    int32_t TextLength();
    const char16_t* Chars();
    // The first line feed at or after p, or the text's length.
    int32_t EndOfParagraph(int32_t p);
    // The last line feed at or before p, or -1.
    int32_t LastLineFeedAtOrBefore(int32_t p);
    int32_t EndOfClassRun(int32_t p, int32_t direction);
    int32_t EndOfNextLetterRun(int32_t p);
    int32_t StartOfPreviousLetterRun(int32_t p);
    Vector2 PixelPositionOf(int32_t index);
    int32_t IndexAt(Vector2 point);
    int32_t GraphicalLineStart(int32_t p);
    int32_t GraphicalLineEnd(int32_t p);
    void GrabGraphicalCursorPositions();
    // The index after the last line feed before k, or 0.
    int32_t LineStartBefore(int32_t k);
    void MoveBothTo(int32_t index);
    // The text with [from, to) replaced by the insertion.
    void Splice(int32_t from, int32_t to, const char16_t* insertion, int32_t insertionLength);
};
} // namespace ZentuEngine
