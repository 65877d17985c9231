#pragma once
// The fixed numbers of the serialized asset file, shared by the reader (AssetFile) and the writer
// (Writer/AssetFileWriter) so that the two cannot drift apart.
//
//   position 0    20-byte header, four big-endian 32-bit words whatever the data byte order:
//                 metadata size | file size | format version | data offset | byte order, 3 reserved
//   position 20   metadata (version 9 and later), in the data byte order
//   data offset   object data; each object's byte start counts from here
//
// Files older than version 9 keep the metadata at the end instead, led by the byte-order byte.
#include <cstdint>

inline constexpr uint32_t kAssetFileHeaderSize = 20;
// The newest layout this player reads and the one the writer produces.
inline constexpr uint32_t kAssetFileCurrentVersion = 15;
// The only build target whose files this player accepts.
inline constexpr int32_t kAssetFileTargetPlatform = 9;
// Files without type trees must come from exactly this engine version (or carry the "\n2" suffix).
inline constexpr const char* kAssetFileEngineVersion = "5.2.1f1";

// Option bits of AssetFile::Open and the transfers of a file's objects.
inline constexpr uint32_t kAssetFileOptionOpened = 0x100;
inline constexpr uint32_t kAssetFileOptionTypeTreeForCompare = 0x2000;
inline constexpr uint32_t kAssetFileOptionBuiltinResources = 0x1000000;

// Every serialized file is read through 7168-byte blocks.
inline constexpr uint64_t kAssetFileBlockSize = 7168;

// The built-in resource files, as path names (compared ignoring letter case).
inline constexpr const char* kBuiltinResourcesPathName = "library/zentu default resources";
inline constexpr const char* kBuiltinEditorResourcesPathName = "library/zentu editor resources";

// The three companion files of a serialized file, in slot order.
inline constexpr int kResourceImageCount = 3;
inline constexpr const char* kResourceImageExtensions[kResourceImageCount] = {"resG", "res", "resS"};
