#pragma once

#include "install/FilePath.h"

/** Reads the settings file, which other installers and the user also write: it is treated as
    hostile. Anything that is not a small, well-formed UTF-8 XML document without a document type
    declaration is unparsable, and reading it costs time in proportion to its (capped) size. */
class SettingsReader final
{
public:
    /** Larger files are unparsable; the real one is under 1 KB. */
    static constexpr size_t maxFileSize = 64 * 1024;

    /** Deeper nesting is unparsable: the element tree is freed and written recursively. */
    static constexpr int maxDepth = 64;

    /** An element with more attributes is unparsable: each one added is compared with all
        before it. The real file has four. */
    static constexpr int maxAttributes = 256;

    /** The root element of the document in `data`, or null when it is unparsable. Whitespace
        between elements is dropped and comments are skipped; only the predefined and numeric
        character references are understood. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);

    /** The file's root element, or null when the file is missing, not a regular file, larger
        than maxFileSize or unparsable. Never blocks on a FIFO or a device. */
    static std::unique_ptr<juce::XmlElement> read (const FilePath& file);

    SettingsReader() = delete;
};
