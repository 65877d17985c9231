#pragma once
// VertexDeclarationCache: the base of the backends' vertex-declaration caches. A declaration is made
// once per channel layout (the 32-byte key, compared bytewise) by the backend and kept until the
// cache is cleared, which the backend does when its context goes away.
//
// The thread that drives the device. A lookup is one ordered-map search; a miss also creates.
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The declaration of the layout, made by the backend on first use (null when it cannot be made;
    // a null result is not kept).
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    // Destroys every declaration through the backend and empties the cache. Backends call it before
    // they go away: the destructor cannot reach their DestroyVertexDeclaration.
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const
        {
            return std::memcmp(&a, &b, sizeof(VertexChannelLayout)) < 0;
        }
    };
    typedef std::map<VertexChannelLayout, VertexDeclaration*, LayoutLess,
                     stl_allocator<std::pair<const VertexChannelLayout, VertexDeclaration*>, kMemVertexData>>
        DeclarationMap;
    DeclarationMap m_Declarations;
};
