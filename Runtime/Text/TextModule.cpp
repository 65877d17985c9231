/*
 * Connects the text library to the engine in one call: it registers the natives for scripts,
 * installs the text generator population and hands over a pair of callbacks. The module object is
 * not created during that call but in the init callback.
 */
#include "Runtime/Text/TextModule.h"

#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Text/FontInternalCalls.h"
#include "Runtime/Text/GUITextInternalCalls.h"
#include "Runtime/Text/TextGeneratorInternalCalls.h"
#include "Runtime/Text/TextGeneratorPopulation.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace
{
// Each list macro applies the entry macro to its own natives, so the three lists expand into one
// flat array whose length is taken with sizeof.
const InternalCallEntry kTextInternalCalls[] = {ZENTU_TEXTGENERATOR_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                    ZENTU_FONT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                        ZENTU_GUITEXT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};

void InitializeTextRenderingModuleCallback(void*)
{
    InitializeTextRenderingModule();
}

void CleanupTextRenderingModuleCallback(void*)
{
    CleanupTextRenderingModule();
}
} // namespace

void RegisterTextModule()
{
    RegisterModuleInternalCalls(kTextInternalCalls, sizeof(kTextInternalCalls) / sizeof(kTextInternalCalls[0]));
    SetTextGeneration(&GetTextGeneratorPopulation());
    RegisterInitCleanupCallbacks(&InitializeTextRenderingModuleCallback, &CleanupTextRenderingModuleCallback, 0,
                                 nullptr);
}
