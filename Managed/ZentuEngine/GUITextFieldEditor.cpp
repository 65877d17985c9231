/*
 * Edits and draws the text of one GUI text field, with a caret in cursorIndex and the selection's
 * other end in selectIndex; equal values mean no selection. HandleKeyEvent looks a key up in a
 * table shared by the editors, and PerformOperation runs the matching move, select or edit method.
 * Edits go through Splice, which swaps in a new string but leaves the indices to its caller.
 * Pointer input arrives as pixel points that the style turns into text indices. Caret changes
 * raise revealCursor, which UpdateScrollOffset uses to scroll the caret into view and then clears;
 * DrawCursor paints with the resulting offset.
 */
#include "Managed/ZentuEngine/GUITextFieldEditor.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <string>

#include "Managed/ZentuEngine/Application.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/Input.h"
#include "Managed/ZentuEngine/SystemInfo.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/TouchScreenKeyboard.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
// Maps a key event to the integer value of a TextEditOperation. It is static, so the editors share
// one table; it stays null until InitKeyActions first runs.
System::Collections::Generic::Dictionary<Event*, int32_t>* TextFieldEditor::keyActions;

// Gives the editor an empty content object and the style from GUIStyle::GetNone, because the index
// setters need a content and the measuring methods need a style from the start.
void TextFieldEditor::ctor()
{
    ZM_FRAME();
    GUIContent* edited = zm::New<GUIContent>();
    edited->Construct();
    content = edited;
    style = GUIStyle::GetNone();
    // -1 means there is no second caret; DrawCursor paints an extra one for any other value.
    altCursorIndex = -1;
}

// Snapshots the text and both indices together, so that the saved indices belong to the saved
// text. Later edits build new strings through Splice and leave this one as it was.
void TextFieldEditor::SaveBackup()
{
    ZM_FRAME();
    backupText = zm::NotNull(content)->GetText();
    backupCursorIndex = cursorIndex;
    backupSelectIndex = selectIndex;
}

// Moves the field and recomputes the scroll offset, which depends on the field's width and height.
// An identical rectangle returns early, so setting the same position again costs no text
// measuring.
void TextFieldEditor::SetPosition(Rect value)
{
    ZM_FRAME();
    if (value.m_XMin == position.m_XMin && value.m_YMin == position.m_YMin && value.m_Width == position.m_Width &&
        value.m_Height == position.m_Height)
        return;
    position = value;
    UpdateScrollOffset();
}

System::String* TextFieldEditor::GetText()
{
    return zm::NotNull(content)->GetText();
}

// Counts UTF-16 units, not visible characters, and so do the indices in this class. The largest
// valid caret index equals this length, one past the last character.
int32_t TextFieldEditor::TextLength()
{
    return zm::NotNull(zm::NotNull(content)->GetText())->Length();
}

// Points into the current string. Splice replaces that string, so a pointer fetched before an edit
// does not show the edited text and has to be fetched again.
const char16_t* TextFieldEditor::Chars()
{
    return zm::NotNull(zm::NotNull(content)->GetText())->Chars();
}

// Clamps to the current text, so when text grows it must be changed before the caret is moved:
// with "ab" in place, a request for 5 stores 2. The reveal flag is raised just on a real change,
// which leaves the scroll position alone when the caret stays put.
void TextFieldEditor::SetCursorIndex(int32_t value)
{
    const int32_t old = cursorIndex;
    cursorIndex = std::clamp(value, 0, TextLength());
    if (cursorIndex != old)
        revealCursor = true;
}

// Clamps like SetCursorIndex but does not raise revealCursor, since the view follows the caret and
// not the selection's other end.
void TextFieldEditor::SetSelectIndex(int32_t value)
{
    selectIndex = std::clamp(value, 0, TextLength());
}

