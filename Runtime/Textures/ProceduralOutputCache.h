#pragma once
// Files of the procedural output cache: one folder per material, named from its m_Hash, and one file
// per output, named from the output's package identifier. A file is a 20-byte header (8 zero bytes,
// level-0 width and height, two carried bytes, mip count, one carried byte, byte count n) followed by
// the n bytes of the mip chain in the output's texture format.
#include <cstdint>
#include <map>
#include <set>

#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Textures/ProceduralMaterialData.h"

class BundleCache;

// Finished outputs of one computation by texture instance ID; the pixels belong to the map's holder.
typedef std::map<int32_t, SubstanceOutputResult> SubstanceResultMap;

constexpr size_t kCachedOutputHeaderSize = 20;

// The 16 bytes of the hash, each in decimal without leading zeros, concatenated: 0, 1, 255 give "01255".
EngineString GetOutputCacheFolderName(const Hash128& hash);
// "%u.cache" with the package identifier.
EngineString GetCachedOutputFileName(uint32_t packageIdentifier);

// Reads one file into result, its pixels from the context's OnMalloc. A file that cannot be read, whose
// length is not n + 20, or whose n is not the chain size of its width, height and mip count in format,
// is deleted; false then, and nothing is allocated.
bool ReadCachedOutput(const char* path, TextureFormat format, const SubstanceEngineContext& context,
                      SubstanceOutputResult& result);

// Writes one file (kept as it is when it exists and the output shows baked or generated data). With a
// cache, room for the file is asked of it first. A failed write deletes the file.
bool WriteCachedOutput(const char* path, const ProceduralOutputDesc& output, const SubstanceOutputResult& result,
                       BundleCache* cache);

// Only materials that load from the cache (behaviour 4 or 5) use it, and none whose inputs changed since.
bool UsesOutputCache(const ProceduralMaterialData& copy);

// The cache's folder for the copy's m_Hash, created when missing; empty when it cannot be.
EngineString GetOutputCacheFolder(const ProceduralMaterialData& copy, BundleCache& cache);

// Reads every output with a texture into results (by texture ID) and fromCache (package identifiers).
// True only when every one was read; unreadable files are deleted and dropped from the folder's list,
// and a folder left without files is deleted.
bool LoadOutputsFromCache(const ProceduralMaterialData& copy, BundleCache* cache, const SubstanceEngineContext& context,
                          SubstanceResultMap& results, std::set<uint32_t>& fromCache);

// Writes the results not read from the cache and records the folder with the disk cache; the copy then
// carries kSubstanceCacheWritten. Files that cannot be written are removed, the others still written.
void SaveOutputsToCache(ProceduralMaterialData& copy, const SubstanceResultMap& results,
                        const std::set<uint32_t>& fromCache, BundleCache* cache);
