// The type-tree-driven bodies of script-field commands: each field is looked up by name in the stored
// tree (under the renames of the class whose node is entered) and read where the tree places it. Stored
// primitives of another type go through the registered conversions; engine value structs, arrays,
// curves, gradients, references and nested classes match by name only. A missing field keeps its
// value; a found array, string or reference is always stored, also when nothing in it could be read.
// Counts, sizes and positions come from the stored tree and data: the safe reader checks them and
// fails the read (one corruption message) instead of reading outside the object.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/Serialization/ScriptFieldShapes.h"
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialization/AnimationCurveTransfer.h"
#include "Runtime/Serialization/GradientTransfer.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"
#include "Runtime/Serialization/SafeReader.h"

namespace
{
// The cast is valid because TransferScriptFields at the end of this file starts the run with a
// SafeReader and the matching table.
SafeReader& Reader(SerializationCommandContext& context)
{
    return *static_cast<SafeReader*>(context.transfer);
}

// ---- Values of the entered node --------------------------------------------------------------------

// A primitive under name, read as its exact stored type or converted; false when it is not stored.
template <class T> bool ReadPrimitive(SafeReader& reader, const char* name, const char* typeName, void* destination)
{
    // The lookup ends in one of three ways: not stored, stored as the asked type, or stored as
    // another type with or without a registered conversion. Without a conversion the destination
    // keeps its value, yet the result is still true, because the field was found.
    ConversionFunction conversion;
    int result = reader.EnterField(name, typeName, &conversion, false);
    if (result == SafeReader::kFieldMissing)
        return false;
    // The comparison takes in every result ranked at or above a plain match, the fixed-size match
    // included.
    if (result >= SafeReader::kFieldMatches)
    {
        T value;
        reader.ReadStoredValue(value);
        // Copied as bytes, since the destination is a raw field address and nothing here promises
        // its alignment for T.
        std::memcpy(destination, &value, sizeof(T));
    }
    else if (conversion != nullptr)
        conversion(destination, reader);
    // Each successful EnterField needs one LeaveField, whatever was read in between; a missing
    // field was not entered and must not be left.
    reader.LeaveField();
    return true;
}

// Reads the components of the struct whose node is entered, each by its own name. Shapes with
// several components hold floats; a shape with a single component is handled as one 32-bit word,
// because the word may need its bits adjusted before it is stored. A component that is not stored
// keeps the value it has.
void ReadStructComponents(SafeReader& reader, const ScriptStructShape& shape, char* value)
{
    // Set before any component is looked up, so that the version test on the mask below compares
    // the stored data with this shape's version.
    reader.SetExpectedVersion(shape.version);
    bool word = shape.componentCount == 1;
    for (uint32_t i = 0; i < shape.componentCount; ++i)
    {
        char* destination = value + shape.components[i].offset;
        if (!word)
        {
            ReadPrimitive<float>(reader, shape.components[i].name, shape.componentType, destination);
            continue;
        }
        // Starts as the current word, so a component that is not found is written back unchanged.
        uint32_t bits;
        std::memcpy(&bits, destination, 4);
        bool found = ReadPrimitive<uint32_t>(reader, shape.components[i].name, shape.componentType, &bits);
        // A mask is a number, so it keeps the value the read gave it; only the other single-word
        // shapes reach the byte swap below.
        if (shape.componentMetaFlags == kScriptShapeBitsMetaFlags)
        {
            // Masks stored before layers 16 to 31 existed: bit 5 stood for all of them.
            if (found && reader.FileVersionEquals(1) && (bits & (1u << 5)))
                bits |= 0xFFFF0000u;
        }
        else if (found && (reader.GetFlags() & kTransferByteSwapped))
        {
            // A packed colour's word holds its bytes in stored order: undo the reversal of the read.
            SwapEndianBytes(bits);
        }
        std::memcpy(destination, &bits, 4);
    }
}

// Looks up all sixteen floats by name, so the stored order does not matter and a missing one keeps
// its value. The name and the managed offset share the index i, and the two tables must therefore
// stay in the same order.
void ReadMatrixComponents(SafeReader& reader, char* value)
{
    for (int i = 0; i < 16; ++i)
        ReadPrimitive<float>(reader, kScriptMatrixComponentNames[i], "float", value + ScriptMatrixComponentOffset(i));
}

// Reads a struct nested in the entered node. Any stored type is accepted under the name, because
// the components are matched by name one level down.
void ReadStruct(SafeReader& reader, const ScriptStructShape& shape, const char* name, char* value)
{
    if (reader.EnterField(name, shape.typeName, nullptr, true) == SafeReader::kFieldMissing)
        return;
    ReadStructComponents(reader, shape, value);
    reader.LeaveField();
}

// Bounds are two Vector3 values one after the other: the centre fills bytes 0 to 11 and the extent
// bytes 12 to 23.
void ReadBoundsComponents(SafeReader& reader, char* value)
{
    const ScriptStructShape& vector = *GetScriptStructShape(kScriptValueVector3);
    ReadStruct(reader, vector, "m_Center", value);
    ReadStruct(reader, vector, "m_Extent", value + 12);
}

// The entered string node's characters; empty when they are stored otherwise.
void TransferScratchStringSafeRead(SafeReader& reader, ScratchString& text)
{
    int32_t length = 0;
    // False means that no array was entered, so there is nothing to leave and the text stays
    // empty.
    if (!reader.EnterArray("Array", "Array", length))
        return;
    if (length > 0 && reader.EnterField("data", "char", nullptr, false) == SafeReader::kFieldMatchesFixed)
    {
        // Only one-byte characters are taken, which makes the length a byte count: 5 characters
        // are 5 bytes. Wider ones leave the text empty.
        if (reader.GetCurrentStoredNode().Node().m_ByteSize == 1)
        {
            text.resize(size_t(length));
            CachedBlockReader& in = reader.GetCachedReader();
            // The characters are read as one run straight from the cached reader, which must first
            // be moved to where the entered node's data lie.
            in.Seek(reader.GetCurrentPosition());
            in.Read(text.data(), uint64_t(length));
        }
        reader.LeaveField();
    }
    reader.LeaveArray();
}

// The entered reference node as an instance ID.
int32_t ReadReferenceNode(SafeReader& reader)
{
    // Starts as 0, the ID that stands for no object.
    int32_t instanceID = 0;
    reader.TransferReference(instanceID);
    return instanceID;
}

// ---- Per value class: how it is stored and read ------------------------------------------------------

template <ScriptValueClass kValue> struct SafeValue;

// The common base of the number classes. Each SafeValue offers the same four members, which the
// templates below rely on: kSize is the managed size and the array stride, kMatchAny tells whether
// any stored type is accepted, TypeName is the stored type asked for, and ReadEntered reads the
// node already entered. kMatchAny is false here, so a number stored as another type goes through a
// conversion.
template <class T, ScriptValueClass kValue> struct SafePrimitive
{
    static constexpr uint32_t kSize = sizeof(T);
    static constexpr bool kMatchAny = false;
    static const char* TypeName() { return GetScriptPrimitiveShape(kValue).typeName; }
    static void ReadEntered(SafeReader& reader, char* value)
    {
        T read;
        reader.ReadStoredValue(read);
        std::memcpy(value, &read, sizeof(T));
    }
};
// The primary template is only declared, so using ReadValue with a value class that has no
// specialisation fails to compile.
template <> struct SafeValue<kScriptValueInt8> : SafePrimitive<int8_t, kScriptValueInt8>
{
};
template <> struct SafeValue<kScriptValueUInt8> : SafePrimitive<uint8_t, kScriptValueUInt8>
{
};
template <> struct SafeValue<kScriptValueInt16> : SafePrimitive<int16_t, kScriptValueInt16>
{
};
template <> struct SafeValue<kScriptValueUInt16> : SafePrimitive<uint16_t, kScriptValueUInt16>
{
};
template <> struct SafeValue<kScriptValueInt32> : SafePrimitive<int32_t, kScriptValueInt32>
{
};
template <> struct SafeValue<kScriptValueUInt32> : SafePrimitive<uint32_t, kScriptValueUInt32>
{
};
template <> struct SafeValue<kScriptValueInt64> : SafePrimitive<int64_t, kScriptValueInt64>
{
};
template <> struct SafeValue<kScriptValueUInt64> : SafePrimitive<uint64_t, kScriptValueUInt64>
{
};
template <> struct SafeValue<kScriptValueFloat> : SafePrimitive<float, kScriptValueFloat>
{
};
template <> struct SafeValue<kScriptValueDouble> : SafePrimitive<double, kScriptValueDouble>
{
};

// The common base of structs that GetScriptStructShape describes. They accept any stored type and
// have no conversion; differences are absorbed by the lookup of each component by name.
// kManagedSize must be the size of the managed struct, because array elements are placed by it:
// with 12 bytes, element 2 starts at byte 24.
template <ScriptValueClass kValue, uint32_t kManagedSize> struct SafeStruct
{
    static constexpr uint32_t kSize = kManagedSize;
    static constexpr bool kMatchAny = true;
    static const char* TypeName() { return GetScriptStructShape(kValue)->typeName; }
    static void ReadEntered(SafeReader& reader, char* value)
    {
        ReadStructComponents(reader, *GetScriptStructShape(kValue), value);
    }
};
template <> struct SafeValue<kScriptValueVector2> : SafeStruct<kScriptValueVector2, 8>
{
};
template <> struct SafeValue<kScriptValueVector3> : SafeStruct<kScriptValueVector3, 12>
{
};
template <> struct SafeValue<kScriptValueVector4> : SafeStruct<kScriptValueVector4, 16>
{
};
template <> struct SafeValue<kScriptValueQuaternion> : SafeStruct<kScriptValueQuaternion, 16>
{
};
template <> struct SafeValue<kScriptValueRect> : SafeStruct<kScriptValueRect, 16>
{
};
template <> struct SafeValue<kScriptValueColor> : SafeStruct<kScriptValueColor, 16>
{
};
// This class and the layer mask below are one 4-byte word each, not a row of floats.
template <> struct SafeValue<kScriptValueColor32> : SafeStruct<kScriptValueColor32, 4>
{
};
template <> struct SafeValue<kScriptValueLayerMask> : SafeStruct<kScriptValueLayerMask, 4>
{
};

// Written out by hand because its components come from the matrix name table and not from a struct
// shape. Sixteen floats of 4 bytes give the 64.
template <> struct SafeValue<kScriptValueMatrix4x4>
{
    static constexpr uint32_t kSize = 64;
    static constexpr bool kMatchAny = true;
    static const char* TypeName() { return "Matrix4x4f"; }
    static void ReadEntered(SafeReader& reader, char* value) { ReadMatrixComponents(reader, value); }
};
// The size is that of two 12-byte vectors, centre and extent.
template <> struct SafeValue<kScriptValueBounds>
{
    static constexpr uint32_t kSize = 24;
    static constexpr bool kMatchAny = true;
    static const char* TypeName() { return "AABB"; }
    static void ReadEntered(SafeReader& reader, char* value) { ReadBoundsComponents(reader, value); }
};

template <ScriptValueClass kValue>
constexpr bool kIsPlainValue =
    kValue >= kScriptValueInt8&& kValue <= kScriptValueLayerMask&& kValue != kScriptValueString;

// ---- Single fields ---------------------------------------------------------------------------------------

template <ScriptValueClass kValue>
void ReadValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // One body serves every plain value class. Numbers ask for their exact type and accept a
    // conversion; structs accept whatever is stored under the name and sort out the components
    // themselves. In both branches a missing field returns before anything is written, which is
    // how the script's own initial value survives.
    typedef SafeValue<kValue> Value;
    SafeReader& reader = Reader(context);
    char* value = static_cast<char*>(ScriptFieldAddress(command, context));
    if constexpr (!Value::kMatchAny)
    {
        ConversionFunction conversion;
        int result = reader.EnterField(command.fieldName, Value::TypeName(), &conversion, false);
        if (result == SafeReader::kFieldMissing)
            return;
        if (result >= SafeReader::kFieldMatches)
            Value::ReadEntered(reader, value);
        else if (conversion != nullptr)
            conversion(value, reader);
        // Reached also when the type differs and no conversion exists; the field then keeps its
        // value, but the node must still be left.
        reader.LeaveField();
    }
    else
    {
        if (reader.EnterField(command.fieldName, Value::TypeName(), nullptr, true) == SafeReader::kFieldMissing)
            return;
        Value::ReadEntered(reader, value);
        reader.LeaveField();
    }
}

void ReadStringValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Reads into a scratch buffer first and creates the managed string once the node has been
    // left.
    SafeReader& reader = Reader(context);
    ConversionFunction conversion;
    int result = reader.EnterField(command.fieldName, "string", &conversion, false);
    if (result == SafeReader::kFieldMissing)
        return;
    // Stays empty when the stored type is not a string. The empty text is still stored below, so
    // the old value goes as soon as the field is found.
    ScratchString text;
    if (result >= SafeReader::kFieldMatches)
        TransferScratchStringSafeRead(reader, text);
    reader.LeaveField();
    *static_cast<System::String**>(ScriptFieldAddress(command, context)) =
        CreateScriptStringFromBytes(text.data(), text.size());
}

void ReadObjectReferenceValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeReader& reader = Reader(context);
    if (reader.EnterField(command.fieldName, "PPtr<$>", nullptr, true) == SafeReader::kFieldMissing)
        return;
    int32_t instanceID = ReadReferenceNode(reader);
    // Left before the reference is resolved; the ID is all that is needed from the node.
    reader.LeaveField();
    *static_cast<System::Object**>(ScriptFieldAddress(command, context)) =
        ResolveScriptReference(instanceID, command.valueClass, reader.GetFlags());
}

// Reads into a native curve and copies it to the managed field only if the field was found.
// Without the DidReadLastField test, a missing field would replace the script's curve with an
// empty native one.
void ReadAnimationCurveValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeReader& reader = Reader(context);
    AnimationCurveTpl<float> curve;
    reader.Transfer(curve, command.fieldName);
    if (reader.DidReadLastField())
        CopyNativeAnimationCurveToManaged(command.valueClass,
                                          static_cast<System::Object**>(ScriptFieldAddress(command, context)), curve);
}

