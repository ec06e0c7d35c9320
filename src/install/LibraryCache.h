#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

/** The dynamic loader's index of the system's libraries, /etc/ld.so.cache, as ldconfig writes
    it: for each library name, the paths the loader tries, in the order it tries them.

    The file is outside input: it is read whole only when it is a regular file of at most
    `maxBytes`, and every entry's names are checked to lie inside it. A damaged file reads as an
    empty index, as the loader then falls back to its default folders. */
class LibraryCache final
{
public:
    /** The system's own: /etc/ld.so.cache. */
    static LibraryCache readSystem();

    static LibraryCache readFile (const juce::File& file);

    /** Reads the bytes of a cache file: the format of glibc 2.32 and newer
        ("glibc-ld.so.cache1.1"), alone or after the older one ("ld.so-1.7.0"). */
    static LibraryCache parse (const void* data, size_t size);

    /** The paths listed for a library name ("libc.so.6"), or none. */
    std::vector<std::string> find (const std::string& name) const;

    bool isEmpty() const noexcept   { return paths.empty(); }

    /** Far above any real system's (about 60 KB for a thousand libraries). */
    static constexpr size_t maxBytes = 16 * 1024 * 1024;

private:
    std::map<std::string, std::vector<std::string>> paths;
};
