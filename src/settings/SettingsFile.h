#pragma once

#include "install/Formats.h"

#include <array>
#include <vector>

/** The XML file, shared by all of the maker's installers, that holds the install folder of
    each format as attributes of its root element. Its location, keys and labels are spelled
    here and nowhere else. */
class SettingsFile final
{
public:
    /** One folder per format index: VST3, CLAP, LV2. */
    using Folders = std::array<FilePath, Formats::count>;

    explicit SettingsFile (FilePath fileToUse);

    /** The settings folder under a home folder: its "Music/Quenmoor". */
    static FilePath folderIn (const FilePath& home);

    /** The settings file in a settings folder. */
    static FilePath fileIn (const FilePath& settingsFolder);

    /** The settings file under the user's home folder. */
    static FilePath defaultLocation();

    /** The settings key of each format index: "VST3_Path", "CLAP_Path", "LV2_Path". */
    static const std::array<juce::String, Formats::count> keys;

    /** The name of each format index as the settings panel shows it. */
    static const std::array<juce::String, Formats::count> labels;

    /** The folders in use when the file gives none: ".vst3", ".clap" and ".lv2" in the home folder. */
    static Folders defaultFolders();

    /** The same in a given home folder. */
    static Folders defaultFoldersIn (const FilePath& home);

    /** A value of the file that names no folder to use. */
    struct Ignored
    {
        int format;
        juce::String path;   // empty or relative, as the file holds it
    };

    /** The folders in force, and what of the file could not be used. */
    struct Resolution
    {
        Folders folders;
        std::array<bool, Formats::count> fromFile {};   // the file gave this format's folder
        std::vector<Ignored> ignored;                   // non-empty values that are not absolute paths
        bool unreadable = false;                        // the file is there but cannot be parsed
    };

    /** `defaults`, each replaced by the file's absolute path for its format. Only reads. */
    Resolution resolve (const Folders& defaults) const;

    /** The folder the file gives for a format index, or an empty path when its value is
        absent, empty or relative: an empty path would put the bundle at the file system's
        root, and a relative one would depend on the folder the program was started from. */
    static FilePath folderFrom (const juce::XmlElement& root, int format);

    /** Start-up: replaces `folders` with the file's absolute paths and creates configured
        folders that are missing; or, without a file, writes a new one from `folders`. An
        unparsable file is left alone. Creates no folder for the file itself. A folder whose
        path is not UTF-8 cannot be an XML value: the new file leaves its value empty, which
        reads back as the default it was. */
    void loadOrCreate (Folders& folders) const;

    /** Sets one attribute (in place, or appended when absent) and writes the file back. A
        missing file is first made as start-up makes it, from `folders`, in a settings folder
        created for it. Writes nothing when the file is unparsable, read-only or not a regular
        file; through a symbolic link it rewrites the link's target. */
    juce::Result writeSetting (const juce::String& key, const juce::String& value, const Folders& folders) const;

    /** The parsed root element, or null when the file is missing or unparsable. */
    std::unique_ptr<juce::XmlElement> read() const;

    const FilePath& getFile() const noexcept { return file; }

private:
    static std::unique_ptr<juce::XmlElement> makeNewRoot (const Folders&);
    juce::Result write (const juce::XmlElement& root) const;

    FilePath file;
};
