#pragma once
// The stored shapes of script field values, shared by type-tree generation (which writes them) and the
// type-tree-driven read (which looks for them): type names, sizes and, for the engine value structs,
// their components with the byte offset of each inside the managed value. These names and sizes are a
// file format: stored trees are matched against them by name.
#include <cstdint>

#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Serialization/TransferFlags.h"

// A primitive's stored type name and byte size; null for the other value classes.
struct ScriptPrimitiveShape
{
    const char* typeName;
    uint32_t size;
};
const ScriptPrimitiveShape& GetScriptPrimitiveShape(ScriptValueClass value);

struct ScriptShapeComponent
{
    const char* name;
    uint32_t offset; // byte offset inside the managed value
};

// An engine value struct stored as named floats (or, for Color32 and LayerMask, one unsigned word).
// Bounds holds two 3-vectors: its components are the nested shapes named in nestedNames.
struct ScriptStructShape
{
    const char* typeName;
    int16_t version;
    uint32_t nodeMetaFlags;      // added to the struct's node
    const char* componentType;   // "float" or "unsigned int"
    uint32_t componentMetaFlags; // given to every component node
    uint32_t componentCount;
    const ScriptShapeComponent* components;
};
// Null for value classes that are not stored as such a struct.
const ScriptStructShape* GetScriptStructShape(ScriptValueClass value);

// The matrix keeps its floats column after column; "e<row><column>" names the stored order.
extern const char* const kScriptMatrixComponentNames[16];
inline uint32_t ScriptMatrixComponentOffset(int storedIndex)
{
    int row = storedIndex / 4;
    int column = storedIndex % 4;
    return uint32_t(column * 4 + row) * 4;
}

// Meta flags that the shapes add (besides kMetaHidden on the inner values of references, colours,
// curves and gradients).
constexpr uint32_t kScriptShapeVectorMetaFlags = 0x200000;
constexpr uint32_t kScriptShapeBitsMetaFlags = 0x400001;
