#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** Which of an LV2 bundle's binaries hold its plug-ins and which their own interfaces, as its
    Turtle files say: the objects of lv2:binary in manifest.ttl (what a host loads to run the
    plug-in) and of ui:binary in any of the bundle's .ttl files (what it loads only to open the
    plug-in's own window, running the plug-in without it when that fails).

    The files are outside input. Only as much Turtle is read as these two statements need:
    prefixes, IRIs, prefixed names, literals (skipped), comments, ';' ',' '.' and blank nodes
    in brackets; whatever else a file holds is passed over, never followed. Each file is read
    only when it is a regular file of at most `maxBytes`, and at most `maxFiles` of them. */
class Lv2Manifest final
{
public:
    /** The IRIs named, as written (relative to the bundle, or file: IRIs). */
    struct Binaries
    {
        std::vector<std::string> plugins, interfaces;
    };

    /** Adds the binaries one Turtle document names to `into`: its lv2:binary objects only
        when `readPlugins` is set (manifest.ttl), its ui:binary objects always. */
    static void parse (const char* data, size_t size, bool readPlugins, Binaries& into);

    /** What the bundle's own .ttl files name, as files of the bundle; the plug-ins empty when
        manifest.ttl names none or cannot be read. */
    struct Files
    {
        juce::Array<juce::File> plugins, interfaces;
    };

    static Files readBundle (const juce::File& bundle);

    /** A relative IRI or a file: IRI as the file it names, percent escapes decoded; none for
        another scheme or a malformed escape. */
    static std::optional<juce::File> resolve (const juce::File& bundle, const std::string& iri);

    static constexpr size_t maxBytes = 1024 * 1024;
    static constexpr int maxFiles = 32;

    /** Blank nodes nested deeper than this end the reading of a file. */
    static constexpr size_t maxDepth = 64;
};
