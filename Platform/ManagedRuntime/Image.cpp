/*
 * Keeps the images in one linked list and the classes of an image in another, and answers class
 * lookups through a hash index built on demand. Registration pushes a class on the front of its
 * image's list and raises classCount; the next lookup finds that the count no longer matches the
 * index and builds a new one. g_IndexMutex covers registering classes and building, while a lookup
 * with a current index takes no lock.
 */
#include "Platform/ManagedRuntime/Image.h"

#include <cstdlib>
#include <cstring>

#include "Platform/ManagedRuntime/Records.h"

namespace zm
{
// Open addressing over class pointers, sized to at least twice the class count so probes stay short.
// An index is never freed: a reader may still hold the one a newer index replaced.
struct ClassIndex
{
    // Classes covered by this index; a different classCount in the image marks the index as stale.
    uint32_t count;
    uint32_t mask;
    ClassRecord** ordered; // registration order
    ClassRecord** slots;
};

namespace
{
constinit ImageRecord* g_FirstImage = nullptr;
constinit std::mutex g_IndexMutex;

uint32_t HashName(const char* namespaze, const char* name)
{
    uint32_t hash = 2166136261u;
    for (const char* c = namespaze; *c; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    // The dot does not make the split unique: "A.B" with "C" hashes like "A" with "B.C", so
    // FindClass has to compare both strings.
    hash = (hash ^ '.') * 16777619u;
    for (const char* c = name; *c; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    return hash;
}

// Nested classes are indexed under their outermost class's namespace.
const char* IndexNamespace(const ClassRecord* klass)
{
    while (klass->declaringType)
        klass = klass->declaringType;
    return klass->namespaze;
}

ClassIndex* BuildIndex(ImageRecord& image, uint32_t count)
{
    // A power of two lets a mask pick the slot, and the spare half guarantees the empty slot that
    // ends a probe: 20 classes give 64 slots and mask 63.
    uint32_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    ClassIndex* index = static_cast<ClassIndex*>(std::calloc(1, sizeof(ClassIndex)));
    index->count = count;
    index->mask = capacity - 1;
    index->ordered = static_cast<ClassRecord**>(std::calloc(count ? count : 1, sizeof(ClassRecord*)));
    index->slots = static_cast<ClassRecord**>(std::calloc(capacity, sizeof(ClassRecord*)));
    // The list runs newest first, so filling from the end restores registration order: of three
    // classes the newest lands in ordered[2].
    uint32_t position = count;
    for (ClassRecord* klass = image.firstClass; klass && position > 0; klass = klass->nextInImage)
    {
        index->ordered[--position] = klass;
        uint32_t slot = HashName(IndexNamespace(klass), klass->name) & index->mask;
        // Newer classes are inserted first, so when two share a namespace and name, a lookup meets
        // the newer one.
        while (index->slots[slot])
            slot = (slot + 1) & index->mask;
        index->slots[slot] = klass;
    }
    return index;
}

ClassIndex* CurrentIndex(ImageRecord& image)
{
    ClassIndex* index = image.index.load(std::memory_order_acquire);
    uint32_t count = image.classCount.load(std::memory_order_acquire);
    if (index && index->count == count)
        return index;
    std::lock_guard<std::mutex> lock(g_IndexMutex);
    // Another thread may have built the index while this one waited for the lock.
    index = image.index.load(std::memory_order_acquire);
    count = image.classCount.load(std::memory_order_acquire);
    if (index && index->count == count)
        return index;
    index = BuildIndex(image, count);
    image.index.store(index, std::memory_order_release);
    return index;
}
} // namespace

void AddClassToImage(ImageRecord& image, ClassRecord& klass)
{
    std::lock_guard<std::mutex> lock(g_IndexMutex);
    klass.image = &image;
    klass.nextInImage = image.firstClass;
    image.firstClass = &klass;
    // The count goes up after the class is linked, so a reader that sees the new count can reach
    // the class.
    image.classCount.fetch_add(1, std::memory_order_release);
}

void AddImage(ImageRecord& image)
{
    image.nextImage = g_FirstImage;
    g_FirstImage = &image;
}

ClassRecord* FindClass(ImageRecord* image, const char* namespaze, const char* name)
{
    if (image == nullptr || namespaze == nullptr || name == nullptr)
        return nullptr;
    ClassIndex* index = CurrentIndex(*image);
    for (uint32_t slot = HashName(namespaze, name) & index->mask; index->slots[slot]; slot = (slot + 1) & index->mask)
    {
        ClassRecord* klass = index->slots[slot];
        if (std::strcmp(klass->name, name) == 0 && std::strcmp(IndexNamespace(klass), namespaze) == 0)
            return klass;
    }
    return nullptr;
}

ImageRecord* AssemblyImage(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (ImageRecord* image = g_FirstImage; image; image = image->nextImage)
    {
        if (std::strcmp(image->assemblyName, name) == 0 || std::strcmp(image->fileName, name) == 0)
            return image;
    }
    return nullptr;
}

ImageRecord* FirstImage()
{
    return g_FirstImage;
}

uint32_t ClassCount(const ImageRecord* image)
{
    return image->classCount.load(std::memory_order_acquire);
}

ClassRecord* ClassAt(ImageRecord* image, uint32_t index)
{
    ClassIndex* current = CurrentIndex(*image);
    return index < current->count ? current->ordered[index] : nullptr;
}
} // namespace zm
