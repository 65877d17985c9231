/*
 * Checks what a game object writes and reads back, and how a damaged component list is repaired.
 * The first tests generate type trees and send bytes into bare game objects. The later ones build
 * faulty lists by hand, with most repairs started by CheckConsistency under a ConsoleCapture, then
 * compare the surviving components, their owners and the messages. The last test reaches the
 * repair through a LoadedObjectAwakeQueue, because there the order of two game objects matters.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class GameObjectSerialization : public ObjectLifeTest
{
protected:
    // A game object produced like the loader does it: no components, not awake.
    GameObject& NewBare(const char* name)
    {
        GameObject& gameObject =
            *static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject.SetName(name);
        // Track hands the game object to the fixture, so a test that creates one here does not
        // delete it itself.
        Track(gameObject);
        return gameObject;
    }
    // Unlike NewBare this does not call Track; each test puts the result into some game object's
    // list. The cast below is unchecked, so classID has to name a component class.
    Component& NewDetached(int classID)
    {
        Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
        return *static_cast<Component*>(object);
    }
    // Appends a pair the way a read list arrives: owner set, nothing else.
    static void Append(GameObject& gameObject, Component& component)
    {
        gameObject.AddComponentToList(&component);
    }
};

// Collects the direct children only, in sibling order, so a comparison with a literal list checks
// both the names and their order. A node without children gives an empty vector.
std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    return names;
}

TEST_F(GameObjectSerialization, TypeTreeListsTheFieldsInOrder)
{
    GameObject& gameObject = NewObject("Ship");
    TypeTree tree;
    GenerateObjectTypeTree(gameObject, tree, kNoTransferFlags);
    EXPECT_STREQ("GameObject", tree.Root().TypeName());
    EXPECT_EQ(4, tree.Root().Node().m_Version);
    EXPECT_EQ((std::vector<std::string>{"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}),
              ChildNames(tree.Root()));
    TypeTreeIterator components = tree.Root().FirstChild();
    EXPECT_STREQ("vector", components.TypeName());
    EXPECT_EQ(0x10041u, components.Node().m_MetaFlag);
    // The pair sits two levels below the vector: the vector's first child is stepped into, and the
    // second child of that node is the element. Within the pair, the second child is the component
    // pointer.
    TypeTreeIterator pair = components.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ("pair", pair.TypeName());
    EXPECT_STREQ("PPtr<Component>", pair.FirstChild().NextSibling().TypeName());
    EXPECT_STREQ("UInt16", tree.Root().FindDescendant("m_Tag").TypeName());

    // Cloning leaves the component list out, so four of the five names remain, in the same order.
    // The tree object is reused on purpose: generation has to replace the earlier content, or
    // m_Component would still be found.
    GenerateObjectTypeTree(gameObject, tree, kTransferCloning);
    EXPECT_EQ((std::vector<std::string>{"m_Layer", "m_Name", "m_Tag", "m_IsActive"}), ChildNames(tree.Root()));
}

TEST_F(GameObjectSerialization, StreamedFormRoundTrips)
{
    GameObject& source = CreateGameObject("Hull", "Transform", "Light", nullptr);
    Track(source);
    source.SetLayer(9);
    source.SetTag(3);

    std::vector<uint8_t> bytes = WriteObjectBytes(source, kTransferCloning);
    // m_Layer, then the name (length, bytes, padding), m_Tag and m_IsActive.
    ASSERT_EQ(4u + 4 + 4 + 2 + 1, bytes.size());
    uint32_t layer;
    std::memcpy(&layer, bytes.data(), 4);
    EXPECT_EQ(9u, layer);

    GameObject& copy = NewBare("Other");
    ASSERT_TRUE(ReadObjectBytes(copy, bytes, kTransferCloning));
    EXPECT_STREQ("Hull", copy.GetName());
    EXPECT_EQ(9u, copy.GetLayer());
    EXPECT_EQ(3, copy.GetTag());
    EXPECT_TRUE(copy.IsActive());

    // Without the cloning flag the component list is written too. Reading it back in the same
    // process resolves the entries to the source's own live components, which is why the addresses
    // can be compared.
    std::vector<uint8_t> full = WriteObjectBytes(source);
    GameObject& withList = NewBare("List");
    ASSERT_TRUE(ReadObjectBytes(withList, full));
    ASSERT_EQ(2, withList.GetComponentCount());
    EXPECT_EQ(&source.GetComponentAtIndex(1), &withList.GetComponentAtIndex(1));
    // The list only names the source's components; they are not this game object's.
    while (withList.GetComponentCount() > 0)
        withList.RemoveComponentAtIndex(0);
    // Taking an entry off a list also clears the component's owner, here although the list was not
    // the owner's. Both components are given back to the source, which still lists them.
    source.GetTransform().SetGameObjectInternal(&source);
    source.GetComponentAtIndex(1).SetGameObjectInternal(&source);
}

TEST_F(GameObjectSerialization, OldPersistentGameObjectsReadAsActive)
{
    // This game object is never activated, so the stored flag is false. A result of true further
    // down can then only come from the version rule, not from the data.
    GameObject& source = NewBare("Prefab");
    TypeTree stored;
    GenerateObjectTypeTree(source, stored, kNoTransferFlags);
    std::vector<uint8_t> bytes = WriteObjectBytes(source);

    for (int version : {3, 4})
    {
        // Only the version in the stored tree changes between passes; the bytes stay the same.
        // Version 3 read into a persistent game object gives active, while version 3 into a
        // non-persistent one, and version 4 into either, keep the stored false.
        stored.GetNode(stored.Root()).m_Version = int16_t(version);
        for (bool persistent : {true, false})
        {
            GameObject& read = NewBare("Read");
            read.SetIsPersistent(persistent);
            ASSERT_TRUE(ReadObjectSafe(read, stored, bytes));
            EXPECT_EQ(version == 3 && persistent, read.IsActive()) << version << persistent;
            EXPECT_STREQ("Prefab", read.GetName());
            // The persistent mark was only needed for the read and is taken off before the fixture
            // gets to clean up the game object.
            read.SetIsPersistent(false);
        }
    }
}

// Seven entries go in and three come out: the first Transform, the first Light and the ownerless
// MeshFilter. Each of the other four is dropped for a reason of its own, and the messages tell
// which.
TEST_F(GameObjectSerialization, RepairDropsDuplicateUnloadableAndForeignEntries)
{
    GameObject& owner = NewBare("Owner");
    GameObject& other = NewObject("Other");
    Component& transform = NewDetached(kClassTransform);
    Component& light = NewDetached(kClassLight);
    Component& stray = NewDetached(kClassMeshFilter);
    Append(owner, transform);
    Append(owner, light);
    Append(owner, light);
    // An entry whose component could not be read, a silently dropped class-17 one, a component owned by
    // another game object, and one with a wrong class ID and no owner.
    auto& list = const_cast<GameObject::Container&>(owner.GetComponentContainer());
    // Pushed straight into the container, since AddComponentToList takes a component and would not
    // allow a null pointer or a class ID that disagrees with the component.
    list.push_back({kClassAudioSource, nullptr});
    list.push_back({17, nullptr});
    Component& foreign = *other.FindComponentByClassID(kClassTransform);
    list.push_back({kClassTransform, &foreign});
    list.push_back({kClassCamera, &stray});
    // Having no owner is what separates this entry from the foreign one: the repair adopts an
    // ownerless component and corrects its entry, but drops one that another game object owns.
    stray.SetGameObjectInternal(nullptr);

    ConsoleCapture console;
    owner.CheckConsistency();
    const std::string& text = console.Text();
    EXPECT_NE(std::string::npos,
              text.find("Object GameObject (named 'Owner') has multiple entries of the same Light component. Removing it!"));
    EXPECT_NE(std::string::npos, text.find("Component AudioSource could not be loaded when loading game object. Cleaning up!"));
    // The two spaces stand around an empty class name. Finding this text would mean that the null
    // entry of class 17 had been reported instead of dropped silently.
    EXPECT_EQ(std::string::npos, text.find("Component  could not"));
    EXPECT_NE(std::string::npos, text.find("Failed to load component (Transform)! Removing it!"));
    EXPECT_NE(std::string::npos, text.find("Component (MeshFilter) has a broken GameObject reference. Fixing!"));
    // The foreign transform must be gone before transforms are counted. Otherwise the owner would
    // seem to have two and would start a merge with a component it does not own.
    EXPECT_EQ(std::string::npos, text.find("multiple Transform"));

    EXPECT_EQ((std::vector<std::string>{"Transform", "Light", "MeshFilter"}), ComponentClassNames(owner));
    EXPECT_EQ(&owner, stray.GetGameObjectPtr());
    EXPECT_EQ(61, foreign.GetHideFlags());
    EXPECT_EQ(&other, foreign.GetGameObjectPtr());
    // The rejected transform is still a working part of the other game object, so the flags that
    // the repair put on it are removed again.
    foreign.SetHideFlags(0);
}

TEST_F(GameObjectSerialization, AMissingTransformIsAddedInFirstPlace)
{
    GameObject& gameObject = NewBare("Empty");
    Append(gameObject, NewDetached(kClassLight));
    ConsoleCapture console;
    gameObject.CheckConsistency();
    EXPECT_NE(std::string::npos, console.Text().find("Transform component could not be found on game object. Adding one!"));
    EXPECT_EQ(std::string::npos, console.Text().find("multiple Transform"));
    // The Light was at index 0 before the repair. The new Transform is put in front of it, not
    // appended.
    EXPECT_EQ((std::vector<std::string>{"Transform", "Light"}), ComponentClassNames(gameObject));
}

// A damaged file can list any component under the Transform's class ID; before the repair runs, the
// game object's own queries must not take it for one.
TEST_F(GameObjectSerialization, AComponentStoredUnderTheTransformClassIsNotTakenForOne)
{
    GameObject& gameObject = NewBare("Damaged");
    Component& light = NewDetached(kClassLight);
    // The owner is set correctly, so the lookup cannot turn the entry down for a foreign owner. It
    // has to look at the component's real class rather than at the class ID stored beside it.
    light.SetGameObjectInternal(&gameObject);
    auto& list = const_cast<GameObject::Container&>(gameObject.GetComponentContainer());
    list.push_back({kClassTransform, &light});
    EXPECT_EQ(nullptr, gameObject.FindTransformComponent());
}

// The merge moves the children of the second transform to the first and deletes the second. The
// Light is listed first, so the test also shows the surviving transform moving to the front.
TEST_F(GameObjectSerialization, TwoPlainTransformsMergeIntoTheFirst)
{
    GameObject& gameObject = NewBare("Twice");
    Transform& first = static_cast<Transform&>(NewDetached(kClassTransform));
    Transform& second = static_cast<Transform&>(NewDetached(kClassTransform));
    Append(gameObject, NewDetached(kClassLight));
    Append(gameObject, first);
    Append(gameObject, second);
    second.SetLocalPosition(Vector3f(5, 0, 0));
    GameObject& child = NewObject("Child");
    ASSERT_TRUE(child.GetTransform().SetParent(&second, Transform::kLocalPositionStays));
    // The ID is read now because the repair deletes this transform; afterwards only a lookup by ID
    // can show that it is gone without touching freed memory.
    int secondID = second.GetInstanceID();

    ConsoleCapture console;
    gameObject.CheckConsistency();
    EXPECT_NE(std::string::npos, console.Text().find("GameObject has multiple Transform components! Merged into single one."));
    EXPECT_EQ((std::vector<std::string>{"Transform", "Light"}), ComponentClassNames(gameObject));
    EXPECT_EQ(&first, gameObject.FindTransformComponent());
    EXPECT_EQ(nullptr, FindObjectInMap(secondID));
    EXPECT_EQ(&first, child.GetTransform().GetParent());
    EXPECT_EQ(Vector3f(0, 0, 0), first.GetLocalPosition()) << "no local values copied between equal classes";
}

// Here the later entry survives, because a RectTransform wins over a plain Transform whatever
// their order. It must take over the place in the hierarchy and, unlike in a merge of equal
// classes, the local values.
TEST_F(GameObjectSerialization, ARectTransformTakesOverFromAPlainTransform)
{
    GameObject& parent = NewObject("Parent");
    GameObject& gameObject = NewBare("Panel");
    Transform& plain = static_cast<Transform&>(NewDetached(kClassTransform));
    RectTransform& rect = static_cast<RectTransform&>(NewDetached(kClassRectTransform));
    Append(gameObject, plain);
    Append(gameObject, rect);
    ASSERT_TRUE(plain.SetParent(&parent.GetTransform(), Transform::kLocalPositionStays));
    plain.SetLocalPosition(Vector3f(3, 4, 5));
    plain.SetLocalScale(Vector3f(2, 2, 2));
    GameObject& child = NewObject("Child");
    ASSERT_TRUE(child.GetTransform().SetParent(&plain, Transform::kLocalPositionStays));
    int plainID = plain.GetInstanceID();

    ConsoleCapture console;
    gameObject.CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"RectTransform"}), ComponentClassNames(gameObject));
    EXPECT_EQ(nullptr, FindObjectInMap(plainID));
    // The position (3, 4, 5) is split: x and y become the anchored position, and z stays in the
    // local position, checked two lines down.
    EXPECT_EQ(Vector2f(3, 4), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), rect.GetLocalScale());
    EXPECT_EQ(5.0f, rect.GetLocalPosition().z);
    EXPECT_EQ(&parent.GetTransform(), rect.GetParent());
    EXPECT_EQ(&rect, &parent.GetTransform().GetChild(0));
    EXPECT_EQ(&rect, child.GetTransform().GetParent());
    // The copied scale must also be marked as a pending change, so that it is not just a silently
    // replaced value.
    EXPECT_NE(0, rect.GetPendingChanges() & Transform::kScaleChanged);
}

TEST_F(GameObjectSerialization, APrefabKeepsItsTransformsAndSaysWhy)
{
    GameObject& prefab = NewBare("Prefab");
    Append(prefab, NewDetached(kClassTransform));
    Append(prefab, NewDetached(kClassTransform));
    // Set only after both transforms are listed. The mark makes the repair report the duplicate
    // and leave both entries, where a non-persistent game object would be merged.
    prefab.SetIsPersistent(true);
    ConsoleCapture console;
    prefab.CheckConsistency();
    EXPECT_NE(std::string::npos,
              console.Text().find("Prefab has multiple Transform components! Removing them automatically would not be safe."));
    EXPECT_EQ(2, prefab.GetComponentCount());
    prefab.SetIsPersistent(false);
}
} // namespace

// Two game objects of one file list the same surplus transform: the owner merges and deletes it, so
// the other must have let go of it first, whichever of the two the loader repairs first.
TEST_F(GameObjectSerialization, ATransformListedByTwoGameObjectsIsMergedWithoutADanglingEntry)
{
    for (bool ownerCreatedFirst : {true, false})
    {
        GameObject& first = NewBare("First");
        GameObject& second = NewBare("Second");
        // The roles are swapped, not the order of the Add calls below, because the queue goes by
        // instance ID and the IDs are given out at creation.
        GameObject& owner = ownerCreatedFirst ? first : second;
        GameObject& other = ownerCreatedFirst ? second : first;
        Transform& kept = static_cast<Transform&>(NewDetached(kClassTransform));
        Transform& surplus = static_cast<Transform&>(NewDetached(kClassTransform));
        Transform& othersOwn = static_cast<Transform&>(NewDetached(kClassTransform));
        Append(owner, kept);
        Append(owner, surplus);
        Append(other, othersOwn);
        auto& otherList = const_cast<GameObject::Container&>(other.GetComponentContainer());
        otherList.push_back({kClassTransform, &surplus}); // listed, but its owner is the other game object
        int surplusID = surplus.GetInstanceID();

        LoadedObjectAwakeQueue queue(kMemTempAlloc);
        for (Object* object : std::initializer_list<Object*>{&owner, &other, &kept, &surplus, &othersOwn})
            queue.Add(*object);
        ConsoleCapture console;
        queue.AwakeObjectsByInstanceID(kAwakeFromLoad, true);

        EXPECT_EQ(nullptr, FindObjectInMap(surplusID));
        EXPECT_EQ(&kept, owner.FindTransformComponent());
        EXPECT_EQ(1, owner.GetComponentCount());
        // A second entry here would point to the transform that the owner's merge has deleted, so
        // the test stops before looking through the list.
        ASSERT_EQ(1, other.GetComponentCount());
        EXPECT_EQ(&othersOwn, other.FindTransformComponent());
        EXPECT_NE(std::string::npos, console.Text().find("Failed to load component (Transform)! Removing it!"))
            << console.Text();
        EXPECT_NE(std::string::npos,
                  console.Text().find("GameObject has multiple Transform components! Merged into single one."));
    }
}
