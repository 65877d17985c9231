// Transform: construction, the tree operations and the lookups by path. Change notification and the
// matrix cache are in TransformChanges.cpp, local and world values in TransformValues.cpp.
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/TransformMath.h"

// Keeps the transform tree linked from both ends: a node's m_Father names its parent, and the
// parent's m_Children lists the node in sibling order. SetParent, DetachFromParent and
// SetSiblingIndex edit those links, then announce the change through SendTransformChanged or drop
// the cached matrices that depended on the old links. CheckConsistency restores the agreement
// between both ends after loading, and must break parent loops before anything walks the tree. The
// path lookups go down the child lists by name, and a path with a leading slash starts again from
// the lists of active game objects.
Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalRotation(Quaternionf::identity()), m_LocalPosition(Vector3f::zero),
      m_LocalScale(Vector3f::one), m_HasChangedInterest(false), m_CachedMatrixType(0), m_CacheValid(false),
      m_PendingChanges(kPositionRotationScale), m_ScaleType(0), m_Children(label), m_Father(nullptr)
{
    m_CachedLocalToWorld.SetIdentity();
}

Transform::~Transform() = default;

void Transform::Awake(AwakeMode mode)
{
    Component::Awake(mode);
    // Other modes stop after the component's own awakening, with no recompute and no announcement.
    if (mode != kAwakeDefault)
        return;
    // The whole subtree is invalidated before the first message goes out, so a handler that asks
    // for a descendant's matrix during the announcement does not get one cached earlier.
    InvalidateCachedMatrices();
    RecomputeScaleType();
    SendTransformChanged(kPositionRotationScale | kInternalRefresh);
}

void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecomputeScaleType();
    // Needed for a transform without a game object too: it sends no announcement below, so nothing
    // else would drop its matrices.
    InvalidateCachedMatrices();
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(kPositionRotationScale);
}

void Transform::CheckConsistency()
{

    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    // Non-finite values go first because the normalisation and the scale type below both compute
    // with them. A scale of (NaN, 1, 1) becomes (0, 1, 1) and is then classed as non-uniform.
    for (float* value : values)
    {
        if (!std::isfinite(*value))
            *value = 0.0f;
    }
    m_LocalRotation = NormalizeOrIdentity(m_LocalRotation);
    RecomputeScaleType();

    // A parent chain that comes back to this transform would send every walk up or down the
    // hierarchy (activation, destruction, world matrices) round for ever: the loop is cut here.
    if (IsInParentLoop())
    {
        ErrorString("CheckConsistency: Transform parent chain loops back to itself; detached from its parent",
                    GetInstanceID());
        // m_Father can't be null here, since a member of a loop has a parent. Both ends of the
        // link are cleared, so the test below does not add this transform back.
        m_Father->RemoveChild(this);
        m_Father = nullptr;
    }

    // FindChild returns the child count when nothing matches, so equality means the parent does
    // not list this transform. The child's own m_Father decides, and the parent's list is
    // completed from it.
    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->GetChildCount())
        m_Father->m_Children.push_back(this);

    // After a removal the element that moved into position i is examined next.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorString("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // m_Father decides here as well: a child that names another parent loses its entry in this
        // list, while its own pointer stays as it is.
        if (child->m_Father != this)
        {
            ErrorString("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removedDuplicate = false;
        // Only later positions are searched, so the first link keeps its place in the sibling
        // order. With [A, A, B, A] and i = 0 the entries at 1 and then 2 go, leaving [A, B], and
        // the error is logged once for A.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removedDuplicate = true;
            }
            else
                ++j;
        }
        if (removedDuplicate)
            ErrorString("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                        "links from parent",
                        child->GetInstanceID());
        ++i;
    }
    // Last: the component's own repair may add this transform to its game object, which awakens it,
    // and the awakening walks the children, which must be repaired by then.
    Component::CheckConsistency();
}