namespace
{
// Tests for ASCII and Unicode white space. Line breaks are included, so a run of word characters
// also ends at the end of a line.
bool IsWhiteSpace(char16_t c)
{
    if ((c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680)
        return true;
    return (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Letters of every script and decimal digits, from the C library's Unicode character tables; the
// locale is made once and used only for these queries, so the process locale is left alone.
bool IsLetterOrDigit(char16_t c)
{
    // ASCII is answered without the locale, so plain English text gets the same result even if the
    // locale cannot be created.
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Half of a surrogate pair is no character by itself, so it counts as neither letter nor
    // digit, and ClassifyCharacter puts it with the punctuation.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    // The static is initialised on the first non-ASCII query. If newlocale fails it stays null,
    // and the test below then reports non-ASCII characters as not being letters or digits.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return unicode != locale_t(0) && (iswalpha_l(wint_t(c), unicode) || iswdigit_l(wint_t(c), unicode));
}
} // namespace

// Sorts a character into one of three classes: 0 for word characters, 1 for punctuation and other
// symbols, 3 for white space. The apostrophe counts as a word character, so "don't" is a single
// run. The word methods compare these numbers and give 3 special treatment.
int32_t TextFieldEditor::ClassifyCharacter(char16_t c)
{
    if (IsWhiteSpace(c))
        return 3;
    return IsLetterOrDigit(c) || c == u'\'' ? 0 : 1;
}

// Skips the rest of the run at p and then the blanks after it. In "foo  bar" index 0 first reaches
// 3, where the word ends, then 5, where "bar" starts. The result is the text length when no
// further word follows.
int32_t TextFieldEditor::StartOfNextWord(int32_t p)
{
    ZM_FRAME();
    System::String* text = zm::NotNull(content->GetText());
    const int32_t n = text->Length();
    const char16_t* chars = text->Chars();
    // The caret may stand one past the last character, where there is nothing to classify.
    if (p == n)
        return p;
    const char16_t c = chars[p];
    const int32_t type = ClassifyCharacter(c);
    if (type != 3)
    {
        ++p;
        while (p < n && ClassifyCharacter(chars[p]) == type)
            ++p;
    }
    else if (c == u'\t' || c == u'\n')
    {
        // A tab or line feed under the caret is a stop of its own, so the caret passes just that
        // one character and not the white space after it.
        return p + 1;
    }
    if (p == n)
        return n;
    // Blanks are skipped only when the run is followed by a space. In "foo\nbar" the caret from 0
    // therefore stops at 3, in front of the line feed. Once a space has started the skip, it takes
    // in tabs and line feeds too.
    if (chars[p] == u' ')
        while (p < n && ClassifyCharacter(chars[p]) == 3)
            ++p;
    return p;
}

// Steps back over spaces, then to the start of the run found there. In "foo  bar" index 5 passes
// the two spaces, lands on the last "o" at 2 and returns 0.
int32_t TextFieldEditor::StartOfPreviousWord(int32_t p)
{
    ZM_FRAME();
    if (p == 0)
        return 0;
    const char16_t* chars = zm::NotNull(content->GetText())->Chars();
    int32_t q = p - 1;
    while (q > 0 && chars[q] == u' ')
        --q;
    const int32_t type = ClassifyCharacter(chars[q]);
    // What is left here is a tab, a line break or a space at index 0. It is a stop of its own: in
    // "a\nb" index 2 returns 1, just before the line feed.
    if (type == 3)
        return q;
    // Looks at q - 1 before moving, so q always stays on a character of the run and ends on its
    // first one.
    while (q > 0 && ClassifyCharacter(chars[q - 1]) == type)
        --q;
    return q;
}

// Walks from p in steps of direction, 1 or -1, while the character class stays the same, and
// returns a caret index. In "foo bar" with p at 5, direction 1 gives 7 and direction -1 gives 4. A
// p outside the characters comes back unchanged, so -1 can be returned; callers pass the result to
// a setter that clamps it.
int32_t TextFieldEditor::EndOfClassRun(int32_t p, int32_t direction)
{
    const int32_t n = TextLength();
    if (p >= n || p < 0)
        return p;
    const char16_t* chars = Chars();
    const int32_t type = ClassifyCharacter(chars[p]);
    do
    {
        p += direction;
        if (p < 0)
            return 0;
        if (p >= n)
            return n;
    } while (ClassifyCharacter(chars[p]) == type);
    // The loop stops on the first character of another class. Going forward that is already the
    // end of the run; going backward the run starts one character later.
    return direction == 1 ? p : p + 1;
}

// Passes whatever is not letter-like first and then the letter-like run, so the result is the end
// of the next word and not its start, unlike StartOfNextWord.
int32_t TextFieldEditor::EndOfNextLetterRun(int32_t p)
{
    const int32_t n = TextLength();
    const char16_t* chars = Chars();
    while (p < n && !IsLetterLike(chars[p]))
        ++p;
    while (p < n && IsLetterLike(chars[p]))
        ++p;
    return p;
}

// Mirrors EndOfNextLetterRun toward the start. With p at 0 the search index starts at -1, neither
// loop runs, and the result is 0.
int32_t TextFieldEditor::StartOfPreviousLetterRun(int32_t p)
{
    const char16_t* chars = Chars();
    int32_t q = p - 1;
    while (q > 0 && !IsLetterLike(chars[q]))
        --q;
    while (q >= 0 && IsLetterLike(chars[q]))
        --q;
    return q + 1;
}

// Returns the index of the line feed at or after p, or the text length in the last paragraph. A
// caret already on a line feed gets its own index back, so callers that want the next paragraph
// pass p + 1.
int32_t TextFieldEditor::EndOfParagraph(int32_t p)
{
    const int32_t n = TextLength();
    const char16_t* chars = Chars();
    while (p < n && chars[p] != u'\n')
        ++p;
    return p;
}

// Returns -1 when no line feed is found, so that adding 1 gives the paragraph start in either
// case: 0 for the first paragraph, otherwise the index after the line feed. A negative p also
// gives -1.
int32_t TextFieldEditor::LastLineFeedAtOrBefore(int32_t p)
{
    const char16_t* chars = Chars();
    // A caret index may equal the text length, where no character exists, so the search begins at
    // the last character at the latest.
    for (int32_t i = std::min(p, TextLength() - 1); i >= 0; --i)
        if (chars[i] == u'\n')
            return i;
    return -1;
}

Vector2 TextFieldEditor::PixelPositionOf(int32_t index)
{
    return zm::NotNull(style)->GetCursorPixelPosition(position, content, index);
}

int32_t TextFieldEditor::IndexAt(Vector2 point)
{
    return zm::NotNull(style)->GetCursorStringIndex(position, content, point);
}

// Takes the pixel height of p's line and hit-tests at x 0 on that height. Unlike LineStartBefore
// it follows lines as the style lays them out, wrapped ones included, instead of searching for
// line feeds.
int32_t TextFieldEditor::GraphicalLineStart(int32_t p)
{
    return IndexAt({0.0f, PixelPositionOf(p).y});
}

int32_t TextFieldEditor::GraphicalLineEnd(int32_t p)
{
    // Far past any line's end, so the hit test lands on the line's last index.
    const Vector2 at = PixelPositionOf(p);
    return IndexAt({at.x + 5000.0f, at.y});
}

// Refreshes both pixel positions from the indices. The vertical moves call it first and then shift
// graphicalCursorPos, so the indices must already be where the move should start.
void TextFieldEditor::GrabGraphicalCursorPositions()
{
    graphicalCursorPos = PixelPositionOf(cursorIndex);
    graphicalSelectCursorPos = PixelPositionOf(selectIndex);
}

// A multiline field starts with the caret at the top and nothing selected, while a single-line
// field selects its whole text, so that typing replaces it.
void TextFieldEditor::OnFocus()
{
    ZM_FRAME();
    if (multiline)
    {
        SetSelectIndex(0);
        SetCursorIndex(0);
    }
    else
    {
        SelectAll();
    }
    hasFocus = true;
}

// Drops the scroll offset, so an unfocused field shows its beginning. The caret and selection
// indices are kept.
void TextFieldEditor::OnLostFocus()
{
    hasFocus = false;
    scrollOffset = {0.0f, 0.0f};
}

// Compares this control's id with the one that holds keyboard focus and runs at most one handler,
// on a change only. Repeated calls with the same focus do nothing, which lets the caret methods
// call it freely.
void TextFieldEditor::DetectFocusChange()
{
    ZM_FRAME();
    const int32_t focused = GUIUtility::get_keyboardControl();
    if (hasFocus && controlID != focused)
        OnLostFocus();
    if (!hasFocus && controlID == focused)
        OnFocus();
}

// Collapses the selection onto index. The second setter receives the clamped cursorIndex rather
// than index, so both ends agree for out-of-range input; -1 puts both at 0.
void TextFieldEditor::MoveBothTo(int32_t index)
{
    SetCursorIndex(index);
    SetSelectIndex(cursorIndex);
}

// Gives the index after the last line feed at or before k, or 0. Callers pass the caret minus one,
// so a line feed under the caret is not taken for the start of its line.
int32_t TextFieldEditor::LineStartBefore(int32_t k)
{
    return LastLineFeedAtOrBefore(k) + 1;
}

// With a selection the caret goes to its left edge and does not step further. Without one it steps
// back by one, and at 0 the clamp keeps it there.
void TextFieldEditor::MoveLeft()
{
    ZM_FRAME();
    if (get_hasSelection())
        MoveBothTo(std::min(cursorIndex, selectIndex));
    else
        MoveBothTo(cursorIndex - 1);
    altCursorIndex = -1;
}

void TextFieldEditor::MoveRight()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (get_hasSelection())
    {
        MoveBothTo(std::max(cursorIndex, selectIndex));
        return;
    }
    SetCursorIndex(cursorIndex + 1);
    // OnFocus may run here and reset both indices, so selectIndex is set from cursorIndex
    // afterwards and the selection ends up collapsed either way.
    DetectFocusChange();
    SetSelectIndex(cursorIndex);
}

// Starts from the left edge of a selection. In "ab\ncd" a caret at 5 searches from 4, finds the
// line feed at 2 and goes to 3; a caret at 3 searches from 2 and stays.
void TextFieldEditor::MoveLineStart()
{
    ZM_FRAME();
    MoveBothTo(LineStartBefore(std::min(cursorIndex, selectIndex) - 1));
}

void TextFieldEditor::MoveLineEnd()
{
    ZM_FRAME();
    MoveBothTo(EndOfParagraph(std::max(cursorIndex, selectIndex)));
}

void TextFieldEditor::MoveTextStart()
{
    MoveBothTo(0);
}

void TextFieldEditor::MoveTextEnd()
{
    MoveBothTo(TextLength());
}

// With a selection this just collapses it to the right edge through MoveRight; the word step
// happens only when nothing is selected.
void TextFieldEditor::MoveToNextWordStart()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (get_hasSelection())
        MoveRight();
    else
        MoveBothTo(StartOfNextWord(cursorIndex));
}

void TextFieldEditor::MoveToPreviousWordStart()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (get_hasSelection())
        MoveLeft();
    else
        MoveBothTo(StartOfPreviousWord(cursorIndex));
}

