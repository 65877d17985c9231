// The text editor's editing core: word boundaries by character class, the caret and anchor kept
// inside the text, deletions, and copy and paste through the process-wide copy buffer with password
// fields never copying; then the key table, the moves measured through the style, scrolling and
// drawing, on a monospaced fake layout.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUITextFieldEditor.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/RecordingDevice.h"

namespace ZentuEngine
{
namespace
{
// Base fixture for the editing tests. The copy buffer and the keyboard control are process-wide,
// so SetUp keeps the old buffer text and TearDown puts it back and clears the control; otherwise
// one test's copy or focus would leak into the next.
class TextEditorTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // One of the module's own calls serves as the probe: if it already resolves, an earlier
        // test has registered the module and it is not registered again.
        if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
            RegisterIMGUIModule();
        m_Saved = GUIUtility::get_systemCopyBuffer();
    }
    void TearDown() override
    {
        // The saved string can be null, and an empty string is then stored in its place, so text
        // copied by the test does not outlive it.
        GUIUtility::set_systemCopyBuffer(m_Saved != nullptr ? m_Saved : zm::NewString(""));
        // The focus test stores a control id here, and DetectFocusChange compares against it, so
        // it goes back to 0.
        GUIUtility::set_keyboardControl(0);
        InternalCallTest::TearDown();
    }
    // Builds an editor with the given text, caret and anchor. The text has to be set before the
    // indices because both setters clamp to its length; on an empty editor every index would
    // become 0. A non-zero caret counts as a move, so the returned editor may already have
    // revealCursor set.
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
    // The indices are a0 b1, spaces at 2 and 3, c4 d5. Going forward from 0 passes "ab" and both
    // spaces to reach 4, and starting inside the spaces also gives 4. Going back from 4 passes the
    // spaces and then the word, down to 0. At either end of the text the index stays put.
    TextFieldEditor* editor = Editor(u"ab  cd");
    EXPECT_EQ(4, editor->StartOfNextWord(0));
    EXPECT_EQ(4, editor->StartOfNextWord(2));
    EXPECT_EQ(6, editor->StartOfNextWord(6));
    EXPECT_EQ(4, editor->StartOfPreviousWord(6));
    EXPECT_EQ(0, editor->StartOfPreviousWord(4));
    EXPECT_EQ(0, editor->StartOfPreviousWord(0));

    // Starting on the tab at 1 or the line feed at 3 moves just past that one character, to 2 and
    // 4.
    TextFieldEditor* breaks = Editor(u"a\tb\nc");
    EXPECT_EQ(2, breaks->StartOfNextWord(1));
    EXPECT_EQ(4, breaks->StartOfNextWord(3));
}

