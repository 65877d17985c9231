// The streamed-read bodies of script-field commands: the layout of TransferScriptFields.h read back into
// the managed object, in the machine's byte order (StreamedReader) or the other one (SwappedReader,
// which reverses every value of 2, 4 or 8 bytes; a Color32 keeps its bytes in stored order). Stored data
// is untrusted: every count is checked against the bytes left before anything is allocated for it, and
// a reference resolves only to an object of the field's class.
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"
#include "Runtime/Serialization/StreamedReader.h"

namespace
{
// Casts the untyped transfer pointer back to the reader the bodies were instantiated for. Nothing
// checks the type at run time: it holds because TransferScriptFields hands RunScriptFieldTransfer
// a reader together with the kind table made for that same reader type. Pairing a reader with the
// other table would make this cast wrong.
template <class ReaderType> ReaderType& Reader(SerializationCommandContext& context)
{
    return *static_cast<ReaderType*>(context.transfer);
}

template <class ReaderType> constexpr bool kSwapped = std::is_same_v<ReaderType, SwappedReader>;

// Reverses each part of partSize bytes in [data, data + size) for the other byte order.
template <class ReaderType, uint32_t kPartSize> void FixByteOrder(void* data, uint64_t size)
{
    // Decided at compile time: for StreamedReader, and for parts of one byte, the body is empty
    // and the call costs nothing.
    if constexpr (kSwapped<ReaderType> && kPartSize > 1)
    {
        uint8_t* bytes = static_cast<uint8_t*>(data);
        // Each part is mirrored in place, so the parts themselves keep their order. With kPartSize
        // 4 and size 12 the loop visits offsets 0, 4 and 8 and swaps bytes 0 with 3 and 1 with 2
        // of each part. A tail shorter than a part is left as it is.
        for (uint64_t at = 0; at + kPartSize <= size; at += kPartSize)
            for (uint32_t i = 0; i < kPartSize / 2; ++i)
                std::swap(bytes[at + i], bytes[at + kPartSize - 1 - i]);
    }
}

// Stream sizes of the smallest element of each kind that is no plain value.
constexpr uint64_t kMinimumStringSize = 4;
// Used by ReadCount as the least cost of one reference: with 100 bytes left a count of 8 passes
// (96 bytes) and a count of 9 is refused (108 bytes).
constexpr uint64_t kReferenceSize = 12;
// This and the sizes below are lower bounds for the count check. A bound larger than the smallest
// real element would refuse valid arrays, while a smaller one merely lets larger counts through to
// the element loop. They have to follow any change of the element layouts.
constexpr uint64_t kMinimumCurveSize = 12;
constexpr uint64_t kGradientSize = 68;
constexpr uint64_t kRectOffsetSize = 16;
// An empty name, eight states, four offsets, the font and the aligned settings after it.
constexpr uint64_t kMinimumGUIStyleSize = 348;
// Elements of a nested class may take no bytes at all; one byte each still bounds what a count costs.
constexpr uint64_t kMinimumNestedElementSize = 1;

// A stored count, or 0 after failing the reader when it is negative or more elements of at least
// minimumSize bytes than the rest of the data holds.
template <class ReaderType> int32_t ReadCount(CachedBlockReader& in, uint64_t minimumSize)
{
    int32_t count = 0;
    in.ReadValue(count);
    // The order must be fixed before the range check: a count of 1 stored in the other byte order
    // reads as 16777216 until its bytes are reversed.
    FixByteOrder<ReaderType, 4>(&count, 4);
    // The sign is tested first, because a negative count cast to uint64_t would become a huge
    // number. The product is formed in 64 bits, so the largest int32_t count times the sizes used
    // here cannot wrap around. BytesLeft is asked after the count itself was consumed.
    if (count < 0 || uint64_t(count) * minimumSize > in.BytesLeft())
    {
        // Callers do not test for the failure. They get 0 and carry on as with an empty array or
        // string, so their element loops do not run and no storage is sized from the bad count.
        in.FailCorrupted();
        return 0;
    }
    return count;
}

// A value of kSize bytes made of parts of kPartSize bytes (the unit the byte order applies to).
template <class ReaderType, uint32_t kSize, uint32_t kPartSize = kSize>
void ReadPlainValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The bytes go straight into the field's memory and are reordered there, so kSize has to be
    // the size of the managed field as well as the size in the stream.
    CachedBlockReader& in = Reader<ReaderType>(context).GetCachedReader();
    void* value = ScriptFieldAddress(command, context);
    in.Read(value, kSize);
    FixByteOrder<ReaderType, kPartSize>(value, kSize);
    // WritePlainValue aligns under the same condition. Both sides must agree on it, or the next
    // field would be read from the wrong position.
    if constexpr (kSize < 4)
        in.Align();
}