// After SelectCurrentWord the caret is at the word's right end, so stepping left would shrink the
// selection. Swapping the ends first makes it grow: with "bar" selected in "foo bar baz", select 4
// and cursor 7 become cursor 4 and select 7, and the step gives 3 to 7.
void TextFieldEditor::SelectLeft()
{
    ZM_FRAME();
    if (justSelectedWord && selectIndex < cursorIndex)
        std::swap(cursorIndex, selectIndex);
    justSelectedWord = false;
    SetCursorIndex(cursorIndex - 1);
}

void TextFieldEditor::SelectRight()
{
    ZM_FRAME();
    if (justSelectedWord && cursorIndex < selectIndex)
        std::swap(cursorIndex, selectIndex);
    // The swap applies to the first step after a word selection; later steps move the caret end as
    // it stands.
    justSelectedWord = false;
    SetCursorIndex(cursorIndex + 1);
}

void TextFieldEditor::SelectTextStart()
{
    SetCursorIndex(0);
}

void TextFieldEditor::SelectTextEnd()
{
    SetCursorIndex(TextLength());
}

void TextFieldEditor::SelectToPreviousWordStart()
{
    ZM_FRAME();
    altCursorIndex = -1;
    SetCursorIndex(StartOfPreviousWord(cursorIndex));
}

void TextFieldEditor::SelectToNextWordStart()
{
    ZM_FRAME();
    altCursorIndex = -1;
    SetCursorIndex(StartOfNextWord(cursorIndex));
}

// Puts the caret at the start and the other end at the end of the text, so the view is drawn
// toward the beginning of a long text.
void TextFieldEditor::SelectAll()
{
    SetCursorIndex(0);
    SetSelectIndex(TextLength());
    altCursorIndex = -1;
}

void TextFieldEditor::SelectNone()
{
    SetSelectIndex(cursorIndex);
    altCursorIndex = -1;
}

// Replaces the characters from from up to but not including to, and stores the result as a new
// string. It needs 0 <= from <= to <= length, because the difference is converted to an unsigned
// size. Equal bounds make it a pure insertion, and a null insertion with length 0 a pure deletion.
// The indices still refer to the old text afterwards, so the caller must place them.
void TextFieldEditor::Splice(int32_t from, int32_t to, const char16_t* insertion, int32_t insertionLength)
{
    System::String* text = content->GetText();
    std::u16string edited(text->Chars(), size_t(text->Length()));
    edited.replace(size_t(from), size_t(to - from), insertion, size_t(insertionLength));
    content->SetText(zm::NewString(edited.data(), int32_t(edited.size())));
}

// Removes the selected text and returns whether there was any. The other edit methods call it
// first: a true result finishes a delete command, and a false one guarantees that both indices are
// equal and within the text.
bool TextFieldEditor::DeleteSelection()
{
    ZM_FRAME();
    const int32_t n = TextLength();
    // The indices are public fields and the text can change apart from them, so both are brought
    // back within the text before they are used as Splice bounds.
    cursorIndex = std::min(cursorIndex, n);
    selectIndex = std::min(selectIndex, n);
    if (cursorIndex == selectIndex)
        return false;
    const int32_t from = std::min(cursorIndex, selectIndex);
    Splice(from, std::max(cursorIndex, selectIndex), nullptr, 0);
    SetCursorIndex(from);
    SetSelectIndex(from);
    altCursorIndex = -1;
    return true;
}

// Without a selection it removes the character after the caret. The caret index stays, since the
// following text moves up to it.
bool TextFieldEditor::Delete()
{
    ZM_FRAME();
    if (DeleteSelection())
        return true;
    if (cursorIndex >= TextLength())
        return false;
    Splice(cursorIndex, cursorIndex + 1, nullptr, 0);
    return true;
}

bool TextFieldEditor::Backspace()
{
    ZM_FRAME();
    if (DeleteSelection())
        return true;
    if (cursorIndex <= 0)
        return false;
    // Splice reads the old caret, so the caret moves afterwards: in "abc" at 3 it removes index 2,
    // leaves "ab" and then puts the caret at 2.
    Splice(cursorIndex - 1, cursorIndex, nullptr, 0);
    SetCursorIndex(cursorIndex - 1);
    SetSelectIndex(cursorIndex);
    altCursorIndex = -1;
    return true;
}

// Removes from the previous word start to the caret, with the same word rule as
// MoveToPreviousWordStart. At the start of the text both positions are 0 and nothing changes.
bool TextFieldEditor::DeleteWordBack()
{
    ZM_FRAME();
    if (DeleteSelection())
        return true;
    const int32_t p = StartOfPreviousWord(cursorIndex);
    if (p == cursorIndex)
        return false;
    Splice(p, cursorIndex, nullptr, 0);
    SetCursorIndex(p);
    SetSelectIndex(p);
    return true;
}

// Removes up to the next word start, which takes the blanks after the word along: "foo bar" with
// the caret at 0 becomes "bar".
bool TextFieldEditor::DeleteWordForward()
{
    ZM_FRAME();
    if (DeleteSelection())
        return true;
    const int32_t p = StartOfNextWord(cursorIndex);
    if (cursorIndex >= TextLength())
        return false;
    Splice(cursorIndex, p, nullptr, 0);
    return true;
}

// Central insertion method for typing and pasting. With index 1 to 3 of "abcd" selected and "XY!"
// given, the deletion leaves "ad" with the caret at 1, the insertion makes "aXY!d", and the caret
// ends at 4.
void TextFieldEditor::ReplaceSelection(System::String* replacement)
{
    ZM_FRAME();
    zm::NotNull(replacement);
    // The result does not matter here: even with nothing selected, the call has brought both
    // indices within the text, which the insertion below relies on.
    DeleteSelection();
    Splice(cursorIndex, cursorIndex, replacement->Chars(), replacement->Length());
    SetCursorIndex(cursorIndex + replacement->Length());
    SetSelectIndex(cursorIndex);
    altCursorIndex = -1;
}

// Inserts one UTF-16 unit in place of the selection, so a character that needs a surrogate pair
// takes two calls.
void TextFieldEditor::InsertCharacter(char16_t c)
{
    ZM_FRAME();
    ReplaceSelection(zm::NewString(&c, 1));
}

// An empty selection leaves the clipboard as it was, and a password field never hands its text to
// it.
void TextFieldEditor::Copy()
{
    ZM_FRAME();
    if (cursorIndex == selectIndex || isPasswordField)
        return;
    const int32_t from = std::min(cursorIndex, selectIndex);
    const int32_t to = std::max(cursorIndex, selectIndex);
    GUIUtility::set_systemCopyBuffer(zm::NewString(content->GetText()->Chars() + from, to - from));
}

// The password test comes first because Copy would silently do nothing there, and deleting
// afterwards would lose the text without a copy of it.
bool TextFieldEditor::Cut()
{
    ZM_FRAME();
    if (isPasswordField)
        return false;
    Copy();
    return DeleteSelection();
}

// An empty or null clipboard leaves the selection in place and reports no edit. A single-line
// field has line breaks turned into spaces before insertion, so it stays on one line.
bool TextFieldEditor::Paste()
{
    ZM_FRAME();
    System::String* pasted = GUIUtility::get_systemCopyBuffer();
    if (pasted == nullptr || pasted->Length() == 0)
        return false;
    if (!multiline)
        pasted = ReplaceNewlinesWithSpaces(pasted);
    ReplaceSelection(pasted);
    return true;
}

