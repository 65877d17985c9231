// The text editor's editing core: word boundaries by character class, the caret and anchor kept
// inside the text, deletions, and copy and paste through the process-wide copy buffer with password
// fields never copying.
#include <string>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUITextFieldEditor.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace ZentuEngine
{
namespace
{
class TextEditorTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
            RegisterIMGUIModule();
        m_Saved = GUIUtility::get_systemCopyBuffer();
    }
    void TearDown() override
    {
        GUIUtility::set_systemCopyBuffer(m_Saved != nullptr ? m_Saved : zm::NewString(""));
        GUIUtility::set_keyboardControl(0);
        InternalCallTest::TearDown();
    }
    static TextFieldEditor* Editor(const char16_t* text, int32_t cursor = 0, int32_t select = 0)
    {
        TextFieldEditor* editor = zm::New<TextFieldEditor>();
        editor->ctor();
        editor->content->SetText(zm::NewString(text, int32_t(std::u16string(text).size())));
        editor->SetCursorIndex(cursor);
        editor->SetSelectIndex(select);
        return editor;
    }
    static std::string TextOf(TextFieldEditor* editor) { return Text(editor->GetText()); }

    System::String* m_Saved = nullptr;
};

TEST_F(TextEditorTest, WordsEndAfterTheirRunAndTheSpacesThatFollow)
{
    TextFieldEditor* editor = Editor(u"ab  cd");
    EXPECT_EQ(4, editor->StartOfNextWord(0));
    EXPECT_EQ(4, editor->StartOfNextWord(2));
    EXPECT_EQ(6, editor->StartOfNextWord(6));
    EXPECT_EQ(4, editor->StartOfPreviousWord(6));
    EXPECT_EQ(0, editor->StartOfPreviousWord(4));
    EXPECT_EQ(0, editor->StartOfPreviousWord(0));

    TextFieldEditor* breaks = Editor(u"a\tb\nc");
    EXPECT_EQ(2, breaks->StartOfNextWord(1));
    EXPECT_EQ(4, breaks->StartOfNextWord(3));
}

