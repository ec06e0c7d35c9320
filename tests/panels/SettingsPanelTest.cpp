/*
 * Checks the settings panel's three rows, VST3, CLAP and LV2 in that order, which show install
 * folders and write a changed folder into an XML settings file. The fixture gives the panel a file
 * in a throw-away folder, the folders in use as fall-backs, a callback that records each (row,
 * path) in calls, and a hook that stores each chooser request in choosers instead of opening a
 * dialog. Tests answer a chooser later by calling its close function, which drives the pick,
 * cancel and stale-chooser cases. Other tests cover the byte-exact rewrite, the grid layout, the
 * browse colours and paths typed by hand.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "panels/panel_settings.h"
#include "ui/Palette.h"

#include <optional>

namespace
{
    // What the file holds after a write: the regenerated declaration, an empty line and the
    // root element, every line ending in CR LF.
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

    /** One folder chooser the panel opened: what it asked for and how to answer it. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File startFolder;
        // Called with an empty File it acts as a cancel; called with a folder it acts as a pick.
        std::function<void (const juce::File&)> close;
    };

    struct SettingsPanelTest : public testing::Test
    {
        TemporaryFolder temp;
        // The file is not created here; tests call write() when they need it, and the "missing"
        // case depends on it not existing.
        const juce::File file = temp.folder.getChildFile ("PluginManagerSettings.txt");
        // Shown in a row when the file gives no usable path for it.
        const SettingsFile::Folders inUse { juce::File ("/u/vst3"), juce::File ("/u/clap"), juce::File ("/u/lv2") };

        // Each (row, path) the panel reported; the row number is also the format index.
        std::vector<std::pair<int, juce::String>> calls;
        std::vector<ChooserRequest> choosers;

        std::unique_ptr<panel_settings> makePanel()
        {
            return std::make_unique<panel_settings> (file,
                                                     [this] (int format, const juce::String& path)
                                                     {
                                                         calls.emplace_back (format, path);
                                                     },
                                                     inUse,
                                                     [this] (const juce::String& title, const juce::File& start, auto close)
                                                     {
                                                         // The request is stored, not answered, so a test can
                                                         // answer it later, in any order, or never.
                                                         choosers.push_back ({ title, start, std::move (close) });
                                                     });
        }

        /** Clicks the row's BROWSE button and returns the chooser it opened. */
        ChooserRequest& browse (panel_settings& panel, int row)
        {
            // Browse buttons are named BROWSE followed by the row number.
            auto* button = panel_test::findButton (panel, "BROWSE" + juce::String (row));
            EXPECT_NE (button, nullptr);
            const auto before = choosers.size();
            panel_test::click (*button);
            EXPECT_EQ (choosers.size(), before + 1);
            // The returned reference is valid only until the next push_back into choosers, so
            // callers use it before browsing again.
            return choosers.back();
        }

        /** The row's path field: the panel's text editors are its rows, in order. */
        static juce::TextEditor* pathField (panel_settings& panel, int row)
        {
            // Only editors advance the index, because && skips the increment for other children,
            // so row 2 returns the third editor whatever else lies between them.
            int index = 0;
            for (auto* child : panel.getChildren())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && index++ == row)
                    return editor;

            return nullptr;
        }

        static juce::String fieldText (panel_settings& panel, int row)
        {
            auto* field = pathField (panel, row);
            // A placeholder turns a missing field into a readable mismatch instead of a null
            // dereference.
            return field != nullptr ? field->getText() : "(no path field)";
        }

        void write (const juce::String& content) const
        {
            // No byte-order mark, and line endings kept as given, so the before strings reach disk
            // exactly as written.
            ASSERT_TRUE (file.replaceWithText (content, false, false, nullptr));
        }

        juce::MemoryBlock bytes() const
        {
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            return block;
        }
    };

    struct RewriteCase
    {
        const char* name;
        const char* before;
        const char* key;
        const char* value;
        // A juce::String, so cases can build it by joining with declaration.
        juce::String after;
    };

    std::ostream& operator<< (std::ostream& out, const RewriteCase& c) { return out << c.name; }

    struct WriteSetting : public SettingsPanelTest,
                          public testing::WithParamInterface<RewriteCase> {};
}

TEST_P (WriteSetting, RewritesOneKeyAndKeepsTheRest)
{
    const auto& param = GetParam();
    write (param.before);

    // The panel is a temporary; writeSetting writes to the file at once.
    makePanel()->writeSetting (param.key, param.value);

    const auto written = bytes();
    EXPECT_EQ (written.toString(), param.after);
    // Byte for byte: no byte-order mark, nothing the string comparison could hide.
    EXPECT_EQ (written.getSize(), param.after.getNumBytesAsUTF8());
}