// Pairs are handled before lone characters, since otherwise each half would become its own space.
// "a\r\nb\nc" becomes "a b c".
System::String* TextFieldEditor::ReplaceNewlinesWithSpaces(System::String* value)
{
    ZM_FRAME();
    zm::NotNull(value);
    std::u16string text(value->Chars(), size_t(value->Length()));
    // A carriage return and line feed pair is one break, so it becomes one space.
    for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 1))
        text.replace(at, 2, u" ");
    std::replace(text.begin(), text.end(), u'\n', u' ');
    std::replace(text.begin(), text.end(), u'\r', u' ');
    return zm::NewString(text.data(), int32_t(text.size()));
}

// Collapses a selection to its later end, then hit-tests one unit above the caret's pixel
// position, which falls on the line above. Working in pixels keeps the caret near the same column
// although the lines differ in length.
void TextFieldEditor::MoveUp()
{
    ZM_FRAME();
    MoveBothTo(std::max(cursorIndex, selectIndex));
    GrabGraphicalCursorPositions();
    graphicalCursorPos.y -= 1.0f;
    MoveBothTo(IndexAt(graphicalCursorPos));
    // At the start of the text the second caret is dropped; elsewhere a vertical move keeps it.
    if (cursorIndex <= 0)
        altCursorIndex = -1;
}

// Counterpart of MoveUp from the earlier end of a selection. It adds a full line height and a
// margin of 5, so the point passes below the caret's own line.
void TextFieldEditor::MoveDown()
{
    ZM_FRAME();
    MoveBothTo(std::min(cursorIndex, selectIndex));
    GrabGraphicalCursorPositions();
    graphicalCursorPos.y += zm::NotNull(style)->get_lineHeight() + 5.0f;
    MoveBothTo(IndexAt(graphicalCursorPos));
    if (cursorIndex == TextLength())
        altCursorIndex = -1;
}

void TextFieldEditor::MoveGraphicalLineStart()
{
    ZM_FRAME();
    MoveBothTo(GraphicalLineStart(std::min(cursorIndex, selectIndex)));
}

void TextFieldEditor::MoveGraphicalLineEnd()
{
    ZM_FRAME();
    MoveBothTo(GraphicalLineEnd(std::max(cursorIndex, selectIndex)));
}

// Starts from the left edge of a selection and still moves one word, whereas
// MoveToPreviousWordStart just collapses the selection.
void TextFieldEditor::MoveWordLeft()
{
    ZM_FRAME();
    SetCursorIndex(std::min(cursorIndex, selectIndex));
    MoveBothTo(StartOfPreviousLetterRun(cursorIndex));
}

void TextFieldEditor::MoveWordRight()
{
    ZM_FRAME();
    SetCursorIndex(std::max(cursorIndex, selectIndex));
    MoveBothTo(EndOfNextLetterRun(cursorIndex));
    altCursorIndex = -1;
}

// Moves to the next line feed after the caret, or to the end of the text. The + 1 gets past a line
// feed the caret is already on: in "ab\ncd\nef" a caret at 2 searches from 3 and goes to 5.
void TextFieldEditor::MoveParagraphForward()
{
    ZM_FRAME();
    SetCursorIndex(std::max(cursorIndex, selectIndex));
    if (cursorIndex < TextLength())
        MoveBothTo(EndOfParagraph(cursorIndex + 1));
}

void TextFieldEditor::MoveParagraphBackward()
{
    ZM_FRAME();
    SetCursorIndex(std::min(cursorIndex, selectIndex));
    // Searching from two before the caret skips the line feed directly in front of it, so a caret
    // at a paragraph start goes to the previous one: in "ab\ncd" from 3 to 0, and from 5 to 3. At
    // 0 or 1 the target can only be the start.
    MoveBothTo(cursorIndex > 1 ? LastLineFeedAtOrBefore(cursorIndex - 2) + 1 : 0);
}

// Works like MoveUp without collapsing first: the caret alone moves, and selectIndex stays as the
// anchor.
void TextFieldEditor::SelectUp()
{
    ZM_FRAME();
    GrabGraphicalCursorPositions();
    graphicalCursorPos.y -= 1.0f;
    SetCursorIndex(IndexAt(graphicalCursorPos));
}

void TextFieldEditor::SelectDown()
{
    ZM_FRAME();
    GrabGraphicalCursorPositions();
    graphicalCursorPos.y += zm::NotNull(style)->get_lineHeight() + 5.0f;
    SetCursorIndex(IndexAt(graphicalCursorPos));
}

// Moves just the caret, so a selection that lies to the left of the caret can shrink or flip; the
// Expand variant is the one that keeps what is selected.
void TextFieldEditor::SelectGraphicalLineStart()
{
    ZM_FRAME();
    altCursorIndex = -1;
    SetCursorIndex(GraphicalLineStart(cursorIndex));
}

void TextFieldEditor::SelectGraphicalLineEnd()
{
    ZM_FRAME();
    altCursorIndex = -1;
    SetCursorIndex(GraphicalLineEnd(cursorIndex));
}

// Extends the selection to the line start and keeps the text already selected. If the caret is the
// left end, it simply moves there.
void TextFieldEditor::ExpandSelectGraphicalLineStart()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (cursorIndex < selectIndex)
    {
        SetCursorIndex(GraphicalLineStart(cursorIndex));
        return;
    }
    // Here the caret is the right end, so the ends trade places: on one line with select 4 and
    // cursor 7, the caret goes to 0 and the anchor to 7, which still covers 4 to 7.
    const int32_t oldCursor = cursorIndex;
    SetCursorIndex(GraphicalLineStart(selectIndex));
    SetSelectIndex(oldCursor);
}

// Mirror image of ExpandSelectGraphicalLineStart. With cursor 4, select 7 and a line ending at 11,
// the caret goes to 11 and the anchor to 4.
void TextFieldEditor::ExpandSelectGraphicalLineEnd()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (selectIndex < cursorIndex)
    {
        SetCursorIndex(GraphicalLineEnd(cursorIndex));
        return;
    }
    const int32_t oldCursor = cursorIndex;
    SetCursorIndex(GraphicalLineEnd(selectIndex));
    SetSelectIndex(oldCursor);
}

// Reuses MoveWordLeft for the caret. That method starts from the smaller index and collapses the
// selection, so the anchor is first moved onto the caret and put back afterwards.
void TextFieldEditor::SelectWordLeft()
{
    ZM_FRAME();
    altCursorIndex = -1;
    const int32_t anchor = selectIndex;
    const int32_t caret = cursorIndex;
    SetSelectIndex(caret);
    MoveWordLeft();
    SetSelectIndex(anchor);
    // A caret that began right of the anchor stops on it instead of crossing: with anchor 2 and
    // caret 5, a word step that lands on 0 is raised to 2, leaving an empty selection.
    if (anchor < caret)
        SetCursorIndex(std::max(cursorIndex, selectIndex));
}

void TextFieldEditor::SelectWordRight()
{
    ZM_FRAME();
    altCursorIndex = -1;
    const int32_t anchor = selectIndex;
    const int32_t caret = cursorIndex;
    SetSelectIndex(caret);
    MoveWordRight();
    SetSelectIndex(anchor);
    if (caret < anchor)
        SetCursorIndex(std::min(cursorIndex, selectIndex));
}

