#pragma once
// Images: one per managed library (the core library, the engine's managed API, the UI library, the
// game), each with its classes and a (namespace, name) index. An image is a constant-initialised
// object defined once with ZM_DEFINE_IMAGE; classes join it during static initialisation through
// the declaration macros, so a library of managed classes must be linked whole (an object library or
// a whole-archive link), or classes that only name lookups reach are dropped by the linker.
//
// Threads: lookups may come from any thread. The index is built on the first lookup after a class
// joined and then read without a lock.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace zm
{
struct ClassRecord;
struct ClassIndex;

struct ImageRecord
{
    const char* fileName;     // "ZentuEngine.dll"
    const char* assemblyName; // "ZentuEngine"
    ClassRecord* firstClass;  // registration list, newest first
    std::atomic<uint32_t> classCount;
    std::atomic<ClassIndex*> index;
    ImageRecord* nextImage;
};

// Adds a class to its image; static initialisation only (one thread).
void AddClassToImage(ImageRecord& image, ClassRecord& klass);
// Makes an image known to AssemblyImage; static initialisation only.
void AddImage(ImageRecord& image);

// The class of that namespace ("" for none) and name in the image; null when absent. Nested classes
// are found by their own name and their outermost class's namespace.
ClassRecord* FindClass(ImageRecord* image, const char* namespaze, const char* name);
// The image of an assembly given by its name ("ZentuEngine") or its file name ("ZentuEngine.dll");
// null when no such image is linked in.
ImageRecord* AssemblyImage(const char* name);
// The first of every linked image; the rest follow through nextImage.
ImageRecord* FirstImage();
// Every class of the image, in registration order; count from ClassCount.
uint32_t ClassCount(const ImageRecord* image);
ClassRecord* ClassAt(ImageRecord* image, uint32_t index);

// A constant-initialised image object; the link object makes it known to AssemblyImage.
struct ImageLink
{
    explicit ImageLink(ImageRecord& image) { AddImage(image); }
};
} // namespace zm

// Defines an image at namespace scope: ZM_DEFINE_IMAGE(GameImage, "Game") gives the assembly "Game"
// in the file "Game.dll". Declare it elsewhere with ZM_DECLARE_IMAGE(GameImage).
#define ZM_DECLARE_IMAGE(variable) extern ::zm::ImageRecord variable
#define ZM_DEFINE_IMAGE(variable, assembly)                                                                  \
    constinit ::zm::ImageRecord variable{assembly ".dll", assembly, nullptr, {0}, {nullptr}, nullptr};       \
    static ::zm::ImageLink variable##Link(variable)
