/*
 * Resolves animation bindings, which name a value by class and path hash, to an address or a
 * custom accessor, then reads and writes values through the result. BindFloatCurve and
 * BindObjectReferenceCurve choose between script, component and custom bindings and fill a
 * GenericBoundCurve; the get and set functions switch on its kind. The addresses come from tables
 * of hashed field paths and offsets, built from an object's type tree on first use and kept per
 * class ID or managed class. Script tables are dropped after a scene is unloaded, while class
 * tables last as long as the cache.
 */
#include "Runtime/Animation/AnimationBindingCache.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/KnownNames.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeTree.h"

namespace
{
// Serialized fields marked so are never animated (an animator's own hierarchy flags, say).
constexpr uint32_t kNotAnimatableMetaFlag = 0x800000;
// A "UInt8" shown as a check box is a bool to animation.
constexpr uint32_t kByteAsBoolMetaFlag = 0x100;
// Type-tree offsets with this bit lie in the behaviour's managed instance.
constexpr uint32_t kManagedOffsetBit = 0x80000000u;

// Non-null just between CreateAnimationBindingCache and DestroyAnimationBindingCache, so
// GetAnimationBindingCache gives null outside that span.
AnimationBindingCache* s_AnimationBindingCache = nullptr;

void ClearScriptBindingTablesCallback()
{
    if (s_AnimationBindingCache != nullptr)
        s_AnimationBindingCache->ClearScriptBindingTables();
}

// The not-animatable flag outranks the type: a "UInt8" with meta flags 0x800100 stays unbound,
// while 0x100 alone makes it a bool. Integers and strings have no kind here.
int32_t GetBindableFieldKind(const TypeTreeIterator& field)
{
    const uint32_t meta = field.Node().m_MetaFlag;
    if ((meta & kNotAnimatableMetaFlag) != 0)
        return kBindingUnbound;
    const char* type = field.TypeName();
    if (std::strcmp(type, "float") == 0)
        return kBindingFloat;
    if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (meta & kByteAsBoolMetaFlag) != 0))
        return kBindingBool;
    return kBindingUnbound;
}

// A top-level script field holding a reference to engine objects of one class: kind 9 with the
// referenced class ID. Fields of classes that map to no engine class, or to behaviours, are not.
bool FindObjectReferenceField(zm::ClassRecord* managedClass, const char* name, BindingTableEntry& entry)
{
    const zm::FieldRecord* field = FindScriptingField(managedClass, name);
    if (field == nullptr || GetScriptingFieldType(field) == nullptr)
        return false;
    zm::ClassRecord* fieldClass = GetScriptingFieldType(field)->klass;
    if (fieldClass == nullptr || fieldClass->typeCode != zm::TypeCode::Class)
        return false;
    const int classID = GetClassIDForScriptingClass(fieldClass);
    if (classID == -1 || classID == 0 || classID == kClassMonoBehaviour)
        return false;
    // The entry is written on success alone; its attribute hash, set by the caller, stays.
    entry.offset = int32_t(GetScriptingFieldOffset(field));
    entry.kind = kBindingScriptObjectReference;
    entry.classID = classID;
    return true;
}

