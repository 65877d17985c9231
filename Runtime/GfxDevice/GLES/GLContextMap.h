#pragma once
// GLContextMap: the device's records of the platform GL contexts it has drawn with, one per context,
// each holding what GL does not share between contexts (the context's vertex array object; the
// render-target manager of the render-surface code joins it there). The device switches records from
// its cache-reset slot whenever the current context changes; the first record made is the main one.
//
// Owned by the OpenGL ES device (made by its Init); used on the thread that owns the current GL
// context. A switch costs one ordered-map lookup plus the full ResetStateCache.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"

class GLApi;

struct GLContextRecord
{
    uint32_t vertexArray = 0; // 0 when the capability record has no vertex array objects
};

class GLContextMap
{
public:
    // The context value that selects the main context again (once a record exists).
    static inline void* const kMainContext = reinterpret_cast<void*>(1);

    explicit GLContextMap(GLApi& api);
    // Deletes every record's vertex array object.
    ~GLContextMap();
    GLContextMap(const GLContextMap&) = delete;
    GLContextMap& operator=(const GLContextMap&) = delete;

    // Selects (making when new) the record of context, then resets the state cache for it.
    GLContextRecord* MakeCurrent(void* context);
    // After a context loss: binds each record's vertex array again through the cache and forgets
    // the current context and record.
    void ForgetAfterContextLoss();

    GLContextRecord* GetCurrentRecord() const { return m_CurrentRecord; }
    void* GetCurrentContext() const { return m_CurrentContext; }
    GLContextRecord* GetMainRecord() const { return m_MainRecord; }
    void* GetMainContext() const { return m_MainContext; }
    size_t Count() const { return m_Records.size(); }

private:
    typedef std::map<void*, GLContextRecord, std::less<void*>,
                     stl_allocator<std::pair<void* const, GLContextRecord>, kMemGfxDevice>>
        RecordMap;

    GLApi& m_Api;
    RecordMap m_Records;
    void* m_CurrentContext = nullptr;
    GLContextRecord* m_CurrentRecord = nullptr;
    void* m_MainContext = nullptr;
    GLContextRecord* m_MainRecord = nullptr;
};
