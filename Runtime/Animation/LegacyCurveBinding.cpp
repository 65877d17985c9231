/*
 * Binds legacy animation curves to the memory or setter they drive, and writes float values
 * through the result. Keys are hashed, then inserted into a set that numbers them densely;
 * BindLegacyCurves resolves each key from path to transform to target object, and BindLegacyCurve
 * turns the attribute into a value and a packed code. SetLegacyBoundFloat later unpacks that code
 * to choose how to write. The binder caches class layouts between bindings, and material writes go
 * through a separately registered target.
 */
#include "Runtime/Animation/LegacyCurveBinding.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Meshes/SkinnedMeshBlendShapeAccess.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Renderer/Renderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// The sampler writes a transform's local values in place and announces the change once per sample, so
// binding hands out their addresses.
struct LegacyTransformValues : Transform
{
    // Naming the member through the derived struct is the form that protected access requires. The
    // result is still a pointer to a member of Transform, so it applies to a plain Transform
    // without a cast.
    static Vector3f* Position(Transform& transform) { return &(transform.*(&LegacyTransformValues::m_LocalPosition)); }
    static Quaternionf* Rotation(Transform& transform)
    {
        return &(transform.*(&LegacyTransformValues::m_LocalRotation));
    }
    static Vector3f* Scale(Transform& transform) { return &(transform.*(&LegacyTransformValues::m_LocalScale)); }
};

constexpr uint32_t kLegacyBoolAsByteMetaFlag = 0x100;
// Set in a field's byte offset when the offset counts from the managed object instead of the
// native one.
constexpr uint32_t kLegacyManagedOffsetBit = 0x80000000u;

LegacyCurveBinder* s_LegacyCurveBinder;
ILegacyMaterialTarget* s_LegacyMaterialTarget;

void CreateLegacyCurveBinder(void*)
{
    // Reached from the start-up callback and from GetLegacyCurveBinder; whichever comes first
    // creates the binder and the other finds it.
    if (s_LegacyCurveBinder == nullptr)
        s_LegacyCurveBinder = ZentuNew<LegacyCurveBinder>(kMemAnimation);
}
void DestroyLegacyCurveBinder(void*)
{
    ZentuDelete(s_LegacyCurveBinder, kMemAnimation);
    s_LegacyCurveBinder = nullptr;
}
const InitCleanupRegistration s_LegacyCurveBinderRegistration(&CreateLegacyCurveBinder, &DestroyLegacyCurveBinder);

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// All scripts share one class ID, so the script's instance ID tells them apart. If the object
// carries the same script twice, the first in component order is taken.
MonoBehaviour* FindScriptBehaviour(GameObject& gameObject, int32_t scriptInstanceID)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetClassIDVirtual() != kClassMonoBehaviour)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetScript().GetInstanceID() == scriptInstanceID)
            return &behaviour;
    }
    return nullptr;
}

Object* FindLegacyCurveTarget(Transform& transform, const LegacyCurveKey& key)
{
    GameObject& gameObject = transform.GetGameObject();
    switch (key.classID)
    {
    case kClassGameObject:
        return &gameObject;
    case kClassMaterial:
        // A material is not a component, so the renderer stands in as the target and the attribute
        // later names the slot and property.
        return gameObject.FindComponentDerivedFrom(kClassRenderer);
    case kClassMonoBehaviour:
        return FindScriptBehaviour(gameObject, key.scriptInstanceID);
    default:
        return gameObject.FindComponentDerivedFrom(key.classID);
    }
}