// The field's attribute hash is the CRC-32 of its dotted path below the object's root. managedClass is
// the script's class for a script table, null for a class table.
void CollectBindableFields(const TypeTreeIterator& field, zm::ClassRecord* managedClass, bool topLevel,
                           uint32_t parentState, dynamic_array<BindingTableEntry>& entries)
{
    // The parent's unfinished CRC is carried on, so no path string is built. A field a with a
    // child b hashes a, then a.b; a field directly below the root gets no leading dot.
    uint32_t state = parentState;
    if (state != Crc32Begin())
        state = Crc32Update(state, ".", 1);
    const char* name = field.Name();
    state = Crc32Update(state, name, std::strlen(name));

    // An offset of 0x80000010 means byte 16 of the managed instance, and plain 16 means byte 16 of
    // the native object. A table is used with one kind of base address, so it takes offsets of one
    // sort.
    const int32_t offset = field.GetByteOffset();
    const bool managed = (uint32_t(offset) & kManagedOffsetBit) != 0; // -1 counts as managed
    const bool scriptTable = managedClass != nullptr;
    const int32_t kind = GetBindableFieldKind(field);
    BindingTableEntry entry = {Crc32Finish(state), int32_t(uint32_t(offset) & ~kManagedOffsetBit), kind, -1};
    // -1 carries the managed bit as well, so the first case has to exclude it explicitly. The
    // second may start from -1, because FindObjectReferenceField puts in the real offset.
    if (managed == scriptTable && offset != -1 && kind != kBindingUnbound)
        entries.push_back(entry);
    else if (scriptTable && managed && topLevel && FindObjectReferenceField(managedClass, name, entry))
        entries.push_back(entry);

    // Children are visited even when the field itself has no entry: a struct is not bindable, but
    // floats inside it can be.
    for (TypeTreeIterator child = field.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CollectBindableFields(child, managedClass, false, state, entries);
}

// A custom curve carries its customType as kind, so what is none of the built-in kinds is taken to
// have a customBinding.
bool IsCustomKind(int32_t kind)
{
    return kind != kBindingUnbound && kind != kBindingFloat && kind != kBindingBool &&
           kind != kBindingGameObjectActive && kind != kBindingScriptObjectReference;
}

// 0.001 itself and NaN give false; 0.002 and -0.5 give true, so a value rising from 0 to 1 turns
// on almost at once.
bool FloatToBool(float value)
{
    return value > 0.001f || value < -0.001f;
}

// The first behaviour of the game object with a managed instance whose class is the script's class or
// derives from it; null when the binding names no script.
MonoBehaviour* FindBoundScriptBehaviour(GameObject& gameObject, const GenericBinding& binding)
{
    MonoScript* script = DereferenceScriptPPtr(PPtr<MonoScript>(binding.script.GetInstanceID()));
    zm::ClassRecord* scriptClass = script != nullptr ? script->GetClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(kClassMonoBehaviour))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        // Without an instance there is no memory to bind to, so such a behaviour is passed over
        // and the search goes on.
        if (behaviour.GetInstance() != nullptr && behaviour.GetClass() != nullptr &&
            IsScriptingSubclassOf(behaviour.GetClass(), scriptClass))
            return &behaviour;
    }
    return nullptr;
}

int LookUpBindingTable(const BindingTable& table, const GenericBinding& binding, Object& target, void* base,
                       GenericBoundCurve& bound)
{
    const BindingTableEntry* entry = table.Find(binding.attribute);
    if (entry == nullptr)
    {
        bound.kind = kBindingUnbound;
        return kBoundTypeNone;
    }
    // The curve's sort must fit the entry: a float curve on an object reference field stays
    // unbound, since writing a number there would overwrite a managed pointer. For a reference
    // curve the result is the class ID of the field's type.
    int type = kBoundTypeNone;
    if (binding.isPPtrCurve == 0)
        type = entry->kind == kBindingBool ? kBoundTypeBool : entry->kind == kBindingFloat ? kBoundTypeFloat : type;
    else if (entry->kind == kBindingScriptObjectReference)
        type = entry->classID;
    if (type == kBoundTypeNone)
    {
        bound.targetObject = nullptr;
        bound.valueAddress = nullptr;
        bound.kind = kBindingUnbound;
        return kBoundTypeNone;
    }
    // For scripts base and target differ: the offset counts from the managed instance, while
    // targetObject is the behaviour that owns it.
    bound.targetObject = &target;
    bound.valueAddress = static_cast<char*>(base) + entry->offset;
    bound.kind = entry->kind;
    return type;
}

int BindScriptCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                    GenericBoundCurve& bound)
{
    MonoBehaviour* behaviour = FindBoundScriptBehaviour(transform.GetGameObject(), binding);
    if (behaviour == nullptr)
    {
        bound.kind = kBindingUnbound;
        return kBoundTypeNone;
    }
    void* instance = behaviour->GetInstance();
    // Keyed by the behaviour's own class, not the script class named in the binding, because a
    // derived class can have fields of its own.
    const BindingTable& table = cache.GetScriptTable(behaviour->GetClass(), *behaviour);
    return LookUpBindingTable(table, binding, *behaviour, instance, bound);
}

int BindComponentCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                       GenericBoundCurve& bound)
{
    // Class IDs come from files: one beyond the table slots binds nothing.
    if (binding.classID >= kBindingClassSlotCount)
        return kBoundTypeNone;
    Component* component = transform.GetGameObject().FindComponentDerivedFrom(binding.classID);
    if (component == nullptr)
        return kBoundTypeNone;
    const BindingTable& table = cache.GetClassTable(binding.classID, *component);
    return LookUpBindingTable(table, binding, *component, component, bound);
}

// Nothing is written to bound until the custom binding has accepted the attribute. What is then in
// attached.attribute becomes customAttribute and is handed back on later reads and writes.
int BindCustomCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                    GenericBoundCurve& bound)
{
    GameObject& gameObject = transform.GetGameObject();
    Object* target = binding.classID == kClassMonoBehaviour ? FindBoundScriptBehaviour(gameObject, binding)
                                                            : gameObject.FindComponentDerivedFrom(binding.classID);
    const IAnimationBinding* custom = cache.GetCustomBinding(binding.customType);
    if (target == nullptr || custom == nullptr)
        return kBoundTypeNone;
    BoundCurve attached = {target, 0};
    const int type = custom->BindValue(binding.attribute, attached);
    // Custom bindings answer 0 for a key they cannot bind.
    if (type == 0 || type == kBoundTypeNone)
        return kBoundTypeNone;
    bound.valueAddress = nullptr;
    bound.kind = binding.customType;
    bound.customBinding = custom;
    bound.targetObject = target;
    bound.customAttribute = attached.attribute;
    return type;
}