// Works as for a curve: the native gradient is copied out only after a field that was really read,
// so a missing one leaves the managed gradient alone.
void ReadGradientValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeReader& reader = Reader(context);
    GradientNEW gradient;
    reader.Transfer(gradient, command.fieldName);
    if (reader.DidReadLastField())
        CopyNativeGradientToManaged(command.valueClass,
                                    static_cast<System::Object**>(ScriptFieldAddress(command, context)), gradient);
}

// The offsets also pass through a native record, which is dropped unless the field was found.
void ReadRectOffsetValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeReader& reader = Reader(context);
    ScriptRectOffsetRecord offset;
    reader.Transfer(offset, command.fieldName);
    if (reader.DidReadLastField())
        CopyNativeRectOffsetToManaged(command.valueClass,
                                      static_cast<System::Object**>(ScriptFieldAddress(command, context)), offset);
}

// Works like the other native twins, with one more step at the end.
void ReadGUIStyleValue(const SerializationCommand& command, SerializationCommandContext& context)
{
    SafeReader& reader = Reader(context);
    ScriptGUIStyleRecord style;
    reader.Transfer(style, command.fieldName);
    if (!reader.DidReadLastField())
        return;
    auto** slot = static_cast<System::Object**>(ScriptFieldAddress(command, context));
    CopyNativeGUIStyleToManaged(command.valueClass, slot, style);
    // Comes after the copy, so the hook sees the values just read. A missing style field returned
    // above and gets no hook call.
    InvokeGUIStyleAfterDeserialize(*slot);
}

