/*
 * Keeps the shared settings XML in step with the folders the program uses. Every read goes through
 * SettingsReader, and `resolve` lays the file's absolute paths over a set of defaults.
 * `loadOrCreate` runs at start-up and either adopts the file or writes a fresh one. `writeSetting`
 * changes one key later on. Both build or reuse a root element and hand it to `write`, which
 * serialises it whole and lets SettingsWriter swap the file in one step. The file path is fixed at
 * construction and is the only state.
 */
#include "settings/SettingsFile.h"

#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

#include "install/HomeFolder.h"
#include "install/PosixFiles.h"
#include "install/Utf8Text.h"

#include <cstring>
#include <sys/stat.h>

namespace
{
    // The root tag and the note attribute are only written, never checked on reading, so a file
    // whose root has another tag still resolves.
    const char* const rootName = "Plugin_Manager_Settings";
    const char* const noteKey  = "Important_Note:";
    const char* const noteText =
        "These are the paths that all Quenmoor installers will use for their respective formats. "
        "Edit them to personal taste, but keep in mind that some formats have specific homes. "
        "Use this feature at your own risk; follow the naming and separator conventions exactly as "
        "you see them, or you could end up with unintended consequences. If you delete this file, "
        "the next time you run the Plugin Manager for any QM product, a new one with the default "
        "locations will be written.";

    using namespace Formats;
}

// Both arrays are indexed by `format.index`, so their order must follow the format indices rather
// than the order attributes appear in the file.
const std::array<juce::String, Formats::count> SettingsFile::keys   { "VST3_Path", "CLAP_Path", "LV2_Path" };
// Labels come from the format table itself, so the panel and the install code show the same names.
const std::array<juce::String, Formats::count> SettingsFile::labels { get (vst3).name, get (clap).name, get (lv2).name };

SettingsFile::SettingsFile (FilePath fileToUse) : file (std::move (fileToUse)) {}

FilePath SettingsFile::folderIn (const FilePath& home)
{
    return home.getChild ("Music/Quenmoor");
}

FilePath SettingsFile::fileIn (const FilePath& settingsFolder)
{
    return settingsFolder.getChild ("PluginManagerSettings.txt");
}

FilePath SettingsFile::defaultLocation()
{
    return fileIn (folderIn (HomeFolder::ofProcess().folder));
}

SettingsFile::Folders SettingsFile::defaultFolders()
{
    return defaultFoldersIn (HomeFolder::ofProcess().folder);
}

SettingsFile::Folders SettingsFile::defaultFoldersIn (const FilePath& home)
{
    Folders folders;

    for (const auto& format : Formats::all())
        folders[(size_t) format.index] = format.getDefaultFolder (home);

    return folders;
}

FilePath SettingsFile::folderFrom (const juce::XmlElement& root, int format)
{
    // The parser only gives text that is UTF-8, so the value's bytes are the path's.
    const FilePath path { root.getStringAttribute (keys[(size_t) format]).toStdString() };
    // An empty or relative value gives an empty path, which callers read as "no folder from the
    // file".
    return path.isAbsolute() ? path : FilePath();
}

std::unique_ptr<juce::XmlElement> SettingsFile::read() const
{
    return SettingsReader::read (file);
}

SettingsFile::Resolution SettingsFile::resolve (const Folders& defaults) const
{
    Resolution resolution;
    resolution.folders = defaults;
    const auto root = read();

    // A missing file and an unparsable one both give a null root; only the second is flagged, so a
    // missing file quietly leaves every default in force.
    if (root == nullptr)
    {
        resolution.unreadable = PosixFiles::exists (file);
        return resolution;
    }

    for (const auto& format : Formats::all())
    {
        const auto index = (size_t) format.index;

        // There are three outcomes per format. An absolute value replaces the default and is
        // marked as from the file. A non-empty relative value such as "plugins/lv2" is reported as
        // ignored and the default stays. An absent or empty value keeps the default silently.
        if (const auto folder = folderFrom (*root, format.index); ! folder.isEmpty())
        {
            resolution.folders[index] = folder;
            resolution.fromFile[index] = true;
        }
        else if (const auto path = root->getStringAttribute (keys[index]); path.isNotEmpty())
        {
            resolution.ignored.push_back ({ format.index, path });
        }
    }

    return resolution;
}

void SettingsFile::loadOrCreate (Folders& folders) const
{
    // `stat` follows symbolic links, so a link to a regular file counts as a present file. A
    // directory or FIFO in its place falls through to `write`, which refuses anything that is not
    // a regular file.
    if (struct stat info {}; ::stat (PosixFiles::path (file), &info) == 0 && S_ISREG (info.st_mode))
    {
        const auto resolution = resolve (folders);

        // `folders` and the file are both left untouched, so a hand-edited file that fails to
        // parse is never overwritten with defaults.
        if (resolution.unreadable)
            return;

        folders = resolution.folders;

        // Only folders the file named are created; default folders are left for later code to make
        // when needed.
        for (const auto& format : Formats::all())
            if (resolution.fromFile[(size_t) format.index])
                PosixFiles::createFolders (folders[(size_t) format.index]);

        return;
    }

    // Without the maker's folder the write fails and the defaults simply stay in force.
    write (*makeNewRoot (folders));
}

juce::Result SettingsFile::writeSetting (const juce::String& key, const juce::String& value, const Folders& folders) const
{
    // A folder the user picks is kept even in a home that has no settings yet.
    if (struct stat info {}; ::stat (PosixFiles::path (file), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        const auto root = makeNewRoot (folders);
        root->setAttribute (key, value);

        // A non-zero return is taken as an errno value and turned into text for the message.
        if (const auto error = PosixFiles::createFolders (file.getParent()); error != 0)
            return juce::Result::fail ("Could not create " + file.getParent().toDisplayString() + ": "
                                         + juce::String (std::strerror (error)));

        return write (*root);
    }

    const auto root = read();

    // An unparsable file fails the call and stays as it is, rather than being replaced and losing
    // what it held.
    if (root == nullptr)
        return juce::Result::fail ("The settings file " + file.toDisplayString() + " is unreadable");

    // Other attributes, including keys this code does not know, survive because only this one is
    // set on the parsed tree.
    root->setAttribute (key, value);
    return write (*root);
}

std::unique_ptr<juce::XmlElement> SettingsFile::makeNewRoot (const Folders& folders)
{
    auto root = std::make_unique<juce::XmlElement> (rootName);
    root->setAttribute (noteKey, noteText);

    // This loop fixes the attribute order in the written file, after the note. It has no effect on
    // lookups, which go by key.
    for (int format : { clap, vst3, lv2 })
    {
        const auto& bytes = folders[(size_t) format].getBytes();
        // A path that is not valid UTF-8 cannot be carried as XML text, so its value is left empty
        // and reads back as the default.
        root->setAttribute (keys[(size_t) format], Utf8Text::isValid (bytes) ? juce::String::fromUTF8 (bytes.data(), (int) bytes.size())
                                                                             : juce::String());
    }

    return root;
}

juce::Result SettingsFile::write (const juce::XmlElement& root) const
{
    juce::MemoryOutputStream text;
    // The whole document is serialised into memory first, so `replace` gets the complete bytes in
    // one call.
    root.writeTo (text, {});
    return SettingsWriter::replace (file, text.getMemoryBlock());
}