TEST_F(TextEditorTest, CharacterClassesMakeRuns)
{
    // The apostrophe is letter-like, so "don't" is a single run and the next word starts at 6,
    // after the space.
    TextFieldEditor* apostrophe = Editor(u"don't go");
    EXPECT_EQ(6, apostrophe->StartOfNextWord(0));
    // A full stop is a run of its own: from 0 the letter ends at 1, and from 1 the stop ends at 2.
    TextFieldEditor* stop = Editor(u"a.b");
    EXPECT_EQ(1, stop->StartOfNextWord(0));
    EXPECT_EQ(2, stop->StartOfNextWord(1));
    struct Case
    {
        char16_t c;
        // In these cases 0 stands for letter-like characters, including digits, the apostrophe and
        // non-Latin letters, 1 for symbols and 3 for white space, including the no-break and
        // ideographic spaces. The last case is half of a surrogate pair: classification looks at
        // one UTF-16 unit at a time, so such a half counts as a symbol.
        int32_t type;
    } cases[] = {{u'x', 0}, {u'7', 0}, {u'\'', 0}, {u'\u00E9', 0}, {u'\u0416', 0}, {u'\u4E2D', 0},
                 {u'.', 1}, {u'+', 1}, {u'\u00A0', 3}, {u'\u3000', 3}, {u'\t', 3}, {u'\xD83D', 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.type, TextFieldEditor::ClassifyCharacter(c.c)) << int(c.c);
}

TEST_F(TextEditorTest, IndicesStayInsideTheTextAndOnlyACaretMoveRevealsIt)
{
    TextFieldEditor* editor = Editor(u"reef");
    // Cleared first, so that a true value further down can come only from the setters called here.
    editor->revealCursor = false;
    editor->SetSelectIndex(9);
    EXPECT_EQ(4, editor->selectIndex);
    EXPECT_FALSE(editor->revealCursor);
    // -3 clamps to 0, where the caret already is, so nothing moved and no reveal is requested.
    editor->SetCursorIndex(-3);
    EXPECT_EQ(0, editor->cursorIndex);
    EXPECT_FALSE(editor->revealCursor);
    // 7 clamps to 4, the text length. The caret really moves from 0, and that sets the flag.
    editor->SetCursorIndex(7);
    EXPECT_EQ(4, editor->cursorIndex);
    EXPECT_TRUE(editor->revealCursor);
}

TEST_F(TextEditorTest, DeletionsRemoveTheSelectionFirst)
{
    // Each operation returns whether it changed the text and leaves caret and anchor on the same
    // index, which is why a single expected caret is checked against both.
    struct Case
    {
        const char* name;
        int32_t cursor, select;
        // In "sea reef" the selection case has its caret at 6 and its anchor at 2: Backspace
        // removes the four characters from 2 up to 6, leaving "se" and "ef", and does not take a
        // further character before the selection. The word cases cut at word starts: back from 8
        // removes "reef", forward from 0 removes "sea " with its space.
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
    // Any value other than -1 would do; it lets the last check show that typing resets the field.
    editor->altCursorIndex = 2;
    editor->InsertCharacter(u'X');
    EXPECT_EQ("X fish", TextOf(editor));
    EXPECT_EQ(1, editor->cursorIndex);
    EXPECT_EQ(1, editor->selectIndex);
    EXPECT_EQ(-1, editor->altCursorIndex);
}

TEST_F(TextEditorTest, CopyAndPasteUseTheOneCopyBufferAndAOneLinePasteLosesItsBreaks)
{
    // Indices 6 to 10 cover "reef". Cut runs on the same editor afterwards, so the test also
    // relies on Copy leaving the text and the selection as they were.
    TextFieldEditor* source = Editor(u"coral reef", 6, 10);
    source->Copy();
    EXPECT_EQ("reef", Text(GUIUtility::get_systemCopyBuffer()));
    EXPECT_TRUE(source->Cut());
    EXPECT_EQ("coral ", TextOf(source));

    // The text holds all three kinds of line break. In a one-line field each becomes one space,
    // and the pair of carriage return and line feed counts as one break, giving "a b" and not two
    // spaces. A multiline field takes the text unchanged.
    GUIUtility::set_systemCopyBuffer(zm::NewString("a\r\nb\nc\rd"));
    TextFieldEditor* line = Editor(u"", 0, 0);
    EXPECT_TRUE(line->Paste());
    EXPECT_EQ("a b c d", TextOf(line));
    TextFieldEditor* area = Editor(u"", 0, 0);
    area->multiline = true;
    EXPECT_TRUE(area->Paste());
    EXPECT_EQ("a\r\nb\nc\rd", TextOf(area));

    // With nothing to paste, Paste returns false and leaves the earlier text alone.
    GUIUtility::set_systemCopyBuffer(zm::NewString(""));
    EXPECT_FALSE(line->Paste());
    EXPECT_EQ("a b c d", TextOf(line));
}

TEST_F(TextEditorTest, MovesCollapseASelectionOrStepTheCaret)
{
    // In "kelp\nsea urchin" the line feed is at 4, "sea" starts at 5, "urchin" at 9, and the text
    // ends at 15. With a selection, a plain left or right goes to the smaller or larger end
    // without a further step: 9 and 6 give 6, not 5. Select operations move the caret and keep the
    // anchor.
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
    // The caret starts in the middle at 2, so the result of caret 0 and anchor 4 can come only
    // from gaining focus, which selects the whole one-line text.
    TextFieldEditor* line = Editor(u"tide", 2, 2);
    line->controlID = 4242;
    GUIUtility::set_keyboardControl(4242);
    line->DetectFocusChange();
    EXPECT_TRUE(line->hasFocus);
    EXPECT_EQ(0, line->cursorIndex);
    EXPECT_EQ(4, line->selectIndex);

    // A multiline editor selects nothing on focus; caret and anchor both go to the start.
    TextFieldEditor* area = Editor(u"tide", 3, 3);
    area->multiline = true;
    area->OnFocus();
    EXPECT_EQ(0, area->cursorIndex);
    EXPECT_EQ(0, area->selectIndex);

    // Losing focus is noticed as a change, so this part needs the editor to have gained focus
    // above. The non-zero offset shows that the loss resets both axes.
    line->scrollOffset = {12.0f, 3.0f};
    GUIUtility::set_keyboardControl(0);
    line->DetectFocusChange();
    EXPECT_FALSE(line->hasFocus);
    EXPECT_EQ(0.0f, line->scrollOffset.x);
    EXPECT_EQ(0.0f, line->scrollOffset.y);
}

TEST_F(TextEditorTest, APasswordFieldNeverCopiesOrCuts)
{
    // The buffer is filled beforehand and the whole text is selected, so a copy that slipped
    // through would replace "kept". Cut must also refuse to delete, since the removed text would
    // be in no buffer.
    GUIUtility::set_systemCopyBuffer(zm::NewString("kept"));
    TextFieldEditor* password = Editor(u"secret", 0, 6);
    password->isPasswordField = true;
    password->Copy();
    EXPECT_FALSE(password->Cut());
    EXPECT_EQ("kept", Text(GUIUtility::get_systemCopyBuffer()));
    EXPECT_EQ("secret", TextOf(password));
}

// Every character 10 pixels wide, every line 20 pixels high, lines broken only at line feeds; a
// point between two characters belongs to the nearer index.
class MonospacedOperations : public GUIOperations
{
public:
    static constexpr float kWidth = 10.0f;
    static constexpr float kLine = 20.0f;

    float GetLineHeight(::GUIStyle&) override { return kLine; }
    Vector2f GetCursorPixelPosition(::GUIStyle&, const Rectf& rect, System::Object* content, int32_t index) override
    {
        const std::u16string text = TextOf(content);
        const int32_t line = int32_t(std::count(text.begin(), text.begin() + index, u'\n'));
        const int32_t column = index - LineStart(text, line);
        return Vector2f(rect.x + column * kWidth, rect.y + line * kLine);
    }
    int32_t GetCursorStringIndex(::GUIStyle&, const Rectf& rect, System::Object* content, const Vector2f& point) override
    {
        const std::u16string text = TextOf(content);
        const int32_t lines = int32_t(std::count(text.begin(), text.end(), u'\n')) + 1;
        const int32_t line = std::clamp(int32_t(std::floor((point.y - rect.y) / kLine)), 0, lines - 1);
        const int32_t start = LineStart(text, line);
        const int32_t length = LineStart(text, line + 1) - start - (line + 1 < lines ? 1 : 0);
        // Rounding picks the nearer gap between characters: 14 pixels in gives column 1, and 15
        // gives column 2.
        return start + std::clamp(int32_t(std::lround((point.x - rect.x) / kWidth)), 0, length);
    }
    // The width is that of the longest line and the height counts every line, so "ab\nabcd"
    // measures 40 by 40. After a trailing line feed the loop runs once more for an empty last
    // line, which adds no width.
    Vector2f CalcSize(::GUIStyle&, System::Object* content) override
    {
        const std::u16string text = TextOf(content);
        size_t widest = 0, start = 0;
        for (size_t end = text.find(u'\n'); ; end = text.find(u'\n', start))
        {
            widest = std::max(widest, (end == std::u16string::npos ? text.size() : end) - start);
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
        return Vector2f(float(widest) * kWidth, Lines(text) * kLine);
    }
    // The width argument is ignored because lines never wrap here.
    float CalcHeight(::GUIStyle&, System::Object* content, float) override { return Lines(TextOf(content)) * kLine; }
private:
    // The cast is unchecked, so the content passed in has to be a GUIContent.
    static std::u16string TextOf(System::Object* content)
    {
        System::String* text = static_cast<GUIContent*>(content)->GetText();
        return std::u16string(text->Chars(), size_t(text->Length()));
    }
    // One more than the number of line feeds, so an empty text is still one line high.
    static float Lines(const std::u16string& text) { return float(std::count(text.begin(), text.end(), u'\n') + 1); }
    static int32_t LineStart(const std::u16string& text, int32_t line)
    {
        size_t at = 0;
        for (int32_t i = 0; i < line; ++i)
        {
            at = text.find(u'\n', at);
            if (at == std::u16string::npos)
                return int32_t(text.size()) + 1;
            ++at;
        }
        return int32_t(at);
    }
};

// Adds the measured layout to the base fixture by installing the fake operations for the length of
// each test, which makes every pixel position in the tests below computable by hand.
class MeasuredTextEditorTest : public TextEditorTest
{
protected:
    void SetUp() override
    {
        // Runs first, so m_Previous records whichever operations are in place once the module is
        // registered.
        TextEditorTest::SetUp();
        m_Previous = GetIMGUIOperations();
        SetIMGUIOperations(&m_Operations);
        Event::Internal_MakeMasterEventCurrent();
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture and would dangle after the
        // test, so the previous operations go back before the fixture is destroyed.
        SetIMGUIOperations(m_Previous);
        TextEditorTest::TearDown();
    }
    // A text area at (100, 50), 200 by 100, not holding keyboard focus.
    static TextFieldEditor* Area(const char16_t* text, int32_t cursor, int32_t select)
    {
        TextFieldEditor* editor = Editor(text, cursor, select);
        editor->multiline = true;
        editor->position = Rect{100.0f, 50.0f, 200.0f, 100.0f};
        editor->controlID = 99;
        return editor;
    }

    MonospacedOperations m_Operations;
    IMGUIOperations* m_Previous = nullptr;
};

TEST_F(MeasuredTextEditorTest, KeysRunTheirOperationsWhateverTheCapsLock)
{
    // In the move cases a leading # extends the selection by keeping the anchor. "^right" stops at
    // the end of the word, 3, while "#^right" goes on to the next word's start, 4. "%backspace"
    // deletes from the caret back to the line start, so a caret at 6 leaves "ef". An unbound key
    // returns false and changes nothing, with or without #.
    struct Case
    {
        const char* key;
        bool capsLock;
        int32_t cursor, select;
        bool handled;
        const char* text;
        int32_t expectedCursor, expectedSelect;
    } cases[] = {
        {"left", true, 3, 3, true, "sea reef", 2, 2},
        {"#right", false, 3, 3, true, "sea reef", 4, 3},
        {"home", true, 6, 6, true, "sea reef", 0, 0},
        {"end", false, 2, 2, true, "sea reef", 8, 8},
        {"^left", false, 6, 6, true, "sea reef", 4, 4},
        {"^right", false, 0, 0, true, "sea reef", 3, 3},
        {"#^right", false, 0, 0, true, "sea reef", 4, 0},
        {"#home", false, 6, 2, true, "sea reef", 0, 2},
        {"^a", true, 3, 3, true, "sea reef", 0, 8},
        {"^backspace", false, 8, 8, true, "sea ", 4, 4},
        {"^delete", false, 0, 0, true, "reef", 0, 0},
        {"%backspace", false, 6, 6, true, "ef", 0, 0},
        {"#backspace", false, 8, 8, true, "sea ree", 7, 7},
        {"^x", false, 0, 3, true, " reef", 0, 0},
        {"f5", false, 3, 3, false, "sea reef", 3, 3},
        {"#f5", false, 3, 3, false, "sea reef", 3, 3},
    };
    for (const Case& c : cases)
    {
        TextFieldEditor* editor = Area(u"sea reef", c.cursor, c.select);
        // Area makes a multiline editor; the key cases are meant for a one-line field, so that is
        // switched off again.
        editor->multiline = false;
        Event* key = Event::ParseKeyEvent(zm::NewString(c.key));
        key->set_capsLock(c.capsLock);
        // Read after caps lock is set, so the comparison below shows that the key lookup, which
        // disregards caps lock, hands the event back with its modifiers unchanged.
        const EventModifiers before = key->get_modifiers();
        EXPECT_EQ(c.handled, editor->HandleKeyEvent(key)) << c.key;
        EXPECT_EQ(before, key->get_modifiers()) << c.key;
        EXPECT_EQ(c.text, TextOf(editor)) << c.key;
        EXPECT_EQ(c.expectedCursor, editor->cursorIndex) << c.key;
        EXPECT_EQ(c.expectedSelect, editor->selectIndex) << c.key;
    }
}

TEST_F(MeasuredTextEditorTest, OnlyEditsReportAChangeAndOperationsWithoutBehaviourOnlyLog)
{
    TextFieldEditor* editor = Area(u"kelp", 2, 2);
    EXPECT_TRUE(editor->PerformOperation(TextEditOperation::Delete));
    // The caret moves from 2 to 3 here, yet the result is false: the return value reports text
    // edits, not caret moves.
    EXPECT_FALSE(editor->PerformOperation(TextEditOperation::MoveTextEnd));
    EXPECT_EQ(3, editor->cursorIndex);
    LogCapture logs;
    for (int32_t code : {8, 9, 24, 25, 46, -1})
    {
        // Cleared on every pass, so each code is shown to request a reveal by itself even though
        // it does nothing else.
        editor->revealCursor = false;
        EXPECT_FALSE(editor->PerformOperation(TextEditOperation(code))) << code;
        EXPECT_TRUE(editor->revealCursor) << code;
    }
    // One message for each of the six codes. The assertion stops the test before the indexing
    // below could run past a shorter list; entry 4 belongs to the fifth code, 46.
    ASSERT_EQ(6u, logs.Messages().size());
    EXPECT_EQ("The text editor has no action for operation 46", logs.Messages()[4]);
    EXPECT_EQ("kep", TextOf(editor));
    EXPECT_EQ(3, editor->cursorIndex);
}

TEST_F(MeasuredTextEditorTest, MeasuredMovesFollowTheLayout)
{
    // Lines start at 0, 4, 8 and 12.
    const char16_t* text = u"abc\ndef\nghi\njkl";
    // With a selection, moves up and to the line start work from the earlier end, moves down and
    // to the line end from the later one: caret 5 and anchor 9 going up first become 9's line,
    // then 5. The expand cases put the anchor on the end that stays selected, so caret 10 and
    // anchor 6 become 4 and 10. Paragraph selections that would pass the anchor stop on it: from 3
    // with anchor 5, the break at 7 is not reached.
    struct Case
    {
        const char* name;
        int32_t cursor, select;
        void (TextFieldEditor::*operation)();
        int32_t expectedCursor, expectedSelect;
    } cases[] = {
        {"up from the later end", 5, 9, &TextFieldEditor::MoveUp, 5, 5},
        {"down from the earlier end", 9, 5, &TextFieldEditor::MoveDown, 9, 9},
        {"up on the first line", 2, 2, &TextFieldEditor::MoveUp, 2, 2},
        {"down on the last line", 13, 13, &TextFieldEditor::MoveDown, 13, 13},
        {"select up keeps the anchor", 9, 9, &TextFieldEditor::SelectUp, 5, 9},
        {"select down keeps the anchor", 5, 5, &TextFieldEditor::SelectDown, 9, 5},
        {"graphical line start", 10, 6, &TextFieldEditor::MoveGraphicalLineStart, 4, 4},
        {"graphical line end", 5, 9, &TextFieldEditor::MoveGraphicalLineEnd, 11, 11},
        {"select to the graphical line end", 9, 2, &TextFieldEditor::SelectGraphicalLineEnd, 11, 2},
        {"expand to the start from a caret after the anchor", 10, 6, &TextFieldEditor::ExpandSelectGraphicalLineStart, 4, 10},
        {"expand to the end from a caret before the anchor", 5, 9, &TextFieldEditor::ExpandSelectGraphicalLineEnd, 11, 5},
        {"paragraph forward", 1, 1, &TextFieldEditor::MoveParagraphForward, 3, 3},
        {"paragraph forward from a break", 3, 3, &TextFieldEditor::MoveParagraphForward, 7, 7},
        {"paragraph backward", 10, 10, &TextFieldEditor::MoveParagraphBackward, 8, 8},
        {"paragraph backward near the start", 1, 1, &TextFieldEditor::MoveParagraphBackward, 0, 0},
        {"select paragraph forward stops at the anchor", 3, 5, &TextFieldEditor::SelectParagraphForward, 5, 5},
        {"select paragraph backward stops at the anchor", 10, 9, &TextFieldEditor::SelectParagraphBackward, 9, 9},
        {"current paragraph", 5, 5, &TextFieldEditor::SelectCurrentParagraph, 8, 4},
        {"current paragraph at the end", 15, 15, &TextFieldEditor::SelectCurrentParagraph, 15, 12},
    };
    for (const Case& c : cases)
    {
        TextFieldEditor* editor = Area(text, c.cursor, c.select);
        (editor->*c.operation)();
        EXPECT_EQ(c.expectedCursor, editor->cursorIndex) << c.name;
        EXPECT_EQ(c.expectedSelect, editor->selectIndex) << c.name;
    }
}

TEST_F(MeasuredTextEditorTest, WordMovesSkipSymbolsAndNeverCrossTheAnchor)
{
    // "don't" is one word; the full stop and the spaces are not letter-like.
    const char16_t* text = u"don't. go  far";
    // The stop is at 5, "go" at 7 to 9, "far" at 11 to 14. Unlike StartOfNextWord, MoveWordRight
    // stops at a word's end, before the spaces: from 5 it skips the stop and the space and lands
    // on 9. Selecting right from 0 with the anchor at 3 would reach 5, so it stops at 3.
    // SelectCurrentWord takes the run under the caret, even a run of spaces, and at the text's end
    // the last word.
    struct Case
    {
        const char* name;
        int32_t cursor, select;
        void (TextFieldEditor::*operation)();
        int32_t expectedCursor, expectedSelect;
    } cases[] = {
        {"word right", 0, 0, &TextFieldEditor::MoveWordRight, 5, 5},
        {"word right over a symbol", 5, 5, &TextFieldEditor::MoveWordRight, 9, 9},
        {"word right from the later end", 0, 7, &TextFieldEditor::MoveWordRight, 9, 9},
        {"word left", 14, 14, &TextFieldEditor::MoveWordLeft, 11, 11},
        {"word left over spaces", 11, 11, &TextFieldEditor::MoveWordLeft, 7, 7},
        {"word left from the earlier end", 12, 8, &TextFieldEditor::MoveWordLeft, 7, 7},
        {"select word right stops at the anchor", 0, 3, &TextFieldEditor::SelectWordRight, 3, 3},
        {"select word right", 0, 0, &TextFieldEditor::SelectWordRight, 5, 0},
        {"select word left stops at the anchor", 14, 12, &TextFieldEditor::SelectWordLeft, 12, 12},
        {"current word", 1, 1, &TextFieldEditor::SelectCurrentWord, 5, 0},
        {"current spaces", 10, 10, &TextFieldEditor::SelectCurrentWord, 11, 9},
        {"current word at the end", 14, 14, &TextFieldEditor::SelectCurrentWord, 14, 11},
    };
    for (const Case& c : cases)
    {
        TextFieldEditor* editor = Area(text, c.cursor, c.select);
        (editor->*c.operation)();
        EXPECT_EQ(c.expectedCursor, editor->cursorIndex) << c.name;
        EXPECT_EQ(c.expectedSelect, editor->selectIndex) << c.name;
    }
    // With no character to select, the flag that marks a fresh word selection must stay false.
    TextFieldEditor* empty = Area(u"", 0, 0);
    empty->SelectCurrentWord();
    EXPECT_FALSE(empty->justSelectedWord);
}

TEST_F(MeasuredTextEditorTest, DraggingUpFromTheLastParagraphAnchorsAtItsBreak)
{
    TextFieldEditor* editor = Area(u"abc\ndef", 7, 7);
    // Selects the last paragraph, 4 to 7. This has to come before the drag is set up, whose anchor
    // index then reads 7, the later end of that selection.
    editor->SelectCurrentParagraph();
    editor->dragSnap = 1;
    editor->SetDragSelectsWholeWords(true);
    EXPECT_EQ(7, editor->dragAnchorIndex);
    // The point is on the first line. The selection snaps to that paragraph with the caret at 0,
    // and its other end is 3, the line feed before the last paragraph, instead of the drag anchor
    // 7.
    editor->SelectToPosition({10.0f, 0.0f});
    EXPECT_EQ(0, editor->cursorIndex);
    EXPECT_EQ(3, editor->selectIndex);
}

TEST_F(MeasuredTextEditorTest, AnEqualRectangleKeepsTheScrollOffset)
{
    // 30 characters, 300 pixels, in a 100-pixel field.
    TextFieldEditor* editor = Editor(u"a line much wider than the box", 30, 30);
    // Written straight to the field, so no scroll update happens before the SetPosition calls
    // under test.
    editor->position = Rect{0.0f, 0.0f, 100.0f, 20.0f};
    editor->scrollOffset = {7.0f, 0.0f};
    // The caret at 300 is far outside the view and its reveal is still pending, yet an equal
    // rectangle returns without scrolling or using up that request.
    editor->SetPosition(Rect{0.0f, 0.0f, 100.0f, 20.0f});
    EXPECT_EQ(7.0f, editor->scrollOffset.x);
    // One pixel more height makes the rectangle different, and the pending reveal now scrolls to
    // the caret: 300 minus the width of 100 is 200.
    editor->SetPosition(Rect{0.0f, 0.0f, 100.0f, 21.0f});
    EXPECT_EQ(200.0f, editor->scrollOffset.x);
    EXPECT_FALSE(editor->revealCursor);
}

TEST_F(MeasuredTextEditorTest, ACaretLessThanAPixelInsideTheRightEdgeAlreadyScrolls)
{
    struct Case
    {
        const char* name;
        float width;
        int32_t caret;
        bool reveal;
        // The caret needs a full pixel of room: 90 plus 1 exceeds 90.5, so the offset becomes 90
        // minus 90.5, which is negative. At width 91 it just fits. A caret left of the offset
        // becomes the new offset, 10 for index 1. Text of 200 pixels in a 300-pixel field drops
        // any old offset to 0.
        float startOffset, expectedOffset;
    } cases[] = {
        // Caret 9 sits at 90, the visible right edge at 90.5: less than a pixel inside.
        {"half a pixel inside", 90.5f, 9, true, 0.0f, 0.0f - 0.5f},
        {"a pixel inside", 91.0f, 9, true, 0.0f, 0.0f},
        {"without the reveal flag", 90.5f, 9, false, 0.0f, 0.0f},
        {"left of the offset", 90.5f, 1, true, 50.0f, 10.0f},
        {"content narrower than the field", 300.0f, 20, true, 40.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        TextFieldEditor* editor = Editor(u"twenty characters ok", 0, 0);
        editor->position = Rect{0.0f, 0.0f, c.width, 20.0f};
        editor->cursorIndex = c.caret;
        editor->revealCursor = c.reveal;
        editor->scrollOffset = {c.startOffset, 0.0f};
        editor->UpdateScrollOffset();
        EXPECT_FLOAT_EQ(c.expectedOffset, editor->scrollOffset.x) << c.name;
        // The request is used up even when no scrolling was needed.
        EXPECT_FALSE(editor->revealCursor) << c.name;
    }
}

TEST_F(MeasuredTextEditorTest, ATallTextScrollsTheCaretLineIntoViewAndNeverAboveTheTop)
{
    TextFieldEditor* editor = Area(u"1\n2\n3\n4\n5\n6\n7\n8", 0, 0);
    // The eight lines are 160 pixels high in a view of 60, so only three fit at a time.
    editor->position = Rect{0.0f, 0.0f, 50.0f, 60.0f};
    editor->cursorIndex = 14; // line 8, at y 140
    editor->revealCursor = true;
    editor->UpdateScrollOffset();
    // The bottom of the caret's line, 140 plus 20, is aligned with the bottom of the view: 160
    // minus 60 is 100.
    EXPECT_FLOAT_EQ(100.0f, editor->scrollOffset.y);
    editor->cursorIndex = 0;
    // The update above cleared the flag, and without setting it again the view would not follow
    // the caret back to the top.
    editor->revealCursor = true;
    editor->UpdateScrollOffset();
    EXPECT_FLOAT_EQ(0.0f, editor->scrollOffset.y);
}
} // namespace
} // namespace ZentuEngine
