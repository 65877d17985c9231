#include "Managed/ZentuEngine/GUITextFieldEditor.h"

#include "Managed/ZentuEngine/GUIContent.h"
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
ZM_END_CLASS()
} // namespace ZentuEngine