// Finds a loop without extra memory, then tests whether this transform is one of its members. With
// A under B, B under C and C under B, the walkers from A meet at C; the loop holds C and B, so A
// gets false while B and C get true. A transform that is its own parent meets itself after one
// step and gets true.
bool Transform::IsInParentLoop() const
{
    // Two walkers up the chain, one twice as fast: they meet only inside a loop.
    const Transform* slow = this;
    const Transform* fast = this;
    while (fast != nullptr && fast->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
            break;
    }
    // The walk ended at a root, so there is no loop. After a meeting neither pointer can be null,
    // because each loop member has a parent.
    if (fast == nullptr || fast->m_Father == nullptr)
        return false;
    // A loop above this transform is cut when one of its own members is checked.
    const Transform* member = slow;
    do
    {
        if (member == this)
            return true;
        member = member->m_Father;
    } while (member != slow);
    return false;
}

// --- Hierarchy ---

int Transform::FindChild(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i] == child)
            return int(i);
    }
    return int(m_Children.size());
}

// Does nothing when the child is absent, because FindChild then returns the count and the index
// test fails.
void Transform::RemoveChild(Transform* child)
{
    int index = FindChild(child);
    if (index < GetChildCount())
        m_Children.erase(m_Children.begin() + index);
}

// A root gives 0, the same as a first child, so the result alone does not tell them apart.
int Transform::GetSiblingIndex() const
{
    return m_Father != nullptr ? m_Father->FindChild(this) : 0;
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return *root;
}

bool Transform::IsChildOf(const Transform& ancestor) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == &ancestor)
            return true;
    }
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

namespace
{
bool IsActivatingGameObject(const Transform* transform)
{
    return transform != nullptr && transform->GetGameObjectPtr() != nullptr &&
           transform->GetGameObject().IsActivating();
}

bool IsBeingDestroyedGameObject(const Transform* transform)
{
    return transform != nullptr && transform->GetGameObjectPtr() != nullptr &&
           transform->GetGameObject().IsBeingDestroyed();
}

// Null is accepted so that SetParent can pass its old and new parent without checking whether
// either side is the scene root.
void SendChildrenChanged(Transform* transform)
{
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return;
    MessageData data;
    transform->GetGameObject().SendMessageToComponents(kOnTransformChildrenChanged, data);
}
} // namespace

