/*
 * Checks how a behaviour's enabled flag and its game object's active state together decide its
 * registration, how an update pass orders and calls registered behaviours, and how the flag is
 * stored. Tests drive the managers by calling Update directly and compare the shared call log,
 * which the fixture clears before each test. Changes made in the middle of a pass come from
 * m_OnCall callbacks, most of which reset themselves so that the second pass runs undisturbed.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectTransfer.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"

namespace
{
typedef std::vector<std::string> Calls;

class BehaviourRegistration : public BehaviourTest
{
};

TEST_F(BehaviourRegistration, EnableOnInactiveGameObjectStoresFlagOnlyUntilActivation)
{
    // Created inactive, so adding the behaviour leaves it enabled but unregistered.
    GameObject& gameObject = NewGameObject("holder", false);
    TestBehaviour& behaviour = AddBehaviour(gameObject, "a");
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_FALSE(behaviour.IsAddedToManager());

    behaviour.SetEnabled(true);
    EXPECT_EQ(0, behaviour.m_RegisterCalls) << "same value: nothing, although unregistered";
    // Here the flag really changes, twice, yet the inactive game object still keeps the register
    // hook from being called.
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    EXPECT_EQ(0, behaviour.m_RegisterCalls);
    EXPECT_FALSE(behaviour.IsAddedToManager());

    // Activation is what finally registers, exactly once despite the earlier toggling.
    gameObject.Activate();
    EXPECT_TRUE(behaviour.IsAddedToManager());
    EXPECT_EQ(1, behaviour.m_RegisterCalls);
    GetBehaviourManager().Update();
    EXPECT_EQ(Calls{"a"}, CallLog());
}

TEST_F(BehaviourRegistration, DeactivationUnregistersAndKeepsEnabled)
{
    GameObject& gameObject = NewGameObject("holder");
    TestBehaviour& behaviour = AddBehaviour(gameObject, "a");
    ASSERT_TRUE(behaviour.IsAddedToManager());

    gameObject.Deactivate(0);
    EXPECT_FALSE(behaviour.IsAddedToManager());
    // Deactivation must leave the flag alone, because the activation below relies on it to
    // register the behaviour again.
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_EQ(1, behaviour.m_UnregisterCalls);
    GetBehaviourManager().Update();
    EXPECT_TRUE(CallLog().empty());

    gameObject.Activate();
    EXPECT_TRUE(behaviour.IsAddedToManager());
    GetBehaviourManager().Update();
    EXPECT_EQ(Calls{"a"}, CallLog());
}

TEST_F(BehaviourRegistration, DisablingRegisteredBehaviourUnregistersOnce)
{
    GameObject& gameObject = NewGameObject("holder");
    TestBehaviour& behaviour = AddBehaviour(gameObject, "a");
    behaviour.SetEnabled(false);
    // The second call sets the value already held, so the unregister count stays at 1.
    behaviour.SetEnabled(false);
    EXPECT_EQ(1, behaviour.m_UnregisterCalls);
    gameObject.Deactivate(0);
    EXPECT_EQ(1, behaviour.m_UnregisterCalls) << "not registered: deactivation calls nothing";
}

class UpdatePass : public BehaviourTest
{
};

TEST_F(UpdatePass, LowerKeysFirstAndRegistrationOrderWithinKey)
{
    GameObject& gameObject = NewGameObject("holder");
    AddBehaviour(gameObject, "zero-1", 0);
    // Added second but called first: the expected order is by key, -100, 0, 0, 5, and the two
    // behaviours with key 0 keep the order in which they were added.
    AddBehaviour(gameObject, "minus", -100);
    AddBehaviour(gameObject, "zero-2", 0);
    AddBehaviour(gameObject, "plus", 5);
    GetBehaviourManager().Update();
    EXPECT_EQ((Calls{"minus", "zero-1", "zero-2", "plus"}), CallLog());
}

TEST_F(UpdatePass, ReEnablingLaterBehaviourSkipsItNowAndMovesItLast)
{
    GameObject& gameObject = NewGameObject("holder");
    TestBehaviour& a = AddBehaviour(gameObject, "a");
    TestBehaviour& b = AddBehaviour(gameObject, "b");
    AddBehaviour(gameObject, "c");
    a.m_OnCall = [&b](TestBehaviour& self, const char*) {
        // Toggling unlinks b and registers it again while a is being called. It then counts as a
        // late addition, which this pass does not call and the next one finds behind c.
        b.SetEnabled(false);
        b.SetEnabled(true);
        // Without this reset the second pass would toggle b again, and b would be missing from the
        // second log as well.
        self.m_OnCall = nullptr;
    };
    GetBehaviourManager().Update();
    EXPECT_EQ((Calls{"a", "c"}), CallLog());
    CallLog().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((Calls{"a", "c", "b"}), CallLog());
}

TEST_F(UpdatePass, BehaviourDisablingItselfLeavesTheRestOfThePass)
{
    GameObject& gameObject = NewGameObject("holder");
    AddBehaviour(gameObject, "a");
    TestBehaviour& b = AddBehaviour(gameObject, "b");
    AddBehaviour(gameObject, "c");
    // The behaviour unlinks its own node while the manager is calling it, so the pass must still
    // find its way on to c.
    b.m_OnCall = [](TestBehaviour& self, const char*) { self.SetEnabled(false); };
    GetBehaviourManager().Update();
    EXPECT_EQ((Calls{"a", "b", "c"}), CallLog());
    CallLog().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((Calls{"a", "c"}), CallLog());
}

TEST_F(UpdatePass, BehaviourDestroyedDuringPassIsNotCalledAndAddedOneWaitsForNextPass)
{
    GameObject& gameObject = NewGameObject("holder");
    GameObject& later = NewGameObject("later", false);
    TestBehaviour& a = AddBehaviour(gameObject, "a");
    TestBehaviour& doomed = AddBehaviour(gameObject, "doomed");
    // Its game object is inactive, so this behaviour joins the managers only when the callback
    // activates it.
    AddBehaviour(later, "new", -5);
    a.m_OnCall = [&](TestBehaviour& self, const char*) {
        // The node of the doomed behaviour, next in line, vanishes during the pass; the manager
        // must not step onto it.
        DestroyBehaviour(doomed);
        later.Activate();
        self.m_OnCall = nullptr;
    };
    GetBehaviourManager().Update();
    EXPECT_EQ(Calls{"a"}, CallLog()) << "destroyed before its turn; added under a key already passed";
    CallLog().clear();
    GetBehaviourManager().Update();
    // In the second pass key -5 comes before key 0, so the new behaviour now runs ahead of a.
    EXPECT_EQ((Calls{"new", "a"}), CallLog());
}

TEST_F(UpdatePass, BehaviourAddedDuringFixedPassRunsAtNextFixedStep)
{
    GameObject& gameObject = NewGameObject("holder");
    GameObject& later = NewGameObject("later", false);
    TestBehaviour& a = AddBehaviour(gameObject, "a");
    // Key 10 lies after the key being called, so only the rule that additions wait for the next
    // pass keeps it out of the first one.
    AddBehaviour(later, "added", 10);
    a.m_OnCall = [&](TestBehaviour& self, const char* what) {
        EXPECT_STREQ("FixedUpdate", what);
        later.Activate();
        self.m_OnCall = nullptr;
    };
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(Calls{"a"}, CallLog()) << "its key comes later but it is pending";
    CallLog().clear();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ((Calls{"a", "added"}), CallLog());
}

TEST_F(UpdatePass, EachManagerCallsItsOwnOperation)
{
    GameObject& gameObject = NewGameObject("holder");
    TestBehaviour& a = AddBehaviour(gameObject, "a");
    std::vector<std::string> operations;
    a.m_OnCall = [&](TestBehaviour&, const char* what) { operations.push_back(what); };
    GetFixedBehaviourManager().Update();
    GetBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    // The fourth manager runs last, so a stray registration with it would show up as an extra
    // operation.
    GetUpdateManager().Update();
    EXPECT_EQ((Calls{"FixedUpdate", "Update", "LateUpdate"}), operations) << "nothing registers with UpdateManager";
}

TEST(BehaviourManagerLifetime, DestroyingManagerLeavesNodesUnlinked)
{
    // A node without a behaviour is enough, because this test never runs an update pass that would
    // call it.
    BehaviourListNode node(nullptr);
    {
        BehaviourManager manager;
        manager.AddBehaviour(node, 3);
        // Called by hand since no Update runs here; the node then sits in the manager when the
        // scope ends and the manager is destroyed.
        manager.IntegrateLateAddedBehaviours();
        EXPECT_TRUE(node.IsLinked());
    }
    EXPECT_FALSE(node.IsLinked());
    // Nothing is checked afterwards: removing a node that is no longer linked just has to return.
    BaseBehaviourManager::RemoveBehaviour(node);
}

class BehaviourTransfer : public BehaviourTest
{
};

TEST_F(BehaviourTransfer, EnabledIsOneByteAlignedToFour)
{
    GameObject& gameObject = NewGameObject("holder");
    TestBehaviour& behaviour = AddBehaviour(gameObject, "a");
    behaviour.SetEnabled(false);
    std::vector<uint8_t> bytes = WriteObjectBytes(behaviour, kTransferCloning);
    // The flag takes the first byte and three bytes of padding bring the size to 4. Under
    // kTransferCloning nothing else is written for this behaviour.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), bytes);

    behaviour.SetEnabled(true);
    bytes = WriteObjectBytes(behaviour, kTransferCloning);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), bytes);

    TypeTree tree;
    GenerateObjectTypeTree(behaviour, tree, kTransferCloning);
    EXPECT_STREQ("Behaviour", tree.Root().TypeName());
    TypeTreeIterator enabled = tree.Root().FirstChild();
    ASSERT_FALSE(enabled.IsEnd());
    EXPECT_STREQ("m_Enabled", enabled.Name());
    EXPECT_STREQ("UInt8", enabled.TypeName());
    EXPECT_EQ(0x101u | kMetaAlignAfter, enabled.Node().m_MetaFlag);
}

TEST_F(BehaviourTransfer, ReadsStoredFlagAndKeepsTrueWhenFileLacksIt)
{
    GameObject& gameObject = NewGameObject("holder", false);
    TestBehaviour& behaviour = AddBehaviour(gameObject, "a");
    // Four bytes, flag and padding, because the read succeeds only if it consumes exactly what it
    // is given.
    ASSERT_TRUE(ReadObjectBytes(behaviour, {0, 0, 0, 0}, kTransferCloning));
    EXPECT_FALSE(behaviour.GetEnabled());

    // A component stored without the flag (its type tree ends after Component's fields).
    TestBehaviour& fresh = AddBehaviour(gameObject, "b");
    TestComponent& plain = AddComponent(gameObject, kClassMeshFilter);
    TypeTree stored;
    GenerateObjectTypeTree(plain, stored, kTransferCloning);
    ASSERT_TRUE(ReadObjectSafe(fresh, stored, WriteObjectBytes(plain, kTransferCloning)));
    // A new behaviour starts enabled, and a field missing from the stored type tree leaves the
    // member as it was.
    EXPECT_TRUE(fresh.GetEnabled());
}
} // namespace
