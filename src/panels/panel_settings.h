#pragma once

#include "panels/OverlayPanel.h"
#include "settings/SettingsFile.h"
#include "ui/PathField.h"

#include <functional>
#include <vector>

/** The install folder of each format, as the settings file holds it: one row per format with a
    path field and a BROWSE button that opens the desktop's folder chooser. A folder picked
    there, or typed or pasted into the field and taken with Return, goes into the field, the
    settings file and, through the callback, the screen. */
class panel_settings final : public OverlayPanel
{
public:
    /** One row: the format's name as shown and its key in the settings file. */
    struct FormatEntry
    {
        juce::String displayName;
        juce::String settingKey;
    };

    /** Called with the format index and the full path of a picked folder. */
    using PathCallback = std::function<void (int format, juce::String const& path)>;

    /** Writes a picked folder into the settings file before the callback hears of it: the
        window's goes through its controller. Without one, the panel writes the file itself. */
    using SettingWriter = std::function<void (int format, juce::String const& path)>;

    /** Shows a folder chooser with this title and starting folder (juce::File() for none) and
        later reports the folder picked, or juce::File() when the dialog was cancelled. */
    using FolderChooser = std::function<void (const juce::String& title, const juce::File& startFolder,
                                              std::function<void (const juce::File&)> onClosed)>;

    /** The desktop's own folder chooser (zenity or kdialog); none where neither is installed.
        The framework's stand-in for them is not offered: the keyboard cannot work it. */
    static FolderChooser desktopChooser();

    /** `foldersInUse` fill the fields the file gives no folder for, and make the file when a
        folder is picked while it is missing. Without a chooser, BROWSE puts the keyboard in
        the row's field, to type or paste the folder there. */
    panel_settings (const FilePath& settingsFile, PathCallback onPathChosen,
                    SettingsFile::Folders foldersInUse = SettingsFile::defaultFolders(),
                    FolderChooser chooseFolder = desktopChooser(),
                    SettingWriter writeFolder = {});
    ~panel_settings() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Rewrites one key of the settings file, keeping everything else it holds; makes the file
        when it is missing. Writes nothing when it is unparsable or read-only. */
    void writeSetting (const juce::String& key, const juce::String& value);

    /** Takes over a folder picked for a row, as the chooser does when it closes: the field,
        the file and the callback. An empty file (the dialog was cancelled) changes nothing. */
    void folderChosen (int row, const juce::File& result);

    /** Takes over a folder typed into a row's field, as a picked one, when it is one a chooser
        could have given: an absolute path to an existing folder. False when it is not. */
    bool folderTyped (int row, const juce::String& text);

private:
    void panelButtonClicked (juce::Button&) override;

    bool isRow (int row) const noexcept { return juce::isPositiveAndBelow (row, formatEntries.size()); }

    void browse (int row);

    /** Where the row's chooser starts: the folder in its field if that exists, else nowhere. */
    juce::File getStartFolder (int row) const;

    // The rows' geometry, the one place it is computed.
    juce::Rectangle<int> getPathBounds (int row) const noexcept;
    juce::Rectangle<int> getBrowseBounds (int row) const noexcept;
    juce::Rectangle<int> getNameBounds (int row) const noexcept;
    juce::Rectangle<int> getNoteBounds() const noexcept;

    FilePath settingsFile;
    PathCallback onPathChosen;
    SettingsFile::Folders foldersInUse;
    FolderChooser chooseFolder;
    SettingWriter writeFolder;
    juce::Array<FormatEntry> formatEntries;
    std::vector<std::unique_ptr<PathField>> pathEditors;
    std::vector<std::unique_ptr<juce::TextButton>> browseButtons;
    int chooserTicket = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_settings)
};
