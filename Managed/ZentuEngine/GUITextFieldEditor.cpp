#include "Managed/ZentuEngine/GUITextFieldEditor.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <string>

#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/TouchScreenKeyboard.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
void TextFieldEditor::ctor()
{
    ZM_FRAME();
    GUIContent* edited = zm::New<GUIContent>();
    edited->Construct();
    content = edited;
    style = GUIStyle::GetNone();
    altCursorIndex = -1;
}

void TextFieldEditor::SaveBackup()
{
    ZM_FRAME();
    backupText = zm::NotNull(content)->GetText();
    backupCursorIndex = cursorIndex;
    backupSelectIndex = selectIndex;
}

System::String* TextFieldEditor::GetText()
{
    return zm::NotNull(content)->GetText();
}

int32_t TextFieldEditor::TextLength()
{
    return zm::NotNull(zm::NotNull(content)->GetText())->Length();
}

void TextFieldEditor::SetCursorIndex(int32_t value)
{
    const int32_t old = cursorIndex;
    cursorIndex = std::clamp(value, 0, TextLength());
    if (cursorIndex != old)
        revealCursor = true;
}

void TextFieldEditor::SetSelectIndex(int32_t value)
{
    selectIndex = std::clamp(value, 0, TextLength());
}

namespace
{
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
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return unicode != locale_t(0) && (iswalpha_l(wint_t(c), unicode) || iswdigit_l(wint_t(c), unicode));
}
} // namespace

int32_t TextFieldEditor::ClassifyCharacter(char16_t c)
{
    if (IsWhiteSpace(c))
        return 3;
    return IsLetterOrDigit(c) || c == u'\'' ? 0 : 1;
}

int32_t TextFieldEditor::StartOfNextWord(int32_t p)
{
    ZM_FRAME();
    System::String* text = zm::NotNull(content->GetText());
    const int32_t n = text->Length();
    const char16_t* chars = text->Chars();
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
        return p + 1;
    }
    if (p == n)
        return n;
    if (chars[p] == u' ')
        while (p < n && ClassifyCharacter(chars[p]) == 3)
            ++p;
    return p;
}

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
    if (type == 3)
        return q;
    while (q > 0 && ClassifyCharacter(chars[q - 1]) == type)
        --q;
    return q;
}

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

void TextFieldEditor::OnLostFocus()
{
    hasFocus = false;
    scrollOffset = {0.0f, 0.0f};
}

void TextFieldEditor::DetectFocusChange()
{
    ZM_FRAME();
    const int32_t focused = GUIUtility::get_keyboardControl();
    if (hasFocus && controlID != focused)
        OnLostFocus();
    if (!hasFocus && controlID == focused)
        OnFocus();
}

void TextFieldEditor::MoveBothTo(int32_t index)
{
    SetCursorIndex(index);
    SetSelectIndex(cursorIndex);
}

int32_t TextFieldEditor::LineStartBefore(int32_t k)
{
    const char16_t* chars = content->GetText()->Chars();
    for (int32_t i = std::min(k, TextLength() - 1); i >= 0; --i)
        if (chars[i] == u'\n')
            return i + 1;
    return 0;
}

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
    DetectFocusChange();
    SetSelectIndex(cursorIndex);
}

void TextFieldEditor::MoveLineStart()
{
    ZM_FRAME();
    MoveBothTo(LineStartBefore(std::min(cursorIndex, selectIndex) - 1));
}

void TextFieldEditor::MoveLineEnd()
{
    ZM_FRAME();
    const char16_t* chars = content->GetText()->Chars();
    const int32_t n = TextLength();
    int32_t p = std::max(cursorIndex, selectIndex);
    while (p < n && chars[p] != u'\n')
        ++p;
    MoveBothTo(p);
}

void TextFieldEditor::MoveTextStart()
{
    MoveBothTo(0);
}