// ---- Arrays ----------------------------------------------------------------------------------------------
//
// The field ("vector", any stored type) found means the slot gets an array of the stored count (0 when
// the field has no "Array"), every element at its default, then each element that is stored is read.
// A first "data" lookup decides the path: elements of fixed size without alignment are placed by stride
// (one lookup in all), others are looked up one by one.

// What an array's elements are: their stored type name, whether any stored type is accepted, the
// element reader (the element node entered) and what a missing element becomes.
struct ElementReader
{
    // The type asked for in each "data" lookup of the array.
    const char* typeName;
    // When true, convert is null, since no lookup can end in a type mismatch. Strings have false
    // and no convert either: a string element stored as another type keeps its empty default.
    bool matchAny;
    // Reads the entered element node into element index of the slot.
    void (*readEntered)(SafeReader& reader, const SerializationCommand& command, SerializationCommandContext& context,
                        int32_t index);
    // Converts the entered element node, stored as another type (primitives only).
    void (*convert)(ConversionFunction conversion, SafeReader& reader, SerializationCommandContext& context,
                    int32_t index);
    // Gives element index its value when it is not stored (or could not be converted).
    void (*setDefault)(const SerializationCommand& command, SerializationCommandContext& context, int32_t index);
};

// The address is computed from the managed element size, which must equal the element size of the
// array in the slot.
template <ScriptValueClass kValue> char* PlainElement(SerializationCommandContext& context, int32_t index)
{
    return static_cast<char*>(ScriptingArrayElementAddress(context.slotArray, index, SafeValue<kValue>::kSize));
}

template <ScriptValueClass kValue>
void ReadPlainElement(SafeReader& reader, const SerializationCommand&, SerializationCommandContext& context,
                      int32_t index)
{
    // The same reader as for single fields, pointed at the element's address inside the array.
    SafeValue<kValue>::ReadEntered(reader, PlainElement<kValue>(context, index));
}

template <ScriptValueClass kValue>
void ConvertPlainElement(ConversionFunction conversion, SafeReader& reader, SerializationCommandContext& context,
                         int32_t index)
{
    // The conversion writes straight into the array element, with no value in between.
    conversion(PlainElement<kValue>(context, index), reader);
}

// Enough for plain values and references, because ReadArray has already zeroed or nulled every
// element before it would be needed.
void SetNoDefault(const SerializationCommand&, SerializationCommandContext&, int32_t) {}

// The element node is already entered, so the characters can be read at once; no lookup by field
// name takes place here.
void ReadStringElement(SafeReader& reader, const SerializationCommand&, SerializationCommandContext& context,
                       int32_t index)
{
    ScratchString text;
    TransferScratchStringSafeRead(reader, text);
    SetScriptingArrayReferenceElement(context.slotArray, index, CreateScriptStringFromBytes(text.data(), text.size()));
}

// A string element that is not stored becomes an empty string, so scripts do not find null in an
// array of strings.
void SetEmptyStringElement(const SerializationCommand&, SerializationCommandContext& context, int32_t index)
{
    SetScriptingArrayReferenceElement(context.slotArray, index, CreateScriptStringFromBytes(nullptr, 0));
}

// Resolves the ID with the element class in command.valueClass and the reader's flags, just as a
// single reference field does.
void ReadReferenceElement(SafeReader& reader, const SerializationCommand& command, SerializationCommandContext& context,
                          int32_t index)
{
    int32_t instanceID = ReadReferenceNode(reader);
    SetScriptingArrayReferenceElement(context.slotArray, index,
                                      ResolveScriptReference(instanceID, command.valueClass, reader.GetFlags()));
}

