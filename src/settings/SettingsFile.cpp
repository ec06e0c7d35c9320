#include "settings/SettingsFile.h"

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

    constexpr int vst3 = 0, clap = 1, lv2 = 2;
}

const std::array<juce::String, 3> SettingsFile::keys { "VST3_Path", "CLAP_Path", "LV2_Path" };

SettingsFile::SettingsFile (juce::File fileToUse) : file (std::move (fileToUse)) {}

juce::File SettingsFile::defaultLocation()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
               .getChildFile ("Music/Quenmoor")
               .getChildFile ("PluginManagerSettings.txt");
}

std::unique_ptr<juce::XmlElement> SettingsFile::read() const
{
    if (! file.existsAsFile())
        return {};

    return juce::XmlDocument::parse (file);
}

void SettingsFile::loadOrCreate (std::array<juce::File, 3>& folders) const
{
    if (file.existsAsFile())
    {
        auto root = juce::XmlDocument::parse (file);

        if (root == nullptr)
            return;

        for (int format : { vst3, clap, lv2 })
        {
            const auto path = root->getStringAttribute (keys[(size_t) format]);

            // An empty path would put the bundle at the file system's root, and a relative one
            // would depend on the folder the program was started from.
            if (! juce::File::isAbsolutePath (path))
                continue;

            folders[(size_t) format] = juce::File (path);

            if (! folders[(size_t) format].exists())
                folders[(size_t) format].createDirectory();
        }

        return;
    }

    juce::XmlElement root (rootName);
    root.setAttribute (noteKey, noteText);
    for (int format : { clap, vst3, lv2 })
        root.setAttribute (keys[(size_t) format], folders[(size_t) format].getFullPathName());

    // Without the maker's folder the write fails and the defaults simply stay in force.
    write (root);
}

juce::Result SettingsFile::writeSetting (const juce::String& key, const juce::String& value) const
{
    auto root = read();

    if (root == nullptr)
        return juce::Result::fail ("The settings file " + file.getFullPathName() + " is missing or unreadable");

    root->setAttribute (key, value);
    return write (*root);
}

juce::Result SettingsFile::write (const juce::XmlElement& root) const
{
    if (root.writeTo (file, {}))
        return juce::Result::ok();

    return juce::Result::fail ("Could not write " + file.getFullPathName());
}