// Extends the caret to the next line feed, or to the end of the text, with the same + 1 as
// MoveParagraphForward. A caret that began left of the anchor stops at the anchor if the step
// would cross it.
void TextFieldEditor::SelectParagraphForward()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (cursorIndex >= TextLength())
        return;
    const bool wasBeforeAnchor = cursorIndex < selectIndex;
    SetCursorIndex(EndOfParagraph(cursorIndex + 1));
    if (wasBeforeAnchor && cursorIndex > selectIndex)
        SetCursorIndex(selectIndex);
}

void TextFieldEditor::SelectParagraphBackward()
{
    ZM_FRAME();
    altCursorIndex = -1;
    if (cursorIndex <= 1)
    {
        MoveBothTo(0);
        return;
    }
    // Must be read before the caret moves; it decides whether the anchor acts as a barrier for
    // this step.
    const bool wasAfterAnchor = cursorIndex > selectIndex;
    SetCursorIndex(LastLineFeedAtOrBefore(cursorIndex - 2) + 1);
    if (wasAfterAnchor && cursorIndex < selectIndex)
        SetCursorIndex(selectIndex);
}

// Selects the run of equal character class at the caret, whether word, punctuation or blanks. In
// "foo bar" a caret at 5 gives select 4 and cursor 7.
void TextFieldEditor::SelectCurrentWord()
{
    ZM_FRAME();
    altCursorIndex = -1;
    SetSelectIndex(cursorIndex);
    const int32_t n = TextLength();
    if (n == 0)
        return;
    // A caret at the end of the text has no character under it, so both ends step back onto the
    // last one and the final run is selected. The early return for empty text keeps n - 1 from
    // being -1.
    SetCursorIndex(std::min(cursorIndex, n - 1));
    SetSelectIndex(std::min(selectIndex, n - 1));
    SetCursorIndex(EndOfClassRun(cursorIndex, 1));
    SetSelectIndex(EndOfClassRun(selectIndex, -1));
    justSelectedWord = true;
}

// Selects the paragraph with its closing line feed. In "ab\ncd\nef" a caret at 4 puts the cursor
// at 6 and the other end at 3, covering "cd\n". The last paragraph has no line feed, hence the
// limit to n.
void TextFieldEditor::SelectCurrentParagraph()
{
    ZM_FRAME();
    altCursorIndex = -1;
    const int32_t n = TextLength();
    if (cursorIndex < n)
        SetCursorIndex(std::min(EndOfParagraph(cursorIndex) + 1, n));
    if (selectIndex != 0)
        SetSelectIndex(LastLineFeedAtOrBefore(selectIndex - 1) + 1);
}

// Adds the scroll offset to turn a point in the visible field into one in the full text, then
// hit-tests it. With shift held cursorIndex keeps its place and only selectIndex moves, which
// forms a selection.
void TextFieldEditor::MoveCursorToPosition(Vector2 cursorPosition)
{
    ZM_FRAME();
    SetSelectIndex(IndexAt({cursorPosition.x + scrollOffset.x, cursorPosition.y + scrollOffset.y}));
    if (!zm::NotNull(Event::GetCurrent())->get_shift())
        SetCursorIndex(selectIndex);
    DetectFocusChange();
}

// Follows a drag. Normally just the caret moves. With dragSelectsWholeWords set, both ends snap
// outward from dragAnchorIndex, to words when dragSnap is 0 and to paragraphs otherwise.
void TextFieldEditor::SelectToPosition(Vector2 cursorPosition)
{
    ZM_FRAME();
    int32_t index = IndexAt({cursorPosition.x + scrollOffset.x, cursorPosition.y + scrollOffset.y});
    if (!dragSelectsWholeWords)
    {
        SetCursorIndex(index);
        return;
    }
    const int32_t n = TextLength();
    if (dragSnap == 0)
    {
        // Dragging back before the anchor puts the caret at a word start and the other end at the
        // end of the anchor's word, so that word stays selected. In "foo bar baz" with the anchor
        // at 5, a drag to 1 gives 0 to 7, and a drag to 9 gives 4 to 11.
        if (index < dragAnchorIndex)
        {
            SetCursorIndex(EndOfClassRun(index, -1));
            SetSelectIndex(EndOfClassRun(dragAnchorIndex, 1));
            return;
        }
        // A drag past the end gives an index equal to the length, so the last character is used.
        // For empty text this is -1, which EndOfClassRun returns unchanged and the setter turns
        // into 0.
        index = std::min(index, n - 1);
        SetCursorIndex(EndOfClassRun(index, 1));
        SetSelectIndex(EndOfClassRun(dragAnchorIndex - 1, -1));
        return;
    }
    if (index < dragAnchorIndex)
    {
        SetCursorIndex(index > 0 ? LastLineFeedAtOrBefore(std::max(index - 2, 0)) + 1 : 0);
        // The search never starts past the last character, so an anchor at the end finds the last
        // paragraph's break.
        SetSelectIndex(LastLineFeedAtOrBefore(dragAnchorIndex));
        return;
    }
    SetCursorIndex(index < n ? EndOfParagraph(index) : n);
    SetSelectIndex(LastLineFeedAtOrBefore(std::max(dragAnchorIndex - 2, 0)) + 1);
}

// Removes from the start of the paragraph to the caret. In "ab\ncd" with the caret at 5 it leaves
// "ab\n" and the caret at 3. Right after a line feed the two positions are equal, so the line feed
// is kept and false is returned.
bool TextFieldEditor::DeleteLineBack()
{
    ZM_FRAME();
    if (DeleteSelection())
        return true;
    const int32_t p = LineStartBefore(cursorIndex - 1);
    if (p == cursorIndex)
        return false;
    Splice(p, cursorIndex, nullptr, 0);
    MoveBothTo(p);
    return true;
}

// Runs the operation mapped to the key and returns whether the key was known, not whether the text
// changed; PerformOperation's own result is dropped.
bool TextFieldEditor::HandleKeyEvent(Event* e)
{
    ZM_FRAME();
    InitKeyActions();
    const EventModifiers modifiers = zm::NotNull(e)->get_modifiers();
    // The event itself serves as the lookup key, and the descriptions in the key table have no
    // caps lock. Clearing the bit lets shortcuts match while caps lock is on.
    e->set_modifiers(EventModifiers(int32_t(modifiers) & ~int32_t(EventModifiers::CapsLock)));
    // The operation may raise; the caller's event keeps its caps-lock bit either way.
    struct RestoreModifiers
    {
        Event* event;
        EventModifiers modifiers;
        ~RestoreModifiers() { event->set_modifiers(modifiers); }
    } restore{e, modifiers};
    int32_t op = 0;
    const bool known = keyActions->TryGetValue(e, op);
    if (known)
        PerformOperation(TextEditOperation(op));
    return known;
}

