/*
 * Keeps computed texture outputs on disk so that a material with the same hash need not compute
 * them again. Each hash has a folder, holding one file per output and an index of the files that
 * are valid. LoadOutputsFromCache fills the result map and notes which outputs it read;
 * SaveOutputsToCache takes that set, so it writes only the others. Both keep the index in step
 * with the files and delete a folder whose index becomes empty.
 */
#include "Runtime/Textures/ProceduralOutputCache.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/BundleCacheFiles.h"
#include "Runtime/Serialization/BundleDiskCache.h"

namespace
{
// The chain a result of that size and mip count (0: the full chain) takes in the format.
size_t ChainSize(int width, int height, int mipCount, TextureFormat format)
{
    const int levels = mipCount != 0 ? mipCount : CalculateMipMapCount(width, height, 1);
    return ComputeMipChainSize(width, height, format, levels);
}

void WriteU16(uint8_t* p, uint16_t v)
{
    // The low byte goes first whatever the machine's byte order: 1024 is stored as 0, 4.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

void RemoveListed(EngineStringList& list, const EngineString& name)
{
    std::erase(list, name);
}

bool IsListed(const EngineStringList& list, const EngineString& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

int64_t SecondsNow()
{
    return int64_t(std::time(nullptr));
}
} // namespace

EngineString GetOutputCacheFolderName(const Hash128& hash)
{
    uint8_t bytes[16];
    std::memcpy(bytes, hash.u64, sizeof(bytes));
    EngineString name;
    // The bytes are joined in memory order as plain decimals, with no padding or separator: 0, 10,
    // 255 give "010255". Changing this would make existing folders unreachable.
    for (uint8_t byte : bytes)
        name += FormatString("%d", int(byte));
    return name;
}

EngineString GetCachedOutputFileName(uint32_t packageIdentifier)
{
    // Uses the package half of the output identifier, so the linked half plays no part in finding
    // a file.
    return FormatString("%u.cache", packageIdentifier);
}

bool ReadCachedOutput(const char* path, TextureFormat format, const SubstanceEngineContext& context,
                      SubstanceOutputResult& result)
{
    uint8_t header[kCachedOutputHeaderSize];
    // A missing file counts as length 0 and so fails the first check without being opened.
    const uint64_t length = FileExists(path) ? GetFileLength(path) : 0;
    bool valid = length >= kCachedOutputHeaderSize && ReadFromFile(path, header, 0, sizeof(header));
    uint32_t count = 0;
    if (valid)
    {
        std::memcpy(&count, header + 16, 4);
        // The pixel size is worked out again from the stored dimensions and the format the caller
        // expects. It must equal both the stored count and the rest of the file, so a truncated
        // file, or one saved in a format of another size, is refused before anything is allocated.
        const size_t expected = ChainSize(ReadU16(header + 8), ReadU16(header + 10), header[14], format);
        valid = count == expected && count != 0 && length == uint64_t(count) + kCachedOutputHeaderSize;
    }
    // The pixels come from the context's allocator because their later owner frees them with the
    // matching OnFree, just like computed results.
    void* pixels = valid ? context.OnMalloc(count, 16, context.user) : nullptr;
    if (pixels != nullptr && ReadFromFile(path, pixels, kCachedOutputHeaderSize, count))
    {
        result = SubstanceOutputResult{};
        result.pixels = pixels;
        result.width = ReadU16(header + 8);
        result.height = ReadU16(header + 10);
        std::memcpy(result.unusedA, header + 12, 2);
        result.mipCount = header[14];
        result.unusedB = header[15];
        return true;
    }
    // Reached with pixels only when the second read failed; they have no other owner yet.
    if (pixels != nullptr && context.OnFree != nullptr)
        context.OnFree(pixels, context.user);
    // Every failure ends here, a refused allocation included. With the file gone, a later save can
    // write it anew.
    DeleteFileOrDirectory(path);
    return false;
}

bool WriteCachedOutput(const char* path, const ProceduralOutputDesc& output, const SubstanceOutputResult& result,
                       BundleCache* cache)
{
    // For a baked or generated output an existing file is taken as already written, without
    // comparing its contents. In other states it is overwritten.
    if (FileExists(path) && (output.state == kProceduralOutputBaked || output.state == kProceduralOutputGenerated))
        return true;
    const size_t count = ChainSize(result.width, result.height, result.mipCount, output.textureFormat);
    if (count == 0 || result.pixels == nullptr)
        return false;
    // Room is asked for before writing, for the header as well as the pixels.
    if (cache != nullptr && !cache->MakeRoom(count + kCachedOutputHeaderSize))
        return false;
    // The first 8 bytes are not read back; they stay zero rather than carry a heap address to disk.
    std::vector<uint8_t> file(kCachedOutputHeaderSize + count, 0);
    // These offsets must match ReadCachedOutput: width at 8, height at 10, mip count at 14, byte
    // count at 16, pixels after the header.
    WriteU16(file.data() + 8, result.width);
    WriteU16(file.data() + 10, result.height);
    std::memcpy(file.data() + 12, result.unusedA, 2);
    file[14] = result.mipCount;
    file[15] = result.unusedB;
    const uint32_t count32 = uint32_t(count);
    std::memcpy(file.data() + 16, &count32, 4);
    std::memcpy(file.data() + kCachedOutputHeaderSize, result.pixels, count);
    // A failed write can leave part of a file behind, which must not stay under a valid name.
    if (!WriteBytesToFile(file.data(), file.size(), path))
    {
        DeleteFileOrDirectory(path);
        return false;
    }
    SetExcludedFromBackup(path, true);
    return true;
}

bool UsesOutputCache(const ProceduralMaterialData& copy)
{
    const bool cachingBehavior = copy.m_LoadingBehavior == kProceduralLoadingCache ||
                                 copy.m_LoadingBehavior == kProceduralLoadingDoNothingAndCache;
    // Once an input has changed, stored results may no longer match the material, so neither
    // loading nor saving touches the cache.
    return cachingBehavior && (copy.m_Flags & kSubstanceInputChangedSinceCache) == 0;
}

EngineString GetOutputCacheFolder(const ProceduralMaterialData& copy, BundleCache& cache)
{
    return cache.GetCachePath(GetOutputCacheFolderName(copy.m_Hash).c_str(), true);
}

// True only when each output that has a texture was read. False can still leave some results
// filled in, and fromCache names those, so a caller must not take false to mean that nothing was
// loaded.
bool LoadOutputsFromCache(const ProceduralMaterialData& copy, BundleCache* cache, const SubstanceEngineContext& context,
                          SubstanceResultMap& results, std::set<uint32_t>& fromCache)
{
    if (cache == nullptr || !UsesOutputCache(copy))
        return false;
    const EngineString folder = GetOutputCacheFolder(copy, *cache);
    EngineStringList list;
    if (folder.empty() || !ReadCacheInfoFile(folder.c_str(), nullptr, &list) || list.empty())
        return false;

    bool failed = false;
    for (const ProceduralOutputDesc& output : copy.outputs)
    {
        // An output without a texture has nothing to fill and does not count as a failure.
        if (output.textureInstanceID == 0)
            continue;
        const EngineString name = GetCachedOutputFileName(output.uid.package);
        SubstanceOutputResult result{};
        if (ReadCachedOutput(JoinPath(folder, name).c_str(), output.textureFormat, context, result))
        {
            // The map may already hold a result for this texture; its pixels are freed first, as
            // overwriting the slot would lose the only pointer to them here.
            SubstanceOutputResult& slot = results[output.textureInstanceID];
            if (slot.pixels != nullptr && context.OnFree != nullptr)
                context.OnFree(slot.pixels, context.user);
            slot = result;
            fromCache.insert(output.uid.package);
        }
        else
        {
            // ReadCachedOutput has already deleted the file, so its name leaves the index too.
            RemoveListed(list, name);
            failed = true;
        }
    }
    if (list.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return false;
    }
    // One time is used for both the entry's info file and the cache's own record, so the two
    // agree.
    const int64_t now = SecondsNow();
    WriteEntryInfo(folder.c_str(), list, now);
    cache->TouchEntry(folder.c_str(), now);
    return !failed;
}

void SaveOutputsToCache(ProceduralMaterialData& copy, const SubstanceResultMap& results,
                        const std::set<uint32_t>& fromCache, BundleCache* cache)
{
    // The written flag stops a second save for the same data; it is set at the end of this
    // function.
    if (cache == nullptr || !UsesOutputCache(copy) || (copy.m_Flags & kSubstanceCacheWritten) != 0)
        return;
    const EngineString folder = GetOutputCacheFolder(copy, *cache);
    if (folder.empty())
        return;
    EngineStringList list;
    // Whether an index existed also decides, at the end, between touching a known entry and adding
    // a new one.
    const bool indexed = ReadCacheInfoFile(folder.c_str(), nullptr, &list);
    if (!indexed)
        list.clear();

    for (const auto& [texture, result] : results)
    {
        // A plain copy, since some compilers refuse to capture a structured binding in a lambda.
        const auto textureID = texture;
        auto output = std::find_if(copy.outputs.begin(), copy.outputs.end(),
                                    [&](const ProceduralOutputDesc& o) { return o.textureInstanceID == textureID; });
        // Results whose texture belongs to no output are skipped, as are those just read from the
        // cache, whose files and index entries are already there.
        if (output == copy.outputs.end() || fromCache.count(output->uid.package) != 0)
            continue;
        const EngineString name = GetCachedOutputFileName(output->uid.package);
        const EngineString path = JoinPath(folder, name);
        // A failed output is removed from both disk and index, while the rest are still saved.
        if (!WriteCachedOutput(path.c_str(), *output, result, cache))
        {
            DeleteFileOrDirectory(path.c_str());
            RemoveListed(list, name);
        }
        else if (!IsListed(list, name))
            list.push_back(name);
    }
    // Returning here leaves the written flag unset, so a later call may try again.
    if (list.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    // The index is written before the folder is measured, so a new entry's size includes it.
    WriteEntryInfoNow(folder.c_str(), list);
    if (indexed)
        cache->TouchEntry(folder.c_str(), SecondsNow());
    else
        cache->AddEntry(folder.c_str(), int64_t(GetFolderSize(folder.c_str())));
    copy.m_Flags |= kSubstanceCacheWritten;
}
