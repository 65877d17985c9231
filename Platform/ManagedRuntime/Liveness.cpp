/*
 * Finds the reachable objects of a filter class by walking raw memory words with an explicit
 * stack. BeginLiveness turns the collector off and makes the state; the root and statics calls
 * queue objects through Consider and empty the queue with Drain; EndLiveness sends the last batch,
 * frees the state and enables the collector again. The visited set lasts for the whole walk, so an
 * object reached from several roots is reported once. Each state that BeginLiveness returns needs
 * one EndLiveness, or collections stay off.
 */
#include "Platform/ManagedRuntime/Liveness.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Platform/ManagedRuntime/CollectorHeader.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Image.h"

namespace zm
{
namespace
{
// The walk's bookkeeping holds object addresses in memory the collector does not scan; that is
// safe only because collections are off while a walk runs.
template <class T>
struct PlainAllocator
{
    using value_type = T;
    PlainAllocator() = default;
    // Containers rebind the allocator to their own node types, which needs this conversion; there
    // is no state to carry over.
    template <class U>
    PlainAllocator(const PlainAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(std::malloc(count * sizeof(T))); }
    void deallocate(T* pointer, size_t) { std::free(pointer); }
    template <class U>
    bool operator==(const PlainAllocator<U>&) const
    {
        return true;
    }
};
} // namespace

struct LivenessState
{
    ClassRecord* filter;
    int maxObjects;
    LivenessCallback callback;
    void* userData;
    std::unordered_set<const void*, std::hash<const void*>, std::equal_to<const void*>, PlainAllocator<const void*>> visited;
    std::vector<System::Object*, PlainAllocator<System::Object*>> pending;
    std::vector<System::Object*, PlainAllocator<System::Object*>> batch;
    // Classes already confirmed as records: most objects share a few classes, and confirming a new
    // one takes the record set's lock.
    const ClassRecord* knownClasses[16];
    int knownCount;
};

namespace
{
bool IsKnownClass(LivenessState& state, const ClassRecord* klass)
{
    for (int i = 0; i < state.knownCount; ++i)
    {
        if (state.knownClasses[i] == klass)
            return true;
    }
    if (!IsClassRecord(klass))
        return false;
    // Slots fill from 0 to 15. Once the cache is full, each newly confirmed class replaces slot 15
    // and the first 15 stay.
    state.knownClasses[state.knownCount < 16 ? state.knownCount++ : 15] = klass;
    return true;
}

// The callback gets the batch's own storage, which is reused afterwards, so it must copy any
// pointers it wants to keep.
void Flush(LivenessState& state)
{
    if (!state.batch.empty())
        state.callback(state.batch.data(), static_cast<int>(state.batch.size()), state.userData);
    state.batch.clear();
}

// Queues the managed object a word points into, if any and not seen yet.
void Consider(LivenessState& state, uintptr_t word)
{
    if (word < 4096)
        return;
    // GC_base maps a pointer into the middle of a block to the block's start and gives null for
    // addresses outside the collector's heap.
    void* base = GC_base(reinterpret_cast<void*>(word));
    if (base == nullptr || state.visited.count(base))
        return;
    System::Object* object = static_cast<System::Object*>(base);
    // The size is tested first because GetClass reads the second header word. A block whose word
    // there is no class record is not treated as an object.
    if (GC_size(base) < kObjectHeaderSize || !IsKnownClass(state, object->GetClass()))
        return;
    state.visited.insert(base);
    state.pending.push_back(object);
}

void ScanWords(LivenessState& state, const void* start, size_t bytes)
{
    const char* at = static_cast<const char*>(start);
    // A tail shorter than a word is skipped: with 8-byte words, 20 bytes are read at offsets 0 and
    // 8.
    for (size_t offset = 0; offset + sizeof(uintptr_t) <= bytes; offset += sizeof(uintptr_t))
    {
        uintptr_t word;
        std::memcpy(&word, at + offset, sizeof(word));
        Consider(state, word);
    }
}

void Drain(LivenessState& state)
{
    while (!state.pending.empty())
    {
        System::Object* object = state.pending.back();
        state.pending.pop_back();
        ClassRecord* klass = object->GetClass();
        // Tested before the pointer-free check below, so matching objects that hold no references
        // are still reported.
        if (IsSubclassOf(klass, state.filter, false))
        {
            state.batch.push_back(object);
            if (static_cast<int>(state.batch.size()) >= state.maxObjects)
                Flush(state);
        }
        if (klass->kind & kClassPointerFree || klass->typeCode == TypeCode::String)
            continue;
        // This is the size of the whole block, so array elements are covered without reading the
        // array's length.
        size_t size = GC_size(object);
        ScanWords(state, reinterpret_cast<char*>(object) + kObjectHeaderSize, size - kObjectHeaderSize);
    }
}
} // namespace

LivenessState* BeginLiveness(ClassRecord* filterClass, int maxObjects, LivenessCallback callback, void* userData)
{
    if (filterClass == nullptr || callback == nullptr)
        return nullptr;
    GC_disable();
    // The empty parentheses value-initialise the state, so knownCount starts at 0.
    LivenessState* state = new (std::malloc(sizeof(LivenessState))) LivenessState();
    state->filter = filterClass;
    state->maxObjects = maxObjects > 0 ? maxObjects : 1;
    state->callback = callback;
    state->userData = userData;
    return state;
}

void LivenessFromRoot(System::Object* root, LivenessState* state)
{
    if (state == nullptr || root == nullptr)
        return;
    Consider(*state, reinterpret_cast<uintptr_t>(root));
    Drain(*state);
}

void LivenessFromStatics(LivenessState* state)
{
    if (state == nullptr)
        return;
    for (ImageRecord* image = FirstImage(); image; image = image->nextImage)
    {
        for (uint32_t c = 0; c < ClassCount(image); ++c)
        {
            ClassRecord* klass = ClassAt(image, c);
            for (uint32_t f = 0; f < klass->fieldCount; ++f)
            {
                const FieldRecord& field = klass->fields[f];
                if (!IsStatic(&field) || field.staticAddress == nullptr || (field.attributes & FieldAttr::Literal))
                    continue;
                ClassRecord* type = field.type->klass;
                // A reference field is a single pointer. A struct is stored in place, so all its
                // bytes are scanned unless it holds no references.
                if (!IsValueType(type))
                    ScanWords(*state, field.staticAddress, sizeof(void*));
                else if (!(type->kind & kClassPointerFree))
                    ScanWords(*state, field.staticAddress, type->arrayElementSize);
            }
        }
    }
    Drain(*state);
}

void EndLiveness(LivenessState* state)
{
    if (state == nullptr)
        return;
    Flush(*state);
    state->~LivenessState();
    std::free(state);
    GC_enable();
}
} // namespace zm