void TextFieldEditor::MoveTextEnd()
{
    MoveBothTo(TextLength());
}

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

void TextFieldEditor::Splice(int32_t from, int32_t to, const char16_t* insertion, int32_t insertionLength)
{
    System::String* text = content->GetText();
    std::u16string edited(text->Chars(), size_t(text->Length()));
    edited.replace(size_t(from), size_t(to - from), insertion, size_t(insertionLength));
    content->SetText(zm::NewString(edited.data(), int32_t(edited.size())));
}

bool TextFieldEditor::DeleteSelection()
{
    ZM_FRAME();
    const int32_t n = TextLength();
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
    Splice(cursorIndex - 1, cursorIndex, nullptr, 0);
    SetCursorIndex(cursorIndex - 1);
    SetSelectIndex(cursorIndex);
    altCursorIndex = -1;
    return true;
}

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

void TextFieldEditor::ReplaceSelection(System::String* replacement)
{
    ZM_FRAME();
    zm::NotNull(replacement);
    DeleteSelection();
    Splice(cursorIndex, cursorIndex, replacement->Chars(), replacement->Length());
    SetCursorIndex(cursorIndex + replacement->Length());
    SetSelectIndex(cursorIndex);
    altCursorIndex = -1;
}

void TextFieldEditor::InsertCharacter(char16_t c)
{
    ZM_FRAME();
    ReplaceSelection(zm::NewString(&c, 1));
}

void TextFieldEditor::Copy()
{
    ZM_FRAME();
    if (cursorIndex == selectIndex || isPasswordField)
        return;
    const int32_t from = std::min(cursorIndex, selectIndex);
    const int32_t to = std::max(cursorIndex, selectIndex);
    GUIUtility::set_systemCopyBuffer(zm::NewString(content->GetText()->Chars() + from, to - from));
}

bool TextFieldEditor::Cut()
{
    ZM_FRAME();
    if (isPasswordField)
        return false;
    Copy();
    return DeleteSelection();
}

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
    ZM_CTOR(ctor)
    ZM_METHOD(SaveBackup, zm::MethodAttr::Public)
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
    ZM_METHOD(MoveLeft, zm::MethodAttr::Public)
    ZM_METHOD(MoveRight, zm::MethodAttr::Public)
    ZM_METHOD(MoveLineStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveLineEnd, zm::MethodAttr::Public)
    ZM_METHOD(MoveTextStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveTextEnd, zm::MethodAttr::Public)
    ZM_METHOD(MoveToNextWordStart, zm::MethodAttr::Public)
    ZM_METHOD(MoveToPreviousWordStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectLeft, zm::MethodAttr::Public)
    ZM_METHOD(SelectRight, zm::MethodAttr::Public)
    ZM_METHOD(SelectTextStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectTextEnd, zm::MethodAttr::Public)
    ZM_METHOD(SelectToPreviousWordStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectToNextWordStart, zm::MethodAttr::Public)
    ZM_METHOD(SelectAll, zm::MethodAttr::Public)
    ZM_METHOD(SelectNone, zm::MethodAttr::Public)
    ZM_METHOD(DeleteSelection, zm::MethodAttr::Public)
    ZM_METHOD(Delete, zm::MethodAttr::Public)
    ZM_METHOD(Backspace, zm::MethodAttr::Public)
    ZM_METHOD(DeleteWordBack, zm::MethodAttr::Public)
    ZM_METHOD(DeleteWordForward, zm::MethodAttr::Public)
    ZM_METHOD(ReplaceSelection, zm::MethodAttr::Public)
    ZM_METHOD(InsertCharacter, zm::MethodAttr::Public)
    ZM_METHOD(Copy, zm::MethodAttr::Public)
    ZM_METHOD(Cut, zm::MethodAttr::Public)
    ZM_METHOD(Paste, zm::MethodAttr::Public)
    ZM_METHOD(ReplaceNewlinesWithSpaces, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