// Calls the traits directly, because the element node is already entered; reader.Transfer would
// look for a named field inside it.
void ReadCurveElement(SafeReader& reader, const SerializationCommand& command, SerializationCommandContext& context,
                      int32_t index)
{
    AnimationCurveTpl<float> curve;
    SerializeTraits<AnimationCurveTpl<float>>::Transfer(curve, reader);
    CopyNativeAnimationCurveToManaged(command.valueClass,
                                      ScriptingArrayReferenceElementAddress(context.slotArray, index), curve);
}

// Gives the element a default curve object, so an element that is not stored does not stay null.
void SetDefaultCurveElement(const SerializationCommand& command, SerializationCommandContext& context, int32_t index)
{
    CopyNativeAnimationCurveToManaged(command.valueClass,
                                      ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                      AnimationCurveTpl<float>());
}

// Overwrites the default gradient that ReadArray has put into this element before.
void ReadGradientElement(SafeReader& reader, const SerializationCommand& command, SerializationCommandContext& context,
                         int32_t index)
{
    GradientNEW gradient;
    SerializeTraits<GradientNEW>::Transfer(gradient, reader);
    CopyNativeGradientToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                gradient);
}

// An element that is not stored ends as the gradient a new GradientNEW describes, not as null.
void SetDefaultGradientElement(const SerializationCommand& command, SerializationCommandContext& context, int32_t index)
{
    CopyNativeGradientToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                GradientNEW());
}

// Takes the same way as curves and gradients: native record, traits on the entered node, copy into
// the element.
void ReadRectOffsetElement(SafeReader& reader, const SerializationCommand& command, SerializationCommandContext& context,
                           int32_t index)
{
    ScriptRectOffsetRecord offset;
    SerializeTraits<ScriptRectOffsetRecord>::Transfer(offset, reader);
    CopyNativeRectOffsetToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                  offset);
}

// Copies a fresh record, so a missing element still gets an object.
void SetDefaultRectOffsetElement(const SerializationCommand& command, SerializationCommandContext& context,
                                 int32_t index)
{
    CopyNativeRectOffsetToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                  ScriptRectOffsetRecord());
}

// Does not call the style's hook; ReadArray does that for all elements once the whole array has
// been read.
void ReadGUIStyleElement(SafeReader& reader, const SerializationCommand& command, SerializationCommandContext& context,
                         int32_t index)
{
    ScriptGUIStyleRecord style;
    SerializeTraits<ScriptGUIStyleRecord>::Transfer(style, reader);
    CopyNativeGUIStyleToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                style);
}

// The record is left as constructed, which makes the element a default style.
void SetDefaultGUIStyleElement(const SerializationCommand& command, SerializationCommandContext& context, int32_t index)
{
    ScriptGUIStyleRecord style;
    CopyNativeGUIStyleToManaged(command.valueClass, ScriptingArrayReferenceElementAddress(context.slotArray, index),
                                style);
}

// Elements of plain values in the slot all start at zero (the default of every plain value class).
void ClearSlotElements(SerializationCommandContext& context, size_t elementSize)
{
    // An empty array has no element 0 whose address could be taken. Otherwise the whole block is
    // cleared at once: 3 elements of 12 bytes are 36 bytes. The clearing matters when the slot
    // kept an array with old values in it.
    if (context.slotCount > 0)
        std::memset(ScriptingArrayElementAddress(context.slotArray, 0, elementSize), 0,
                    size_t(context.slotCount) * elementSize);
}

// Stored exactly as held: the whole run is copied at once, then the byte order fixed in place.
template <ScriptValueClass kValue> bool ReadPrimitiveRun(SafeReader& reader, SerializationCommandContext& context)
{
    // Relies on the order of the value class enumeration: the number classes lie together from
    // Int8 to Double. Other classes return false and are read element by element.
    if constexpr (kValue >= kScriptValueInt8 && kValue <= kScriptValueDouble)
    {
        constexpr uint32_t kSize = SafeValue<kValue>::kSize;
        // A raw copy is right only if stored and managed elements have the same size; otherwise
        // the caller falls back to single reads.
        if (reader.GetCurrentStoredNode().Node().m_ByteSize != int32_t(kSize))
            return false;
        char* elements = PlainElement<kValue>(context, 0);
        CachedBlockReader& in = reader.GetCachedReader();
        in.Seek(reader.GetCurrentPosition());
        // The count is widened before the multiplication, so a large array cannot overflow 32
        // bits.
        in.Read(elements, uint64_t(context.slotCount) * kSize);
        // One-byte elements have no byte order. For wider ones each element is reversed on its
        // own: with 4-byte elements, element 2 is bytes 8 to 11.
        if constexpr (kSize > 1)
            if (reader.GetFlags() & kTransferByteSwapped)
                for (int32_t i = 0; i < context.slotCount; ++i)
                    std::reverse(elements + size_t(i) * kSize, elements + size_t(i + 1) * kSize);
        return true;
    }
    else
        return false;
}

