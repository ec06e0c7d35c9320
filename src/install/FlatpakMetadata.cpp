/*
 * Parses Flatpak key files into a map of groups to keys to values, kept as written, and undoes
 * escapes only when a value or list is read. parse goes line by line and remembers the current
 * group. A bad header clears that group, so the keys under it are skipped rather than filed under
 * the group before. getList splits before it unescapes, so an escaped ';' stays inside its item.
 */
#include "install/FlatpakMetadata.h"

#include "install/PosixFiles.h"

#include <fcntl.h>

namespace
{
    bool isBlank (char c)
    {
        return c == ' ' || c == '\t';
    }

    std::string trimmed (const std::string& text)
    {
        size_t start = 0, end = text.size();

        while (start < end && isBlank (text[start]))
            ++start;

        while (end > start && isBlank (text[end - 1]))
            --end;

        return text.substr (start, end - start);
    }

    /** Replaces the escapes of a value; a '\' before anything else, or at the end, stays. */
    std::string unescaped (const std::string& raw)
    {
        std::string text;

        for (size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] != '\\' || i + 1 == raw.size())
            {
                text += raw[i];
                continue;
            }

            // The backslash is not the last byte here, so reading the byte after it stays in
            // bounds.
            switch (raw[++i])
            {
                case 's':  text += ' ';  break;
                case 'n':  text += '\n'; break;
                case 't':  text += '\t'; break;
                case 'r':  text += '\r'; break;
                case '\\': text += '\\'; break;
                case ';':  text += ';';  break;
                // An unknown escape keeps both bytes: "\q" stays as written.
                default:   text += '\\'; text += raw[i]; break;
            }
        }

        return text;
    }
}

std::optional<FlatpakMetadata> FlatpakMetadata::readFile (const FilePath& file)
{
    // Never through a link, and a FIFO in the file's place must not hold the check up.
    const auto bytes = PosixFiles::readRegularFile (file, maxBytes, O_NOFOLLOW);

    if (! bytes.has_value())
        return std::nullopt;

    return parse (bytes->data(), bytes->size());
}

FlatpakMetadata FlatpakMetadata::parse (const void* data, size_t size)
{
    FlatpakMetadata metadata;
    const auto* text = static_cast<const char*> (data);
    std::map<std::string, std::string>* group = nullptr;

    for (size_t start = 0; start < size;)
    {
        auto end = start;

        while (end < size && text[end] != '\n')
            ++end;

        auto line = std::string (text + start, end - start);
        // start passes size after the last line, whether or not the data ends in a newline.
        start = end + 1;

        // A Windows line end loses its carriage return before trimming.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        line = trimmed (line);

        // A line holding a NUL byte is dropped whole.
        if (line.empty() || line[0] == '#' || line.find ('\0') != std::string::npos)
            continue;

        if (line[0] == '[')
        {
            // "[Extension org.freedesktop.LinuxAudio.Plugins]": no bracket inside the name.
            const auto close = line.find (']');
            // A header must close at its last character, with a non-empty name and no inner '['.
            // "[Context]" opens a group, while "[Context] x" or "[]" sets the group to none, so
            // the lines after it are skipped until the next good header.
            const auto name = close == std::string::npos ? std::string() : line.substr (1, close - 1);
            group = close == line.size() - 1 && ! name.empty() && name.find ('[') == std::string::npos
                      ? &metadata.groups[name] : nullptr;
            continue;
        }

        const auto equals = line.find ('=');

        // Lines before any group, and lines with no '=', are ignored.
        if (group == nullptr || equals == std::string::npos)
            continue;

        const auto key = trimmed (line.substr (0, equals));

        // An empty key (from "=x") is skipped, and so is a localised one such as "Name[de]".
        if (key.empty() || key.find ('[') != std::string::npos)
            continue;

        (*group)[key] = trimmed (line.substr (equals + 1));
    }

    return metadata;
}

bool FlatpakMetadata::hasGroup (const std::string& group) const
{
    return groups.count (group) != 0;
}

std::vector<std::string> FlatpakMetadata::getGroupNames() const
{
    std::vector<std::string> names;

    for (const auto& group : groups)
        names.push_back (group.first);

    return names;
}

std::vector<std::string> FlatpakMetadata::getKeys (const std::string& group) const
{
    std::vector<std::string> keys;

    if (const auto found = groups.find (group); found != groups.end())
        for (const auto& entry : found->second)
            keys.push_back (entry.first);

    return keys;
}

std::optional<std::string> FlatpakMetadata::getValue (const std::string& group, const std::string& key) const
{
    const auto found = groups.find (group);

    if (found == groups.end())
        return std::nullopt;

    const auto value = found->second.find (key);

    if (value == found->second.end())
        return std::nullopt;

    // Stored values are raw, so the escapes are undone on each read.
    return unescaped (value->second);
}

std::vector<std::string> FlatpakMetadata::getList (const std::string& group, const std::string& key) const
{
    std::vector<std::string> items;
    const auto found = groups.find (group);

    if (found == groups.end() || found->second.count (key) == 0)
        return items;

    const auto& raw = found->second.at (key);
    std::string item;

    // Running up to i == size flushes the last item, which has no ';' after it.
    for (size_t i = 0; i <= raw.size(); ++i)
    {
        if (i == raw.size() || raw[i] == ';')
        {
            if (auto text = unescaped (item); ! text.empty())
                items.push_back (std::move (text));

            item.clear();
        }
        else if (raw[i] == '\\' && i + 1 < raw.size())
        {
            // An escape pair is copied whole so that "\;" does not end the item; unescaped later
            // turns it into ';'. For example, "a\;b;c;" gives "a;b" and "c", and the trailing
            // empty item is dropped.
            item += raw[i];
            item += raw[++i];
        }
        else
        {
            item += raw[i];
        }
    }

    return items;
}