// All refusals come before the first message and the first link edit, so a false result leaves the
// tree as it was. Afterwards the order matters: warn the subtree, read world values through the
// old parent, relink, restore the world values under the new parent, then announce.
bool Transform::SetParent(Transform* newParent, int options)
{
    // Asking for the current parent succeeds without messages and does not move the transform to
    // the end of its siblings.
    if (newParent == m_Father)
        return true;
    if (IsBeingDestroyedGameObject(this) || IsBeingDestroyedGameObject(newParent))
        return false;
    if (IsActivatingGameObject(m_Father) || IsActivatingGameObject(newParent))
    {
        ErrorString("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                    GetInstanceID());
        return false;
    }
    // IsChildOf also counts the transform itself, so this one test refuses both self-parenting and
    // a loop through a descendant.
    if (newParent != nullptr && newParent->IsChildOf(*this))
        return false;

    bool silent = (options & kSilentRelink) != 0;
    // Sent while the old links still stand, so handlers throughout the subtree see the hierarchy
    // they are about to leave.
    if (!silent)
        SendBeforeParentChanged();

    bool keepWorld = (options & kWorldPositionStays) != 0;
    RectTransform* rect = keepWorld && !silent ? AsRectTransform(this) : nullptr;
    if (rect != nullptr)
        rect->RememberForReparent();
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorld)
    {
        // Must run before m_Father changes, because world values are computed by walking the
        // parent chain.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    // Kept in a local because m_Father is overwritten below, and the old parent still has to hear
    // that its children changed.
    Transform* oldParent = m_Father;
    if (oldParent != nullptr)
        oldParent->RemoveChild(this);
    if (newParent != nullptr)
        newParent->m_Children.push_back(this);
    m_Father = newParent;

    if (!silent)
    {
        if (keepWorld)
        {
            // These setters announce nothing themselves; the bits they leave pending are merged
            // into the single kParentChanged announcement that follows.
            SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
            KeepWorldRotationAndScale(worldRotationAndScale);
            SendTransformChanged(kParentChanged);
        }
        else
            SendTransformChanged(kPositionRotationScale | kParentChanged);
        SendChildrenChanged(oldParent);
        SendChildrenChanged(newParent);
    }
    // A silent relink has announced nothing, so this is the step that drops the matrices the
    // subtree computed under the old parent.
    InvalidateCachedMatrices();
    if (rect != nullptr)
        rect->RestoreAfterReparent();
    return true;
}

void Transform::RemoveFromParent(bool notify)
{
    if (m_Father == nullptr)
        return;
    bool announce = notify && GetGameObjectPtr() != nullptr;
    if (announce)
        SendBeforeParentChanged();

    TransformList& siblings = m_Father->m_Children;
    // Removing the last sibling needs no search, which keeps emptying a child list from the back
    // cheap.
    if (!siblings.empty() && siblings.back() == this)
        siblings.pop_back();
    else
        m_Father->RemoveChild(this);

    if (announce)
    {
        // m_Father is still set during both messages, so handlers can still reach the parent from
        // here even though its list no longer holds this transform.
        SendTransformChanged(kParentChanged);
        SendChildrenChanged(m_Father);
    }
}

void Transform::DetachFromParent(bool notify)
{
    RemoveFromParent(notify);
    m_Father = nullptr;
    // Handlers called by RemoveFromParent still saw the old m_Father and may have refilled a cache
    // through it, so the caches are dropped again once the pointer is null.
    InvalidateCachedMatrices();
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    TransformList& siblings = m_Father->m_Children;
    size_t count = siblings.size();
    if (uint32_t(index) < count && siblings[index] == this)
        return;
    // The unsigned cast turns -1 into 4294967295, which fails the range test like an index past
    // the end and selects the last position. For an empty list count - 1 wraps, but FindChild then
    // returns 0, equal to count, and the method leaves before target is used.
    size_t target = uint32_t(index) < count ? size_t(index) : count - 1;
    size_t current = size_t(m_Father->FindChild(this));
    if (current == count)
        return; // not listed under its parent: nothing to move

    // The entries between both positions shift by one and the gap is filled, without erasing or
    // reallocating. In [A, B, C, D], moving A to 2 shifts B and C left and gives [B, C, A, D];
    // moving D to 1 shifts B and C right and gives [A, D, B, C]. The ranges overlap, hence
    // memmove.
    ImmediatePtr<Transform>* data = siblings.data();
    if (current < target)
        std::memmove(data + current, data + current + 1, (target - current) * sizeof(*data));
    else if (current > target)
        std::memmove(data + target + 1, data + target, (current - target) * sizeof(*data));
    data[target] = this;

    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

void Transform::BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().SendMessageToComponents(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastMessageToHierarchy(message, data);
}

void Transform::SendBeforeParentChanged()
{
    MessageData data;
    BroadcastMessageToHierarchy(kOnBeforeTransformParentChanged, data);
}

// --- Lookup by path ---

namespace
{
// Deep or cyclic paths ("../x/../x/...") end here instead of exhausting the stack.
constexpr int kMaxPathNesting = 2000;
// Counts the nested FindDescendantByPath calls in progress, including those that pass through
// FindActiveTransformByPath, so a path that keeps restarting from the roots is bounded too.
int s_PathNesting = 0;

// The destructor undoes the count on each return path; without it, early returns would use up the
// limit for later lookups.
struct PathNestingScope
{
    PathNestingScope() { ++s_PathNesting; }
    ~PathNestingScope() { --s_PathNesting; }
    bool TooDeep() const { return s_PathNesting > kMaxPathNesting; }
};

bool NameEquals(const Transform& transform, const char* name, size_t length)
{
    const char* own = transform.GetName();
    return std::strlen(own) == length && std::memcmp(own, name, length) == 0;
}
} // namespace

// Resolves one path segment per call and recurses with the rest. requireActive filters just the
// direct children of this call, since the recursive calls pass false. Where siblings share a name,
// a failed search below one moves on to the next.
Transform* Transform::FindDescendantByPath(const char* path, bool requireActive)
{
    PathNestingScope nesting;
    if (nesting.TooDeep())
        return nullptr;
    // Reached after a trailing slash: "a/" matches child a with an empty rest, and a returns
    // itself.
    if (*path == 0)
        return this;

    // For "arm/hand" length is 3 and rest becomes "hand"; without a slash the whole string is the
    // last segment.
    const char* slash = std::strchr(path, '/');
    size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);

    // Checking the third character keeps a name such as "..x" an ordinary child name. For "../x"
    // the parent continues with "x", and ".." at a root gives null.
    if (path[0] == '.' && path[1] == '.' && (path[2] == 0 || path[2] == '/'))
    {
        if (path[2] == 0 || m_Father == nullptr)
            return m_Father;
        return m_Father->FindDescendantByPath(path + 3, false);
    }
    if (path[0] == '/')
        return FindActiveTransformByPath(path);

    const char* rest = slash != nullptr ? slash + 1 : nullptr;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (requireActive && (child->GetGameObjectPtr() == nullptr || !child->GetGameObject().IsActiveInHierarchy()))
            continue;
        if (!NameEquals(*child, path, length))
            continue;
        if (rest == nullptr)
            return child;
        if (Transform* found = child->FindDescendantByPath(rest, false))
            return found;
    }
    return nullptr;
}

