// The streamed-read bodies of script-field commands: the layout of TransferScriptFields.h read back into
// the managed object. Stored data is untrusted: every count is checked against the bytes left before
// anything is allocated for it, and a reference resolves only to an object of the field's class.
#include <cstring>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Serialization/StreamedReader.h"

namespace
{
StreamedReader& Reader(SerializationCommandContext& context)
{
    return *static_cast<StreamedReader*>(context.transfer);
}

// Stream sizes of the smallest element of each kind that is no plain value.
constexpr uint64_t kMinimumStringSize = 4;
constexpr uint64_t kReferenceSize = 12;
constexpr uint64_t kMinimumCurveSize = 12;
constexpr uint64_t kGradientSize = 68;
// Elements of a nested class may take no bytes at all; one byte each still bounds what a count costs.
constexpr uint64_t kMinimumNestedElementSize = 1;

// A stored count, or 0 after failing the reader when it is negative or more elements of at least
// minimumSize bytes than the rest of the data holds.
int32_t ReadCount(CachedBlockReader& in, uint64_t minimumSize)
{
    int32_t count = 0;
    in.ReadValue(count);
    if (count < 0 || uint64_t(count) * minimumSize > in.BytesLeft())
    {
        in.FailCorrupted();
        return 0;
    }
    return count;
}

template <uint32_t kSize> void ReadPlainValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader(context).GetCachedReader();
    in.Read(ScriptFieldAddress(command, context), kSize);
    if constexpr (kSize < 4)
        in.Align();
}

void ReadMatrix(CachedBlockReader& in, float* managed)
{
    float rows[16];
    in.Read(rows, sizeof(rows));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            managed[column * 4 + row] = rows[row * 4 + column];
}

void ReadMatrix4x4Value(const SerializationCommand& command, SerializationCommandContext& context)
{
    ReadMatrix(Reader(context).GetCachedReader(), static_cast<float*>(ScriptFieldAddress(command, context)));
}

System::String* ReadString(CachedBlockReader& in)
{
    int32_t length = ReadCount(in, 1);
    ScratchString text;
    if (length > 0)
    {
        text.resize(size_t(length));
        in.Read(text.data(), uint64_t(length));
    }
    in.Align();
    return CreateScriptStringFromBytes(text.data(), text.size());
}

void ReadStringValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    System::String* string = ReadString(Reader(context).GetCachedReader());
    *static_cast<System::String**>(ScriptFieldAddress(command, context)) = string;
}

System::Object* ReadReference(StreamedReader& reader, zm::ClassRecord* klass)
{
    int32_t instanceID = 0;
    reader.TransferReference(instanceID);
    return ResolveScriptReference(instanceID, klass, reader.GetFlags());
}

void ReadObjectReferenceValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    System::Object* wrapper = ReadReference(Reader(context), command.valueClass);
    *static_cast<System::Object**>(ScriptFieldAddress(command, context)) = wrapper;
}

void ReadAnimationCurveValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    AnimationCurveTpl<float> curve;
    Reader(context).Transfer(curve, command.fieldName);
    CopyNativeAnimationCurveToManaged(command.valueClass,
                                      static_cast<System::Object**>(ScriptFieldAddress(command, context)), curve);
}

void ReadGradientValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    GradientNEW gradient;
    Reader(context).Transfer(gradient, command.fieldName);
    CopyNativeGradientToManaged(command.valueClass, static_cast<System::Object**>(ScriptFieldAddress(command, context)),
                                gradient);
}

// ---- Arrays: the count, then the elements into the slot (reused when the count matches) ------------

template <uint32_t kSize> void ReadPlainArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader(context).GetCachedReader();
    int32_t count = ReadCount(in, kSize);
    if (PrepareSlotArray(context, command.valueClass, count))
    {
        if (count > 0)
            in.Read(ScriptingArrayElementAddress(context.slotArray, 0, kSize), uint64_t(count) * kSize);
    }
    else
        in.Skip(uint64_t(count) * kSize);
    if constexpr (kSize < 4)
        in.Align();
}

void ReadMatrix4x4Array(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader(context).GetCachedReader();
    int32_t count = ReadCount(in, 64);
    if (!PrepareSlotArray(context, command.valueClass, count))
    {
        in.Skip(uint64_t(count) * 64);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        ReadMatrix(in, static_cast<float*>(ScriptingArrayElementAddress(context.slotArray, i, 64)));
}

void ReadStringArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    CachedBlockReader& in = Reader(context).GetCachedReader();
    int32_t count = ReadCount(in, kMinimumStringSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        System::String* string = ReadString(in);
        if (prepared)
            SetScriptingArrayReferenceElement(context.slotArray, i, string);
    }
}

void ReadObjectReferenceArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    StreamedReader& reader = Reader(context);
    int32_t count = ReadCount(reader.GetCachedReader(), kReferenceSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        System::Object* wrapper = ReadReference(reader, command.valueClass);
        if (prepared)
            SetScriptingArrayReferenceElement(context.slotArray, i, wrapper);
    }
}

void ReadAnimationCurveArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    StreamedReader& reader = Reader(context);
    int32_t count = ReadCount(reader.GetCachedReader(), kMinimumCurveSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationCurveTpl<float> curve;
        reader.Transfer(curve, "data");
        if (prepared)
            CopyNativeAnimationCurveToManaged(command.valueClass,
                                              ScriptingArrayReferenceElementAddress(context.slotArray, i), curve);
    }
}

void ReadGradientArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    StreamedReader& reader = Reader(context);
    int32_t count = ReadCount(reader.GetCachedReader(), kGradientSize);
    bool prepared = PrepareSlotArray(context, command.valueClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        GradientNEW gradient;
        reader.Transfer(gradient, "data");
        if (prepared)
            CopyNativeGradientToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, i),
                                        gradient);
    }
}

// ---- Shared bodies ------------------------------------------------------------------------------------

void RunArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    RunArrayCommandWith(command, context, ScriptArraySlotRule::kNullWhenNull, true);
}

void RunNestedClassCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    SerializationCommandContext nested = GetNestedInstance(command, context);
    nested.slotArray = nullptr;
    nested.slotCount = -1;
    if (nested.instance != nullptr)
        ExecuteSerializationCommands(begin, end, nested);
}

void ReadNestedObjectArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    TakeSubList(command, context, &begin, &end);
    int32_t count = ReadCount(Reader(context).GetCachedReader(), kMinimumNestedElementSize);
    if (!PrepareSlotArray(context, command.valueClass, count))
    {
        // The elements cannot be placed anywhere; the reader is failed so their bytes are not misread.
        Reader(context).GetCachedReader().FailCorrupted();
        return;
    }
    RunSubListOverElements(context, command.valueClass, begin, end);
}

void RunSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    if (command.after)
        InvokeSerializationCallback(command, context);
}

constexpr ScriptFieldKind MakeKind()
{
    ScriptFieldKind kind{};
    kind.key = {kScriptTransferStreamedRead, 0};
    auto both = [&kind](ScriptValueClass value, SerializationCommandBody single, SerializationCommandBody array)
    {
        kind.valueBodies[value] = single;
        kind.arrayElementBodies[value] = array;
    };
    both(kScriptValueInt8, &ReadPlainValue<1>, &ReadPlainArray<1>);
    both(kScriptValueUInt8, &ReadPlainValue<1>, &ReadPlainArray<1>);
    both(kScriptValueInt16, &ReadPlainValue<2>, &ReadPlainArray<2>);
    both(kScriptValueUInt16, &ReadPlainValue<2>, &ReadPlainArray<2>);
    both(kScriptValueInt32, &ReadPlainValue<4>, &ReadPlainArray<4>);
    both(kScriptValueUInt32, &ReadPlainValue<4>, &ReadPlainArray<4>);
    both(kScriptValueInt64, &ReadPlainValue<8>, &ReadPlainArray<8>);
    both(kScriptValueUInt64, &ReadPlainValue<8>, &ReadPlainArray<8>);
    both(kScriptValueFloat, &ReadPlainValue<4>, &ReadPlainArray<4>);
    both(kScriptValueDouble, &ReadPlainValue<8>, &ReadPlainArray<8>);
    both(kScriptValueString, &ReadStringValue, &ReadStringArray);
    both(kScriptValueVector3, &ReadPlainValue<12>, &ReadPlainArray<12>);
    both(kScriptValueVector2, &ReadPlainValue<8>, &ReadPlainArray<8>);
    both(kScriptValueVector4, &ReadPlainValue<16>, &ReadPlainArray<16>);
    both(kScriptValueRect, &ReadPlainValue<16>, &ReadPlainArray<16>);
    both(kScriptValueQuaternion, &ReadPlainValue<16>, &ReadPlainArray<16>);
    both(kScriptValueMatrix4x4, &ReadMatrix4x4Value, &ReadMatrix4x4Array);
    both(kScriptValueBounds, &ReadPlainValue<24>, &ReadPlainArray<24>);
    both(kScriptValueColor, &ReadPlainValue<16>, &ReadPlainArray<16>);
    both(kScriptValueColor32, &ReadPlainValue<4>, &ReadPlainArray<4>);
    both(kScriptValueLayerMask, &ReadPlainValue<4>, &ReadPlainArray<4>);
    both(kScriptValueAnimationCurve, &ReadAnimationCurveValue, &ReadAnimationCurveArray);
    both(kScriptValueGradient, &ReadGradientValue, &ReadGradientArray);
    both(kScriptValueObjectReference, &ReadObjectReferenceValue, &ReadObjectReferenceArray);
    kind.runArray = &RunArrayCommand;
    kind.runNested = &RunNestedClassCommand;
    kind.runNestedArray = &ReadNestedObjectArray;
    kind.callback = &RunSerializationCallback;
    return kind;
}
} // namespace

constinit const ScriptFieldKind kStreamedReadScriptFieldKind = MakeKind();

void TransferScriptFields(StreamedReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    RunScriptFieldTransfer(kStreamedReadScriptFieldKind, &reader, instance, klass, scriptCache);
}
