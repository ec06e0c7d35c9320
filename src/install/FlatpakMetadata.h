#pragma once

#include "install/FilePath.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

/** A file in the key-file format Flatpak writes its apps' metadata and overrides in: groups
    ("[Context]"), "key=value" lines, "#" comments, values with backslash escapes and lists
    separated by ';'. A group named twice is one group; a key named twice keeps its last value;
    lines outside a group, keys with a locale ("Name[de]") and lines that are neither are
    skipped, so that a damaged file still gives what it holds that is well formed.

    The file is outside input: read only when it is a regular file of at most `maxBytes`,
    without following a final link and without waiting on a pipe or a device put in its place. */
class FlatpakMetadata final
{
public:
    /** Reads a file; nothing when it is missing, not a regular file, too large or unreadable. */
    static std::optional<FlatpakMetadata> readFile (const FilePath& file);

    static FlatpakMetadata parse (const void* data, size_t size);

    bool hasGroup (const std::string& group) const;

    /** The groups' names, in order. */
    std::vector<std::string> getGroupNames() const;

    /** The keys of a group, in order of their names. */
    std::vector<std::string> getKeys (const std::string& group) const;

    /** A key's value with its escapes (\s \n \t \r \\) replaced, or nothing when absent. */
    std::optional<std::string> getValue (const std::string& group, const std::string& key) const;

    /** A list's items: split at each ';' that no backslash escapes, each item unescaped;
        empty items are left out. */
    std::vector<std::string> getList (const std::string& group, const std::string& key) const;

    /** Metadata files are a few hundred bytes; overrides fewer. */
    static constexpr size_t maxBytes = 256 * 1024;

private:
    std::map<std::string, std::map<std::string, std::string>> groups;   // values as written
};