namespace
{
Transform* FindInActiveList(const ActiveListLink& head, const char* path, bool rootsOnly)
{
    // The list is circular and head is not an entry, so coming back to it ends the walk.
    for (const ActiveListLink* link = head.next; link != &head; link = link->next)
    {
        GameObject& gameObject = *link->owner;
        const char* name = gameObject.GetName();
        size_t length = std::strlen(name);
        // The object's whole name must be a prefix of the path that ends at a slash or at the end:
        // "Arm" fits "Arm/x" but not "Armor/x". Unlike NameEquals this compares no single segment,
        // so an object named "a/b" can match here. Reading path[length] stays in bounds because
        // the first length characters were equal.
        if (std::strncmp(name, path, length) != 0 || (path[length] != 0 && path[length] != '/'))
            continue;
        Transform* transform = gameObject.FindTransformComponent();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            continue;
        if (path[length] == 0)
            return transform;
        // When the rest is not found below this object the loop goes on, so a later object with
        // the same name can still match.
        if (Transform* found = transform->FindDescendantByPath(path + length + 1, true))
            return found;
    }
    return nullptr;
}
} // namespace

Transform* FindActiveTransformByPath(const char* path)
{
    bool rootsOnly = path[0] == '/';
    if (rootsOnly)
        ++path;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (*path == 0 || lists == nullptr)
        return nullptr;
    if (Transform* found = FindInActiveList(lists->tagged, path, rootsOnly))
        return found;
    return FindInActiveList(lists->untagged, path, rootsOnly);
}

// Builds the path from the end: "hand" becomes "/hand", then "arm/hand", and stops before the
// ancestor. With a null ancestor, or one that is not above this transform, the path runs up to and
// includes the root's name.
ScratchString Transform::GetPathFrom(const Transform* ancestor) const
{
    if (this == ancestor)
        return ScratchString();
    ScratchString path(GetName());
    for (const Transform* parent = m_Father; parent != nullptr && parent != ancestor; parent = parent->m_Father)
    {
        path.insert(0, 1, '/');
        path.insert(0, parent->GetName());
    }
    return path;
}

// The meta flags are part of the stored type trees.
constexpr TransferMetaFlags kLocalValueMetaFlags = 0x800;
constexpr TransferMetaFlags kChildrenMetaFlags = 0x10041;
constexpr TransferMetaFlags kFatherMetaFlags = 0x10001;

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kLocalValueMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kLocalValueMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kLocalValueMetaFlags);
    // The scale type is not transferred, so a read must derive it from the new scale before a
    // matrix is computed.
    if constexpr (TransferFunction::kIsReading)
        RecomputeScaleType();
    // A clone takes only the values; copying the links would leave it pointing at the source's
    // parent and children.
    if (transfer.GetFlags() & kTransferCloning)
        return;
    transfer.Transfer(m_Children, "m_Children", kChildrenMetaFlags);
    transfer.Transfer(m_Father, "m_Father", kFatherMetaFlags);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Transform)

void AttachTransformClass()
{
    AttachClassImplementation(kClassTransform,
                              {&ProduceClassInstance<Transform>, int(sizeof(Transform)), nullptr, nullptr, nullptr});
    // The awake queue puts root transforms in a bucket of their own.
    SetAwakeQueueTransformParentQuery(
        [](Object& transform) { return static_cast<Transform&>(transform).GetParent() != nullptr; });
}