// Whenever the old file parses, it is rewritten with the declaration and CR LF endings. Attribute
// order, unknown attributes, child elements and any root name are kept, a missing key goes last,
// single quotes become double, "&" is escaped, and no Important_Note: is added. A file that does
// not parse is left byte for byte.
INSTANTIATE_TEST_SUITE_P (SettingsPanel, WriteSetting, testing::Values (
    RewriteCase { "keyPresentKeepsItsPlace",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Plugin_Manager_Settings Important_Note:=\"n\" CLAP_Path=\"/c\" VST3_Path=\"/v\" LV2_Path=\"/l\"/>\r\n",
                  "VST3_Path", "/new",
                  declaration + "<Plugin_Manager_Settings Important_Note:=\"n\" CLAP_Path=\"/c\" VST3_Path=\"/new\" LV2_Path=\"/l\"/>\r\n" },
    RewriteCase { "keyAbsentIsAppendedLast",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Plugin_Manager_Settings Important_Note:=\"n\" CLAP_Path=\"/c\" VST3_Path=\"/v\"/>\r\n",
                  "LV2_Path", "/l",
                  declaration + "<Plugin_Manager_Settings Important_Note:=\"n\" CLAP_Path=\"/c\" VST3_Path=\"/v\" LV2_Path=\"/l\"/>\r\n" },
    RewriteCase { "extraAttributesChildAndOtherRootKept",
                  "<Other Mine=\"1\" LV2_Path=\"/l\">\n  <Child a=\"b\"/>\n</Other>\n",
                  "LV2_Path", "/two",
                  declaration + "<Other Mine=\"1\" LV2_Path=\"/two\">\r\n  <Child a=\"b\"/>\r\n</Other>\r\n" },
    RewriteCase { "noNoteIsNotAdded",
                  "<Plugin_Manager_Settings CLAP_Path='/c'/>",
                  "CLAP_Path", "/home/someone/My Plugins & More",
                  declaration + "<Plugin_Manager_Settings CLAP_Path=\"/home/someone/My Plugins &amp; More\"/>\r\n" },
    RewriteCase { "unparsableIsLeftAlone",
                  "CLAP_Path=/c\r\n",
                  "CLAP_Path", "/new",
                  juce::String ("CLAP_Path=/c\r\n") }
), [] (const testing::TestParamInfo<RewriteCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    struct FieldCase
    {
        const char* name;
        // nullopt means the file is never written.
        std::optional<const char*> content;
        std::array<const char*, 3> fields;
    };

    std::ostream& operator<< (std::ostream& out, const FieldCase& c) { return out << c.name; }

    struct PathFields : public SettingsPanelTest,
                        public testing::WithParamInterface<FieldCase> {};
}

TEST_P (PathFields, ShowWhatTheFileSaysElseTheFoldersInUse)
{
    // Without content the file stays absent, so every row falls back to the folders in use.
    if (GetParam().content.has_value())
        write (*GetParam().content);

    const auto panel = makePanel();

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (fieldText (*panel, row), GetParam().fields[(size_t) row]) << "row " << row;
}

// An empty value and a relative path both fall back to the folder in use, while an absolute path
// from the file is shown as written.
INSTANTIATE_TEST_SUITE_P (SettingsPanel, PathFields, testing::Values (
    FieldCase { "allKeys",       "<R LV2_Path=\"/l\" VST3_Path=\"/v\" CLAP_Path=\"/c\"/>", { "/v", "/c", "/l" } },
    FieldCase { "keyAbsent",     "<R VST3_Path=\"/v\"/>",                               { "/v", "/u/clap", "/u/lv2" } },
    FieldCase { "emptyRelative", "<R VST3_Path=\"\" CLAP_Path=\"c\" LV2_Path=\"/l\"/>",    { "/u/vst3", "/u/clap", "/l" } },
    FieldCase { "unparsable",    "not xml at all",                                      { "/u/vst3", "/u/clap", "/u/lv2" } },
    FieldCase { "missing",       std::nullopt,                                          { "/u/vst3", "/u/clap", "/u/lv2" } }
), [] (const testing::TestParamInfo<FieldCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (SettingsPanelTest, CancelledChooserChangesNothing)
{
    write ("<R VST3_Path=\"/v\"/>");
    const auto before = bytes();
    const auto panel = makePanel();

    // An empty File is the cancel answer: the field, the file and the callback all stay untouched.
    browse (*panel, 0).close (juce::File());

    EXPECT_EQ (fieldText (*panel, 0), "/v");
    EXPECT_EQ (bytes(), before);
    EXPECT_TRUE (calls.empty());
}

TEST_F (SettingsPanelTest, PickedFolderReachesFieldFileAndCallback)
{
    write ("<R VST3_Path=\"/v\" CLAP_Path=\"/c\"/>");
    const auto picked = temp.folder.getChildFile ("clap here");
    const auto panel = makePanel();

    auto& chooser = browse (*panel, 1);
    // Row 1 is the CLAP row.
    EXPECT_EQ (chooser.title, "Choose the CLAP install folder");
    chooser.close (picked);

    EXPECT_EQ (fieldText (*panel, 1), picked.getFullPathName());
    // Only CLAP_Path changes, and the path with a space in it is written as it is.
    EXPECT_EQ (bytes().toString(), declaration + "<R VST3_Path=\"/v\" CLAP_Path=\"" + picked.getFullPathName() + "\"/>\r\n");
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, 1);
    EXPECT_EQ (calls[0].second, picked.getFullPathName());
}

TEST_F (SettingsPanelTest, PickedFolderWithoutFileMakesItFromTheFoldersInUse)
{
    // No file is written before the panel is made.
    const auto panel = makePanel();

    // The first pick with no file creates one, filled from the folders in use plus the picked
    // folder.
    browse (*panel, 2).close (temp.folder);

    EXPECT_EQ (fieldText (*panel, 2), temp.folder.getFullPathName());
    const auto written = SettingsFile (file).read();
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("VST3_Path"), "/u/vst3");
    EXPECT_EQ (written->getStringAttribute ("CLAP_Path"), "/u/clap");
    EXPECT_EQ (written->getStringAttribute ("LV2_Path"), temp.folder.getFullPathName());
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, 2);
}

