// The streamed-write bodies of script-field commands: values copied from the managed object into the
// writer's blocks in the layout TransferScriptFields.h states.
#include <cstring>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"
#include "Runtime/Serialization/StreamedWriter.h"

namespace
{
// Valid because the one table in which these bodies are entered is run by TransferScriptFields
// below with a StreamedWriter. With a single writer type the bodies need no template parameter for
// it.
StreamedWriter& Writer(SerializationCommandContext& context)
{
    return *static_cast<StreamedWriter*>(context.transfer);
}

template <uint32_t kSize>
void WritePlainValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockWriter& out = Writer(context).GetCachedWriter();
    // Copies the field's bytes as they lie in memory. No byte order is applied on this side; a
    // reader of the other order reverses them.
    out.Write(ScriptFieldAddress(command, context), kSize);
    // One- and two-byte values are followed by alignment; the larger sizes in the table are
    // multiples of 4. ReadPlainValue repeats this condition.
    if constexpr (kSize < 4)
        out.Align();
}

// The managed matrix keeps its floats column after column; the stream holds them row after row.
void WriteMatrix(CachedBlockWriter& out, const float* managed)
{
    // The exact inverse of ReadMatrix. The element at row 0, column 3 is managed[12] and goes to
    // rows[3]. Gathering the floats in a local array allows one 64-byte write.
    float rows[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rows[row * 4 + column] = managed[column * 4 + row];
    out.Write(rows, sizeof(rows));
}

void WriteMatrix4x4Value(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriteMatrix(Writer(context).GetCachedWriter(), static_cast<const float*>(ScriptFieldAddress(command, context)));
}

void WriteString(CachedBlockWriter& out, System::String* string)
{
    ScratchString text;
    CopyScriptStringToScratch(string, text);
    // Taken from the converted text, so it is the number of bytes that follow and not the length
    // of the managed string, which counts UTF-16 units.
    int32_t length = int32_t(text.size());
    out.WriteValue(length);
    if (length > 0)
        out.Write(text.data(), uint64_t(length));
    // Also after an empty string, where just the length was written; ReadString aligns in that
    // case too.
    out.Align();
}

void WriteStringValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    WriteString(Writer(context).GetCachedWriter(),
                *static_cast<System::String**>(ScriptFieldAddress(command, context)));
}

void WriteObjectReferenceValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The stream gets no pointer to the wrapper, just what TransferReference makes of its instance
    // ID. ReadReference does the reverse and looks the object up by ID and class.
    int32_t instanceID = GetInstanceIDFromWrapper(*static_cast<System::Object**>(ScriptFieldAddress(command, context)));
    Writer(context).TransferReference(instanceID);
}

// A null field is written like a new default object; the field itself stays null.
void WriteAnimationCurveValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    AnimationCurveTpl<float> curve;
    // The copy routine takes the address of a reference and may store an object there. Giving it
    // this local instead of the field keeps writing from changing the instance.
    System::Object* holder = *static_cast<System::Object**>(ScriptFieldAddress(command, context));
    // The class goes along because the holder may be null here, and a default object then has to
    // be made of it. WriteNativeValueArray handles null itself and passes no class.
    CopyManagedAnimationCurveToNative(command.valueClass, &holder, curve);
    Writer(context).Transfer(curve, command.fieldName);
}

void WriteGradientValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    GradientNEW gradient;
    // The same detour as for curves: a local holder, so that an object made for a null field does
    // not end up in the instance.
    System::Object* holder = *static_cast<System::Object**>(ScriptFieldAddress(command, context));
    CopyManagedGradientToNative(command.valueClass, &holder, gradient);
    Writer(context).Transfer(gradient, command.fieldName);
}

void WriteRectOffsetValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptRectOffsetRecord offset;
    System::Object* holder = *static_cast<System::Object**>(ScriptFieldAddress(command, context));
    CopyManagedRectOffsetToNative(command.valueClass, &holder, offset);
    Writer(context).Transfer(offset, command.fieldName);
}

void WriteGUIStyleValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptGUIStyleRecord style;
    // Styles are written without any callback; the notification after a copy belongs to reading.
    System::Object* holder = *static_cast<System::Object**>(ScriptFieldAddress(command, context));
    CopyManagedGUIStyleToNative(command.valueClass, &holder, style);
    Writer(context).Transfer(style, command.fieldName);
}

// ---- Arrays: the slot's count, then its elements ---------------------------------------------------

