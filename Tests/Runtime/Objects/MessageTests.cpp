/*
 * Checks how messages get their numbers, find their handlers and reach components. The first half
 * builds small tables from its own identifiers: Initialize numbers the names and writes the
 * numbers back into the identifiers, handlers are entered per class under those numbers, and
 * ResolveCallbacks turns the entries into a yes-or-no answer per class and message. Initialize
 * therefore has to run before a handler is added under an identifier's messageID. The second half
 * uses the engine's table and sends messages through game objects to test components that record
 * what they receive.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Messages.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// --- The table machinery on its own, with identifier lists of the test's making ---

TEST(MessageHandlerTables, NamesAreNumberedInByteOrderAndShareOneNumber)
{
    MessageIdentifier pause("OnApplicationPause", 1, 100001);
    MessageIdentifier focus("OnApplicationFocus", 1, 100001);
    MessageIdentifier enter2D("OnCollisionEnter2D", 1, 100007);
    MessageIdentifier enter("OnCollisionEnter", 1, 100004);
    MessageIdentifier lower("onLower", 0);
    // Option 2 keeps an identifier out of the numbering, so its messageID stays -1.
    MessageIdentifier unnumbered("OnDestroyedComponent", 2);
    // A separate identifier with a name that is already listed; it must get the same number as the
    // first.
    MessageIdentifier pauseAgain("OnApplicationPause", 1, 100001);
    MessageIdentifierList list(kMemTempAlloc);
    // The list holds pointers, which is how Initialize can write the numbers into these local
    // identifiers.
    for (MessageIdentifier* identifier : {&pause, &focus, &enter2D, &enter, &lower, &unnumbered, &pauseAgain})
        list.push_back(identifier);

    MessageHandler handler;
    handler.Initialize(list);

    // Seven identifiers, less one repeated name and one unnumbered, leave five messages.
    EXPECT_EQ(5, handler.MessageCount());
    EXPECT_EQ(0, focus.messageID);
    EXPECT_EQ(1, pause.messageID);
    EXPECT_EQ(1, pauseAgain.messageID);
    // A name that is the beginning of another sorts before it, so OnCollisionEnter gets 2 and
    // OnCollisionEnter2D gets 3.
    EXPECT_EQ(2, enter.messageID);
    EXPECT_EQ(3, enter2D.messageID);
    EXPECT_EQ(4, lower.messageID) << "lower-case letters sort after upper-case ones";
    EXPECT_EQ(-1, unnumbered.messageID);
    EXPECT_STREQ("OnCollisionEnter2D", handler.MessageName(3));
    EXPECT_EQ(100004, handler.MessageParameterClassID(2));
    EXPECT_EQ(-1, handler.MessageIDForName("OnDestroyedComponent"));
}

TEST(MessageHandlerTables, ConflictingDefinitionsAreLoggedOncePerLaterDefinition)
{
    // Each later definition differs from this one in a single respect: parameter class, script
    // type name or options.
    MessageIdentifier first("OnHarpoonHit", 1, 100000);
    MessageIdentifier otherParameter("OnHarpoonHit", 1, 100002);
    MessageIdentifier otherScriptType("OnHarpoonHit", 1, 100000, "NetworkPlayer");
    MessageIdentifier otherOptions("OnHarpoonHit", 0, 100000);
    MessageIdentifierList list(kMemTempAlloc);
    for (MessageIdentifier* identifier : {&first, &otherParameter, &otherScriptType, &otherOptions})
        list.push_back(identifier);

    // Opened before Initialize, which is where the conflicts are logged.
    ConsoleCapture capture;
    MessageHandler handler;
    handler.Initialize(list);

    const std::string conflict = "There are conflicting definitions of the message: OnHarpoonHit. The parameter of "
                                 "one message has to be the same across all definitions of that message.";
    const std::string& text = capture.Text();
    size_t firstConflict = text.find(conflict);
    ASSERT_NE(std::string::npos, firstConflict);
    // Searching from one character past the first hit finds the second copy of the same text.
    EXPECT_NE(std::string::npos, text.find(conflict, firstConflict + 1)) << "parameter and script type each";
    EXPECT_NE(std::string::npos, text.find("There are conflicting options of the message: OnHarpoonHit"));
    EXPECT_EQ(1, handler.MessageCount());
    EXPECT_EQ(100000, handler.MessageParameterClassID(0)) << "the first definition wins";
    // A conflict does not split a message: all four definitions still share number 0.
    for (MessageIdentifier* identifier : {&first, &otherParameter, &otherScriptType, &otherOptions})
        EXPECT_EQ(0, identifier->messageID);
}

// Two separate functions, so that a test can tell by address which handler was chosen. The table
// tests never call them.
void NativeHandler(void*, int, MessageData&) {}
void FallbackHandler(void*, int, MessageData&) {}

TEST(MessageHandlerTables, ScriptFallbackCoversScriptMessagesBeyondItsArrays)
{
    // The names get the numbers 0 to 3 in this order. B and C are script messages: C's 5 is 4 + 1,
    // so it carries the same bit as B's 1, while A and D have no option set.
    MessageIdentifier a("A", 0), b("B", 1), c("C", 5), d("D", 0);
    MessageIdentifierList list(kMemTempAlloc);
    for (MessageIdentifier* identifier : {&a, &b, &c, &d})
        list.push_back(identifier);
    MessageHandler handler;
    handler.Initialize(list);

    // Indexed by class ID, so only classes 0 to 2 exist. The cases for 3 and -1 check that IDs
    // outside that range give false.
    MessageHandlerClassEntries entries(3);
    entries[1].AddHandler(a.messageID, &NativeHandler, 0); // arrays of length 1: B, C, D lie beyond
    entries[1].SetScriptHandlers(&FallbackHandler, nullptr);
    entries[2].AddHandler(d.messageID, &NativeHandler, 0);
    // Works on the finished entries, so every handler and fallback must be in place before it.
    handler.ResolveCallbacks(entries);

    // Class 1 answers for A through its own handler and for B and C through the fallback, but not
    // for D, which is not for scripts. Class 2 has no fallback and answers for D alone.
    struct Case
    {
        int classID;
        const MessageIdentifier* message;
        bool expected;
    } cases[] = {{1, &a, true},  {1, &b, true},  {1, &c, true},  {1, &d, false}, {2, &a, false},
                 {2, &d, true},  {0, &a, false}, {0, &b, false}, {3, &a, false}, {-1, &a, false}};
    for (const Case& test : cases)
        EXPECT_EQ(test.expected, handler.HasMessageCallback(test.message->messageID, test.classID))
            << "class " << test.classID << " message " << test.message->messageName;
}

TEST(MessageHandlerTables, InheritanceTakesMissingHandlersAndFallbackWithQuery)
{
    MessageHandlerClassEntry base, derived;
    base.AddHandler(0, &NativeHandler, 5);
    // Number 1 is left out on purpose, so that the base has a gap between two handlers.
    base.AddHandler(2, &NativeHandler, 0);
    base.SetScriptHandlers(&FallbackHandler, nullptr);
    derived.AddHandler(2, &FallbackHandler, 7);

    // Called after the derived class has its own handlers, since only places that are still empty
    // are filled from the base.
    derived.InheritFrom(base);
    EXPECT_EQ(&NativeHandler, derived.HandlerFor(0));
    // The parameter type travels with its handler: 5 comes along with the inherited one, while the
    // derived class keeps its own 7 for message 2.
    EXPECT_EQ(5, derived.ParameterTypeFor(0));
    // The gap stays null although the fallback was inherited: HandlerFor reports entered handlers
    // only, and the fallback is asked for separately.
    EXPECT_EQ(nullptr, derived.HandlerFor(1));
    EXPECT_EQ(&FallbackHandler, derived.HandlerFor(2)) << "its own handler stays";
    EXPECT_EQ(7, derived.ParameterTypeFor(2));
    EXPECT_EQ(&FallbackHandler, derived.ScriptFallback());
}

TEST(MessageHandlerTables, HandlersForUnnumberedMessagesTakeNoPlace)
{
    // An identifier with the "no number" option keeps ID -1; registering for it must not write
    // before the arrays.
    MessageHandlerClassEntry entry;
    entry.AddHandler(-1, &NativeHandler, 0);
    EXPECT_EQ(nullptr, entry.HandlerFor(-1));
    // The place at index 0 must be untouched as well, which shows that -1 was not turned into some
    // valid index.
    EXPECT_EQ(nullptr, entry.HandlerFor(0));
}

// --- The engine's tables (built-in identifiers, test handlers) and delivery ---

class Messages : public GameObjectTest
{
};

TEST_F(Messages, BuiltinIdentifiersAreNumberedByName)
{
    EXPECT_LT(kOnApplicationFocus.messageID, kOnApplicationPause.messageID);
    EXPECT_LT(kOnCollisionEnter.messageID, kOnCollisionEnter2D.messageID);
    EXPECT_EQ(-1, kOnDestroyedComponent.messageID);
    // A fixed count, so adding or removing a numbered built-in message means changing it here.
    EXPECT_EQ(68, GetMessageHandlerTable()->MessageCount());
    EXPECT_EQ(kOnLayersChanged.messageID, GetMessageHandlerTable()->MessageIDForName("OnLayersChanged"));
}

TEST_F(Messages, ScriptFallbackClassHandlesExactlyTheScriptMessages)
{
    const MessageHandler& handler = *GetMessageHandlerTable();
    for (const MessageIdentifier* message : GetMessageIdentifierList())
    {
        // Unnumbered messages have no place in the table, so there is nothing to ask about.
        if (message->messageID < 0)
            continue;
        bool forScripts = (message->options & MessageIdentifier::kSendToScripts) != 0;
        // The class has no native handlers of its own to blur the result, so the answer must equal
        // the script option in both directions.
        EXPECT_EQ(forScripts, handler.HasMessageCallback(message->messageID, kClassMonoBehaviour))
            << message->messageName;
    }
}

TEST_F(Messages, MismatchedParameterTypeIsLoggedAndNotDelivered)
{
    // The mismatch is found while the tables are being built, before this test runs, so the text
    // has to be looked up in the startup log.
    EXPECT_NE(std::string::npos,
              ObjectModelEnvironment::StartupLog().find(
                  "The message: OnDidAddComponent in the class with classID: 82 uses a "
                  "parameter type that is different from the message's parameter type: 43 != 2."));
    GameObject& gameObject = NewGameObject("holder");
    // Adding a component sends OnDidAddComponent, so an empty record shows that the mismatched
    // handler was left out.
    TestComponent& audio = AddComponent(gameObject, kClassAudioSource);
    EXPECT_TRUE(audio.m_Received.empty());
}

TEST_F(Messages, DeliveryFollowsHandlersInheritanceAndScriptOptions)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& camera = AddComponent(gameObject, kClassCamera);
    TestComponent& meshRenderer = AddComponent(gameObject, kClassMeshRenderer);
    TestComponent& trail = AddComponent(gameObject, kClassTrailRenderer);
    TestComponent& script = AddComponent(gameObject, kClassMonoBehaviour);
    // Being added has already sent the script a message, which would otherwise stand in the list
    // compared below.
    script.m_Received.clear();

    MessageData none;
    gameObject.SendMessageToComponents(kOnLayersChanged, none);
    MessageData paused = MessageData::FromBool(true);
    gameObject.SendMessageToComponents(kOnApplicationPause, paused);

    // The camera has a handler for neither message. The prefixes on the other names tell which
    // handler ran: none for the inherited one, "own:" for the class's own and "script:" for the
    // fallback.
    EXPECT_TRUE(camera.m_Received.empty());
    EXPECT_EQ(std::vector<std::string>{"OnLayersChanged"}, meshRenderer.ReceivedNames()) << "inherited";
    EXPECT_EQ(std::vector<std::string>{"own:OnLayersChanged"}, trail.ReceivedNames()) << "its own wins";
    // OnLayersChanged is missing here because it is not sent to scripts.
    EXPECT_EQ(std::vector<std::string>{"script:OnApplicationPause"}, script.ReceivedNames());
}

TEST_F(Messages, ComponentsAddedByAHandlerReceiveTheMessageInTheSamePass)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& adder = AddComponent(gameObject, kClassMeshFilter);
    TestComponent* added = nullptr;
    adder.m_OnMessage = [&](TestComponent&, const std::string& name) {
        // The null check makes the handler add only one component, and the name check keeps it
        // from reacting to other messages.
        if (name == "OnLayersChanged" && added == nullptr)
        {
            added = &NewDetachedComponent(kClassMeshRenderer);
            // The component list grows while the send is still walking it, so the walk has to
            // notice the new last entry.
            gameObject.AddComponentToList(added);
        }
    };
    MessageData none;
    gameObject.SendMessageToComponents(kOnLayersChanged, none);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(std::vector<std::string>{"OnLayersChanged"}, added->ReceivedNames());
}

TEST_F(Messages, WillHandleMessageAsksScriptsAndIsTrueForNativeHandlers)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& script = AddComponent(gameObject, kClassMonoBehaviour);
    // For a script class the table's yes is not enough: the component itself is asked, and it has
    // no such method yet.
    EXPECT_FALSE(gameObject.WillHandleMessage(kOnApplicationPause));
    script.m_ScriptMethods.push_back("OnApplicationPause");
    EXPECT_TRUE(gameObject.WillHandleMessage(kOnApplicationPause));
    EXPECT_FALSE(gameObject.WillHandleMessage(kOnLayersChanged));
    // A native handler needs no further question, so adding this component is enough to turn the
    // answer to true.
    AddComponent(gameObject, kClassMeshRenderer);
    EXPECT_TRUE(gameObject.WillHandleMessage(kOnLayersChanged));
}

TEST_F(Messages, ClassIDsOutsideTheTablesReceiveNothing)
{
    // A damaged file can pair a component with any class number; the bit matrix is never read outside.
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& stray = AddComponent(gameObject, 1000);
    MessageData data;
    gameObject.SendMessageToComponents(kOnLayersChanged, data);
    // Sending to one component takes a different path from sending to the game object, so the
    // class ID is tried on both.
    SendMessageToComponent(stray, kOnLayersChanged, data);
    EXPECT_TRUE(stray.m_Received.empty());
    EXPECT_FALSE(gameObject.WillHandleMessage(kOnLayersChanged));
    // The message number is checked against its range too, not only the class ID.
    EXPECT_FALSE(GetMessageHandlerTable()->HasMessageCallback(-1, kClassMeshFilter));
}

TEST_F(Messages, SingleComponentAndDetachedSends)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& first = AddComponent(gameObject, kClassMeshFilter);
    TestComponent& second = AddComponent(gameObject, kClassMeshFilter);
    // Adding components sends messages of its own, so both records are emptied before anything is
    // counted.
    first.m_Received.clear();
    second.m_Received.clear();

    MessageData data;
    SendMessageToComponent(second, kOnLayersChanged, data);
    EXPECT_TRUE(first.m_Received.empty());
    EXPECT_EQ(1u, second.m_Received.size());

    // Sent from one component but delivered to every component of its game object, so the first
    // one now receives it as well.
    second.SendMessageToGameObject(kOnLayersChanged, data);
    EXPECT_EQ(1u, first.m_Received.size());

    TestComponent& detached = NewDetachedComponent(kClassMeshFilter);
    // Without a game object there is nobody to deliver to, and the sender does not receive its own
    // message either.
    detached.SendMessageToGameObject(kOnLayersChanged, data);
    EXPECT_TRUE(detached.m_Received.empty());
}
} // namespace
