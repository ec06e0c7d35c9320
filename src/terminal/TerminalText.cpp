/*
 * Turns juce::String text and juce::var trees into terminal output as raw bytes: plain escapes one
 * piece of a result line, and json writes an indented JSON document. Both walk the string's stored
 * UTF-8 bytes one character at a time with Utf8Text::lengthOfCharacterAt and escape C0, DEL and
 * two-byte C1 controls as hex. appendJson dispatches on the var's kind and recurses through
 * appendObject and appendArray. Each level passes a depth that appendNewLine turns into two blanks
 * per level.
 */
#include "terminal/TerminalText.h"

#include "controller/EngineTypes.h"

#include <functional>

namespace
{
    constexpr char hexDigits[] = "0123456789abcdef";

    // Gives the raw bytes rather than decoded characters, so bytes of a path that are not UTF-8
    // reach the escapers unchanged.
    std::string bytesOf (const juce::String& text)
    {
        return text.toRawUTF8();
    }

    // A C1 control is the two bytes 0xc2 followed by 0x80 to 0x9f; a character of any other length
    // never matches.
    bool isC1Control (const std::string& text, size_t index, size_t length)
    {
        return length == 2 && (unsigned char) text[index] == 0xc2 && (unsigned char) text[index + 1] < 0xa0;
    }

    bool isControl (unsigned char byte)    { return byte < 0x20 || byte == 0x7f; }

    // Writes two lower-case digits, high nibble first: 0x1b gives "1b".
    void appendHexByte (std::string& out, unsigned char byte)
    {
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xf];
    }

    //==============================================================================
    void appendJsonString (std::string& out, const std::string& bytes)
    {
        out += '"';

        for (size_t i = 0; i < bytes.size();)
        {
            const auto byte = (unsigned char) bytes[i];
            const auto length = Utf8Text::lengthOfCharacterAt (bytes, i);

            // A zero length is treated as a byte that starts no character; skipping it alone lets
            // the rest of the string still be read.
            if (length == 0)
            {
                out += "\xef\xbf\xbd";   // U+FFFD; the exact bytes go in the "...Bytes" field
                ++i;
                continue;
            }

            if (byte == '"' || byte == '\\')
            {
                out += '\\';
                out += (char) byte;
            }
            else if (isControl (byte) || isC1Control (bytes, i, length))
            {
                // The code point: one byte for C0 and DEL, the second byte's value for C1.
                out += "\\u00";
                appendHexByte (out, length == 1 ? byte : (unsigned char) bytes[i + 1]);
            }
            else
            {
                out.append (bytes, i, length);
            }

            i += length;
        }

        out += '"';
    }

    void appendHex (std::string& out, const std::string& bytes)
    {
        out += '"';

        for (const auto c : bytes)
            appendHexByte (out, (unsigned char) c);

        out += '"';
    }

    void appendNewLine (std::string& out, int depth)
    {
        out += '\n';
        out.append ((size_t) depth * 2, ' ');
    }

    void appendJson (std::string& out, const juce::var& value, int depth);

    void appendObject (std::string& out, juce::DynamicObject& object, int depth)
    {
        const auto& properties = object.getProperties();

        if (properties.isEmpty())
        {
            out += "{}";
            return;
        }

        out += '{';
        auto first = true;

        // Writes the comma before every field except the first, so no comma follows the last field
        // before the closing brace.
        const auto appendField = [&] (const std::string& name, const std::function<void()>& appendValue)
        {
            out += first ? "" : ",";
            first = false;
            appendNewLine (out, depth + 1);
            appendJsonString (out, name);
            out += ": ";
            appendValue();
        };

        for (const auto& property : properties)
        {
            const auto name = bytesOf (property.name.toString());
            appendField (name, [&] { appendJson (out, property.value, depth + 1); });

            // An invalid UTF-8 string gets a sibling field right after it, for example "path" then
            // "pathBytes". That field keeps the exact bytes that the replacement characters hid.
            if (property.value.isString())
                if (const auto bytes = bytesOf (property.value.toString()); ! Utf8Text::isValid (bytes))
                    appendField (name + "Bytes", [&] { appendHex (out, bytes); });
        }

        appendNewLine (out, depth);
        out += '}';
    }

    void appendArray (std::string& out, const juce::Array<juce::var>& array, int depth)
    {
        if (array.isEmpty())
        {
            out += "[]";
            return;
        }

        out += '[';

        for (int i = 0; i < array.size(); ++i)
        {
            out += i == 0 ? "" : ",";
            appendNewLine (out, depth + 1);
            appendJson (out, array.getReference (i), depth + 1);
        }

        appendNewLine (out, depth);
        out += ']';
    }

    // Objects and arrays are tested before the scalar kinds. Integers go through int64 and
    // std::to_string, doubles through JUCE's own JSON formatting, and any other kind becomes null.
    void appendJson (std::string& out, const juce::var& value, int depth)
    {
        if (auto* object = value.getDynamicObject())
            appendObject (out, *object, depth);
        else if (auto* array = value.getArray())
            appendArray (out, *array, depth);
        else if (value.isString())
            appendJsonString (out, bytesOf (value.toString()));
        else if (value.isBool())
            out += (bool) value ? "true" : "false";
        else if (value.isInt() || value.isInt64())
            out += std::to_string ((juce::int64) value);
        else if (value.isDouble())
            out += juce::JSON::toString (value).toStdString();
        else
            out += "null";
    }
}

namespace TerminalText
{
    // Unlike json, a byte that starts no character is written as \xHH instead of being replaced,
    // so no byte is lost. A newline becomes the two characters backslash and n, which keeps the
    // result on one line.
    std::string plain (const juce::String& text)
    {
        const auto bytes = bytesOf (text);
        std::string out;

        for (size_t i = 0; i < bytes.size();)
        {
            const auto byte = (unsigned char) bytes[i];
            const auto length = Utf8Text::lengthOfCharacterAt (bytes, i);

            if (byte == '\\')        out += "\\\\";
            else if (byte == '\n')   out += "\\n";
            else if (byte == '\r')   out += "\\r";
            else if (byte == '\t')   out += "\\t";
            else if (length == 0 || isControl (byte) || isC1Control (bytes, i, length))
            {
                // Byte by byte: a C1 control's two bytes, or one byte that is no character.
                for (size_t j = 0; j < juce::jmax ((size_t) 1, length); ++j)
                {
                    out += "\\x";
                    appendHexByte (out, (unsigned char) bytes[i + j]);
                }
            }
            else
            {
                out.append (bytes, i, length);
            }

            // A zero length still advances one byte, so the loop always moves forward and ends.
            i += juce::jmax ((size_t) 1, length);
        }

        return out;
    }

    std::string json (const juce::var& document)
    {
        std::string out;
        appendJson (out, document, 0);
        out += '\n';
        return out;
    }
}
