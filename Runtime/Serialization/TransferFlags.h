#pragma once
// Flags that steer a transfer. Transfer flags belong to one whole transfer (one object read, written,
// described or scanned) and are the first word of every transfer object; meta flags belong to one field
// and are passed with it by the class's transfer routine. Both words are stored in files (meta flags in
// type-tree nodes), so the values are fixed.
#include <cstdint>

typedef uint32_t TransferFlags;
typedef uint32_t TransferMetaFlags;

// Transfer flags.
inline constexpr TransferFlags kNoTransferFlags = 0;
// References are stored as (m_FileID, m_PathID) relative to the file being read or written and
// converted through the persistent manager; without it m_FileID holds the instance ID itself.
inline constexpr TransferFlags kTransferFileIDs = 0x1;
// Type-tree generation gives no field index to nodes marked kMetaNoFieldIndex.
inline constexpr TransferFlags kTransferOmitMarkedFieldIndices = 0x20;
// The stored values are in the other byte order: readers reverse every value.
inline constexpr TransferFlags kTransferByteSwapped = 0x200;
// Object cloning: classes leave out the links between game objects and components.
inline constexpr TransferFlags kTransferCloning = 0x4000;
// A read on the loading path: references must not load their targets on the spot.
inline constexpr TransferFlags kTransferManagerLoad = 0x800000;

// Meta flags.
inline constexpr TransferMetaFlags kNoTransferMetaFlags = 0;
// Carried unchanged; strings and references mark their inner fields with it.
inline constexpr TransferMetaFlags kMetaHidden = 0x1;
// The reference held by this field is followed when dependencies are collected.
inline constexpr TransferMetaFlags kMetaCollectReference = 0x40;
// With kTransferOmitMarkedFieldIndices the node gets field index -1.
inline constexpr TransferMetaFlags kMetaNoFieldIndex = 0x1000;
// The stream is aligned to a multiple of 4 bytes after this field.
inline constexpr TransferMetaFlags kMetaAlignAfter = 0x4000;
// Some descendant carries kMetaAlignAfter, so the node's byte size cannot be used to step over it.
inline constexpr TransferMetaFlags kMetaChildAligns = 0x8000;
// Set on small vector values ("Vector3f" of bounds, blend shapes and curve keys, "Quaternionf" keys)
// besides their parent's flags; their float members carry none.
inline constexpr TransferMetaFlags kMetaVector3Component = 0x200000;
