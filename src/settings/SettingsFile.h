#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The XML file, shared by all of the maker's installers, that holds the install folder of
    each format as attributes of its root element. */
class SettingsFile final
{
public:
    explicit SettingsFile (juce::File fileToUse);

    /** The file in the home folder's "Music/Quenmoor". */
    static juce::File defaultLocation();

    /** The settings key of each format index: "VST3_Path", "CLAP_Path", "LV2_Path". */
    static const std::array<juce::String, 3> keys;

    /** Start-up: replaces `folders` with the file's absolute paths and creates configured
        folders that are missing; or, without a file, writes a new one from `folders`. An
        unparsable file is left alone. An absent, empty or relative value keeps the default. */
    void loadOrCreate (std::array<juce::File, 3>& folders) const;

    /** Sets one attribute (in place, or appended when absent) and writes the file back.
        Writes nothing when the file is missing or unparsable. */
    juce::Result writeSetting (const juce::String& key, const juce::String& value) const;

    /** The parsed root element, or null when the file is missing or not XML. */
    std::unique_ptr<juce::XmlElement> read() const;

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::Result write (const juce::XmlElement& root) const;

    juce::File file;
};