// Returns true when an edit method reports a change to the text; moves, selections and Copy return
// false. Adding an operation means adding a case here, and an entry in the key tables if a key
// should trigger it.
bool TextFieldEditor::PerformOperation(TextEditOperation op)
{
    ZM_FRAME();
    // Raised even when the caret will not move, so a key press at the end of the text still
    // scrolls a hidden caret back into view.
    revealCursor = true;
    using Op = TextEditOperation;
    switch (op)
    {
    case Op::MoveLeft: MoveLeft(); return false;
    case Op::MoveRight: MoveRight(); return false;
    case Op::MoveUp: MoveUp(); return false;
    case Op::MoveDown: MoveDown(); return false;
    case Op::MoveLineStart: MoveLineStart(); return false;
    case Op::MoveLineEnd: MoveLineEnd(); return false;
    case Op::MoveTextStart: MoveTextStart(); return false;
    case Op::MoveTextEnd: MoveTextEnd(); return false;
    case Op::MoveGraphicalLineStart: MoveGraphicalLineStart(); return false;
    case Op::MoveGraphicalLineEnd: MoveGraphicalLineEnd(); return false;
    case Op::MoveWordLeft: MoveWordLeft(); return false;
    case Op::MoveWordRight: MoveWordRight(); return false;
    case Op::MoveParagraphForward: MoveParagraphForward(); return false;
    case Op::MoveParagraphBackward: MoveParagraphBackward(); return false;
    case Op::MoveToNextWordStart: MoveToNextWordStart(); return false;
    case Op::MoveToPreviousWordStart: MoveToPreviousWordStart(); return false;
    case Op::SelectLeft: SelectLeft(); return false;
    case Op::SelectRight: SelectRight(); return false;
    case Op::SelectUp: SelectUp(); return false;
    case Op::SelectDown: SelectDown(); return false;
    case Op::SelectTextStart: SelectTextStart(); return false;
    case Op::SelectTextEnd: SelectTextEnd(); return false;
    case Op::ExpandSelectGraphicalLineStart: ExpandSelectGraphicalLineStart(); return false;
    case Op::ExpandSelectGraphicalLineEnd: ExpandSelectGraphicalLineEnd(); return false;
    case Op::SelectGraphicalLineStart: SelectGraphicalLineStart(); return false;
    case Op::SelectGraphicalLineEnd: SelectGraphicalLineEnd(); return false;
    case Op::SelectWordLeft: SelectWordLeft(); return false;
    case Op::SelectWordRight: SelectWordRight(); return false;
    case Op::SelectToPreviousWordStart: SelectToPreviousWordStart(); return false;
    case Op::SelectToNextWordStart: SelectToNextWordStart(); return false;
    case Op::SelectParagraphBackward: SelectParagraphBackward(); return false;
    case Op::SelectParagraphForward: SelectParagraphForward(); return false;
    case Op::Delete: return Delete();
    case Op::Backspace: return Backspace();
    case Op::DeleteWordBack: return DeleteWordBack();
    case Op::DeleteWordForward: return DeleteWordForward();
    case Op::DeleteLineBack: return DeleteLineBack();
    case Op::Cut: return Cut();
    case Op::Copy: Copy(); return false;
    case Op::Paste: return Paste();
    case Op::SelectAll: SelectAll(); return false;
    case Op::SelectNone: SelectNone(); return false;
    }
    // Reached for a value without a case above, which is logged with its number and otherwise
    // ignored.
    const std::string message = "The text editor has no action for operation " + std::to_string(int32_t(op));
    Debug::Log(zm::NewString(message.c_str()));
    return false;
}

// Adds one key to the shared table. The dictionary's item setter overwrites, so mapping a key
// again replaces its operation instead of raising an error.
void TextFieldEditor::MapKey(System::String* keyDescription, TextEditOperation op)
{
    ZM_FRAME();
    // A bad description raises its own error even before the table exists.
    Event* key = Event::ParseKeyEvent(keyDescription);
    zm::NotNull(keyActions)->set_Item(key, int32_t(op));
}

namespace
{
// One row of the key tables below: a key description in the syntax that Event::ParseKeyEvent
// reads, and the operation it triggers.
struct KeyAction
{
    const char* description;
    TextEditOperation op;
};
using Op = TextEditOperation;

// "#" shift, "^" control, "&" alt, "%" command. A description used by both blocks means one key.
const KeyAction kCommonKeys[] = {
    {"left", Op::MoveLeft},   {"right", Op::MoveRight},   {"up", Op::MoveUp},         {"down", Op::MoveDown},
    {"#left", Op::SelectLeft}, {"#right", Op::SelectRight}, {"#up", Op::SelectUp},     {"#down", Op::SelectDown},
    {"delete", Op::Delete},   {"backspace", Op::Backspace}, {"#backspace", Op::Backspace},
};

// Desktops whose line keys are home and end and whose shortcuts use control.
const KeyAction kControlKeys[] = {
    {"home", Op::MoveGraphicalLineStart},
    {"end", Op::MoveGraphicalLineEnd},
    {"^left", Op::MoveWordLeft},
    {"^right", Op::MoveWordRight},
    {"^up", Op::MoveParagraphBackward},
    {"^down", Op::MoveParagraphForward},
    {"%left", Op::MoveToPreviousWordStart},
    {"%right", Op::MoveToNextWordStart},
    {"%up", Op::MoveParagraphBackward},
    {"%down", Op::MoveParagraphForward},
    {"#^left", Op::SelectToPreviousWordStart},
    {"#^right", Op::SelectToNextWordStart},
    {"#^up", Op::SelectParagraphBackward},
    {"#^down", Op::SelectParagraphForward},
    {"#home", Op::SelectGraphicalLineStart},
    {"#end", Op::SelectGraphicalLineEnd},
    {"^delete", Op::DeleteWordForward},
    {"^backspace", Op::DeleteWordBack},
    {"%backspace", Op::DeleteLineBack},
    {"^a", Op::SelectAll},
    {"^x", Op::Cut},
    {"^c", Op::Copy},
    {"^v", Op::Paste},
    {"#delete", Op::Cut},
    {"^insert", Op::Copy},
    {"#insert", Op::Paste},
};

// Desktops whose shortcuts use command, with the line keys on command and control's letters.
const KeyAction kCommandKeys[] = {
    {"%left", Op::MoveGraphicalLineStart},
    {"%right", Op::MoveGraphicalLineEnd},
    {"&left", Op::MoveWordLeft},
    {"&right", Op::MoveWordRight},
    {"&up", Op::MoveParagraphBackward},
    {"&down", Op::MoveParagraphForward},
    {"^left", Op::MoveGraphicalLineStart},
    {"^right", Op::MoveGraphicalLineEnd},
    {"^up", Op::MoveTextStart},
    {"^down", Op::MoveTextEnd},
    {"#home", Op::SelectTextStart},
    {"#end", Op::SelectTextEnd},
    {"#^left", Op::ExpandSelectGraphicalLineStart},
    {"#^right", Op::ExpandSelectGraphicalLineEnd},
    {"#^up", Op::SelectParagraphBackward},
    {"#^down", Op::SelectParagraphForward},
    {"#&left", Op::SelectWordLeft},
    {"#&right", Op::SelectWordRight},
    {"#&up", Op::SelectParagraphBackward},
    {"#&down", Op::SelectParagraphForward},
    {"#%left", Op::ExpandSelectGraphicalLineStart},
    {"#%right", Op::ExpandSelectGraphicalLineEnd},
    {"#%up", Op::SelectTextStart},
    {"#%down", Op::SelectTextEnd},
    {"%a", Op::SelectAll},
    {"%x", Op::Cut},
    {"%c", Op::Copy},
    {"%v", Op::Paste},
    {"^d", Op::Delete},
    {"^h", Op::Backspace},
    {"^b", Op::MoveLeft},
    {"^f", Op::MoveRight},
    {"^a", Op::MoveLineStart},
    {"^e", Op::MoveLineEnd},
    {"&delete", Op::DeleteWordForward},
    {"&backspace", Op::DeleteWordBack},
    {"%backspace", Op::DeleteLineBack},
};

// Takes the array by reference so that its length is deduced and a table can grow without a
// separate count. The shared dictionary must already exist, because MapKey writes to it.
template <size_t N> void MapKeys(const KeyAction (&keys)[N])
{
    for (const KeyAction& key : keys)
        TextFieldEditor::MapKey(zm::NewString(key.description), key.op);
}

// The desktops of the command block: the platform codes 0, 1, 3 and 4, and 17 on that system.
bool UsesCommandKeys(int32_t platform)
{
    if (platform == 0 || platform == 1 || platform == 3 || platform == 4)
        return true;
    if (platform != 17)
        return false;
    const std::string system = zm::ToUTF8(zm::NotNull(SystemInfo::get_operatingSystem()));
    // Searching backward from position 0 can match nowhere but at the start, so this is a prefix
    // test.
    return system.rfind("Mac OS", 0) == 0;
}
} // namespace