BoundCurve CustomBoundCurve(const GenericBoundCurve& bound)
{
    return {bound.targetObject, bound.customAttribute};
}
} // namespace

// Needs the entries sorted by hash. On equal hashes the first entry wins, which, through the
// stable sort in BuildBindingTable, is the one collected first.
const BindingTableEntry* BindingTable::Find(uint32_t attribute) const
{
    const BindingTableEntry* found =
        std::lower_bound(entries.begin(), entries.end(), attribute,
                         [](const BindingTableEntry& entry, uint32_t hash) { return entry.attribute < hash; });
    return found != entries.end() && found->attribute == attribute ? found : nullptr;
}

// managedClass must be set before the call, since it decides between script and class table. The
// walk starts at the root's children, so paths leave out the root's name. The type tree is
// temporary; hashes, offsets, kinds and class IDs are what remains.
void BuildBindingTable(BindingTable& table, Object& object)
{
    TypeTree layout(kMemTempAlloc);
    GenerateObjectTypeTree(object, layout, 0);
    table.entries.clear();
    for (TypeTreeIterator field = layout.Root().FirstChild(); !field.IsEnd(); field = field.NextSibling())
        CollectBindableFields(field, table.managedClass, true, Crc32Begin(), table.entries);
    std::stable_sort(table.entries.begin(), table.entries.end(),
                     [](const BindingTableEntry& a, const BindingTableEntry& b) { return a.attribute < b.attribute; });
}

AnimationBindingCache::AnimationBindingCache() : m_IsActiveHash(kinemot::HashName("m_IsActive")) {}

AnimationBindingCache::~AnimationBindingCache()
{
    for (BindingTable*& table : m_ClassTables)
        if (table != nullptr)
            ZentuDelete(table, kMemAnimation);
    ClearScriptBindingTables();
}

// Stores the pointer without taking ownership: the destructor does not delete it, so it must stay
// valid while it is registered. A second registration for a type replaces the first.
bool AnimationBindingCache::RegisterCustomBinding(int, int customType, const IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingSlotCount)
        return false;
    m_CustomBindings[customType] = binding;
    return true;
}

void AnimationBindingCache::UnregisterCustomBinding(int customType)
{
    if (customType >= 0 && customType < kCustomBindingSlotCount)
        m_CustomBindings[customType] = nullptr;
}

const IAnimationBinding* AnimationBindingCache::GetCustomBinding(int customType) const
{
    if (customType < 0 || customType >= kCustomBindingSlotCount)
        return nullptr;
    return m_CustomBindings[customType];
}

// classID is a direct index, so it must lie below kBindingClassSlotCount; BindComponentCurve
// checks this beforehand. The first component passed supplies the layout, and later calls for that
// ID return the stored table.
const BindingTable& AnimationBindingCache::GetClassTable(int classID, Object& component)
{
    BindingTable*& table = m_ClassTables[classID];
    if (table == nullptr)
    {
        table = ZentuNew<BindingTable>(kMemAnimation);
        table->classID = classID;
        BuildBindingTable(*table, component);
    }
    return *table;
}

// Tables are allocated one by one, so a returned reference survives growth of m_ScriptTables. It
// ends with ClearScriptBindingTables; a bound curve keeps an address, not the table.
const BindingTable& AnimationBindingCache::GetScriptTable(zm::ClassRecord* managedClass, Object& behaviour)
{
    for (BindingTable* table : m_ScriptTables)
        if (table->managedClass == managedClass)
            return *table;
    BindingTable* table = ZentuNew<BindingTable>(kMemAnimation);
    table->managedClass = managedClass;
    table->classID = kClassMonoBehaviour;
    BuildBindingTable(*table, behaviour);
    m_ScriptTables.push_back(table);
    return *table;
}

void AnimationBindingCache::ClearScriptBindingTables()
{
    for (BindingTable* table : m_ScriptTables)
        ZentuDelete(table, kMemAnimation);
    m_ScriptTables.clear();
}

AnimationBindingCache* GetAnimationBindingCache()
{
    return s_AnimationBindingCache;
}

