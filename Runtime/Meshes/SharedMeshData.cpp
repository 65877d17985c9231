/*
 * Builds a mesh record either empty or as a copy of another. The copy default-constructs its
 * ThreadSharedObject base, so the source's holders do not carry over to it.
 */
#include "Runtime/Meshes/SharedMeshData.h"

SharedMeshData::SharedMeshData()
    : m_IndexBuffer(kMemVertexData), m_SubMeshes(kMemVertexData), m_BindPose(kMemVertexData), m_Skin(kMemVertexData),
      m_Skin2(kMemVertexData), m_Skin1(kMemVertexData)
{
}

SharedMeshData::SharedMeshData(const SharedMeshData& source)
    : ThreadSharedObject(), m_VertexData(source.m_VertexData), m_IndexBuffer(source.m_IndexBuffer),
      m_SubMeshes(source.m_SubMeshes), m_BindPose(source.m_BindPose), m_Skin(source.m_Skin), m_Skin2(source.m_Skin2),
      m_Skin1(source.m_Skin1)
{
}