// Transposes while reading: the stream holds row after row, the managed matrix column after
// column. The element at row 1, column 2 is rows[6] in the stream order and lands in managed[9].
// The byte order is fixed on the local copy, before the floats are moved.
template <class ReaderType> void ReadMatrix(CachedBlockReader& in, float* managed)
{
    float rows[16];
    in.Read(rows, sizeof(rows));
    FixByteOrder<ReaderType, 4>(rows, sizeof(rows));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            managed[column * 4 + row] = rows[row * 4 + column];
}

template <class ReaderType>
void ReadMatrix4x4Value(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReadMatrix<ReaderType>(Reader<ReaderType>(context).GetCachedReader(),
                           static_cast<float*>(ScriptFieldAddress(command, context)));
}

template <class ReaderType> System::String* ReadString(CachedBlockReader& in)
{
    // The length counts bytes, not characters, so a minimum of 1 per element checks it against the
    // rest of the data before the scratch buffer is resized.
    int32_t length = ReadCount<ReaderType>(in, 1);
    ScratchString text;
    if (length > 0)
    {
        text.resize(size_t(length));
        in.Read(text.data(), uint64_t(length));
    }
    // Runs for an empty string too, as WriteString aligns after every string whatever its length.
    in.Align();
    return CreateScriptStringFromBytes(text.data(), text.size());
}

template <class ReaderType>
void ReadStringValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The string is created before the field is touched, and the field then receives the new
    // object; a string already in the field is replaced, not edited.
    System::String* string = ReadString<ReaderType>(Reader<ReaderType>(context).GetCachedReader());
    *static_cast<System::String**>(ScriptFieldAddress(command, context)) = string;
}

// Byte order is not handled here: the instance ID comes from the reader's own TransferReference,
// which is chosen by ReaderType, and not from raw bytes that FixByteOrder would have to treat. The
// class and the reader's flags go along to the lookup.
template <class ReaderType> System::Object* ReadReference(ReaderType& reader, zm::ClassRecord* klass)
{
    int32_t instanceID = 0;
    reader.TransferReference(instanceID);
    return ResolveScriptReference(instanceID, klass, reader.GetFlags());
}

template <class ReaderType>
void ReadObjectReferenceValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    System::Object* wrapper = ReadReference(Reader<ReaderType>(context), command.valueClass);
    *static_cast<System::Object**>(ScriptFieldAddress(command, context)) = wrapper;
}

template <class ReaderType>
void ReadAnimationCurveValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Curves, gradients, offsets and styles take a detour through a native local, because the
    // managed object is not laid out like the stream. The copy routine gets the address of the
    // field, not the object, so it can store a new object there when the field is null.
    AnimationCurveTpl<float> curve;
    Reader<ReaderType>(context).Transfer(curve, command.fieldName);
    CopyNativeAnimationCurveToManaged(command.valueClass,
                                      static_cast<System::Object**>(ScriptFieldAddress(command, context)), curve);
}

template <class ReaderType>
void ReadGradientValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    GradientNEW gradient;
    Reader<ReaderType>(context).Transfer(gradient, command.fieldName);
    CopyNativeGradientToManaged(command.valueClass, static_cast<System::Object**>(ScriptFieldAddress(command, context)),
                                gradient);
}

template <class ReaderType>
void ReadRectOffsetValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptRectOffsetRecord offset;
    Reader<ReaderType>(context).Transfer(offset, command.fieldName);
    CopyNativeRectOffsetToManaged(command.valueClass, static_cast<System::Object**>(ScriptFieldAddress(command, context)),
                                  offset);
}

template <class ReaderType>
void ReadGUIStyleValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    ScriptGUIStyleRecord style;
    Reader<ReaderType>(context).Transfer(style, command.fieldName);
    auto** slot = static_cast<System::Object**>(ScriptFieldAddress(command, context));
    CopyNativeGUIStyleToManaged(command.valueClass, slot, style);
    // The slot is read again after the copy, since the copy may have put a new object into it. The
    // call comes last so that the style already holds the values just read.
    InvokeGUIStyleAfterDeserialize(*slot);
}

