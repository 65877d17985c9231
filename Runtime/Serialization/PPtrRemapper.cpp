/*
 * Stacks the flags of each nesting level already combined with those around it, so leaving a field
 * just restores the entry below.
 */
#include "Runtime/Serialization/PPtrRemapper.h"

PPtrRemapper::PPtrRemapper(TransferFlags flags, bool writeBack)
    : m_Flags(flags), m_MetaFlagStack(kMemTempAlloc), m_WriteBack(writeBack)
{
    m_MetaFlagStack.Reserve(4);
    // This bottom entry gives the last pop something to restore.
    m_MetaFlagStack.push_back(kNoTransferMetaFlags);
}

void PPtrRemapper::PushMetaFlags(TransferMetaFlags metaFlags)
{
    m_CurrentMetaFlags |= metaFlags;
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void PPtrRemapper::PopMetaFlags()
{
    m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}
