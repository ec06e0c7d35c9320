/*
 * Keeps a path as raw bytes and splits it only at '/' bytes, so the children, parents and names of
 * paths that are not UTF-8 keep their bytes. It converts to juce::String either byte for byte or,
 * for messages, with bad bytes replaced.
 */
#include "install/FilePath.h"

#include "install/Utf8Text.h"

FilePath::FilePath (std::string pathBytes) : path (std::move (pathBytes))
{
    // The size check keeps the root whole: "/a//" becomes "/a", and "//" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

FilePath::FilePath (const juce::File& file) : FilePath (file.getFullPathName().toStdString())
{
}

FilePath FilePath::getChild (const std::string& relativePath) const
{
    if (relativePath.empty())
        return *this;

    // At the root no second slash is added: "/" with "x" gives "/x".
    return FilePath (path == "/" ? path + relativePath : path + "/" + relativePath);
}

FilePath FilePath::getParent() const
{
    const auto slash = path.rfind ('/');

    // A bare name's parent is "."; "/a" gives "/", and "/" gives "/" again, so the root is its own
    // parent.
    if (slash == std::string::npos)
        return FilePath (".");

    return FilePath (slash == 0 ? std::string ("/") : path.substr (0, slash));
}

std::string FilePath::getFileName() const
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

juce::File FilePath::toFile() const
{
    return juce::File (toRawString());
}

juce::String FilePath::rawStringOf (const std::string& bytes)
{
    // The two-pointer constructor copies the bytes as they are.
    const auto* start = bytes.c_str();
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + bytes.size()));
}

juce::String FilePath::toDisplayString() const
{
    std::string shown;

    for (size_t i = 0; i < path.size();)
    {
        const auto length = Utf8Text::lengthOfCharacterAt (path, i);

        // A length of zero is taken as a byte that starts no valid character. It gets one
        // replacement, and the walk moves one byte on so a valid character after it is still
        // found.
        if (length == 0)
        {
            shown += "\xef\xbf\xbd";
            ++i;
            continue;
        }

        shown.append (path, i, length);
        i += length;
    }

    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}
