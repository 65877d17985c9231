/*
 * Forwards each population to the one installed layout, held as a plain pointer that setting
 * replaces without deleting, so whoever installs a layout must keep it alive while it is
 * installed.
 */
#include "Runtime/Text/TextGenerator.h"

namespace
{
TextGeneration* s_TextGeneration;
} // namespace

TextGeneratorRecord::TextGeneratorRecord() : vertices(kMemFont), characters(kMemFont), lines(kMemFont) {}

TextGeneration* GetTextGeneration()
{
    return s_TextGeneration;
}

void SetTextGeneration(TextGeneration* generation)
{
    s_TextGeneration = generation;
}

void PopulateTextGenerator(TextGeneratorRecord& record, const TextGenerationSettings& settings)
{
    if (settings.font == nullptr || s_TextGeneration == nullptr)
    {
        record.valid = false;
        return;
    }
    s_TextGeneration->Populate(record, settings);
}
