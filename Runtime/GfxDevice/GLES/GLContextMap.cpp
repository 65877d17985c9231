/*
 * Tracks one record per GL context and keeps the state cache in step with the current one.
 * MakeCurrent finds or creates the record, then resets the cache around its vertex array.
 */
#include "Runtime/GfxDevice/GLES/GLContextMap.h"

#include "Runtime/GfxDevice/GLES/GLApi.h"

GLContextMap::GLContextMap(GLApi& api) : m_Api(api)
{
}

GLContextMap::~GLContextMap()
{
    for (auto& entry : m_Records)
        if (entry.second.vertexArray != 0)
            m_Api.DeleteVertexArray(entry.second.vertexArray);
}

GLContextRecord* GLContextMap::MakeCurrent(void* context)
{
    // With no records yet, kMainContext is not translated and becomes the first key itself.
    if (context == kMainContext && !m_Records.empty())
        context = m_MainContext;
    auto found = m_Records.find(context);
    if (found == m_Records.end())
    {
        GLContextRecord record;
        if (m_Api.Caps().hasVertexArrayObject)
            record.vertexArray = m_Api.GenVertexArray();
        found = m_Records.emplace(context, record).first;
        if (m_MainRecord == nullptr)
        {
            m_MainContext = context;
            // Pointers to std::map elements survive later insertions, so this one can be kept.
            m_MainRecord = &found->second;
        }
    }
    m_CurrentContext = context;
    m_CurrentRecord = &found->second;
    m_Api.ResetStateCache(m_CurrentRecord->vertexArray);
    return m_CurrentRecord;
}

void GLContextMap::ForgetAfterContextLoss()
{
    for (auto& entry : m_Records)
        if (m_Api.Caps().hasVertexArrayObject)
            m_Api.BindVertexArray(entry.second.vertexArray);
    m_CurrentContext = nullptr;
    m_CurrentRecord = nullptr;
}