// ---- Arrays: the count, then the elements into the slot (reused when the count matches) ------------

template <class ReaderType, uint32_t kSize, uint32_t kPartSize = kSize>
void ReadPlainArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader<ReaderType>(context).GetCachedReader();
    int32_t count = ReadCount<ReaderType>(in, kSize);
    // PrepareSlotArray may replace the array in the slot, so the element address is taken from
    // context.slotArray after this call, not before. When there is no array to fill, the bytes are
    // skipped instead, which leaves the reader where the next field begins.
    if (PrepareSlotArray(context, command.valueClass, count))
    {
        // An empty array has no element 0 whose address could be taken.
        if (count > 0)
        {
            void* elements = ScriptingArrayElementAddress(context.slotArray, 0, kSize);
            in.Read(elements, uint64_t(count) * kSize);
            // The whole run is fixed in one call. Five Vector3 elements make 60 bytes with parts
            // of 4, so fifteen floats are reversed.
            FixByteOrder<ReaderType, kPartSize>(elements, uint64_t(count) * kSize);
        }
    }
    else
        in.Skip(uint64_t(count) * kSize);
    // Alignment follows the whole run, not each element: three 2-byte elements take 6 bytes
    // without gaps and are then aligned once. This also runs after a skip, so both paths end at
    // the same position.
    if constexpr (kSize < 4)
        in.Align();
}

template <class ReaderType>
void ReadMatrix4x4Array(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader<ReaderType>(context).GetCachedReader();
    int32_t count = ReadCount<ReaderType>(in, 64);
    if (!PrepareSlotArray(context, command.valueClass, count))
    {
        // Matrices have a fixed 64 bytes in the stream, so they can be skipped as one run.
        // Otherwise they are read one at a time, as each has to be transposed.
        in.Skip(uint64_t(count) * 64);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        ReadMatrix<ReaderType>(in, static_cast<float*>(ScriptingArrayElementAddress(context.slotArray, i, 64)));
}

template <class ReaderType>
void ReadStringArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader<ReaderType>(context).GetCachedReader();
    int32_t count = ReadCount<ReaderType>(in, kMinimumStringSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Strings differ in length, so they cannot be skipped by multiplying. They are read even
        // when no array could be prepared, and the results are dropped, to bring the reader to the
        // end of the array.
        System::String* string = ReadString<ReaderType>(in);
        if (prepared)
            SetScriptingArrayReferenceElement(context.slotArray, i, string);
    }
}

template <class ReaderType>
void ReadObjectReferenceArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReaderType& reader = Reader<ReaderType>(context);
    int32_t count = ReadCount<ReaderType>(reader.GetCachedReader(), kReferenceSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Read whether or not the array was prepared, for the same reason as strings: the reader
        // has to pass the stored references before the next field.
        System::Object* wrapper = ReadReference(reader, command.valueClass);
        if (prepared)
            SetScriptingArrayReferenceElement(context.slotArray, i, wrapper);
    }
}

// An array of native-backed managed values (curves, gradients, offsets, styles): each element is read
// into its native record and copied into a managed object in the array, made when the slot is null.
// Answers how many elements the managed array received (0 when it could not be made).
template <class ReaderType, class Record>
int32_t ReadNativeValueArray(const SerializationCommand& command, SerializationCommandContext& context,
                          int32_t minimumElementSize,
                          void (*copyToManaged)(zm::ClassRecord*, System::Object**, const Record&))
{
    ReaderType& reader = Reader<ReaderType>(context);
    int32_t count = ReadCount<ReaderType>(reader.GetCachedReader(), minimumElementSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // A new record for each element, so nothing read for one element can carry over into the
        // next.
        Record record;
        reader.Transfer(record, "data");
        if (prepared)
            copyToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, i), record);
    }
    // The result bounds later access to the slot: after a failed preparation the caller must not
    // index slotArray up to the stored count.
    return prepared ? count : 0;
}

template <class ReaderType>
void ReadAnimationCurveArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReadNativeValueArray<ReaderType, AnimationCurveTpl<float>>(command, context, kMinimumCurveSize,
                                                               &CopyNativeAnimationCurveToManaged);
}