// Managed classes change layout only when scripts are reloaded, which happens between scenes.
void CreateAnimationBindingCache()
{
    // A second call must not register the callback twice.
    if (s_AnimationBindingCache != nullptr)
        return;
    s_AnimationBindingCache = ZentuNew<AnimationBindingCache>(kMemAnimation);
    GetGlobalCallbacks().afterSceneUnloaded.Register(&ClearScriptBindingTablesCallback);
}

void DestroyAnimationBindingCache()
{
    if (s_AnimationBindingCache == nullptr)
        return;
    GetGlobalCallbacks().afterSceneUnloaded.Unregister(&ClearScriptBindingTablesCallback);
    ZentuDelete(s_AnimationBindingCache, kMemAnimation);
    s_AnimationBindingCache = nullptr;
}

int BindFloatCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                   GenericBoundCurve& bound)
{
    // A custom type takes precedence over the class, so even a behaviour or game object binding
    // with one goes to BindCustomCurve.
    if (binding.customType != 0)
        return BindCustomCurve(cache, binding, transform, bound);
    switch (binding.classID)
    {
    case kClassMonoBehaviour:
        return BindScriptCurve(cache, binding, transform, bound);
    case kClassAnimator:
        // An animator parameter: the animator reads the value itself.
        return kBoundTypeFloat;
    case kClassGameObject:
        // The root's own active state is never animated: that would switch the animator off.
        if (binding.attribute != cache.GetIsActiveHash() || binding.path == 0)
            return kBoundTypeNone;
        bound.kind = kBindingGameObjectActive;
        bound.targetObject = &transform.GetGameObject();
        return kBoundTypeBool;
    default:
        return BindComponentCurve(cache, binding, transform, bound);
    }
}

int BindObjectReferenceCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                             GenericBoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustomCurve(cache, binding, transform, bound);
    if (binding.classID == kClassMonoBehaviour)
        return BindScriptCurve(cache, binding, transform, bound);
    // Class tables get no entries for object references, so a native component's reference can be
    // bound through a custom type alone.
    return kBoundTypeNone;
}

// Bools come out as 1 or 0, like float values. An unbound curve or an object reference reads as 0.
float GetBoundFloatValue(const GenericBoundCurve& bound)
{
    switch (bound.kind)
    {
    case kBindingFloat:
        return *static_cast<const float*>(bound.valueAddress);
    case kBindingBool:
        return *static_cast<const uint8_t*>(bound.valueAddress) != 0 ? 1.0f : 0.0f;
    case kBindingGameObjectActive:
        return static_cast<GameObject*>(bound.targetObject)->IsActive() ? 1.0f : 0.0f;
    default:
        return IsCustomKind(bound.kind) ? bound.customBinding->GetFloatValue(CustomBoundCurve(bound)) : 0.0f;
    }
}

// For a bool, true means that the stored byte changed. The game object and custom cases return
// false whatever happened, so false does not prove that the value stayed the same.
bool SetBoundNonFloatValue(const GenericBoundCurve& bound, float value)
{
    switch (bound.kind)
    {
    case kBindingFloat:
        return SetBoundFloatValue(bound, value);
    case kBindingBool:
    {
        uint8_t& stored = *static_cast<uint8_t*>(bound.valueAddress);
        // Stored 0 and value 0.5 give 1 and true; a following 0.7 gives 1 again and false.
        const uint8_t next = FloatToBool(value) ? 1 : 0;
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    case kBindingGameObjectActive:
        static_cast<GameObject*>(bound.targetObject)->SetActive(FloatToBool(value));
        return false;
    default:
        if (IsCustomKind(bound.kind))
            bound.customBinding->SetFloatValue(CustomBoundCurve(bound), value);
        return false;
    }
}

int GetBoundObjectReferenceValue(const GenericBoundCurve& bound)
{
    // The field holds a wrapper pointer, not an ID, so the ID is taken from the wrapper.
    if (bound.kind == kBindingScriptObjectReference)
        return GetInstanceIDFromWrapper(*static_cast<System::Object* const*>(bound.valueAddress));
    if (IsCustomKind(bound.kind))
        return bound.customBinding->GetObjectReferenceValue(CustomBoundCurve(bound));
    return 0;
}

bool SetBoundObjectReferenceValue(const GenericBoundCurve& bound, int instanceID)
{
    if (bound.kind == kBindingScriptObjectReference)
    {
        System::Object*& stored = *static_cast<System::Object**>(bound.valueAddress);
        System::Object* wrapper = ScriptingWrapperForInstanceID(instanceID);
        // Change is judged by comparing wrapper pointers, not instance IDs.
        const bool changed = stored != wrapper;
        stored = wrapper;
        return changed;
    }
    if (IsCustomKind(bound.kind))
        bound.customBinding->SetObjectReferenceValue(CustomBoundCurve(bound), instanceID);
    return false;
}