TEST_F(TextEditorTest, CharacterClassesMakeRuns)
{
    TextFieldEditor* apostrophe = Editor(u"don't go");
    EXPECT_EQ(6, apostrophe->StartOfNextWord(0));
    TextFieldEditor* stop = Editor(u"a.b");
    EXPECT_EQ(1, stop->StartOfNextWord(0));
    EXPECT_EQ(2, stop->StartOfNextWord(1));
    struct Case
    {
        char16_t c;
        int32_t type;
    } cases[] = {{u'x', 0}, {u'7', 0}, {u'\'', 0}, {u'\u00E9', 0}, {u'\u0416', 0}, {u'\u4E2D', 0},
                 {u'.', 1}, {u'+', 1}, {u'\u00A0', 3}, {u'\u3000', 3}, {u'\t', 3}, {u'\xD83D', 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.type, TextFieldEditor::ClassifyCharacter(c.c)) << int(c.c);
}

TEST_F(TextEditorTest, IndicesStayInsideTheTextAndOnlyACaretMoveRevealsIt)
{
    TextFieldEditor* editor = Editor(u"reef");
    editor->revealCursor = false;
    editor->SetSelectIndex(9);
    EXPECT_EQ(4, editor->selectIndex);
    EXPECT_FALSE(editor->revealCursor);
    editor->SetCursorIndex(-3);
    EXPECT_EQ(0, editor->cursorIndex);
    EXPECT_FALSE(editor->revealCursor);
    editor->SetCursorIndex(7);
    EXPECT_EQ(4, editor->cursorIndex);
    EXPECT_TRUE(editor->revealCursor);
}

TEST_F(TextEditorTest, DeletionsRemoveTheSelectionFirst)
{
    struct Case
    {
        const char* name;
        int32_t cursor, select;
        bool (TextFieldEditor::*operation)();
        bool changed;
        const char* text;
        int32_t caret;
    } cases[] = {
        {"delete", 1, 1, &TextFieldEditor::Delete, true, "sa reef", 1},
        {"delete at the end", 8, 8, &TextFieldEditor::Delete, false, "sea reef", 8},
        {"backspace", 3, 3, &TextFieldEditor::Backspace, true, "se reef", 2},
        {"backspace at the start", 0, 0, &TextFieldEditor::Backspace, false, "sea reef", 0},
        {"selection", 6, 2, &TextFieldEditor::Backspace, true, "seef", 2},
        {"word back", 8, 8, &TextFieldEditor::DeleteWordBack, true, "sea ", 4},
        {"word forward", 0, 0, &TextFieldEditor::DeleteWordForward, true, "reef", 0},
        {"no selection to delete", 3, 3, &TextFieldEditor::DeleteSelection, false, "sea reef", 3},
    };
    for (const Case& c : cases)
    {
        TextFieldEditor* editor = Editor(u"sea reef", c.cursor, c.select);
        EXPECT_EQ(c.changed, (editor->*c.operation)()) << c.name;
        EXPECT_EQ(c.text, TextOf(editor)) << c.name;
        EXPECT_EQ(c.caret, editor->cursorIndex) << c.name;
        EXPECT_EQ(c.caret, editor->selectIndex) << c.name;
    }
}

TEST_F(TextEditorTest, TypingReplacesTheSelectionAndMovesBothEnds)
{
    TextFieldEditor* editor = Editor(u"blue fish", 0, 4);
    editor->altCursorIndex = 2;
    editor->InsertCharacter(u'X');
    EXPECT_EQ("X fish", TextOf(editor));
    EXPECT_EQ(1, editor->cursorIndex);
    EXPECT_EQ(1, editor->selectIndex);
    EXPECT_EQ(-1, editor->altCursorIndex);
}

TEST_F(TextEditorTest, CopyAndPasteUseTheOneCopyBufferAndAOneLinePasteLosesItsBreaks)
{
    TextFieldEditor* source = Editor(u"coral reef", 6, 10);
    source->Copy();
    EXPECT_EQ("reef", Text(GUIUtility::get_systemCopyBuffer()));
    EXPECT_TRUE(source->Cut());
    EXPECT_EQ("coral ", TextOf(source));

    GUIUtility::set_systemCopyBuffer(zm::NewString("a\r\nb\nc\rd"));
    TextFieldEditor* line = Editor(u"", 0, 0);
    EXPECT_TRUE(line->Paste());
    EXPECT_EQ("a b c d", TextOf(line));
    TextFieldEditor* area = Editor(u"", 0, 0);
    area->multiline = true;
    EXPECT_TRUE(area->Paste());
    EXPECT_EQ("a\r\nb\nc\rd", TextOf(area));

    GUIUtility::set_systemCopyBuffer(zm::NewString(""));
    EXPECT_FALSE(line->Paste());
    EXPECT_EQ("a b c d", TextOf(line));
}

TEST_F(TextEditorTest, MovesCollapseASelectionOrStepTheCaret)
{
    struct Case
    {
        const char* name;
        int32_t cursor, select;
        void (TextFieldEditor::*operation)();
        int32_t expectedCursor, expectedSelect;
    } cases[] = {
        {"left", 5, 5, &TextFieldEditor::MoveLeft, 4, 4},
        {"left at the start", 0, 0, &TextFieldEditor::MoveLeft, 0, 0},
        {"left collapses to the smaller end", 9, 6, &TextFieldEditor::MoveLeft, 6, 6},
        {"right collapses to the larger end", 6, 9, &TextFieldEditor::MoveRight, 9, 9},
        {"right at the end", 15, 15, &TextFieldEditor::MoveRight, 15, 15},
        {"line start", 9, 9, &TextFieldEditor::MoveLineStart, 5, 5},
        {"line start on the line's first index", 5, 5, &TextFieldEditor::MoveLineStart, 5, 5},
        {"line end", 1, 1, &TextFieldEditor::MoveLineEnd, 4, 4},
        {"text end", 1, 3, &TextFieldEditor::MoveTextEnd, 15, 15},
        {"next word start stops at a line feed", 0, 0, &TextFieldEditor::MoveToNextWordStart, 4, 4},
        {"previous word start", 9, 9, &TextFieldEditor::MoveToPreviousWordStart, 5, 5},
        {"select left keeps the anchor", 9, 9, &TextFieldEditor::SelectLeft, 8, 9},
        {"select to the text start", 9, 7, &TextFieldEditor::SelectTextStart, 0, 7},
        {"select to the next word start", 5, 5, &TextFieldEditor::SelectToNextWordStart, 9, 5},
    };
    for (const Case& c : cases)
    {
        TextFieldEditor* editor = Editor(u"kelp\nsea urchin", c.cursor, c.select);
        // Not the keyboard-focus control, so that MoveRight's focus check changes nothing.
        editor->controlID = 99;
        editor->hasFocus = false;
        (editor->*c.operation)();
        EXPECT_EQ(c.expectedCursor, editor->cursorIndex) << c.name;
        EXPECT_EQ(c.expectedSelect, editor->selectIndex) << c.name;
    }
}

TEST_F(TextEditorTest, FocusSelectsAOneLineFieldAndLosingItScrollsBack)
{
    TextFieldEditor* line = Editor(u"tide", 2, 2);
    line->controlID = 4242;
    GUIUtility::set_keyboardControl(4242);
    line->DetectFocusChange();
    EXPECT_TRUE(line->hasFocus);
    EXPECT_EQ(0, line->cursorIndex);
    EXPECT_EQ(4, line->selectIndex);

    TextFieldEditor* area = Editor(u"tide", 3, 3);
    area->multiline = true;
    area->OnFocus();
    EXPECT_EQ(0, area->cursorIndex);
    EXPECT_EQ(0, area->selectIndex);

    line->scrollOffset = {12.0f, 3.0f};
    GUIUtility::set_keyboardControl(0);
    line->DetectFocusChange();
    EXPECT_FALSE(line->hasFocus);
    EXPECT_EQ(0.0f, line->scrollOffset.x);
    EXPECT_EQ(0.0f, line->scrollOffset.y);
}

TEST_F(TextEditorTest, APasswordFieldNeverCopiesOrCuts)
{
    GUIUtility::set_systemCopyBuffer(zm::NewString("kept"));
    TextFieldEditor* password = Editor(u"secret", 0, 6);
    password->isPasswordField = true;
    password->Copy();
    EXPECT_FALSE(password->Cut());
    EXPECT_EQ("kept", Text(GUIUtility::get_systemCopyBuffer()));
    EXPECT_EQ("secret", TextOf(password));
}
} // namespace
} // namespace ZentuEngine
