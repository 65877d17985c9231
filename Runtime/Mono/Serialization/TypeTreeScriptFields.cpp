// The type-tree bodies of script-field commands: the nodes that describe each field inside the
// behaviour's "Base" node. The shapes are those of ScriptFieldShapes.h, which the type-tree-driven read
// looks for; sizes and alignment marks follow the stream layout of TransferScriptFields.h, so that a
// stored tree steps over streamed data exactly.
#include "Runtime/Mono/Serialization/ScriptFieldShapes.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Persistence/AssetFileFormat.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"

namespace
{
// The cast is unchecked: whoever runs kTypeTreeScriptFieldKind must pass a TypeTreeBuilder as the
// transfer, as TransferScriptFields at the end does with &builder.
TypeTreeBuilder& Builder(SerializationCommandContext& context)
{
    return *static_cast<TypeTreeBuilder*>(context.transfer);
}

// The value's address inside the instance, for the node's byte offset; null without an instance.
const void* ValueAddress(const SerializationCommand& command, const SerializationCommandContext& context)
{
    return context.instance != nullptr ? ScriptFieldAddress(command, context) : nullptr;
}

// Null stays null when an offset is added. Without the test a missing instance would turn into a
// small bogus address, such as 12 for the second vector of a bounds value.
const char* At(const void* base, uint32_t offset)
{
    return base != nullptr ? static_cast<const char*>(base) + offset : nullptr;
}

// A node without children, so its size is stated and not left to child nodes. SetByteSize acts on
// the node just entered and therefore has to come before LeaveField. The size is the stored one in
// bytes: 1 for a string's character, 8 for a path ID.
void Leaf(TypeTreeBuilder& builder, const char* name, const char* typeName, int32_t size, const void* address,
          uint32_t metaFlags)
{
    builder.EnterField(name, typeName, address, metaFlags);
    builder.SetByteSize(size);
    builder.LeaveField();
}

// Turns one entry of the shape table into a node with a child per component. Components are
// described as 4 bytes here whatever their type name, so a shape with components of another size
// cannot go through this function. The caller's meta flags and the shape's own are combined on the
// outer node; the children get the shape's component flags alone.
void DescribeStruct(TypeTreeBuilder& builder, const ScriptStructShape& shape, const char* name, const void* address,
                    uint32_t metaFlags)
{
    builder.EnterField(name, shape.typeName, address, metaFlags | shape.nodeMetaFlags);
    // A shape of version 1 leaves the node's version as EnterField set it up.
    if (shape.version != 1)
        builder.SetVersion(shape.version);
    for (uint32_t i = 0; i < shape.componentCount; ++i)
        Leaf(builder, shape.components[i].name, shape.componentType, 4, At(address, shape.components[i].offset),
             shape.componentMetaFlags);
    builder.LeaveField();
}

// Sixteen floats, 64 bytes. Name and offset are both looked up with the same index, so each name
// stays tied to its own float and nothing here assumes that the names run in memory order.
void DescribeMatrix(TypeTreeBuilder& builder, const char* name, const void* address, uint32_t metaFlags)
{
    builder.EnterField(name, "Matrix4x4f", address, metaFlags);
    for (int i = 0; i < 16; ++i)
        Leaf(builder, kScriptMatrixComponentNames[i], "float", 4, At(address, ScriptMatrixComponentOffset(i)), 0);
    builder.LeaveField();
}

// Two three-float vectors back to back: the second starts at byte 12, after 3 x 4 bytes. The shape
// pointer is dereferenced unchecked, so the table must keep an entry for kScriptValueVector3.
void DescribeBounds(TypeTreeBuilder& builder, const char* name, const void* address, uint32_t metaFlags)
{
    const ScriptStructShape& vector = *GetScriptStructShape(kScriptValueVector3);
    builder.EnterField(name, "AABB", address, metaFlags);
    DescribeStruct(builder, vector, "m_Center", address, 0);
    DescribeStruct(builder, vector, "m_Extent", At(address, 12), 0);
    builder.LeaveField();
}

// The alignment mark is set after the characters but inside the string's node, so it belongs to
// the string's shape and applies to strings inside arrays as well. Five characters take 4 bytes of
// count, 5 of text and 3 of padding, 12 in all. The character node has no address, since one node
// stands for all characters.
void DescribeString(TypeTreeBuilder& builder, const char* name, const void* address, uint32_t metaFlags)
{
    builder.EnterField(name, "string", address, metaFlags);
    builder.EnterArray("Array", "Array", nullptr, kMetaHidden);
    Leaf(builder, "data", "char", 1, nullptr, 0);
    builder.LeaveArray();
    builder.Align();
    builder.LeaveField();
}

// A reference is described as 12 stored bytes, file ID (4) before path ID (8), whatever the field
// occupies in the instance; hence the null addresses of both children. The class affects the type
// name only. For an array of references it is the same command.valueClass, so each element node
// names the class too.
void DescribeReference(TypeTreeBuilder& builder, const char* name, zm::ClassRecord* klass, const void* address,
                       uint32_t metaFlags)
{
    EngineString typeName = MakeScriptPPtrTypeName(klass);
    builder.EnterField(name, typeName.c_str(), address, metaFlags);
    Leaf(builder, "m_FileID", "int", 4, nullptr, kMetaHidden);
    Leaf(builder, "m_PathID", "SInt64", 8, nullptr, kMetaHidden);
    builder.LeaveField();
}

// A key is four floats, 16 bytes, and the two infinity values follow the key array. With the int32
// count in front, a curve of 3 keys is stepped over as 4 + 3 x 16 + 2 x 4 = 60 bytes. The nodes
// must stay in this order, because a stored tree walks the data in node order.
void DescribeCurve(TypeTreeBuilder& builder, const char* name, uint32_t metaFlags)
{
    builder.EnterField(name, "AnimationCurve", nullptr, metaFlags);
    builder.SetVersion(2);
    builder.EnterField("m_Curve", "vector", nullptr, kMetaHidden);
    builder.EnterArray("Array", "Array", nullptr, 0);
    builder.EnterField("data", "Keyframe", nullptr, 0);
    for (const char* component : {"time", "value", "inSlope", "outSlope"})
        Leaf(builder, component, "float", 4, nullptr, 0);
    builder.LeaveField();
    builder.LeaveArray();
    builder.LeaveField();
    Leaf(builder, "m_PreInfinity", "int", 4, nullptr, kMetaHidden);
    Leaf(builder, "m_PostInfinity", "int", 4, nullptr, kMetaHidden);
    builder.LeaveField();
}

// The shape has a fixed size: eight colour nodes and eight times in each of two lists are
// described however many keys a gradient uses, so there is no array node here.
void DescribeGradient(TypeTreeBuilder& builder, const char* name, uint32_t metaFlags)
{
    static const char* const kNames[3][8] = {
        {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"},
        {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"},
        {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"}};
    const ScriptStructShape& packed = *GetScriptStructShape(kScriptValueColor32);
    builder.EnterField(name, "GradientNEW", nullptr, metaFlags);
    for (const char* key : kNames[0])
        DescribeStruct(builder, packed, key, nullptr, kMetaHidden);
    // Row 1 is finished before row 2 starts: ctime0 to ctime7, then atime0 to atime7. Sixteen
    // values of 2 bytes make 32, so no padding is needed between the times and the counts.
    for (int list = 1; list < 3; ++list)
        for (const char* time : kNames[list])
            Leaf(builder, time, "UInt16", 2, nullptr, kMetaHidden);
    Leaf(builder, "m_NumColorKeys", "UInt8", 1, nullptr, kMetaHidden);
    Leaf(builder, "m_NumAlphaKeys", "UInt8", 1, nullptr, kMetaHidden);
    // The two 1-byte counts end 2 bytes past a multiple of 4; this mark accounts for the 2 bytes
    // of padding that follow them.
    builder.Align();
    builder.LeaveField();
}

// The nodes come from passing a default-built record through the builder, so the layout is kept in
// the record type and not repeated here. The record's values do not come from the field.
void DescribeRectOffset(TypeTreeBuilder& builder, const char* name, uint32_t metaFlags)
{
    ScriptRectOffsetRecord offset;
    builder.Transfer(offset, name, metaFlags);
}

// Works like DescribeRectOffset: a change to how ScriptGUIStyleRecord transfers itself changes the
// stored tree of style fields with it.
void DescribeGUIStyle(TypeTreeBuilder& builder, const char* name, uint32_t metaFlags)
{
    ScriptGUIStyleRecord style;
    builder.Transfer(style, name, metaFlags);
}

// One value of the class under name: the shape alone, without the alignment a single field adds.
template <ScriptValueClass kValue>
void DescribeShape(TypeTreeBuilder& builder, const SerializationCommand& command, const char* name, const void* address,
                   uint32_t metaFlags)
{
    // Depends on the order of the enumeration: whatever lies between kScriptValueInt8 and
    // kScriptValueDouble is looked up as a plain number. A class that no branch names, such as
    // kScriptValueVector2, ends in the last one, which dereferences its struct shape unchecked. A
    // new value class therefore needs a branch here or an entry in the shape table.
    if constexpr (kValue >= kScriptValueInt8 && kValue <= kScriptValueDouble)
    {
        const ScriptPrimitiveShape& shape = GetScriptPrimitiveShape(kValue);
        Leaf(builder, name, shape.typeName, int32_t(shape.size), address, metaFlags);
    }
    else if constexpr (kValue == kScriptValueString)
        DescribeString(builder, name, address, metaFlags);
    else if constexpr (kValue == kScriptValueMatrix4x4)
        DescribeMatrix(builder, name, address, metaFlags);
    else if constexpr (kValue == kScriptValueBounds)
        DescribeBounds(builder, name, address, metaFlags);
    else if constexpr (kValue == kScriptValueAnimationCurve)
        DescribeCurve(builder, name, metaFlags);
    else if constexpr (kValue == kScriptValueGradient)
        DescribeGradient(builder, name, metaFlags);
    else if constexpr (kValue == kScriptValueRectOffset)
        DescribeRectOffset(builder, name, metaFlags);
    else if constexpr (kValue == kScriptValueGUIStyle)
        DescribeGUIStyle(builder, name, metaFlags);
    else if constexpr (kValue == kScriptValueObjectReference)
        DescribeReference(builder, name, command.valueClass, address, metaFlags);
    else
        DescribeStruct(builder, *GetScriptStructShape(kValue), name, address, metaFlags);
}

// Body for a single field. The alignment is added here and not in DescribeShape because array
// elements of 1 and 2 bytes lie back to back: a lone UInt8 field takes 1 + 3 bytes, while four of
// them in an array take 4. The range test needs the 8- and 16-bit classes to stay adjacent in the
// enumeration.
template <ScriptValueClass kValue>
void DescribeValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    TypeTreeBuilder& builder = Builder(context);
    // Curves, gradients, offsets, styles and references are described from values of their own, not the
    // field's.
    constexpr bool kInPlace = kValue != kScriptValueAnimationCurve && kValue != kScriptValueGradient &&
                              kValue != kScriptValueRectOffset && kValue != kScriptValueGUIStyle &&
                              kValue != kScriptValueObjectReference;
    const void* address = kInPlace ? ValueAddress(command, context) : nullptr;
    DescribeShape<kValue>(builder, command, command.fieldName, address, command.metaFlags);
    if constexpr (kValue >= kScriptValueInt8 && kValue <= kScriptValueUInt16)
        builder.Align();
}

// "vector" holding "Array" with the element shape as "data". Arrays of 1-byte values align after the
// "Array" node too; arrays of 1- and 2-byte values after the field node.
template <ScriptValueClass kValue>
void DescribeArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    TypeTreeBuilder& builder = Builder(context);
    builder.EnterField(command.fieldName, "vector", nullptr, command.metaFlags);
    builder.EnterArray("Array", "Array", nullptr, 0);
    // One "data" node describes all elements, so it has no address and no field flags; those are
    // on the outer node.
    DescribeShape<kValue>(builder, command, "data", nullptr, 0);
    builder.LeaveArray();
    if constexpr (kValue == kScriptValueUInt8)
        builder.Align();
    builder.LeaveField();
    // Padding comes once, after the last element: three UInt16 values take 4 + 6 = 10 bytes and
    // are padded to 12.
    if constexpr (kValue >= kScriptValueInt8 && kValue <= kScriptValueUInt16)
        builder.Align();
}

// Looks at the array only: type trees never create or store one.
void RunArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    RunArrayCommandWith(command, context, ScriptArraySlotRule::kNullWhenNull, false);
}

// The nested class's commands run between EnterField and LeaveField, so their nodes become
// children of this field's node. A nested class within the nested class comes back through this
// function one level deeper.
void RunNestedClassCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    TypeTreeBuilder& builder = Builder(context);
    // A class field that is null gets its default object here (kept when there is an instance).
    SerializationCommandContext nested = GetNestedInstance(command, context);
    // Puts the slot members back to the values the element context of RunNestedClassArrayCommand
    // starts with, so that nothing set there for an enclosing field reaches the nested class's
    // commands.
    nested.slotArray = nullptr;
    nested.slotCount = -1;
    builder.EnterField(command.fieldName, command.typeClassName, nested.instance, command.metaFlags);
    ExecuteSerializationCommands(begin, end, nested);
    builder.LeaveField();
}

// The field's type is the element class's name; one "Generic Mono" element describes them all.
void RunNestedClassArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    TypeTreeBuilder& builder = Builder(context);
    builder.EnterField(command.fieldName, command.valueClassName, nullptr, command.metaFlags);
    builder.EnterArray("Array", "Array", nullptr, 0);
    builder.EnterField("data", "Generic Mono", nullptr, 0);
    // The element has no instance, so ValueAddress gives null for its fields. The sub-list runs
    // once whatever the array's length, which keeps the tree independent of the array's contents.
    SerializationCommandContext element{true, nullptr, nullptr, nullptr, context.transfer, nullptr, -1};
    ExecuteSerializationCommands(begin, end, element);
    builder.LeaveField();
    builder.LeaveArray();
    builder.LeaveField();
}