template <class ReaderType>
void ReadGradientArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReadNativeValueArray<ReaderType, GradientNEW>(command, context, kGradientSize, &CopyNativeGradientToManaged);
}

template <class ReaderType>
void ReadRectOffsetArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReadNativeValueArray<ReaderType, ScriptRectOffsetRecord>(command, context, kRectOffsetSize,
                                                             &CopyNativeRectOffsetToManaged);
}

template <class ReaderType>
void ReadGUIStyleArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Two passes: the whole array is read and copied first, then the styles are notified in index
    // order. A count of 0 skips the second loop, so slotArray is not touched when no array could
    // be made.
    const int32_t count = ReadNativeValueArray<ReaderType, ScriptGUIStyleRecord>(
        command, context, kMinimumGUIStyleSize, &CopyNativeGUIStyleToManaged);
    for (int32_t i = 0; i < count; ++i)
        InvokeGUIStyleAfterDeserialize(GetScriptingArrayReferenceElement(context.slotArray, i));
}

// ---- Shared bodies ------------------------------------------------------------------------------------

void RunArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Store-back is on because the element command may have put a different array into the slot,
    // for example when the stored count differs from the old one. Without it the field would keep
    // the array it had before the read.
    RunArrayCommandWith(command, context, ScriptArraySlotRule::kNullWhenNull, true);
}

void RunNestedClassCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    // Taken before the instance is looked at, so the cursor moves past the sub-list even if
    // nothing runs. Otherwise the outer run would go on into the nested commands and apply their
    // offsets to the outer instance.
    TakeSubList(command, context, &begin, &end);
    SerializationCommandContext nested = GetNestedInstance(command, context);
    // The nested run starts with an empty slot, in the form used for a null array, so it does not
    // begin with an array of the enclosing run. Array commands inside the sub-list fill it for
    // themselves.
    nested.slotArray = nullptr;
    nested.slotCount = -1;
    if (nested.instance != nullptr)
        ExecuteSerializationCommands(begin, end, nested);
}

template <class ReaderType>
void ReadNestedObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    CachedBlockReader& in = Reader<ReaderType>(context).GetCachedReader();
    // With 40 bytes left a count of 40 passes and 41 is refused, whatever the elements really
    // need. The fields of the elements are checked by their own bodies as they are read.
    int32_t count = ReadCount<ReaderType>(in, kMinimumNestedElementSize);
    if (!PrepareSlotArray(context, command.valueClass, count))
    {
        // The elements cannot be placed anywhere; the reader is failed so their bytes are not misread.
        in.FailCorrupted();
        return;
    }
    // Runs the same range of commands again for each element of the array now in the slot. The
    // elements' size in the stream is known only by running these commands, which is why there is
    // no skip path above.
    RunSubListOverElements(context, command.valueClass, begin, end);
}

void RunSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Callback commands flagged for before writing share the list layout and come through here as
    // well; on a read they do nothing.
    if (command.after)
        InvokeSerializationCallback(command, context);
}