template <uint32_t kSize> void WritePlainArray(const SerializationCommand&, SerializationCommandContext& context)
{
    CachedBlockWriter& out = Writer(context).GetCachedWriter();
    // The count comes from the slot that RunArrayCommand filled. Its rule turns a null field into
    // an empty array, so 0 is written and not the -1 that stands for null, which ReadCount would
    // refuse.
    int32_t count = context.slotCount;
    out.WriteValue(count);
    // With no elements there is no address to take, and the array is just its count.
    if (count > 0)
        out.Write(ScriptingArrayElementAddress(context.slotArray, 0, kSize), uint64_t(count) * kSize);
    // Once after the last element: five 1-byte elements follow each other without gaps and are
    // then aligned together, as ReadPlainArray expects.
    if constexpr (kSize < 4)
        out.Align();
}

void WriteMatrix4x4Array(const SerializationCommand&, SerializationCommandContext& context)
{
    CachedBlockWriter& out = Writer(context).GetCachedWriter();
    out.WriteValue(context.slotCount);
    // One matrix at a time because each is transposed. The 64 passed here is the element stride,
    // sixteen floats of 4 bytes.
    for (int32_t i = 0; i < context.slotCount; ++i)
        WriteMatrix(out, static_cast<const float*>(ScriptingArrayElementAddress(context.slotArray, i, 64)));
}

void WriteStringArray(const SerializationCommand&, SerializationCommandContext& context)
{
    CachedBlockWriter& out = Writer(context).GetCachedWriter();
    out.WriteValue(context.slotCount);
    // Each element brings its own length and alignment, so the array has no fixed element size and
    // a reader has to walk it string by string.
    for (int32_t i = 0; i < context.slotCount; ++i)
        WriteString(out, static_cast<System::String*>(GetScriptingArrayReferenceElement(context.slotArray, i)));
}

void WriteObjectReferenceArray(const SerializationCommand&, SerializationCommandContext& context)
{
    StreamedWriter& writer = Writer(context);
    // The count goes through the cached writer and the references through the writer itself, in
    // the order ReadObjectReferenceArray takes them back.
    writer.GetCachedWriter().WriteValue(context.slotCount);
    for (int32_t i = 0; i < context.slotCount; ++i)
    {
        int32_t instanceID = GetInstanceIDFromWrapper(GetScriptingArrayReferenceElement(context.slotArray, i));
        writer.TransferReference(instanceID);
    }
}

// An array of native-backed managed values: a null element is written as the default record; no object
// is made for it.
template <class Record>
void WriteNativeValueArray(SerializationCommandContext& context,
                           void (*copyToNative)(zm::ClassRecord*, System::Object**, Record&))
{
    StreamedWriter& writer = Writer(context);
    writer.GetCachedWriter().WriteValue(context.slotCount);
    for (int32_t i = 0; i < context.slotCount; ++i)
    {
        // Has to be made anew inside the loop: a null element writes the record untouched, and a
        // record kept from the previous element would write that element's values instead.
        Record record;
        System::Object* holder = GetScriptingArrayReferenceElement(context.slotArray, i);
        // The holder is known to be set here, so the copy routine needs no class to create an
        // object from, and null is passed for it.
        if (holder != nullptr)
            copyToNative(nullptr, &holder, record);
        writer.Transfer(record, "data");
    }
}

void WriteAnimationCurveArray(const SerializationCommand&, SerializationCommandContext& context)
{
    WriteNativeValueArray<AnimationCurveTpl<float>>(context, &CopyManagedAnimationCurveToNative);
}

void WriteGradientArray(const SerializationCommand&, SerializationCommandContext& context)
{
    WriteNativeValueArray<GradientNEW>(context, &CopyManagedGradientToNative);
}

void WriteRectOffsetArray(const SerializationCommand&, SerializationCommandContext& context)
{
    WriteNativeValueArray<ScriptRectOffsetRecord>(context, &CopyManagedRectOffsetToNative);
}

void WriteGUIStyleArray(const SerializationCommand&, SerializationCommandContext& context)
{
    // Shares the path of the other native values. The count and the records are all that is
    // written, and the notification that ReadGUIStyleArray sends has no counterpart here.
    WriteNativeValueArray<ScriptGUIStyleRecord>(context, &CopyManagedGUIStyleToNative);
}

// ---- Shared bodies ------------------------------------------------------------------------------------

void RunArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    // No store-back: the empty array that stands in for a null field serves this write, and the
    // field stays null.
    RunArrayCommandWith(command, context, ScriptArraySlotRule::kEmptyArrayWhenNull, false);
}

void RunNestedClassCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    // Must come before the instance check, so the outer cursor passes the nested commands in any
    // case and does not run them on the outer object.
    TakeSubList(command, context, &begin, &end);
    // A null class field gets an object here, so its fields are written like those of a set one.
    // The stream has no marker for a null nested object, and a reader expects the fields to be
    // there.
    SerializationCommandContext nested = GetNestedInstance(command, context);
    nested.slotArray = nullptr;
    nested.slotCount = -1;
    if (nested.instance != nullptr)
        ExecuteSerializationCommands(begin, end, nested);
}