// "[N]." slot prefix, property name, optional "." component text.
bool BindMaterialAttribute(const char* attribute, void*& value, uint32_t& code)
{
    // Example: "[2]._Color.g" gives slot 2, property "_Color" and vector component 1. Without a
    // bracket the slot is 0, and without component text the property is a plain float.
    long slot = 0;
    const char* name = attribute;
    if (attribute[0] == '[')
    {
        slot = std::strtol(attribute + 1, nullptr, 10);
        const char* dot = std::strchr(attribute + 1, '.');
        if (dot == nullptr)
            return false;
        name = dot + 1;
    }
    const char* nameEnd = std::strchr(name, '.');
    const size_t nameLength = nameEnd != nullptr ? size_t(nameEnd - name) : std::strlen(name);
    char propertyName[256];
    // A name of 256 characters or more is refused, which leaves room for the terminating zero.
    if (nameLength >= sizeof(propertyName))
        return false;
    std::memcpy(propertyName, name, nameLength);
    propertyName[nameLength] = '\0';
    // Cut to 24 bits, the room the packed code has between the kind and the component.
    const uint32_t propertyID = uint32_t(FastPropertyName::NameToID(propertyName)) & 0xFFFFFF;

    uint32_t kind = kLegacyBindingMaterialFloat;
    uint32_t component = 0;
    if (nameEnd != nullptr)
    {
        const char* text = nameEnd + 1;
        // The first letter after the dot picks the kind, but for scale and offset the axis is the
        // attribute's last letter.
        const char lastOfAttribute = attribute[std::strlen(attribute) - 1];
        switch (text[0])
        {
        case 'x':
            kind = kLegacyBindingMaterialVectorComponent;
            component = 0;
            break;
        case 'y':
        case 'g':
            kind = kLegacyBindingMaterialVectorComponent;
            component = 1;
            break;
        case 'z':
        case 'b':
            kind = kLegacyBindingMaterialVectorComponent;
            component = 2;
            break;
        case 'w':
        case 'a':
            kind = kLegacyBindingMaterialVectorComponent;
            component = 3;
            break;
        case 'r':
            if (text[1] != '\0')
                return false;
            kind = kLegacyBindingMaterialVectorComponent;
            component = 0;
            break;
        case 's':
            // Scale and offset share one four-part value: scale x and y are 0 and 1, offset x and
            // y are 2 and 3. So "_MainTex.offset.y" gives component 3.
            kind = kLegacyBindingMaterialScaleOffsetComponent;
            component = lastOfAttribute == 'x' ? 0 : 1;
            break;
        case 'o':
            kind = kLegacyBindingMaterialScaleOffsetComponent;
            component = lastOfAttribute == 'x' ? 2 : 3;
            break;
        default:
            return false;
        }
    }
    // The value carries the slot number, not an address, so slot 0 is a null value on a successful
    // binding. Code must not take a null value as unbound.
    value = reinterpret_cast<void*>(intptr_t(slot));
    // Kind in bits 0-3, property in bits 4-27, component from bit 28; SetLegacyBoundFloat takes it
    // apart the same way.
    code = kind | propertyID << 4 | component << 28;
    return true;
}

bool BindSerializedField(LegacyCurveBinder& binder, int classID, Object& target, const char* attribute, void*& value,
                         uint32_t& code)
{
    // Declared outside the branch because the field iterator below reads from it until the
    // function ends.
    TypeTree scriptLayout(kMemAnimation);
    const TypeTree* layout;
    if (classID == kClassMonoBehaviour)
    {
        // Built anew for each binding: scripts share a class ID but differ in their fields, so a
        // cache by class would mix up their layouts.
        GenerateObjectTypeTree(target, scriptLayout, 0);
        layout = &scriptLayout;
    }
    else
        layout = &binder.GetClassLayout(target);

    const TypeTreeIterator field = layout->Root().FindDescendant(attribute);
    // The -1 test has to precede the managed-bit test, since -1 as an unsigned offset has that top
    // bit set too.
    if (field.IsEnd() || field.GetByteOffset() == -1)
        return false;
    const char* typeName = field.TypeName();
    uint32_t kind = kLegacyBindingNone;
    if (std::strcmp(typeName, "float") == 0)
        kind = kLegacyBindingFloat;
    else if (std::strcmp(typeName, "bool") == 0)
        kind = kLegacyBindingBool;
    else if (std::strcmp(typeName, "UInt8") == 0 && (field.Node().m_MetaFlag & kLegacyBoolAsByteMetaFlag) != 0)
        kind = kLegacyBindingBool;
    else if (std::strcmp(typeName, "PPtr<Material>") == 0)
        kind = kLegacyBindingMaterialReference;
    else if (std::strcmp(typeName, "PPtr<Sprite>") == 0)
        kind = kLegacyBindingSpriteReference;
    // Other field types cannot be driven by a curve and are refused even though the field exists.
    if (kind == kLegacyBindingNone)
        return false;

    const uint32_t offset = uint32_t(field.GetByteOffset());
    char* base = reinterpret_cast<char*>(&target);
    if ((offset & kLegacyManagedOffsetBit) != 0)
    {
        // Managed fields live in the scripting object; an offset of 0x80000010 means 0x10 bytes
        // into it. Without a cached object there is no address to hand out.
        base = static_cast<char*>(target.GetCachedScriptingObject());
        if (base == nullptr)
            return false;
    }
    value = base + (offset & ~kLegacyManagedOffsetBit);
    code = kind;
    return true;
}

