#include "settings/SettingsFile.h"

#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

namespace
{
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

const std::array<juce::String, Formats::count> SettingsFile::keys   { "VST3_Path", "CLAP_Path", "LV2_Path" };
const std::array<juce::String, Formats::count> SettingsFile::labels { get (vst3).name, get (clap).name, get (lv2).name };

SettingsFile::SettingsFile (juce::File fileToUse) : file (std::move (fileToUse)) {}

juce::File SettingsFile::folderIn (const juce::File& home)
{
    return home.getChildFile ("Music/Quenmoor");
}

juce::File SettingsFile::fileIn (const juce::File& settingsFolder)
{
    return settingsFolder.getChildFile ("PluginManagerSettings.txt");
}

juce::File SettingsFile::defaultLocation()
{
    return fileIn (folderIn (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}

SettingsFile::Folders SettingsFile::defaultFolders()
{
    return defaultFoldersIn (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

SettingsFile::Folders SettingsFile::defaultFoldersIn (const juce::File& home)
{
    Folders folders;

    for (const auto& format : Formats::all())
        folders[(size_t) format.index] = format.getDefaultFolder (home);

    return folders;
}

juce::File SettingsFile::folderFrom (const juce::XmlElement& root, int format)
{
    const auto path = root.getStringAttribute (keys[(size_t) format]);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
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

    if (root == nullptr)
    {
        resolution.unreadable = file.exists();
        return resolution;
    }

    for (const auto& format : Formats::all())
    {
        const auto index = (size_t) format.index;

        if (const auto folder = folderFrom (*root, format.index); folder != juce::File())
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
    if (file.existsAsFile())
    {
        const auto resolution = resolve (folders);

        if (resolution.unreadable)
            return;

        folders = resolution.folders;

        for (const auto& format : Formats::all())
            if (const auto& folder = folders[(size_t) format.index]; resolution.fromFile[(size_t) format.index] && ! folder.exists())
                folder.createDirectory();

        return;
    }

    // Without the maker's folder the write fails and the defaults simply stay in force.
    write (*makeNewRoot (folders));
}

juce::Result SettingsFile::writeSetting (const juce::String& key, const juce::String& value, const Folders& folders) const
{
    // A folder the user picks is kept even in a home that has no settings yet.
    if (! file.existsAsFile())
    {
        const auto root = makeNewRoot (folders);
        root->setAttribute (key, value);

        const auto madeFolder = file.getParentDirectory().createDirectory();
        return madeFolder.wasOk() ? write (*root) : madeFolder;
    }

    const auto root = read();

    if (root == nullptr)
        return juce::Result::fail ("The settings file " + file.getFullPathName() + " is unreadable");

    root->setAttribute (key, value);
    return write (*root);
}

std::unique_ptr<juce::XmlElement> SettingsFile::makeNewRoot (const Folders& folders)
{
    auto root = std::make_unique<juce::XmlElement> (rootName);
    root->setAttribute (noteKey, noteText);

    for (int format : { clap, vst3, lv2 })
        root->setAttribute (keys[(size_t) format], folders[(size_t) format].getFullPathName());

    return root;
}

juce::Result SettingsFile::write (const juce::XmlElement& root) const
{
    juce::MemoryOutputStream text;
    root.writeTo (text, {});
    return SettingsWriter::replace (file, text.getMemoryBlock());
}