// The element count, then each element's fields; null class elements get new objects first.
void WriteNestedObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    // The count precedes the elements even when it is 0. The sub-list was already taken above, so
    // an empty array still moves the cursor past the element commands.
    Writer(context).GetCachedWriter().WriteValue(context.slotCount);
    // Runs the range from begin to end for each element in the slot, with offsets relative to that
    // element. ReadNestedObjectArray uses the same call, which keeps the order of fields equal on
    // both sides.
    RunSubListOverElements(context, command.valueClass, begin, end);
}

void RunSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The counterpart of the read body: commands flagged before act here, so the instance can
    // prepare its fields while they are still unwritten, and the rest are passed over.
    if (command.before)
        InvokeSerializationCallback(command, context);
}

// Evaluated at compile time. A value class left out here keeps null bodies, and the collection
// then makes no command for it. Adding one means adding it to the read table as well, with the
// same size and alignment.
constexpr ScriptFieldKind MakeKind()
{
    ScriptFieldKind kind{};
    kind.key = {kScriptTransferStreamedWrite, 0};
    auto both = [&kind](ScriptValueClass value, SerializationCommandBody single, SerializationCommandBody array)
    {
        kind.valueBodies[value] = single;
        kind.arrayElementBodies[value] = array;
    };
    both(kScriptValueInt8, &WritePlainValue<1>, &WritePlainArray<1>);
    both(kScriptValueUInt8, &WritePlainValue<1>, &WritePlainArray<1>);
    both(kScriptValueInt16, &WritePlainValue<2>, &WritePlainArray<2>);
    both(kScriptValueUInt16, &WritePlainValue<2>, &WritePlainArray<2>);
    both(kScriptValueInt32, &WritePlainValue<4>, &WritePlainArray<4>);
    both(kScriptValueUInt32, &WritePlainValue<4>, &WritePlainArray<4>);
    both(kScriptValueInt64, &WritePlainValue<8>, &WritePlainArray<8>);
    both(kScriptValueUInt64, &WritePlainValue<8>, &WritePlainArray<8>);
    both(kScriptValueFloat, &WritePlainValue<4>, &WritePlainArray<4>);
    both(kScriptValueDouble, &WritePlainValue<8>, &WritePlainArray<8>);
    both(kScriptValueString, &WriteStringValue, &WriteStringArray);
    // Only the total size matters here. The read table also names a part size of 4 for such
    // values, because byte order is dealt with when reading.
    both(kScriptValueVector3, &WritePlainValue<12>, &WritePlainArray<12>);
    both(kScriptValueVector2, &WritePlainValue<8>, &WritePlainArray<8>);
    both(kScriptValueVector4, &WritePlainValue<16>, &WritePlainArray<16>);
    both(kScriptValueRect, &WritePlainValue<16>, &WritePlainArray<16>);
    both(kScriptValueQuaternion, &WritePlainValue<16>, &WritePlainArray<16>);
    // Matrices are kept off the plain bodies although they are a fixed 64 bytes: a plain copy
    // would store columns where the reader expects rows.
    both(kScriptValueMatrix4x4, &WriteMatrix4x4Value, &WriteMatrix4x4Array);
    both(kScriptValueBounds, &WritePlainValue<24>, &WritePlainArray<24>);
    both(kScriptValueColor, &WritePlainValue<16>, &WritePlainArray<16>);
    both(kScriptValueColor32, &WritePlainValue<4>, &WritePlainArray<4>);
    both(kScriptValueLayerMask, &WritePlainValue<4>, &WritePlainArray<4>);
    both(kScriptValueAnimationCurve, &WriteAnimationCurveValue, &WriteAnimationCurveArray);
    both(kScriptValueGradient, &WriteGradientValue, &WriteGradientArray);
    both(kScriptValueRectOffset, &WriteRectOffsetValue, &WriteRectOffsetArray);
    both(kScriptValueGUIStyle, &WriteGUIStyleValue, &WriteGUIStyleArray);
    both(kScriptValueObjectReference, &WriteObjectReferenceValue, &WriteObjectReferenceArray);
    // Arrays and nested classes are bodies of their own that run further commands: runArray fills
    // the slot and calls an element body, and the two nested ones work on a sub-list.
    kind.runArray = &RunArrayCommand;
    kind.runNested = &RunNestedClassCommand;
    kind.runNestedArray = &WriteNestedObjectArray;
    kind.callback = &RunSerializationCallback;
    return kind;
}
} // namespace

// Constant-initialized, so it can be used from the initializers of other globals.
constinit const ScriptFieldKind kStreamedWriteScriptFieldKind = MakeKind();

// The writer is passed on as an untyped pointer beside the table whose bodies cast it back to
// StreamedWriter; the two must stay paired.
void TransferScriptFields(StreamedWriter& writer, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    RunScriptFieldTransfer(kStreamedWriteScriptFieldKind, &writer, instance, klass, scriptCache);
}