// Marks the outermost marked transforms below (and including) transform, depth first.
void CollectAnimatedTransforms(Transform& transform, const std::unordered_set<Transform*>& marked,
                               dynamic_array<Transform*>& out)
{
    if (marked.count(&transform) != 0)
    {
        out.push_back(&transform);
        // Stops at the first marked transform of a branch: with Hips and its descendant Spine both
        // marked, only Hips is listed.
        return;
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        CollectAnimatedTransforms(transform.GetChild(i), marked, out);
}
} // namespace

uint32_t ElfHash(const char* text)
{
    uint32_t x = 0;
    for (const signed char* b = reinterpret_cast<const signed char*>(text); *b != 0; ++b)
    {
        // Bytes are sign-extended, so 0xE9 adds 0xFFFFFFE9. Reading them as unsigned would change
        // the hashes of texts outside ASCII. For "ab" the state goes from 0x61 to 0x672.
        x = (x << 4) + uint32_t(int32_t(*b));
        // Folding the top four bits back and clearing them keeps the state below 2^28, so the next
        // shift loses nothing.
        const uint32_t g = x & 0xF0000000u;
        x ^= g >> 24;
        x &= ~g;
    }
    return x;
}

void HashLegacyCurveKey(LegacyCurveKey& key)
{
    // Class and script are left out of the hash; keys that differ only there collide and are
    // separated by LegacyCurveKeyEqual. An empty path with attribute "ab" gives 0 ^ 4 ^ 0x672 =
    // 0x676.
    const uint32_t hash = ElfHash(key.path) ^ 4u ^ ElfHash(key.attribute);
    // Hashes 0 and 1 are reserved for the set's empty and deleted markers, so real keys are moved
    // up to 2.
    key.hash = hash < 2 ? 2 : hash;
}

bool LegacyCurveKeyEqual::operator()(const LegacyCurveKey& a, const LegacyCurveKey& b) const
{
    if (a.hash != b.hash)
        return false;
    // The marker keys (hashes 0 and 1) carry no texts.
    if (a.hash < 2)
        return true;
    return a.classID == b.classID && a.scriptInstanceID == b.scriptInstanceID && std::strcmp(a.path, b.path) == 0 &&
           std::strcmp(a.attribute, b.attribute) == 0;
}

void InitLegacyCurveKeySet(LegacyCurveKeySet& set, size_t expectedKeys)
{
    LegacyCurveKey empty;
    empty.hash = 0;
    LegacyCurveKey deleted;
    deleted.hash = 1;
    // The markers are set before the resize, because the set fills its free buckets with the empty
    // key.
    set.set_empty_key(empty);
    set.set_deleted_key(deleted);
    set.resize(expectedKeys);
}

bool InsertLegacyCurveKey(LegacyCurveKeySet& set, LegacyCurveKey& key)
{
    // The key must already be hashed. A new key gets the current count as its index; a duplicate
    // leaves the set unchanged, takes over the stored index and returns false. With three keys
    // stored, a fourth gets 3, and repeating the first gives 0.
    key.index = int32_t(set.size());
    const std::pair<LegacyCurveKeySet::iterator, bool> result = set.insert(key);
    key.index = result.first->index;
    return result.second;
}

int32_t FindLegacyCurveKey(const LegacyCurveKeySet& set, const LegacyCurveKey& key)
{
    const LegacyCurveKeySet::const_iterator found = set.find(key);
    return found == set.end() ? -1 : found->index;
}

