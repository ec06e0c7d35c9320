#pragma once

#include "panels/OverlayPanel.h"

#include <functional>
#include <vector>

/** The install folder of each format, as the settings file holds it: one row per format with a
    read-only path field and a BROWSE button that opens the desktop's folder chooser. A picked
    folder goes into the field, the settings file and, through the callback, the screen. */
class panel_settings final : public OverlayPanel
{
public:
    /** One row: the format's name as shown and its key in the settings file. */
    struct FormatEntry
    {
        juce::String displayName;
        juce::String settingKey;
    };

    /** Called with the settings key and the full path of a picked folder. */
    using PathCallback = std::function<void (juce::String const&, juce::String const&)>;

    panel_settings (const juce::File& settingsFile, PathCallback onPathChosen);
    ~panel_settings() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Rewrites one key of the settings file, keeping everything else it holds. Writes nothing
        when the file is missing or not XML. */
    void writeSetting (const juce::String& key, const juce::String& value);

    /** Opens the folder chooser of a row, replacing any chooser opened before. */
    void browse (int row);

    /** Makes a new chooser for the row the current one, without showing it, and returns the
        ticket its callback reports with. */
    int prepareChooser (int row);

    /** The chooser's callback: only the newest chooser counts. */
    void chooserClosed (int ticket, int row, const juce::File& result);

    /** Takes over a picked folder; an empty file (the dialog was cancelled) changes nothing. */
    void folderChosen (int row, const juce::File& result);

    /** Where the row's chooser starts: the folder in its field if that exists, else nowhere. */
    juce::File getStartFolder (int row) const;

    const juce::TextEditor& getPathEditor (int row) const { return *pathEditors[(size_t) row]; }

private:
    void panelButtonClicked (juce::Button&) override;

    bool isRow (int row) const noexcept { return juce::isPositiveAndBelow (row, formatEntries.size()); }

    // The rows' geometry, the one place it is computed.
    juce::Rectangle<int> getPathBounds (int row) const noexcept;
    juce::Rectangle<int> getBrowseBounds (int row) const noexcept;
    juce::Rectangle<int> getNameBounds (int row) const noexcept;
    juce::Rectangle<int> getNoteBounds() const noexcept;

    juce::File settingsFile;
    PathCallback onPathChosen;
    juce::Array<FormatEntry> formatEntries;
    std::vector<std::unique_ptr<juce::TextEditor>> pathEditors;
    std::vector<std::unique_ptr<juce::TextButton>> browseButtons;
    std::unique_ptr<juce::FileChooser> fileChooser;
    int chooserTicket = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_settings)
};