template <ScriptValueClass kValue>
void TransferArraySafeRead(const SerializationCommand& command, SerializationCommandContext& context,
                        const ElementReader& element)
{
    // Reads the elements of the entered array into the slot, whose elements already hold their
    // defaults. The caller makes sure that the count is above zero and the slot array has exactly
    // that many elements.
    SafeReader& reader = Reader(context);
    int32_t count = context.slotCount;
    // This lookup only finds out how the elements are laid out. It asks for no conversion, as
    // elements that need one are looked up again in the loop below.
    int probe = reader.EnterField("data", element.typeName, nullptr, element.matchAny);
    if (probe == SafeReader::kFieldMatchesFixed)
    {
        if (!ReadPrimitiveRun<kValue>(reader, context))
        {
            // Position and size are taken once from element 0, and the others follow by
            // arithmetic: with a first position of 100 and a size of 12, element 3 lies at 136.
            int64_t first = int64_t(reader.GetCurrentPosition());
            int64_t size = reader.GetCurrentStoredNode().Node().m_ByteSize;
            for (int32_t i = 0; i < count; ++i)
            {
                reader.MoveToFixedElement(first, size, i);
                element.readEntered(reader, command, context, i);
            }
        }
        // Leaves the node that the probe entered, which served for all elements.
        reader.LeaveField();
        return;
    }
    // The probe may have entered element 0. It is left again and the index set back, so that the
    // loop starts from the first element.
    if (probe != SafeReader::kFieldMissing)
        reader.LeaveField();
    reader.SetArrayElementIndex(0);
    // A failed read ends the loop, so a damaged count does not cause a long run of useless
    // lookups. The elements not reached keep their defaults.
    for (int32_t i = 0; i < count && !reader.GetCachedReader().HasFailed(); ++i)
    {
        ConversionFunction conversion;
        int result = reader.EnterField("data", element.typeName, &conversion, element.matchAny);
        // Nothing was entered, so nothing is left; the element keeps the default it got in
        // ReadArray.
        if (result == SafeReader::kFieldMissing)
            continue;
        if (result >= SafeReader::kFieldMatches)
            element.readEntered(reader, command, context, i);
        else if (conversion != nullptr && element.convert != nullptr)
            element.convert(conversion, reader, context, i);
        reader.LeaveField();
    }
}

template <ScriptValueClass kValue>
void ReadArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    // One table per value class, built on first use. The branches are decided at compile time, so
    // each instance of ReadArray refers only to the readers of its own class. Plain numbers are
    // the only elements with a convert function.
    static const ElementReader kElement = []
    {
        if constexpr (kValue == kScriptValueString)
            return ElementReader{"string", false, &ReadStringElement, nullptr, &SetEmptyStringElement};
        else if constexpr (kValue == kScriptValueObjectReference)
            return ElementReader{"PPtr<$>", true, &ReadReferenceElement, nullptr, &SetNoDefault};
        else if constexpr (kValue == kScriptValueAnimationCurve)
            return ElementReader{"AnimationCurve", true, &ReadCurveElement, nullptr, &SetDefaultCurveElement};
        else if constexpr (kValue == kScriptValueGradient)
            return ElementReader{"GradientNEW", true, &ReadGradientElement, nullptr, &SetDefaultGradientElement};
        else if constexpr (kValue == kScriptValueRectOffset)
            return ElementReader{"RectOffset", true, &ReadRectOffsetElement, nullptr, &SetDefaultRectOffsetElement};
        else if constexpr (kValue == kScriptValueGUIStyle)
            return ElementReader{"GUIStyle", true, &ReadGUIStyleElement, nullptr, &SetDefaultGUIStyleElement};
        else
            return ElementReader{SafeValue<kValue>::TypeName(), SafeValue<kValue>::kMatchAny, &ReadPlainElement<kValue>,
                                 SafeValue<kValue>::kMatchAny ? nullptr : &ConvertPlainElement<kValue>, &SetNoDefault};
    }();
    SafeReader& reader = Reader(context);
    // The array in the field is kept when nothing is stored under its name.
    if (reader.EnterField(command.fieldName, "vector", nullptr, true) == SafeReader::kFieldMissing)
        return;
    int32_t count = 0;
    bool stored = reader.EnterArray("Array", "Array", count);
    // After a failure the count cannot be relied on, so it must not size an allocation. With 0 the
    // slot gets an empty array.
    if (!stored || reader.GetCachedReader().HasFailed())
        count = 0;
    // When no array could be prepared, the elements are skipped, but the entered nodes are still
    // left below.
    if (PrepareSlotArray(context, command.valueClass, count))
    {
        if constexpr (kIsPlainValue<kValue>)
            ClearSlotElements(context, SafeValue<kValue>::kSize);
        else
            for (int32_t i = 0; i < count; ++i)
            {
                // Cleared first, so an array that stayed in the slot does not pass its old objects
                // on to setDefault, and a reference that is not stored ends as null.
                SetScriptingArrayReferenceElement(context.slotArray, i, nullptr);
                kElement.setDefault(command, context, i);
            }
        if (stored && count > 0)
            TransferArraySafeRead<kValue>(command, context, kElement);
        // Runs after all reads, once per element, including those that kept the default style.
        if constexpr (kValue == kScriptValueGUIStyle)
            for (int32_t i = 0; i < count; ++i)
                InvokeGUIStyleAfterDeserialize(GetScriptingArrayReferenceElement(context.slotArray, i));
    }
    // Nodes are left from the inside out, and the array only if it was entered.
    if (stored)
        reader.LeaveArray();
    reader.LeaveField();
}

