/*
 * Keeps the state every engine object shares: a packed flag word, a linked list of listeners and
 * the tie to a managed wrapper. Class queries read the class-ID bits of the flag word, so they
 * mean something only once SetClassIDBits has run. Listener nodes come from a pool and belong to
 * the object until RemoveEventCallback or FireWillDeleteAndClearCallbacks returns them.
 * GenerateObjectTypeTree runs the object's own type-tree transfer to describe its layout.
 */
#include "Runtime/Objects/Object.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventCallbackPool.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectTransfer.h"

namespace
{
bool s_DisallowImmediateDestroy = false;
} // namespace

Object::Object(MemoryLabel label)
    : m_InstanceID(0),
      m_FlagWord(uint32_t(label) & kLabelMask),
      m_EventCallbacks(nullptr),
      m_ScriptingObjectHandle(0),
      m_CachedScriptingObject(nullptr)
{
}

// Returns no listener nodes and frees no wrapper handle, so both must be released before
// destruction.
Object::~Object() = default;

void Object::SetHideFlags(int flags)
{
    // The mask after the shift protects the neighbouring bits: flags 65 would also set bit 20, the
    // persistent bit, but only bit 14 survives and GetHideFlags returns 1.
    m_FlagWord = (m_FlagWord & ~kHideFlagsMask) | ((uint32_t(flags) << kHideFlagsShift) & kHideFlagsMask);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_FlagWord |= kPersistentBit;
    else
        m_FlagWord &= ~kPersistentBit;
}

void Object::SetClassIDBits(int classID)
{
    // Class ID 5 is stored as 0xA00000 above the 21 kept low bits. IDs must stay below 2048, since
    // higher bits are shifted out of the word.
    m_FlagWord = (m_FlagWord & ((1u << kClassIDShift) - 1)) | (uint32_t(classID) << kClassIDShift);
}

const char* Object::GetClassName() const
{
    return ClassNameForID(GetClassID());
}

bool Object::IsDerivedFrom(int classID) const
{
    return IsDerivedFromClassID(GetClassID(), classID);
}

void Object::SetScriptingObject(void* wrapper)
{
    if (wrapper)
    {
        m_ScriptingObjectHandle = CreateScriptingGCHandle(wrapper);
        m_CachedScriptingObject = wrapper;
        return;
    }
    if (m_CachedScriptingObject == nullptr)
        return;
    // Done while the handle still pins the wrapper; freeing the handle first could let the wrapper
    // be collected before this write.
    SetWrapperNativeObject(m_CachedScriptingObject, nullptr);
    FreeScriptingGCHandle(m_ScriptingObjectHandle);
    m_ScriptingObjectHandle = 0;
    m_CachedScriptingObject = nullptr;
}

void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    EventCallbackNode* node = AllocateEventCallbackNode();
    // With no node the listener is dropped without a report; HasEventCallback tells whether it was
    // added.
    if (node == nullptr)
        return;
    node->userData = userData;
    node->callback = callback;
    // Insertion at the front means the newest listener is called first, and one added during a
    // walk lies behind the walk's position.
    node->next = m_EventCallbacks;
    m_EventCallbacks = node;
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    // Walking the links instead of the nodes lets the head be unlinked like any other node. Only
    // the newest match goes, so a pair added twice needs two removals.
    for (EventCallbackNode** link = &m_EventCallbacks; *link; link = &(*link)->next)
    {
        EventCallbackNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            FreeEventCallbackNode(node);
            return;
        }
    }
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    for (const EventCallbackNode* node = m_EventCallbacks; node; node = node->next)
    {
        if (node->callback == callback && node->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEventCallbacks(int eventKind)
{
    // The successor is read first: a listener may remove (and free) its own node.
    for (EventCallbackNode* node = m_EventCallbacks; node;)
    {
        EventCallbackNode* next = node->next;
        node->callback(node->userData, this, eventKind);
        node = next;
    }
}

void Object::FireWillDeleteAndClearCallbacks()
{
    if (m_EventCallbacks == nullptr)
        return;
    InvokeEventCallbacks(kObjectWillDelete);
    // Starts again from the head, because listeners may have removed or added nodes during the
    // calls; late additions are freed here without being called.
    for (EventCallbackNode* node = m_EventCallbacks; node;)
    {
        EventCallbackNode* next = node->next;
        FreeEventCallbackNode(node);
        node = next;
    }
    m_EventCallbacks = nullptr;
}

// Classes without fields of their own (EditorExtension) still have a root level in type trees.
void Object::TransferStreamedWrite(StreamedWriter& transfer)
{
    Transfer(transfer);
}

void Object::TransferStreamedRead(StreamedReader& transfer)
{
    Transfer(transfer);
}

void Object::TransferRemapPPtrs(PPtrRemapper& transfer)
{
    Transfer(transfer);
}

void Object::TransferTypeTree(TypeTreeBuilder& transfer)
{
    TransferObjectTypeTree(*this, transfer);
}

void Object::TransferSwappedRead(SwappedReader& transfer)
{
    Transfer(transfer);
}

void Object::TransferSafeRead(SafeReader& transfer)
{
    TransferObjectSafeRead(*this, transfer);
}

void GenerateObjectTypeTree(Object& object, TypeTree& tree, uint32_t transferFlags)
{
    tree.Reset();
    const ClassRecord* record = FindClassRecord(object.GetClassID());
    uint32_t size = record ? uint32_t(record->instanceSize) : 0;
    TypeTreeBuilder builder(tree, transferFlags, &object, size);
    // A script behaviour's fields live in its managed instance: they get offsets into that range.
    const void* instance = nullptr;
    uint32_t instanceSize = 0;
    // The range is passed on only when the query succeeds; otherwise the tree covers native fields
    // alone.
    if (object.GetClassID() == kClassMonoBehaviour && GetScriptInstanceRange(&object, instance, instanceSize))
        builder.SetSecondaryDataRange(instance, instanceSize);
    object.TransferTypeTree(builder);
}

void SetDisallowImmediateDestroy(bool disallow)
{
    s_DisallowImmediateDestroy = disallow;
}

bool IsImmediateDestroyDisallowed()
{
    return s_DisallowImmediateDestroy;
}