TEST_F (SettingsPanelTest, PickedFolderStillAppliesWhenTheFileIsReadOnly)
{
    write ("<R VST3_Path=\"/v\"/>");
    // The file is made read-only, so the panel's rewrite cannot change it.
    ASSERT_TRUE (file.setReadOnly (true));
    const auto before = bytes();
    const auto panel = makePanel();

    // A failed write does not block the pick: the field and the callback still get the new folder
    // while the file keeps its bytes.
    browse (*panel, 0).close (temp.folder);

    EXPECT_EQ (fieldText (*panel, 0), temp.folder.getFullPathName());
    EXPECT_EQ (bytes(), before);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].second, temp.folder.getFullPathName());
}

TEST_F (SettingsPanelTest, OnlyTheNewestChooserCounts)
{
    write ("<R VST3_Path=\"/v\" LV2_Path=\"/l\"/>");
    const auto panel = makePanel();

    // Opening a second chooser makes the first one stale, even though it was for another row.
    browse (*panel, 0);
    browse (*panel, 2);

    // The stale chooser's answer changes nothing.
    choosers[0].close (temp.folder.getChildFile ("old"));
    EXPECT_EQ (fieldText (*panel, 0), "/v");
    EXPECT_TRUE (calls.empty());

    choosers[1].close (temp.folder.getChildFile ("new"));
    EXPECT_EQ (fieldText (*panel, 2), temp.folder.getChildFile ("new").getFullPathName());
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (SettingsPanelTest, ChooserStartsInTheFieldsFolderOnlyWhenItExists)
{
    const auto existingFolder = temp.folder.getChildFile ("vst3");
    const auto plainFile = temp.folder.getChildFile ("clap.txt");
    ASSERT_TRUE (existingFolder.createDirectory());
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    write ("<R VST3_Path=\"" + existingFolder.getFullPathName() + "\" CLAP_Path=\"" + plainFile.getFullPathName()
           + "\" LV2_Path=\"" + temp.folder.getChildFile ("gone").getFullPathName() + "\"/>");

    const auto panel = makePanel();

    // A chooser starts in the field's folder only when that path is an existing directory; a plain
    // file or a missing path gives an empty File.
    EXPECT_EQ (browse (*panel, 0).startFolder, existingFolder);
    EXPECT_EQ (browse (*panel, 1).startFolder, juce::File());
    EXPECT_EQ (browse (*panel, 2).startFolder, juce::File());
}

//==============================================================================
TEST_F (SettingsPanelTest, RowsSitOnTheGridAtUnitSix)
{
    const auto panel = makePanel();
    panel->unit = 6.0f;
    panel->setBounds (0, 0, 600, 600);

    // Rows start at 16 units (96 px) and step 6.5 units (39 px): a 30 px field plus a 9 px gap.
    const int rowY[] { 96, 135, 174 };

    for (int row = 0; row < 3; ++row)
    {
        auto* field = pathField (*panel, row);
        ASSERT_NE (field, nullptr);
        // The field starts at 22 units (132 px) and is 56 units (336 px) wide, ending at 468. The
        // browse button starts 2 units later at 480 and is 16 units wide, ending at 576, 4 units
        // from the side.
        EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (132, rowY[row], 336, 30)) << "row " << row;

        auto* browse = panel_test::findButton (*panel, "BROWSE" + juce::String (row));
        ASSERT_NE (browse, nullptr);
        EXPECT_EQ (browse->getBounds(), juce::Rectangle<int> (480, rowY[row], 96, 30)) << "row " << row;
        // Like the close control, each browse button is kept fully transparent.
        EXPECT_EQ (browse->getAlpha(), 0.0f);
    }
}

