// GameObject: its serialized fields and the repair that runs after a game object was loaded.
#include <type_traits>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Part of the stored type trees.
constexpr int kGameObjectLayoutVersion = 4;
constexpr TransferMetaFlags kComponentListMetaFlags = 0x10041;
// A class ID that no class of this build registers; its unloadable entries go without a message.
constexpr int kRemovedClassID = 17;
// What a component taken from another game object's list is marked with.
constexpr int kForeignComponentHideFlags = 61;

bool IsTransformClass(int classID)
{
    return classID == kClassTransform || classID == kClassRectTransform;
}
} // namespace

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kGameObjectLayoutVersion);
    // A clone must not take over this list, whose entries name the source's own components; a
    // copy's list is filled through AddComponentToList instead.
    if ((transfer.GetFlags() & kTransferCloning) == 0)
        transfer.Transfer(m_Component, "m_Component", kComponentListMetaFlags);
    transfer.Transfer(m_Layer, "m_Layer");

    if constexpr (!TransferFunction::kIsRemapping)
    {
        ScratchString name;
        if constexpr (!TransferFunction::kIsReading)
            name = m_Name.c_str();
        transfer.Transfer(name, "m_Name");
        // The safe reader can meet data that lacks this field. The scratch string is then still
        // empty, and interning it would wipe the current name.
        bool nameRead = true;
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            nameRead = transfer.DidReadLastField();
        if (TransferFunction::kIsReading && nameRead)
            InternNameString(m_Name, name.c_str(), kMemString);
    }

    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    // Layout 3 and older stored prefab assets with the flag cleared; they were active all the same.
    if constexpr (TransferFunction::kIsReading)
    {
        // Has to follow the transfer of m_IsActive, which would overwrite the value again. Game
        // objects that are not persistent keep the flag as stored, whatever the version.
        if (transfer.FileVersionAtMost(3) && IsPersistent())
            m_IsActive = true;
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GameObject)

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    // The list is repaired first because EnsureSingleTransformFirst dereferences components and
    // deletes surplus ones, so by then each entry has to be loaded and owned by this game object.
    CheckComponentList();
    if (!EnsureSingleTransformFirst(false, false))
        ErrorString(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would not "
                                     "be safe."
                                   : "GameObject has multiple Transform components! Merged into single one.",
                    GetInstanceID());
}

// Works in four passes that build on each other. Duplicates are found by instance ID, which needs
// no loaded component; then entries that cannot be loaded go; then class IDs are refreshed from
// the loaded objects; owners are checked last.
void GameObject::CheckComponentList()
{
    int ownID = GetInstanceID();
    const char* ownClass = GetClassName();

    for (int i = 0; i < GetComponentCount(); ++i)
    {
        int id = m_Component[i].component.GetInstanceID();
        for (int j = i + 1; j < GetComponentCount();)
        {
            if (m_Component[j].component.GetInstanceID() != id)
            {
                ++j;
                continue;
            }
            ErrorString(FormatToScratchString("Object %s (named '%s') has multiple entries of the same %s component. "
                                              "Removing it!",
                                              ownClass, GetName(), ClassNameForID(m_Component[i].classID))
                            .c_str(),
                        ownID);
            // The erase moves the next entry to j, so j stays. With IDs 7, 9, 7, 7 both surplus
            // entries are removed at j = 2.
            RemoveComponentPair(j);
        }
    }

    for (int i = 0; i < GetComponentCount();)
    {
        const ComponentPair pair = m_Component[i];
        int id = pair.component.GetInstanceID();
        if (IsObjectAvailable(id))
        {
            ++i;
            continue;
        }
        if (pair.classID == kRemovedClassID)
            DeleteObjectByInstanceID(id);
        else
            ErrorString(FormatToScratchString("Component %s could not be loaded when loading game object. Cleaning up!",
                                              ClassNameForID(pair.classID))
                            .c_str(),
                        ownID);
        RemoveComponentPair(i);
    }

    for (ComponentPair& pair : m_Component)
    {
        // Lookups such as FindComponentOfClassOrScript test the class ID in the pair without
        // asking the component, so a stale ID would hide the component or match it wrongly.
        if (pair.component != nullptr)
            pair.classID = pair.component->GetClassID();
    }

    for (int i = 0; i < GetComponentCount();)
    {
        Component* component = m_Component[i].component;
        if (component != nullptr && component->GetGameObjectPtr() == this)
        {
            ++i;
            continue;
        }
        // A component without an owner is adopted. One that names another game object is not
        // deleted: it gets the hide flags below and loses just its entry here.
        if (component != nullptr && component->GetGameObjectPtr() == nullptr)
        {
            component->SetGameObjectInternal(this);
            ErrorString(FormatToScratchString("Component (%s) has a broken GameObject reference. Fixing!",
                                              component->GetClassName())
                            .c_str(),
                        ownID);
            ++i;
            continue;
        }
        const char* className = component != nullptr ? component->GetClassName() : ClassNameForID(m_Component[i].classID);
        ErrorString(FormatToScratchString("Failed to load component (%s)! Removing it!", className).c_str(), ownID);
        if (component != nullptr)
            component->SetHideFlags(kForeignComponentHideFlags);
        RemoveComponentPair(i);
    }
}

