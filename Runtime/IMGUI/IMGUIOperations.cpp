/*
 * Holds the installed operations pointer without owning it; null until one is set.
 */
#include "Runtime/IMGUI/IMGUIOperations.h"

namespace
{
IMGUIOperations* s_IMGUIOperations;
} // namespace

IMGUIOperations* GetIMGUIOperations()
{
    return s_IMGUIOperations;
}

void SetIMGUIOperations(IMGUIOperations* operations)
{
    s_IMGUIOperations = operations;
}
