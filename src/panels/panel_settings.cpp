/*
 * Builds the settings panel, with one row per format in SettingsFile::keys order. Each row has a
 * path field and a transparent BROWSE button named after its row index. The fields start from the
 * settings file, or from the folders in use where the file names none. A folder picked in the
 * chooser or typed into a field goes through folderChosen(), which updates the field, then the
 * file, then the callback. A ticket counter ensures that only the most recent chooser can answer
 * for a row.
 */
#include "panels/panel_settings.h"

#include "settings/SettingsFile.h"
#include "ui/ButtonFace.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
    // Button names are this prefix plus the row index, for example "BROWSE2"; panelButtonClicked()
    // reads the index back from the name.
    const juce::String browsePrefix ("BROWSE");

    const char* const noteText =
        "Destinations used by all Quenmoor installers. Please note that each format defaults to the "
        "'correct' destination as determined by the entity in charge of that format. We recommend "
        "leaving these paths as-is. Otherwise, your mileage can and will vary.";

    // The most lines drawFittedText() may use for the note.
    constexpr int noteLines = 3;

    // Rows start 16 units down; each is 5 units high with 1.5 units between them.
    constexpr float firstRowY = 16.0f, rowHeight = 5.0f, rowPitch = 6.5f;
}

panel_settings::panel_settings (const FilePath& file, PathCallback callback,
                                SettingsFile::Folders folders, FolderChooser chooser, SettingWriter writer)
    : settingsFile (file), onPathChosen (std::move (callback)), foldersInUse (std::move (folders)),
      chooseFolder (std::move (chooser)), writeFolder (std::move (writer))
{
    // labels and keys are read with the same index, so a row's name and its settings key belong to
    // the same format.
    for (size_t format = 0; format < SettingsFile::keys.size(); ++format)
        formatEntries.add ({ SettingsFile::labels[format], SettingsFile::keys[format] });

    // The fields show what the file says; where it names no folder, the one in use.
    const auto root = SettingsFile (settingsFile).read();

    for (int row = 0; row < formatEntries.size(); ++row)
    {
        auto editor = std::make_unique<PathField>();
        // An empty path from the file counts as no folder and falls back to the one in use.
        const auto fromFile = root != nullptr ? SettingsFile::folderFrom (*root, row) : FilePath();
        editor->setFolderText ((! fromFile.isEmpty() ? fromFile : foldersInUse[(size_t) row]).toDisplayString());
        // The field's Return handler gets folderTyped()'s answer: false keeps the typed text in
        // the field.
        editor->onReturn = [this, row] (const juce::String& text) { return folderTyped (row, text); };
        addAndMakeVisible (*editor);
        pathEditors.push_back (std::move (editor));

        browseButtons.push_back (makeButton (browsePrefix + juce::String (row)));
    }
}

panel_settings::~panel_settings() = default;

//==============================================================================
juce::Rectangle<int> panel_settings::getPathBounds (int row) const noexcept
{
    // Columns across the 100-unit width: name 4–20, path 22–78, browse 80–96, all on the row's own
    // y.
    return grid().bounds (22.0f, firstRowY + (float) row * rowPitch, 56.0f, rowHeight);
}

juce::Rectangle<int> panel_settings::getBrowseBounds (int row) const noexcept
{
    return grid().bounds (80.0f, firstRowY + (float) row * rowPitch, 16.0f, rowHeight);
}

juce::Rectangle<int> panel_settings::getNameBounds (int row) const noexcept
{
    return grid().bounds (4.0f, firstRowY + (float) row * rowPitch, 16.0f, rowHeight);
}

juce::Rectangle<int> panel_settings::getNoteBounds() const noexcept
{
    return grid().bounds (4.0f, 50.0f, 92.0f, 20.0f);
}

// Only the fields and buttons are placed here; paint() draws the names, button faces and note from
// the same bounds functions.
void panel_settings::resized()
{
    layoutFrame();

    for (int row = 0; row < formatEntries.size(); ++row)
    {
        pathEditors[(size_t) row]->setBounds (getPathBounds (row));
        browseButtons[(size_t) row]->setBounds (getBrowseBounds (row));
    }
}