// One scan tracks the index of the transform to keep, the number found and whether local values
// were copied. Transforms of the same class merge without copying; between different classes the
// values are copied once at most, so a third transform cannot overwrite them. With
// preferPlainTransform false, the list Transform, X, RectTransform ends as RectTransform, X.
bool GameObject::EnsureSingleTransformFirst(bool preferPlainTransform, bool allowOnPrefabs)
{
    int keeper = -1;
    int found = 0;
    bool copied = false;
    for (int i = 0; i < GetComponentCount();)
    {
        Component* component = m_Component[i].component;
        if (component == nullptr || !IsTransformClass(component->GetClassID()))
        {
            ++i;
            continue;
        }
        ++found;
        if (keeper < 0)
        {
            keeper = i++;
            continue;
        }
        // Leaves before the first merge, so a persistent game object keeps its list and its
        // transforms as they were, order included.
        if (!allowOnPrefabs && IsPersistent())
            return false;

        Transform& kept = static_cast<Transform&>(*m_Component[keeper].component);
        Transform& surplus = static_cast<Transform&>(*component);
        if (surplus.GetClassID() == kept.GetClassID() || copied || (kept.GetClassID() == kClassRectTransform && !preferPlainTransform))
        {
            bool copy = !(surplus.GetClassID() == kept.GetClassID() || copied);
            MergeTransformInto(surplus, kept, copy);
            // The entry goes before the object is deleted, so the list does not keep a pointer to
            // a deleted transform. The next entry moves to i, which therefore stays.
            RemoveComponentPair(i);
            DeleteObject(&surplus);
            copied = copied || copy;
            continue;
        }
        // The later transform is the one to keep: the earlier one moves into it.
        MergeTransformInto(kept, surplus, true);
        RemoveComponentPair(keeper);
        DeleteObject(&kept);
        copied = true;
        // The keeper lay before i, so erasing it moved the surplus transform from i to i - 1, and
        // i already points at the next entry: keeper 0 with i = 2 becomes keeper 1 with i still 2.
        keeper = i - 1;
    }

    if (found == 0)
    {
        ErrorString("Transform component could not be found on game object. Adding one!", GetInstanceID());
        EngineString error;
        // The add moves the new Transform to the first place itself.
        if (AddComponentWithClass(*this, kClassTransform, nullptr, &error) == nullptr && !error.empty())
            ErrorString(error.c_str(), GetInstanceID());
        // True here as well: the result reports surplus transforms, not a missing one.
        return true;
    }
    if (keeper > 0)
        std::swap(m_Component[0], m_Component[keeper]);
    return found == 1;
}

void GameObject::MergeTransformInto(Transform& source, Transform& destination, bool copyLocalValues)
{
    Quaternionf rotation = source.m_LocalRotation;
    Vector3f position = source.m_LocalPosition;
    Vector3f scale = source.m_LocalScale;
    destination.m_HasChangedInterest = source.m_HasChangedInterest;

    if (Transform* father = source.m_Father)
    {
        source.m_Father = nullptr;
        int index = father->FindChild(&source);
        // A destination that already has a parent keeps it, and source just leaves its own.
        // Otherwise destination takes over source's slot, which keeps the sibling order: a,
        // source, b becomes a, destination, b.
        if (destination.m_Father != nullptr)
            father->RemoveChild(&source);
        else if (index < father->GetChildCount())
        {
            father->m_Children[index] = &destination;
            destination.m_Father = father;
        }
    }

    for (Transform* child : source.m_Children)
    {
        if (child == nullptr || destination.FindChild(child) < destination.GetChildCount())
            continue;
        destination.m_Children.push_back(child);
        child->m_Father = &destination;
    }
    source.m_Children.ClearAndDeallocate();

    if (!copyLocalValues)
        return;
    destination.m_LocalPosition = position;
    if (RectTransform* rect = AsRectTransform(&destination))
        rect->SetAnchoredPosition(Vector2f(position.x, position.y));
    destination.m_LocalRotation = rotation;
    destination.m_LocalScale = scale;
    // The fields above were written directly, so the change has to be marked here, and the scale
    // type follows from the new scale.
    destination.m_PendingChanges |= Transform::kPositionRotationScale;
    destination.RecomputeScaleType();
}