TEST_F (SettingsPanelTest, BrowseFaceFollowsTheButtonState)
{
    const auto panel = makePanel();
    panel->unit = 6.0f;
    panel->setBounds (0, 0, 600, 600);
    auto* browse = panel_test::findButton (*panel, "BROWSE1");
    ASSERT_NE (browse, nullptr);

    // Half-strength light over dark when idle, three-quarter strength when hovered, and the
    // highlight colour when pressed.
    const struct { juce::Button::ButtonState state; juce::Colour face; } cases[] {
        { juce::Button::buttonNormal, colorDark1.overlaidWith (colorLight2.withAlpha (0.5f)) },
        { juce::Button::buttonOver,   colorDark1.overlaidWith (colorLight2.withAlpha (0.75f)) },
        { juce::Button::buttonDown,   colorHighlight1 },
    };

    for (const auto& c : cases)
    {
        browse->setState (c.state);
        // Inside the face, left of the word.
        const auto pixel = panel_test::paintToImage (*panel).getPixelAt (484, 150);
        EXPECT_TRUE (panel_test::isCloseTo (pixel, c.face)) << "state " << c.state << ": " << pixel.toDisplayString (true);
    }
}

//==============================================================================
TEST_F (SettingsPanelTest, ATypedFolderIsTakenOnReturnOnlyWhenAChooserCouldHaveGivenIt)
{
    const auto folder = temp.folder.getChildFile ("typed vst3");
    const auto plainFile = temp.folder.getChildFile ("file");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    struct Case { juce::String typed; bool taken; };
    // Only an absolute path to an existing directory is accepted; relative paths, "~", missing
    // paths, plain files and empty text are not.
    const Case cases[] {
        { "  " + folder.getFullPathName() + "/ ", true },   // pasted with spaces around
        { "relative/vst3", false },
        { "~/typed vst3", false },
        { temp.folder.getChildFile ("missing").getFullPathName(), false },
        { plainFile.getFullPathName(), false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        // The file and calls are reset each time, so every case starts from the same state.
        write ("<R VST3_Path=\"/v\"/>");
        const auto before = bytes();
        calls.clear();
        const auto panel = makePanel();
        // PathField is the panel's editor type; keyPressed, focusLost and getFolderText are called
        // on it directly.
        auto* field = dynamic_cast<PathField*> (pathField (*panel, 0));
        ASSERT_NE (field, nullptr);
        EXPECT_FALSE (field->isReadOnly());

        field->setText (c.typed);
        // Return is consumed in every case, whether the text is taken or not.
        EXPECT_TRUE (field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << c.typed;

        if (c.taken)
        {
            // The spaces and the trailing slash are gone from the accepted path.
            EXPECT_EQ (field->getText(), folder.getFullPathName());
            EXPECT_EQ (SettingsFile (file).read()->getStringAttribute ("VST3_Path"), folder.getFullPathName());
            ASSERT_EQ (calls.size(), 1u);
            EXPECT_EQ (calls[0], std::make_pair (0, folder.getFullPathName()));
        }
        else
        {
            // Left in the field, in orange, to be put right; nothing else changed.
            EXPECT_EQ (field->getText(), c.typed);
            // The field still shows the rejected text, while getFolderText keeps the last accepted
            // folder.
            EXPECT_EQ (field->getFolderText(), "/v");
            EXPECT_EQ (bytes(), before) << c.typed;
            EXPECT_TRUE (calls.empty()) << c.typed;
        }
    }
}

TEST_F (SettingsPanelTest, ReturnWithoutTypingAndEscapeAfterTypingChooseNothing)
{
    write ("<R VST3_Path=\"/v\"/>");
    const auto before = bytes();
    const auto panel = makePanel();
    auto& field = *dynamic_cast<PathField*> (pathField (*panel, 0));

    // Nothing typed: Return takes nothing, not even the folder shown (nor the working folder).
    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Return with no edit reports nothing.
    EXPECT_TRUE (calls.empty());

    // Escape first drops the edit; with none left it is the panel's (which closes).
    field.setText (temp.folder.getFullPathName());
    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (field.getText(), "/v");
    // With no edit left, Escape returns false, so the key goes on to the panel.
    EXPECT_FALSE (field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Leaving the field drops an edit not taken.
    field.setText (temp.folder.getFullPathName());
    // Leaving by Tab puts the accepted folder back, as Escape does.
    field.focusLost (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (field.getText(), "/v");

    // None of these keys or focus changes touched the file.
    EXPECT_EQ (bytes(), before);
    EXPECT_TRUE (calls.empty());
}
