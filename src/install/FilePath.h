#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A path as the system takes it: bytes, which need not be valid UTF-8.

    juce::File treats its path as text and can split a name that is not valid UTF-8 in the
    wrong place, so the engine builds every path it passes to a system call from bytes. */
class FilePath final
{
public:
    FilePath() = default;

    /** Trailing slashes are dropped, except for the root itself. */
    explicit FilePath (std::string pathBytes);

    /** The bytes the file's path name holds. */
    FilePath (const juce::File& file);

    /** `relativePath` may hold several parts separated by '/'; empty gives this path. */
    FilePath getChild (const std::string& relativePath) const;

    FilePath getParent() const;

    std::string getFileName() const;

    const std::string& getBytes() const noexcept    { return path; }

    /** For the system calls; valid as long as this object is. */
    const char* getCString() const noexcept         { return path.c_str(); }

    bool isEmpty() const noexcept                   { return path.empty(); }

    /** The same bytes as a juce::File, for code that only reads the path. */
    juce::File toFile() const;

    /** For a message: bytes that are not UTF-8 show as U+FFFD. */
    juce::String toDisplayString() const;

    /** A juce::String holding exactly these bytes, for output that escapes them itself
        (TerminalText). Only concatenate it and read its raw bytes: JUCE's own string and file
        functions decode it as UTF-8, which bytes that are not UTF-8 break. */
    juce::String toRawString() const                { return rawStringOf (path); }

    /** The same for any bytes, such as a list of paths. */
    static juce::String rawStringOf (const std::string& bytes);

    bool isAbsolute() const noexcept                { return ! path.empty() && path[0] == '/'; }

    // Friends, so that a juce::File on either side converts.
    friend bool operator== (const FilePath& a, const FilePath& b) noexcept  { return a.path == b.path; }
    friend bool operator!= (const FilePath& a, const FilePath& b) noexcept  { return a.path != b.path; }
    friend bool operator< (const FilePath& a, const FilePath& b) noexcept   { return a.path < b.path; }

private:
    std::string path;
};