// ---- Nested classes ----------------------------------------------------------------------------------

void RunArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Reading fills the fields, so the last argument is a plain true; the remap body passes its
    // write-back setting instead.
    RunArrayCommandWith(command, context, ScriptArraySlotRule::kNullWhenNull, true);
}

// The nested object exists (a null class field gets its default object) before the data are looked at;
// its fields are read only when the field is stored.
void RunNestedClassCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    // Taken before any return, so the sub-list is taken from the context also when the field is
    // not stored.
    TakeSubList(command, context, &begin, &end);
    SerializationCommandContext nested = GetNestedInstance(command, context);
    // The nested fields must not see the array slot of the enclosing context.
    nested.slotArray = nullptr;
    nested.slotCount = -1;
    SafeReader& reader = Reader(context);
    if (reader.EnterField(command.fieldName, command.typeClassName, nullptr, true) == SafeReader::kFieldMissing)
        return;
    // The nested commands look their fields up inside the node just entered, so they have to run
    // before LeaveField. With no instance they are skipped, but the node is still left.
    if (nested.instance != nullptr)
        ExecuteSerializationCommands(begin, end, nested);
    reader.LeaveField();
}

// Runs the element class's commands on the next element of the cursor. The cursor moves on even
// when the element has no instance, which keeps it in step with the reader position the caller
// sets for each index.
void RunSubListOnElement(NestedElementCursor& cursor, SerializationCommandContext& context,
                         const SerializationCommand* begin, const SerializationCommand* end)
{
    SerializationCommandContext element = cursor.Next(context);
    if (element.instance == nullptr)
        return;
    // Cleared as for a single nested object, because cursor.Next starts from the context that owns
    // the array.
    element.slotArray = nullptr;
    element.slotCount = -1;
    ExecuteSerializationCommands(begin, end, element);
}

// Elements are read in place: the slot keeps its array when the stored count equals its own.
void RunNestedClassArrayCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    const SerializationCommand* begin;
    const SerializationCommand* end;
    // Comes before the lookup for the same reason as with a single nested class: a missing field
    // must not leave its sub-list behind.
    TakeSubList(command, context, &begin, &end);
    SafeReader& reader = Reader(context);
    if (reader.EnterField(command.fieldName, command.valueClassName, nullptr, true) == SafeReader::kFieldMissing)
        return;
    int32_t count = 0;
    if (reader.EnterArray("Array", "Array", count))
    {
        // A count from a failed read is replaced by 0 before it can size the array.
        if (reader.GetCachedReader().HasFailed())
            count = 0;
        if (PrepareSlotArray(context, command.valueClass, count) && count > 0)
        {
            // The fallback name serves commands without a class name. The lookups below accept any
            // stored type, so the name does not decide whether an element matches.
            const char* elementType = command.valueClassName != nullptr ? command.valueClassName : "Generic Mono";
            NestedElementCursor cursor;
            // Begins only after PrepareSlotArray, since the cursor walks the array that is in the
            // slot by then.
            cursor.Begin(context, command.valueClass);
            int probe = reader.EnterField("data", elementType, nullptr, true);
            // Elements of fixed size need one lookup in all; each next one is found by adding the
            // stored size to the position of the first.
            if (probe == SafeReader::kFieldMatchesFixed)
            {
                int64_t first = int64_t(reader.GetCurrentPosition());
                int64_t size = reader.GetCurrentStoredNode().Node().m_ByteSize;
                // The cursor sets the end, not i. Both advance once per pass, so stored element i
                // is read into managed element i.
                for (int32_t i = 0; !cursor.AtEnd(); ++i)
                {
                    reader.MoveToFixedElement(first, size, i);
                    RunSubListOnElement(cursor, context, begin, end);
                }
                reader.LeaveField();
            }
            else
            {
                if (probe != SafeReader::kFieldMissing)
                    reader.LeaveField();
                // Goes back to the first element, since the probe above already asked for it.
                reader.SetArrayElementIndex(0);
                while (!cursor.AtEnd() && !reader.GetCachedReader().HasFailed())
                {
                    // The cursor moves before the lookup. If it moved after, the continue for a
                    // missing element would skip it, later data would land in the wrong element,
                    // and the loop might not end.
                    SerializationCommandContext element = cursor.Next(context);
                    if (reader.EnterField("data", elementType, nullptr, true) == SafeReader::kFieldMissing)
                        continue;
                    // An element without an instance is passed over, but its node was entered and
                    // is left below like the others.
                    if (element.instance != nullptr)
                    {
                        element.slotArray = nullptr;
                        element.slotCount = -1;
                        ExecuteSerializationCommands(begin, end, element);
                    }
                    reader.LeaveField();
                }
            }
        }
        reader.LeaveArray();
    }
    reader.LeaveField();
}

