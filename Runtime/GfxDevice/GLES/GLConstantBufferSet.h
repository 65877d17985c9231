#pragma once
// GLConstantBufferSet: the uniform buffers behind a device's constant buffers. Each distinct (name
// id, size) pair gets a CPU copy of its bytes and a GL buffer; writes that change nothing leave the
// entry clean, so Upload sends only what changed since the last frame and binds only what moved.
//
// The key is the whole pair: name ids above 65535 and blocks of 65,536 bytes or more stay distinct
// (a key packed into 16 + 16 bits would make such blocks collide or wrap to size 0).
//
// Owned by the OpenGL ES device; used on the thread that owns the GL context. Write costs one
// compare of the written bytes; Upload one GL call per dirty entry and one per changed binding.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class GLApi;

class GLConstantBufferSet
{
public:
    static constexpr int kBindSlots = 16;

    explicit GLConstantBufferSet(GLApi& api);
    ~GLConstantBufferSet();
    GLConstantBufferSet(const GLConstantBufferSet&) = delete;
    GLConstantBufferSet& operator=(const GLConstantBufferSet&) = delete;

    // Nothing when the pair exists; otherwise a zero-filled block, a GL uniform buffer (dynamic
    // draw), unbound, dirty. A size of 0 is refused (nothing to back).
    void Add(int nameID, uint32_t size);
    // The entry of the pair, or -1; a bindIndex of 0 or more is stored in the entry.
    int Find(int nameID, int bindIndex, uint32_t size);
    // Copies and marks dirty only when the bytes differ; a write past the block's end is refused.
    void Write(int entry, size_t offset, const void* source, size_t length);
    // Sends every dirty block and binds every bound entry whose slot holds another buffer.
    void Upload();
    // Frees every block and deletes every buffer.
    void Clear();

    size_t Count() const { return m_Keys.size(); }
    bool IsDirty(int entry) const { return m_Entries[entry].dirty; }
    uint32_t GetBuffer(int entry) const { return m_Entries[entry].buffer; }
    const uint8_t* GetData(int entry) const { return m_Entries[entry].data; }

private:
    struct Key
    {
        int32_t nameID;
        uint32_t size;
    };
    struct Entry
    {
        uint8_t* data;
        uint32_t buffer;
        int16_t bindIndex; // -1: not bound
        bool dirty;
    };

    GLApi& m_Api;
    dynamic_array<Key> m_Keys;
    dynamic_array<Entry> m_Entries;
    uint32_t m_Slots[kBindSlots];
};