// Builds the table once for the process; later calls return at the null check, so HandleKeyEvent
// can call it for each key. The common keys are followed by one of the two platform tables, never
// both, as they give some descriptions such as "^left" different operations.
void TextFieldEditor::InitKeyActions()
{
    ZM_FRAME();
    if (keyActions != nullptr)
        return;
    // Assigned before any mapping starts, since MapKey reaches the table through this static.
    keyActions = zm::New<System::Collections::Generic::Dictionary<Event*, int32_t>>();
    keyActions->ctor();
    MapKeys(kCommonKeys);
    if (UsesCommandKeys(Application::get_platform()))
        MapKeys(kCommandKeys);
    else
        MapKeys(kControlKeys);
}

// Chooses the scroll offset that shows the caret. An axis whose content fits is reset to 0;
// otherwise the offset changes by no more than is needed to bring the caret inside the edge it
// left, and then only if revealCursor is set.
void TextFieldEditor::UpdateScrollOffset()
{
    ZM_FRAME();
    GUIStyle* measuring = zm::NotNull(style);
    // Measured in a rectangle at the origin, so the result is relative to the field and can be
    // compared with the scroll offset directly.
    graphicalCursorPos = measuring->GetCursorPixelPosition(Rect{0.0f, 0.0f, position.m_Width, position.m_Height},
                                                           content, cursorIndex);
    RectOffset* padding = zm::NotNull(measuring->GetPadding());
    const Rect r = padding->Remove(position);
    const Vector2 size{measuring->CalcSize(content).x, measuring->CalcHeight(content, position.m_Width)};
    const float lineHeight = measuring->get_lineHeight();
    const float left = float(padding->get_left());
    const float top = float(padding->get_top());

    if (size.x < position.m_Width)
    {
        scrollOffset.x = 0.0f;
    }
    else if (revealCursor)
    {
        // With a visible width of 100, an offset of 0 and the caret at 150, the offset becomes 50.
        // In the other direction, an offset of 50, a left padding of 3 and the caret at 20 give
        // 17.
        if (graphicalCursorPos.x + 1.0f > scrollOffset.x + r.m_Width)
            scrollOffset.x = graphicalCursorPos.x - r.m_Width;
        if (graphicalCursorPos.x < scrollOffset.x + left)
            scrollOffset.x = graphicalCursorPos.x - left;
    }

    if (size.y < r.m_Height)
    {
        scrollOffset.y = 0.0f;
    }
    else if (revealCursor)
    {
        // The whole caret line has to fit, so its height is included. With a height of 60, top
        // padding 2, line height 15 and the caret at 92, 107 exceeds 62 and the offset becomes 45,
        // which puts the line's lower edge at 62.
        if (graphicalCursorPos.y + lineHeight > scrollOffset.y + r.m_Height + top)
            scrollOffset.y = graphicalCursorPos.y - r.m_Height - top + lineHeight;
        if (graphicalCursorPos.y < scrollOffset.y + top)
            scrollOffset.y = graphicalCursorPos.y - top;
    }

    // Pulls the view back when less text remains below the offset than fits, for example after a
    // deletion. With a content height of 200, an offset of 150, a visible height of 60 and
    // paddings of 2, it becomes 136.
    if (scrollOffset.y > 0.0f && r.m_Height > size.y - scrollOffset.y)
        scrollOffset.y = size.y - r.m_Height - top - float(padding->get_bottom());
    scrollOffset.y = std::max(scrollOffset.y, 0.0f);
    // Cleared so that later calls leave the scroll position alone until the caret moves or another
    // operation runs.
    revealCursor = false;
}

// Recomputes the offset for input events only. Layout and repaint passes are skipped, so they draw
// with the offset already chosen.
void TextFieldEditor::UpdateScrollOffsetIfNeeded()
{
    ZM_FRAME();
    const EventType type = zm::NotNull(Event::GetCurrent())->get_type();
    if (type != EventType::Repaint && type != EventType::Layout)
        UpdateScrollOffset();
}

// Draws newText in place of the stored text, with selection and caret. The content and the style
// are changed for the duration of the drawing and set back at the end, so their original values
// are read before anything is touched.
void TextFieldEditor::DrawCursor(System::String* newText)
{
    ZM_FRAME();
    zm::NotNull(newText);
    GUIStyle* drawing = zm::NotNull(style);
    System::String* oldText = content->GetText();
    int32_t caret = cursorIndex;
    System::String* composition = Input::get_compositionString();
    const int32_t compositionLength = composition != nullptr ? composition->Length() : 0;
    // Text still being composed by an input method is not part of the content yet, so it is
    // spliced into the shown string at the selection. With "abcd", both indices at 2 and the
    // composition "xy", the shown text is "abxycd" and the caret is drawn at 4.
    if (compositionLength > 0)
    {
        const int32_t before = std::min(cursorIndex, newText->Length());
        const int32_t after = std::min(selectIndex, newText->Length());
        std::u16string shown(newText->Chars(), size_t(before));
        shown.append(composition->Chars(), size_t(compositionLength));
        shown.append(newText->Chars() + after, size_t(newText->Length() - after));
        content->SetText(zm::NewString(shown.data(), int32_t(shown.size())));
        caret += compositionLength;
    }
    else
    {
        content->SetText(newText);
    }

    graphicalCursorPos =
        drawing->GetCursorPixelPosition(Rect{0.0f, 0.0f, position.m_Width, position.m_Height}, content, caret);
    const Vector2 contentOffset = drawing->get_contentOffset();
    // Shifts the text against the scroll direction, while the clip offset carries the same scroll
    // to the style for clipping.
    drawing->set_contentOffset({contentOffset.x - scrollOffset.x, contentOffset.y - scrollOffset.y});
    drawing->set_Internal_clipOffset(scrollOffset);
    // The caret was measured relative to the field, so the field's origin is added and the scroll
    // removed; the line height places the point below the line, clear of the text being composed.
    Input::set_compositionCursorPos({graphicalCursorPos.x + position.m_XMin - scrollOffset.x,
                                     graphicalCursorPos.y + position.m_YMin + drawing->get_lineHeight() -
                                         scrollOffset.y});
    // During composition the composed characters are marked as the range, in place of the user's
    // selection.
    if (compositionLength > 0)
        drawing->DrawWithTextSelection(position, content, controlID, cursorIndex, cursorIndex + compositionLength,
                                       true);
    else
        drawing->DrawWithTextSelection(position, content, controlID, cursorIndex, selectIndex);
    if (altCursorIndex != -1)
        drawing->DrawCursor(position, content, controlID, altCursorIndex);

    // The style and content go back to their earlier state, so later edits and measurements work
    // on the real text and not on the shown one.
    drawing->set_contentOffset(contentOffset);
    drawing->set_Internal_clipOffset({0.0f, 0.0f});
    content->SetText(oldText);
}