// Describing the fields never calls into the script.
void RunSerializationCallback(const SerializationCommand&, SerializationCommandContext&) {}

// Builds the table that maps each value class to its bodies. A value class is usable in type trees
// only if it is registered below, and DescribeShape must be able to compile for it.
constexpr ScriptFieldKind MakeKind()
{
    ScriptFieldKind kind{};
    kind.key = {kScriptTransferTypeTree, 0};
    // The value class is a template argument because DescribeValue and DescribeArray need it at
    // compile time; hence the explicit operator() calls. One call registers both bodies, so a
    // class cannot get the single form without the array form.
    auto both = [&kind]<ScriptValueClass kValue>()
    {
        kind.valueBodies[kValue] = &DescribeValue<kValue>;
        kind.arrayElementBodies[kValue] = &DescribeArray<kValue>;
    };
    both.operator()<kScriptValueInt8>();
    both.operator()<kScriptValueUInt8>();
    both.operator()<kScriptValueInt16>();
    both.operator()<kScriptValueUInt16>();
    both.operator()<kScriptValueInt32>();
    both.operator()<kScriptValueUInt32>();
    both.operator()<kScriptValueInt64>();
    both.operator()<kScriptValueUInt64>();
    both.operator()<kScriptValueFloat>();
    both.operator()<kScriptValueDouble>();
    both.operator()<kScriptValueString>();
    both.operator()<kScriptValueVector3>();
    both.operator()<kScriptValueVector2>();
    both.operator()<kScriptValueVector4>();
    both.operator()<kScriptValueRect>();
    both.operator()<kScriptValueQuaternion>();
    both.operator()<kScriptValueMatrix4x4>();
    both.operator()<kScriptValueBounds>();
    both.operator()<kScriptValueColor>();
    both.operator()<kScriptValueColor32>();
    both.operator()<kScriptValueLayerMask>();
    both.operator()<kScriptValueAnimationCurve>();
    both.operator()<kScriptValueGradient>();
    both.operator()<kScriptValueRectOffset>();
    both.operator()<kScriptValueGUIStyle>();
    both.operator()<kScriptValueObjectReference>();
    kind.runArray = &RunArrayCommand;
    kind.runNested = &RunNestedClassCommand;
    kind.runNestedArray = &RunNestedClassArrayCommand;
    kind.callback = &RunSerializationCallback;
    return kind;
}
} // namespace

// Filled at compile time, since constinit rejects a run-time initializer. Static initializers in
// other files can therefore use it whatever order they run in.
constinit const ScriptFieldKind kTypeTreeScriptFieldKind = MakeKind();

void TransferScriptFields(TypeTreeBuilder& builder, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    // An asset file keeps one type tree per class, shared by the behaviours of every script in it: a
    // tree for that table (written or compared) describes the behaviour's own fields only, so a
    // behaviour is never read through another script's layout.
    if (builder.GetFlags() & kAssetFileOptionTypeTreeForCompare)
        return;
    // The builder travels as the context's untyped transfer pointer and is cast back by Builder.
    // The instance may be null; nodes described in place then have no address.
    RunScriptFieldTransfer(kTypeTreeScriptFieldKind, &builder, instance, klass, scriptCache);
}
