#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** What the terminal mode writes, made safe for where it goes. Paths are bytes and may hold
    anything but NUL: a newline, an escape sequence, bytes that are not UTF-8. Neither a result
    line nor a JSON document may change shape or meaning because of them, and no byte is lost.

    A juce::String made from such a path holds its bytes as they were (toRawUTF8()); both forms
    read those bytes, not the characters JUCE would decode from them. */
namespace TerminalText
{
    /** One piece of a plain output line: a backslash becomes "\\", newline, carriage return
        and tab "\n", "\r" and "\t", any other control character (C0, DEL, C1) and any byte
        that is not UTF-8 "\xHH", byte by byte. Everything else is kept as it is. */
    std::string plain (const juce::String& text);

    /** A JSON document, indented by two blanks, each line ending in LF, and the last one too.

        Strings: control characters as "\u00XX". A string whose bytes are not UTF-8 holds
        U+FFFD for each byte that is not, and the object holding it gains a field named after
        its own with "Bytes" appended ("path" -> "pathBytes") whose value is every byte of the
        string in lower-case hex: the exact path. */
    std::string json (const juce::var& document);
}
