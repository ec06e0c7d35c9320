/*
 * Checks UTF-8 strictly, byte by byte. lengthOfCharacterAt measures one sequence, isValid steps
 * through the text by those lengths and stops at the first zero, and isPlainName then rejects
 * control characters in text already known to be valid.
 */
#include "install/Utf8Text.h"

namespace Utf8Text
{
    size_t lengthOfCharacterAt (const std::string& text, size_t index) noexcept
    {
        // Bytes past the end read as 0, which is never a continuation byte, so a truncated
        // sequence fails.
        const auto byteAt = [&] (size_t i) { return i < text.size() ? (unsigned char) text[i] : 0u; };
        const auto lead = byteAt (index);

        if (index >= text.size())
            return 0;

        if (lead < 0x80)
            return 1;

        // The lowest and highest second byte each lead byte allows rules out overlong forms,
        // surrogates and anything beyond U+10FFFF.
        size_t length = 0;
        unsigned lowest = 0x80, highest = 0xbf;

        // Lead bytes 0xc0, 0xc1, 0xf5 and above, and bare continuation bytes 0x80..0xbf reach the
        // final else. Example: lead 0xe0 requires a second byte of at least 0xa0, so e0 80 80
        // gives 0.
        if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
        else if (lead == 0xe0)                 { length = 3; lowest = 0xa0; }
        else if (lead == 0xed)                 { length = 3; highest = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef) length = 3;
        else if (lead == 0xf0)                 { length = 4; lowest = 0x90; }
        else if (lead == 0xf4)                 { length = 4; highest = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
        else                                   return 0;

        const auto second = byteAt (index + 1);

        if (second < lowest || second > highest)
            return 0;

        // The third and fourth bytes need only the 10xxxxxx form.
        for (size_t i = 2; i < length; ++i)
            if ((byteAt (index + i) & 0xc0) != 0x80)
                return 0;

        return length;
    }

    bool isValid (const std::string& text) noexcept
    {
        for (size_t i = 0; i < text.size();)
        {
            const auto length = lengthOfCharacterAt (text, i);

            // Zero also guarantees the loop advances on every pass.
            if (length == 0)
                return false;

            i += length;
        }

        return true;
    }

    bool isPlainName (const std::string& text) noexcept
    {
        if (! isValid (text))
            return false;

        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto byte = (unsigned char) text[i];
            const auto next = i + 1 < text.size() ? (unsigned char) text[i + 1] : 0u;

            // C0 controls (NUL included), DEL, and the C1 controls U+0080..U+009F (C2 80..C2 9F).
            if (byte < 0x20 || byte == 0x7f || (byte == 0xc2 && next >= 0x80 && next <= 0x9f))
                return false;
        }

        return true;
    }
}