// Builds the table at compile time. Entries that are not assigned, such as the one for
// kScriptValueNone, stay null from the value initialization, and null means that no command is
// made for that class.
template <class ReaderType> constexpr ScriptFieldKind MakeKind(ScriptTransferKind key)
{
    ScriptFieldKind kind{};
    kind.key = {uint8_t(key), 0};
    // Sets the single and the array body together, so a value class cannot get one without the
    // other.
    auto both = [&kind](ScriptValueClass value, SerializationCommandBody single, SerializationCommandBody array)
    {
        kind.valueBodies[value] = single;
        kind.arrayElementBodies[value] = array;
    };
    typedef ReaderType R;
    // The sizes here must equal those in the table of the streamed write. They also serve as the
    // element stride of managed arrays, so a wrong size would damage neighbouring fields or
    // elements.
    both(kScriptValueInt8, &ReadPlainValue<R, 1>, &ReadPlainArray<R, 1>);
    both(kScriptValueUInt8, &ReadPlainValue<R, 1>, &ReadPlainArray<R, 1>);
    both(kScriptValueInt16, &ReadPlainValue<R, 2>, &ReadPlainArray<R, 2>);
    both(kScriptValueUInt16, &ReadPlainValue<R, 2>, &ReadPlainArray<R, 2>);
    both(kScriptValueInt32, &ReadPlainValue<R, 4>, &ReadPlainArray<R, 4>);
    both(kScriptValueUInt32, &ReadPlainValue<R, 4>, &ReadPlainArray<R, 4>);
    both(kScriptValueInt64, &ReadPlainValue<R, 8>, &ReadPlainArray<R, 8>);
    both(kScriptValueUInt64, &ReadPlainValue<R, 8>, &ReadPlainArray<R, 8>);
    both(kScriptValueFloat, &ReadPlainValue<R, 4>, &ReadPlainArray<R, 4>);
    both(kScriptValueDouble, &ReadPlainValue<R, 8>, &ReadPlainArray<R, 8>);
    both(kScriptValueString, &ReadStringValue<R>, &ReadStringArray<R>);
    // The part size must be given for values made of several floats. With the default it would be
    // 12, and a swapped read would reverse all twelve bytes, exchanging the first and last float.
    both(kScriptValueVector3, &ReadPlainValue<R, 12, 4>, &ReadPlainArray<R, 12, 4>);
    both(kScriptValueVector2, &ReadPlainValue<R, 8, 4>, &ReadPlainArray<R, 8, 4>);
    both(kScriptValueVector4, &ReadPlainValue<R, 16, 4>, &ReadPlainArray<R, 16, 4>);
    both(kScriptValueRect, &ReadPlainValue<R, 16, 4>, &ReadPlainArray<R, 16, 4>);
    both(kScriptValueQuaternion, &ReadPlainValue<R, 16, 4>, &ReadPlainArray<R, 16, 4>);
    both(kScriptValueMatrix4x4, &ReadMatrix4x4Value<R>, &ReadMatrix4x4Array<R>);
    // Six floats of 4 bytes, reversed one by one.
    both(kScriptValueBounds, &ReadPlainValue<R, 24, 4>, &ReadPlainArray<R, 24, 4>);
    both(kScriptValueColor, &ReadPlainValue<R, 16, 4>, &ReadPlainArray<R, 16, 4>);
    // Four bytes in stored order in either byte order.
    both(kScriptValueColor32, &ReadPlainValue<R, 4, 1>, &ReadPlainArray<R, 4, 1>);
    both(kScriptValueLayerMask, &ReadPlainValue<R, 4>, &ReadPlainArray<R, 4>);
    both(kScriptValueAnimationCurve, &ReadAnimationCurveValue<R>, &ReadAnimationCurveArray<R>);
    both(kScriptValueGradient, &ReadGradientValue<R>, &ReadGradientArray<R>);
    both(kScriptValueRectOffset, &ReadRectOffsetValue<R>, &ReadRectOffsetArray<R>);
    both(kScriptValueGUIStyle, &ReadGUIStyleValue<R>, &ReadGUIStyleArray<R>);
    both(kScriptValueObjectReference, &ReadObjectReferenceValue<R>, &ReadObjectReferenceArray<R>);
    // These two bodies, and the callback, do not touch the reader, so both reader types share
    // them. The nested array body reads a count and therefore has to be instantiated per reader.
    kind.runArray = &RunArrayCommand;
    kind.runNested = &RunNestedClassCommand;
    kind.runNestedArray = &ReadNestedObjectArray<R>;
    kind.callback = &RunSerializationCallback;
    return kind;
}
} // namespace

// Constant-initialized, so the tables are complete before any dynamic initializer runs. The key
// has to name the same reader as the template argument: lists are looked up by key, and their
// bodies cast the transfer to that reader.
constinit const ScriptFieldKind kStreamedReadScriptFieldKind = MakeKind<StreamedReader>(kScriptTransferStreamedRead);
constinit const ScriptFieldKind kSwappedReadScriptFieldKind = MakeKind<SwappedReader>(kScriptTransferSwappedRead);

// The reader type picks the overload and with it the table; from here on the reader travels as an
// untyped pointer in the context.
void TransferScriptFields(StreamedReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    RunScriptFieldTransfer(kStreamedReadScriptFieldKind, &reader, instance, klass, scriptCache);
}

void TransferScriptFields(SwappedReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    RunScriptFieldTransfer(kSwappedReadScriptFieldKind, &reader, instance, klass, scriptCache);
}
