#pragma once
// The text module's layout behind the managed text generator: UTF-8 text laid out into the record's
// UIVertex, UICharInfo and UILineInfo arrays with overflow modes, a pivot, out-of-bounds generation
// and best fit (a binary search for the largest font size whose layout fits the extents).
//
// Main thread (the font's texture is updated).
#include "Runtime/Text/TextGenerator.h"

class TextGeneratorPopulation : public TextGeneration
{
public:
    void Populate(TextGeneratorRecord& record, const TextGenerationSettings& settings) override;
};

// The installed instance (RegisterTextModule).
TextGeneratorPopulation& GetTextGeneratorPopulation();