LegacyCurveBinder::~LegacyCurveBinder()
{
    // The cache owns its trees through plain pointers, so they are freed here.
    for (CachedLayout& layout : m_Layouts)
        ZentuDelete(layout.tree, kMemAnimation);
}

const TypeTree& LegacyCurveBinder::GetClassLayout(Object& target)
{
    // Keyed by the target's actual class, which may be derived from the one the curve names. The
    // first object seen of a class supplies the layout for later ones.
    const int32_t classID = target.GetClassIDVirtual();
    for (const CachedLayout& layout : m_Layouts)
        if (layout.classID == classID)
            return *layout.tree;
    TypeTree* tree = ZentuNew<TypeTree>(kMemAnimation, kMemAnimation);
    GenerateObjectTypeTree(target, *tree, 0);
    // The entry holds a pointer, so references returned earlier stay valid when the array grows.
    m_Layouts.push_back(CachedLayout{classID, tree});
    return *tree;
}

LegacyCurveBinder& GetLegacyCurveBinder()
{
    CreateLegacyCurveBinder(nullptr);
    return *s_LegacyCurveBinder;
}

bool BindLegacyCurve(LegacyCurveBinder& binder, int classID, Object& target, const char* attribute, void*& value,
                     uint32_t& code)
{
    // Cleared first, so a failed binding leaves null and 0. Special attributes are tried before
    // the general lookup of serialized fields, which also serves transform attributes not matched
    // whole here.
    value = nullptr;
    code = 0;
    if (classID == kClassTransform)
    {
        Transform& transform = static_cast<Transform&>(target);
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            value = LegacyTransformValues::Position(transform);
            code = kLegacyBindingPosition;
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            value = LegacyTransformValues::Rotation(transform);
            code = kLegacyBindingRotation;
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            value = LegacyTransformValues::Scale(transform);
            code = kLegacyBindingScale;
            return true;
        }
    }
    else if (classID == kClassGameObject && std::strcmp(attribute, "m_IsActive") == 0)
    {
        value = &target;
        code = kLegacyBindingGameObjectActive;
        return true;
    }
    else if (classID == kClassMaterial)
    {
        if (BindMaterialAttribute(attribute, value, code))
            return true;
        value = nullptr;
        code = 0;
        // Ends here instead of trying serialized fields, since the target is the renderer and its
        // fields are not the material's.
        return false;
    }
    else if (classID == kClassSkinnedMeshRenderer && StartsWith(attribute, "blendShape."))
    {
        const SkinnedMeshBlendShapeAccess* access = GetSkinnedMeshBlendShapeAccess();
        // 11 is the length of "blendShape."; the rest is the channel name. Without access or a
        // matching channel, the attribute falls through to the serialized fields.
        const int channel = access != nullptr ? access->findChannelIndex(target, attribute + 11) : -1;
        if (channel >= 0)
        {
            value = &target;
            // The channel sits above the four kind bits, so channel 3 adds 0x30.
            code = kLegacyBindingBlendShape | uint32_t(channel) << 4;
            return true;
        }
    }
    if (BindSerializedField(binder, classID, target, attribute, value, code))
        return true;
    value = nullptr;
    code = 0;
    return false;
}

