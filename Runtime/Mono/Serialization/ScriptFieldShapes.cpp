/*
 * Holds constant tables that describe how script values are laid out in storage, and two lookups
 * that turn a value class into its table entry. The primitive lookup indexes by the class number,
 * while the struct lookup goes through a switch. Both hand out references or pointers to
 * compile-time constants, so callers may keep them and need not free them. A class outside the
 * tables gives an entry with a null name, or a null pointer.
 */
#include "Runtime/Mono/Serialization/ScriptFieldShapes.h"

namespace
{
constexpr ScriptShapeComponent kXY[] = {{"x", 0}, {"y", 4}};
constexpr ScriptShapeComponent kXYZ[] = {{"x", 0}, {"y", 4}, {"z", 8}};
constexpr ScriptShapeComponent kXYZW[] = {{"x", 0}, {"y", 4}, {"z", 8}, {"w", 12}};
constexpr ScriptShapeComponent kRect[] = {{"x", 0}, {"y", 4}, {"width", 8}, {"height", 12}};
constexpr ScriptShapeComponent kRGBA[] = {{"r", 0}, {"g", 4}, {"b", 8}, {"a", 12}};
constexpr ScriptShapeComponent kPacked[] = {{"rgba", 0}};
constexpr ScriptShapeComponent kBits[] = {{"m_Bits", 0}};

// The component count is written by hand beside its table and must equal the table's length,
// because the shape keeps only a pointer to the first component.
constexpr ScriptStructShape kVector2{"Vector2f", 1, kScriptShapeVectorMetaFlags, "float", 0, 2, kXY};
constexpr ScriptStructShape kVector3{"Vector3f", 1, kScriptShapeVectorMetaFlags, "float", 0, 3, kXYZ};
constexpr ScriptStructShape kVector4{"Vector4f", 1, kScriptShapeVectorMetaFlags, "float", 0, 4, kXYZW};
constexpr ScriptStructShape kQuaternion{"Quaternionf", 1, kScriptShapeVectorMetaFlags, "float", 0, 4, kXYZW};
constexpr ScriptStructShape kRectShape{"Rectf", 2, 0, "float", 0, 4, kRect};
constexpr ScriptStructShape kColor{"ColorRGBA", 1, kScriptShapeVectorMetaFlags, "float", kMetaHidden, 4, kRGBA};
// Shares its type name with kColor. Only the version, 2 against 1, and the contents tell them
// apart: one packed word here, four floats there.
constexpr ScriptStructShape kColor32{"ColorRGBA", 2, 0, "unsigned int", kMetaHidden, 1, kPacked};
constexpr ScriptStructShape kLayerMask{"BitField", 2, 0, "unsigned int", kScriptShapeBitsMetaFlags, 1, kBits};

constexpr ScriptPrimitiveShape kNoPrimitive{nullptr, 0};
constexpr ScriptPrimitiveShape kPrimitives[] = {
    {"SInt8", 1},        {"UInt8", 1},  {"SInt16", 2}, {"UInt16", 2}, {"int", 4},
    {"unsigned int", 4}, {"SInt64", 8}, {"UInt64", 8}, {"float", 4},  {"double", 8},
};
} // namespace

// Names follow the stored order, row by row, while memory runs by column. Stored index 1 is "e01",
// row 0 and column 1, which ScriptMatrixComponentOffset places at byte (1 * 4 + 0) * 4 = 16.
const char* const kScriptMatrixComponentNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                     "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};

const ScriptPrimitiveShape& GetScriptPrimitiveShape(ScriptValueClass value)
{
    // Checks only the two ends of the range. The order in between rests on kPrimitives listing its
    // entries in the enum's order.
    static_assert(kScriptValueInt8 == 1 && kScriptValueDouble == 10, "primitive shapes follow the value classes");
    // kScriptValueDouble is 10, so it reads index 9, the last entry.
    if (value >= kScriptValueInt8 && value <= kScriptValueDouble)
        return kPrimitives[value - kScriptValueInt8];
    return kNoPrimitive;
}

const ScriptStructShape* GetScriptStructShape(ScriptValueClass value)
{
    switch (value)
    {
    case kScriptValueVector2:
        return &kVector2;
    case kScriptValueVector3:
        return &kVector3;
    case kScriptValueVector4:
        return &kVector4;
    case kScriptValueQuaternion:
        return &kQuaternion;
    case kScriptValueRect:
        return &kRectShape;
    case kScriptValueColor:
        return &kColor;
    case kScriptValueColor32:
        return &kColor32;
    case kScriptValueLayerMask:
        return &kLayerMask;
    default:
        return nullptr;
    }
}
