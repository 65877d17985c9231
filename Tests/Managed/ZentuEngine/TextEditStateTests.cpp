// What the immediate-mode GUI keeps beside its text fields: the editor's backup of text, caret and
// anchor, the key bindings of its key-action table, and the GUI's own stack class.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUIStack.h"
#include "Managed/ZentuEngine/GUITextFieldEditor.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace ZentuEngine
{
namespace
{
// Exercises three pieces of GUI state without drawing a GUI. The editor tests set fields and call
// SaveBackup directly; the binding tests replace the static key table with one of their own; the
// stack test finds its class by name and constructs it as the runtime would. The key table is
// shared by the whole process, so the fixture saves it before a test and puts it back afterwards.
constexpr const char* kNullReference =
    "System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.";

class TextEditStateTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        // Looking up one GUI call tells whether the module is already registered in this process,
        // which avoids a second registration.
        if (zm::ResolveInternalCall("ZentuEngine.GUI::get_enabled") == nullptr)
            RegisterIMGUIModule();
        m_SavedTable = TextFieldEditor::keyActions;
    }
    void TearDown() override
    {
        TextFieldEditor::keyActions = m_SavedTable;
        InternalCallTest::TearDown();
    }

    System::Collections::Generic::Dictionary<Event*, int32_t>* m_SavedTable = nullptr;
};

TEST_F(TextEditStateTest, TheBackupCopiesTextCaretAndAnchorAndNeedsAContent)
{
    TextFieldEditor* editor = zm::New<TextFieldEditor>();
    editor->ctor();
    // The constructor has already made the content, so it can be filled at once.
    editor->content->SetText(zm::NewString("reef"));
    editor->SetCursorIndex(3);
    editor->SetSelectIndex(1);
    editor->SaveBackup();
    EXPECT_EQ("reef", Text(editor->backupText));
    EXPECT_EQ(3, editor->backupCursorIndex);
    EXPECT_EQ(1, editor->backupSelectIndex);

    // Without a content nothing is stored, not even the indices.
    editor->content->SetText(zm::NewString("kelp"));
    // Caret and text now differ from the backup, so a partial save would show: 3 and "reef" must
    // remain.
    editor->SetCursorIndex(0);
    editor->content = nullptr;
    EXPECT_EQ(kNullReference, RaisedBy([&] { editor->SaveBackup(); }));
    EXPECT_EQ("reef", Text(editor->backupText));
    EXPECT_EQ(3, editor->backupCursorIndex);
}

TEST_F(TextEditStateTest, ABindingIsKeyedByTheParsedEventAndALaterOneReplacesIt)
{
    using Table = System::Collections::Generic::Dictionary<Event*, int32_t>;
    TextFieldEditor::keyActions = nullptr;
    // MapKey does not create a missing table; it raises.
    EXPECT_EQ(kNullReference,
              RaisedBy([] { TextFieldEditor::MapKey(zm::NewString("#left"), TextEditOperation::SelectLeft); }));

    Table* table = zm::New<Table>();
    table->ctor();
    TextFieldEditor::keyActions = table;
    TextFieldEditor::MapKey(zm::NewString("#left"), TextEditOperation::SelectLeft);
    TextFieldEditor::MapKey(zm::NewString("left"), TextEditOperation::MoveLeft);
    // The same key text as the first binding, so three calls leave two entries.
    TextFieldEditor::MapKey(zm::NewString("#left"), TextEditOperation::SelectAll);
    EXPECT_EQ(2, table->get_Count());
    // The lookup parses a new event, so it finds the entry only if events compare by content and
    // not by identity.
    EXPECT_EQ(int32_t(TextEditOperation::SelectAll), table->get_Item(Event::ParseKeyEvent(zm::NewString("#left"))));
    EXPECT_EQ(int32_t(TextEditOperation::MoveLeft), table->get_Item(Event::ParseKeyEvent(zm::NewString("left"))));
}

TEST(GUIStackClass, IsAnEmptyUntypedStackMadeByName)
{
    zm::ClassRecord* klass = zm::FindClass(&ZentuEngineImage, "ZentuEngine", "GUIStack");
    ASSERT_NE(nullptr, klass);
    EXPECT_EQ(zm::ClassOf<System::Collections::Stack>(), klass->parent);

    auto* stack = static_cast<GUIStack*>(zm::NewObject(klass));
    System::Exception* exception = nullptr;
    // NewObject allocates without running a constructor, so this has to come before the stack is
    // used.
    zm::RunDefaultConstructor(stack, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(0, stack->get_Count());
    System::Object* group = zm::NewString("top-level group");
    stack->Push(group);
    EXPECT_EQ(group, stack->Peek());
    EXPECT_EQ(1, stack->get_Count());
}
} // namespace
} // namespace ZentuEngine