void BindLegacyCurves(LegacyCurveBinder& binder, const LegacyCurveKeySet& keys, Transform& root,
                      dynamic_array<LegacyBoundCurve>& bound, dynamic_array<Transform*>& animatedTransforms,
                      int32_t& changeMask)
{
    // One entry per key, placed by key index and not by iteration order. This relies on the
    // indices running from 0 to size - 1, as InsertLegacyCurveKey assigns them while nothing is
    // erased.
    bound.resize_uninitialized(keys.size());
    animatedTransforms.clear();
    changeMask = 0;
    std::unordered_set<Transform*> marked;

    for (const LegacyCurveKey& key : keys)
    {
        LegacyBoundCurve& entry = bound[size_t(key.index)];
        // The array starts uninitialised, so the entry is reset before the first continue; a curve
        // that finds no target keeps this default entry and the other indices stay aligned.
        entry = LegacyBoundCurve();
        Transform* transform = key.path[0] == '\0' ? &root : root.FindDescendantByPath(key.path, false);
        if (transform == nullptr)
            continue;
        Object* target = FindLegacyCurveTarget(*transform, key);
        if (target == nullptr)
            continue;
        void* value;
        uint32_t code;
        if (!BindLegacyCurve(binder, key.classID, *target, key.attribute, value, code))
            continue;
        if (key.classID == kClassTransform)
        {
            marked.insert(static_cast<Transform*>(target));
            // A prefix test, so a bound attribute with more text after the name, such as
            // "m_LocalRotation.x", sets the same bit.
            if (StartsWith(key.attribute, "m_LocalRotation"))
                changeMask |= kLegacyChangedRotation;
            else if (StartsWith(key.attribute, "m_LocalPosition"))
                changeMask |= kLegacyChangedPosition;
            else if (StartsWith(key.attribute, "m_LocalScale"))
                changeMask |= kLegacyChangedScale;
        }
        entry.targetInstanceID = target->GetInstanceID();
        entry.value = value;
        entry.code = code;
        entry.target = target;
    }
    // Runs after all keys, because the outermost transforms are known only once every mark is set.
    if (!marked.empty())
        CollectAnimatedTransforms(root, marked, animatedTransforms);
}

void CompactBoundCurves(const LegacyCurveKeySet&, dynamic_array<LegacyBoundCurve>&) {}

bool SetLegacyBoundFloat(const LegacyBoundCurve& bound, float value)
{
    const uint32_t kind = LegacyBindingKindOf(bound.code);
    switch (kind)
    {
    case kLegacyBindingFloat:
        *static_cast<float*>(bound.value) = value;
        return true;
    // Written as one byte. Values within 0.001 of zero count as false: 0.0005 gives 0, while -0.5
    // gives 1.
    case kLegacyBindingBool:
        *static_cast<uint8_t*>(bound.value) = (value > 0.001f || value < -0.001f) ? 1 : 0;
        return true;
    case kLegacyBindingBlendShape:
    {
        const SkinnedMeshBlendShapeAccess* access = GetSkinnedMeshBlendShapeAccess();
        if (access == nullptr)
            return false;
        // The whole code above the kind bits is the channel, with no component field as in
        // material codes.
        access->setWeight(*bound.target, int(bound.code >> 4), value);
        return true;
    }
    case kLegacyBindingGameObjectActive:
        static_cast<GameObject*>(bound.target)->SetActive(value > 0.001f || value < -0.001f);
        return true;
    case kLegacyBindingMaterialFloat:
    case kLegacyBindingMaterialVectorComponent:
    case kLegacyBindingMaterialScaleOffsetComponent:
    {
        Renderer* renderer = static_cast<Renderer*>(bound.target);
        const intptr_t slot = reinterpret_cast<intptr_t>(bound.value);
        // The slot is checked at each write and not when binding, as the renderer's material count
        // can change in between. With no registered target, material curves report failure.
        if (slot < 0 || slot >= renderer->GetMaterialCount() || s_LegacyMaterialTarget == nullptr)
            return false;
        const int propertyID = int((bound.code >> 4) & 0xFFFFFF);
        const int component = int((bound.code >> 28) & 3);
        if (kind == kLegacyBindingMaterialFloat)
            return s_LegacyMaterialTarget->SetFloat(*renderer, int(slot), propertyID, value);
        if (kind == kLegacyBindingMaterialVectorComponent)
            return s_LegacyMaterialTarget->SetColorComponent(*renderer, int(slot), propertyID, component, value);
        return s_LegacyMaterialTarget->SetTextureScaleOffsetComponent(*renderer, int(slot), propertyID, component,
                                                                      value);
    }
    // Whole positions, rotations, scales and object references cannot be set from one float, so
    // they return false.
    default:
        return false;
    }
}

void SetLegacyMaterialTarget(ILegacyMaterialTarget* target)
{
    // Kept as a plain pointer and not freed here, so the target must outlive its registration;
    // passing null unregisters it.
    s_LegacyMaterialTarget = target;
}
ILegacyMaterialTarget* GetLegacyMaterialTarget()
{
    return s_LegacyMaterialTarget;
}