// The listing from here on ties the enum and the class to ZentuEngineImage and gives fields and
// methods their access flags. Internal helpers such as Splice, MoveBothTo and IndexAt are not part
// of it.
ZM_DEFINE_ENUM(TextEditOperation, ZentuEngineImage, "ZentuEngine", "TextEditOperation")

ZM_BEGIN_CLASS(TextFieldEditor, ZentuEngineImage, "ZentuEngine", "TextFieldEditor")
    ZM_FIELD(keyboardOnScreen, zm::FieldAttr::Public)
    ZM_FIELD(controlID, zm::FieldAttr::Public)
    ZM_FIELD(content, zm::FieldAttr::Public)
    ZM_FIELD(style, zm::FieldAttr::Public)
    ZM_FIELD(multiline, zm::FieldAttr::Public)
    ZM_FIELD(isPasswordField, zm::FieldAttr::Public)
    ZM_FIELD(hasFocus, zm::FieldAttr::Public)
    ZM_FIELD(scrollOffset, zm::FieldAttr::Public)
    ZM_FIELD(position, zm::FieldAttr::Public)
    ZM_FIELD(cursorIndex, zm::FieldAttr::Public)
    ZM_FIELD(selectIndex, zm::FieldAttr::Public)
    ZM_FIELD(revealCursor, zm::FieldAttr::Public)
    ZM_FIELD(graphicalCursorPos, zm::FieldAttr::Public)
    ZM_FIELD(graphicalSelectCursorPos, zm::FieldAttr::Public)
    ZM_FIELD(dragSelectsWholeWords, zm::FieldAttr::Public)
    ZM_FIELD(dragAnchorIndex, zm::FieldAttr::Public)
    ZM_FIELD(dragSnap, zm::FieldAttr::Public)
    ZM_FIELD(justSelectedWord, zm::FieldAttr::Public)
    ZM_FIELD(altCursorIndex, zm::FieldAttr::Public)
    ZM_FIELD(backupText, zm::FieldAttr::Private)
    ZM_FIELD(backupCursorIndex, zm::FieldAttr::Private)
    ZM_FIELD(backupSelectIndex, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(keyActions, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(SaveBackup, zm::MethodAttr::Public)
    ZM_METHOD(GetPosition, zm::MethodAttr::Public)
    ZM_METHOD(SetPosition, zm::MethodAttr::Public)
    ZM_METHOD(SetCursorIndex, zm::MethodAttr::Public)
    ZM_METHOD(SetSelectIndex, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(hasSelection, zm::MethodAttr::Public)
    ZM_METHOD(ClassifyCharacter, zm::MethodAttr::Private)
    ZM_METHOD(IsLetterLike, zm::MethodAttr::Private)
    ZM_METHOD(StartOfNextWord, zm::MethodAttr::Private)
    ZM_METHOD(StartOfPreviousWord, zm::MethodAttr::Private)
    ZM_METHOD(OnFocus, zm::MethodAttr::Public)
    ZM_METHOD(OnLostFocus, zm::MethodAttr::Public)
    ZM_METHOD(DetectFocusChange, zm::MethodAttr::Public)
    ZM_METHOD(HandleKeyEvent, zm::MethodAttr::Public)
    ZM_METHOD(PerformOperation, zm::MethodAttr::Public)
    ZM_METHOD(MapKey, zm::MethodAttr::Public)
    ZM_METHOD(InitKeyActions, zm::MethodAttr::Public)
    ZM_METHOD(MoveLeft, zm::MethodAttr::Public)
    ZM_METHOD(MoveRight, zm::MethodAttr::Public)
    ZM_METHOD(MoveUp, zm::MethodAttr::Public)
    ZM_METHOD(MoveDown, zm::MethodAttr::Public)
    ZM_METHOD(MoveLineStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveLineEnd, zm::MethodAttr::Public)
    ZM_METHOD(MoveTextStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveTextEnd, zm::MethodAttr::Public)
    ZM_METHOD(MoveGraphicalLineStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveGraphicalLineEnd, zm::MethodAttr::Public)
    ZM_METHOD(MoveWordLeft, zm::MethodAttr::Public)
    ZM_METHOD(MoveWordRight, zm::MethodAttr::Public)
    ZM_METHOD(MoveParagraphForward, zm::MethodAttr::Public)
    ZM_METHOD(MoveParagraphBackward, zm::MethodAttr::Public)
    ZM_METHOD(MoveToNextWordStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveToPreviousWordStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectLeft, zm::MethodAttr::Public)
    ZM_METHOD(SelectRight, zm::MethodAttr::Public)
    ZM_METHOD(SelectUp, zm::MethodAttr::Public)
    ZM_METHOD(SelectDown, zm::MethodAttr::Public)
    ZM_METHOD(SelectTextStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectTextEnd, zm::MethodAttr::Public)
    ZM_METHOD(SelectGraphicalLineStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectGraphicalLineEnd, zm::MethodAttr::Public)
    ZM_METHOD(ExpandSelectGraphicalLineStart, zm::MethodAttr::Public)
    ZM_METHOD(ExpandSelectGraphicalLineEnd, zm::MethodAttr::Public)
    ZM_METHOD(SelectWordLeft, zm::MethodAttr::Public)
    ZM_METHOD(SelectWordRight, zm::MethodAttr::Public)
    ZM_METHOD(SelectToPreviousWordStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectToNextWordStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectParagraphForward, zm::MethodAttr::Public)
    ZM_METHOD(SelectParagraphBackward, zm::MethodAttr::Public)
    ZM_METHOD(SelectAll, zm::MethodAttr::Public)
    ZM_METHOD(SelectNone, zm::MethodAttr::Public)
    ZM_METHOD(SelectCurrentWord, zm::MethodAttr::Public)
    ZM_METHOD(SelectCurrentParagraph, zm::MethodAttr::Public)
    ZM_METHOD(MoveCursorToPosition, zm::MethodAttr::Public)
    ZM_METHOD(SelectToPosition, zm::MethodAttr::Public)
    ZM_METHOD(SetDragSelectsWholeWords, zm::MethodAttr::Public)
    ZM_METHOD(SetDragSnap, zm::MethodAttr::Public)
    ZM_METHOD(DeleteSelection, zm::MethodAttr::Public)
    ZM_METHOD(Delete, zm::MethodAttr::Public)
    ZM_METHOD(Backspace, zm::MethodAttr::Public)
    ZM_METHOD(DeleteWordBack, zm::MethodAttr::Public)
    ZM_METHOD(DeleteWordForward, zm::MethodAttr::Public)
    ZM_METHOD(DeleteLineBack, zm::MethodAttr::Public)
    ZM_METHOD(ReplaceSelection, zm::MethodAttr::Public)
    ZM_METHOD(InsertCharacter, zm::MethodAttr::Public)
    ZM_METHOD(Copy, zm::MethodAttr::Public)
    ZM_METHOD(Cut, zm::MethodAttr::Public)
    ZM_METHOD(Paste, zm::MethodAttr::Public)
    ZM_METHOD(ReplaceNewlinesWithSpaces, zm::MethodAttr::Private)
    ZM_METHOD(UpdateScrollOffset, zm::MethodAttr::Public)
    ZM_METHOD(UpdateScrollOffsetIfNeeded, zm::MethodAttr::Public)
    ZM_METHOD(DrawCursor, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