void RunSerializationCallback(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Reading calls only the hook that follows deserialization. A command marked as before does
    // nothing here, unlike in the remap bodies, which call it in every pass.
    if (command.after)
        InvokeSerializationCallback(command, context);
}

// Builds the dispatch table for safe reads. Every value class is registered together with its
// array body, so a new one needs a single reader, an entry in ReadArray's table or a SafeValue,
// and one line here.
constexpr ScriptFieldKind MakeKind()
{
    ScriptFieldKind kind{};
    kind.key = {kScriptTransferSafeRead, 0};
    // Sets both entries of a value class under the same index. The class is a template argument,
    // not a parameter, because it also picks the ReadArray instance.
    auto both = [&kind]<ScriptValueClass kValue>(SerializationCommandBody single)
    {
        kind.valueBodies[kValue] = single;
        kind.arrayElementBodies[kValue] = &ReadArray<kValue>;
    };
    both.operator()<kScriptValueInt8>(&ReadValue<kScriptValueInt8>);
    both.operator()<kScriptValueUInt8>(&ReadValue<kScriptValueUInt8>);
    both.operator()<kScriptValueInt16>(&ReadValue<kScriptValueInt16>);
    both.operator()<kScriptValueUInt16>(&ReadValue<kScriptValueUInt16>);
    both.operator()<kScriptValueInt32>(&ReadValue<kScriptValueInt32>);
    both.operator()<kScriptValueUInt32>(&ReadValue<kScriptValueUInt32>);
    both.operator()<kScriptValueInt64>(&ReadValue<kScriptValueInt64>);
    both.operator()<kScriptValueUInt64>(&ReadValue<kScriptValueUInt64>);
    both.operator()<kScriptValueFloat>(&ReadValue<kScriptValueFloat>);
    both.operator()<kScriptValueDouble>(&ReadValue<kScriptValueDouble>);
    // Strings, and further down curves, gradients, offsets, styles and references, have readers of
    // their own, because they store a managed object in the field instead of plain bytes.
    both.operator()<kScriptValueString>(&ReadStringValue);
    both.operator()<kScriptValueVector3>(&ReadValue<kScriptValueVector3>);
    both.operator()<kScriptValueVector2>(&ReadValue<kScriptValueVector2>);
    both.operator()<kScriptValueVector4>(&ReadValue<kScriptValueVector4>);
    both.operator()<kScriptValueRect>(&ReadValue<kScriptValueRect>);
    both.operator()<kScriptValueQuaternion>(&ReadValue<kScriptValueQuaternion>);
    both.operator()<kScriptValueMatrix4x4>(&ReadValue<kScriptValueMatrix4x4>);
    both.operator()<kScriptValueBounds>(&ReadValue<kScriptValueBounds>);
    both.operator()<kScriptValueColor>(&ReadValue<kScriptValueColor>);
    both.operator()<kScriptValueColor32>(&ReadValue<kScriptValueColor32>);
    both.operator()<kScriptValueLayerMask>(&ReadValue<kScriptValueLayerMask>);
    both.operator()<kScriptValueAnimationCurve>(&ReadAnimationCurveValue);
    both.operator()<kScriptValueGradient>(&ReadGradientValue);
    both.operator()<kScriptValueRectOffset>(&ReadRectOffsetValue);
    both.operator()<kScriptValueGUIStyle>(&ReadGUIStyleValue);
    both.operator()<kScriptValueObjectReference>(&ReadObjectReferenceValue);
    // These bodies drive whole arrays and nested objects; the entries above are for single values
    // and the contents of arrays.
    kind.runArray = &RunArrayCommand;
    kind.runNested = &RunNestedClassCommand;
    kind.runNestedArray = &RunNestedClassArrayCommand;
    kind.callback = &RunSerializationCallback;
    return kind;
}
} // namespace

// Built at compile time, so reading can start before or during static initialisation without an
// order to respect.
constinit const ScriptFieldKind kSafeReadScriptFieldKind = MakeKind();

void TransferScriptFields(SafeReader& reader, System::Object* instance, zm::ClassRecord* klass,
                          MonoScriptCache* scriptCache)
{
    // Checked first, because the class name is read from klass right below. Without an instance or
    // a class the reader is left untouched.
    if (instance == nullptr || klass == nullptr)
        return;
    // Renames registered under the script class apply to its fields.
    reader.SetExpectedTypeName(GetScriptingClassName(klass));
    // Passes the reader's address as the untyped transfer that Reader() casts back; it has to go
    // together with the safe-read table.
    RunScriptFieldTransfer(kSafeReadScriptFieldKind, &reader, instance, klass, scriptCache);
}