void panel_settings::paint (juce::Graphics& g)
{
    const auto u = grid();
    const auto rowFont = Fonts::make (u (2.5f));

    paintFrame (g, "SETTINGS");

    g.setFont (rowFont);

    for (int row = 0; row < formatEntries.size(); ++row)
    {
        g.setColour (colorLight2);
        g.drawText (formatEntries[row].displayName, getNameBounds (row), juce::Justification::centredLeft, true);

        const auto& button = *browseButtons[(size_t) row];
        // The button itself is transparent, so its face is drawn here from its pressed and hover
        // state.
        ButtonFace::paint (g, getBrowseBounds (row).toFloat(), u (0.5f), button.isDown(), button.isOver());
        g.setColour (colorDark1);
        g.drawText ("BROWSE", getBrowseBounds (row), juce::Justification::centred, true);
    }

    g.setColour (colorLight2.withAlpha (0.7f));
    g.drawFittedText (noteText, getNoteBounds(), juce::Justification::topLeft, noteLines, 0.0f);
}

//==============================================================================
void panel_settings::panelButtonClicked (juce::Button& button)
{
    const auto name = button.getName();

    // A name whose suffix is not a number gives 0 from getIntValue(); browse() rejects any index
    // that is not a row.
    if (name.startsWith (browsePrefix))
        browse (name.substring (browsePrefix.length()).getIntValue());
}

void panel_settings::writeSetting (const juce::String& key, const juce::String& value)
{
    // Failing to write is not reported: the folder still reaches the screen for this run.
    SettingsFile (settingsFile).writeSetting (key, value, foldersInUse);
}

// A relative path or one that is not an existing folder gives juce::File(), which means "no
// starting folder" to the chooser.
juce::File panel_settings::getStartFolder (int row) const
{
    if (! isRow (row))
        return {};

    const auto text = pathEditors[(size_t) row]->getFolderText();
    return juce::File::isAbsolutePath (text) && juce::File (text).isDirectory() ? juce::File (text) : juce::File();
}

void panel_settings::browse (int row)
{
    if (! isRow (row))
        return;

    // A chooser replaced by a later BROWSE click no longer speaks for its row.
    const auto ticket = ++chooserTicket;
    auto onClosed = [safeThis = juce::Component::SafePointer<panel_settings> (this), ticket, row] (const juce::File& result)
    {
        if (safeThis != nullptr && ticket == safeThis->chooserTicket)
            safeThis->folderChosen (row, result);
    };

    // Without a chooser, the result callback is dropped unused.
    if (chooseFolder == nullptr)
    {
        // Nothing to pick with: the field takes the folder by keyboard, its text ready to go.
        auto& field = *pathEditors[(size_t) row];
        field.grabKeyboardFocus();
        field.selectAll();
        return;
    }

    chooseFolder ("Choose the " + formatEntries[row].displayName + " install folder", getStartFolder (row), std::move (onClosed));
}

panel_settings::FolderChooser panel_settings::desktopChooser()
{
    if (! juce::FileChooser::isPlatformDialogAvailable())
        return {};

    // One chooser at a time, as the desktop shows one: a later BROWSE replaces it, and the
    // replaced one's answer no longer reaches its row (the panel's ticket).
    return [chooser = std::shared_ptr<juce::FileChooser>()] (const juce::String& title, const juce::File& startFolder,
                                                             std::function<void (const juce::File&)> onClosed) mutable
    {
        // Each call replaces the captured chooser with a new one; `mutable` lets the lambda
        // reassign its own copy.
        chooser = std::make_shared<juce::FileChooser> (title, startFolder, juce::String(), true, false, nullptr);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [onClosed = std::move (onClosed)] (const juce::FileChooser& c) { onClosed (c.getResult()); });
    };
}

void panel_settings::folderChosen (int row, const juce::File& result)
{
    // A cancelled dialog reports juce::File(), so the field, the file and the callback stay as
    // they were.
    if (result == juce::File() || ! isRow (row))
        return;

    const auto path = result.getFullPathName();
    const auto key = formatEntries.getReference (row).settingKey;

    // Order: the field first, then the settings file through the writer or writeSetting(), and
    // only then the screen's callback, so the callback runs after the file has been written.
    pathEditors[(size_t) row]->setFolderText (path);

    if (writeFolder != nullptr)
        writeFolder (row, path);
    else
        writeSetting (key, path);

    // The rows are in format order.
    if (onPathChosen)
        onPathChosen (row, path);
}

bool panel_settings::folderTyped (int row, const juce::String& text)
{
    // What a chooser gives: a whole path to a folder that is there. Anything else is left in
    // the field to be put right.
    const auto path = text.trim();

    // Example: "  /opt/vst  " is trimmed and taken if that folder exists, while "~/vst" and "vst"
    // are refused even though a shell might expand or resolve them.
    if (! isRow (row) || ! juce::File::isAbsolutePath (path) || path.startsWithChar ('~') || ! juce::File (path).isDirectory())
        return false;

    folderChosen (row, juce::File (path));
    return true;
}
