// Feeds arbitrary text to the change log's Markdown parser and its inline runs.
#include "FuzzTarget.h"
#include "panels/MarkdownParser.h"
#include "ui/Fonts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Zero-terminated, as the embedded change log is: the decoder reads one byte past a text
    // that is nothing but a UTF-8 byte-order mark.
    juce::MemoryBlock terminated (size + 1, true);
    terminated.copyFrom (data, 0, size);
    const auto markdown = juce::String::createStringFromData (terminated.getData(), (int) size);
    const auto regular = Fonts::make (10.0f), bold = Fonts::make (10.0f, juce::Font::bold),
               italic = Fonts::make (10.0f, juce::Font::italic);

    for (const auto& block : MarkdownParser::parseMarkdown (markdown))
    {
        juce::AttributedString runs;
        MarkdownParser::appendInlineRuns (runs, block.text, regular, bold, italic, juce::Colours::white);
    }

    return 0;
}
