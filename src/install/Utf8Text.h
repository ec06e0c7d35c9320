#pragma once

#include <cstddef>
#include <string>

/** Strict UTF-8 checks for bytes the engine reads from outside: entry names of an archive,
    and paths the system hands over, which are bytes and need not be text at all. */
namespace Utf8Text
{
    /** The length of the well-formed sequence starting at `text[index]`, or 0 when the bytes
        there are no character: a stray or missing continuation byte, an overlong form, a
        surrogate, or a code point beyond U+10FFFF. */
    size_t lengthOfCharacterAt (const std::string& text, size_t index) noexcept;

    /** True when every byte belongs to a well-formed character. */
    bool isValid (const std::string& text) noexcept;

    /** True for text that names a file as it stands: valid UTF-8 without NUL or any other
        control character, so no reading of it can come out different. */
    bool isPlainName (const std::string& text) noexcept;
}
