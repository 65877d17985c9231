/*
 * Keeps a CPU shadow of uniform data and pushes it to GL in batches. Add creates an entry, Find
 * turns a name and size into its index and records the binding point, Write edits the shadow, and
 * Upload sends the changes and binds. m_Keys and m_Entries are parallel arrays, so an index from
 * Find is valid in both until Clear.
 */
#include "Runtime/GfxDevice/GLES/GLConstantBufferSet.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"

GLConstantBufferSet::GLConstantBufferSet(GLApi& api)
    : m_Api(api), m_Keys(kMemGfxDevice), m_Entries(kMemGfxDevice), m_Slots{}
{
}

GLConstantBufferSet::~GLConstantBufferSet()
{
    Clear();
}

void GLConstantBufferSet::Add(int nameID, uint32_t size)
{
    if (size == 0)
        return;
    for (const Key& key : m_Keys)
        if (key.nameID == nameID && key.size == size)
            return;
    Entry entry;
    entry.data = static_cast<uint8_t*>(ZENTU_MALLOC(kMemGfxDevice, size));
    std::memset(entry.data, 0, size);
    entry.buffer = m_Api.CreateBuffer(kGLBufferUniform, size, nullptr, GL_DYNAMIC_DRAW);
    entry.bindIndex = -1;
    entry.dirty = true;
    m_Entries.push_back(entry);
    m_Keys.push_back(Key{nameID, size});
}

int GLConstantBufferSet::Find(int nameID, int bindIndex, uint32_t size)
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].nameID == nameID && m_Keys[i].size == size)
        {
            // An index outside the GL limit is ignored, so the entry keeps its previous binding,
            // yet the lookup still succeeds.
            if (bindIndex >= 0 && bindIndex < kGLMaxUniformBufferBindings)
                m_Entries[i].bindIndex = static_cast<int16_t>(bindIndex);
            return static_cast<int>(i);
        }
    return -1;
}

void GLConstantBufferSet::Write(int entryIndex, size_t offset, const void* source, size_t length)
{
    Entry& entry = m_Entries[entryIndex];
    uint32_t size = m_Keys[entryIndex].size;
    // Written as a subtraction so a huge length cannot wrap: with size 64 and offset 60, a length
    // of 8 exceeds the remaining 4 and is refused.
    if (offset > size || length > size - offset)
        return;
    uint8_t* target = entry.data + offset;
    bool same;
    if (length == 4)
    {
        uint32_t a, b;
        std::memcpy(&a, target, 4);
        std::memcpy(&b, source, 4);
        same = a == b;
    }
    else
        same = std::memcmp(target, source, length) == 0;
    if (same)
        return;
    std::memcpy(target, source, length);
    entry.dirty = true;
}

void GLConstantBufferSet::Upload()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        // Binding is decided separately below, because a clean entry may still have moved to
        // another index.
        if (entry.dirty)
            m_Api.BufferSubData(entry.buffer, kGLBufferCopyWrite, 0, m_Keys[i].size, entry.data);
        int index = entry.bindIndex;
        if (index >= 0)
        {
            // The sixteen slots remember what this set bound; higher indices rely on the GL cache.
            bool slotHolds = index < kBindSlots && m_Slots[index] == entry.buffer;
            if (!slotHolds)
            {
                m_Api.BindUniformBuffer(index, entry.buffer);
                if (index < kBindSlots)
                    m_Slots[index] = entry.buffer;
            }
        }
        entry.dirty = false;
    }
}

void GLConstantBufferSet::Clear()
{
    for (Entry& entry : m_Entries)
    {
        ZENTU_FREE(kMemGfxDevice, entry.data);
        GLuint buffer = entry.buffer;
        m_Api.DeleteBuffer(buffer);
    }
    m_Entries.clear();
    m_Keys.clear();
    // GL may hand out deleted names again, and a stale slot would make Upload skip a bind it
    // needs.
    std::memset(m_Slots, 0, sizeof(m_Slots));
}
