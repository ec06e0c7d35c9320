/*
 * Tests panel_settings, which shows three read-only folder paths from an XML settings file and
 * lets a chooser change them. The WriteSetting cases check that writeSetting replaces or appends
 * one attribute on the root element. They also check that other attributes, children and the root
 * name survive, that the file comes back with a declaration and CR LF lines, and that unparsable
 * or missing files are left alone. PathFields checks what each row shows. The remaining tests
 * follow a pick from prepareChooser through chooserClosed or folderChosen to the field, the file
 * and the callback, then check the layout and the browse-button colours at unit 6.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "settings/panel_settings.h"
#include "ui/Palette.h"

#include <optional>

namespace
{
    // What the file holds after a write: the regenerated declaration, an empty line and the
    // root element, every line ending in CR LF.
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

    struct SettingsFixture : public testing::Test
    {
        TemporaryFolder temp;
        // Each fixture has its own temporary folder, so no test sees another test's file.
        const juce::File file = temp.folder.getChildFile ("PluginManagerSettings.txt");

        // Every callback from the panel is appended here as a key and path pair, in call order.
        std::vector<std::pair<juce::String, juce::String>> calls;

        std::unique_ptr<panel_settings> makePanel()
        {
            // The lambda captures this, so a panel must not outlive its fixture.
            return std::make_unique<panel_settings> (file, [this] (const juce::String& key, const juce::String& path)
                                                     {
                                                         calls.emplace_back (key, path);
                                                     });
        }

        void write (const juce::String& content) const
        {
            // With no Unicode header and null line endings, the text is written exactly as given,
            // so CR LF or LF in a case stays as the case wrote it.
            ASSERT_TRUE (file.replaceWithText (content, false, false, nullptr));
        }

        juce::MemoryBlock bytes() const
        {
            juce::MemoryBlock block;
            // The result is ignored; a missing or unreadable file yields an empty block.
            file.loadFileAsData (block);
            return block;
        }
    };

    // Missing file: no optional value, before and after.
    struct RewriteCase
    {
        const char* name;
        // nullopt means no file is written before the call.
        std::optional<const char*> before;
        const char* key;
        const char* value;
        // nullopt means the file must still not exist after the call.
        std::optional<juce::String> after;
    };

    // Only the case name is printed, so failure messages name the case rather than dumping its
    // strings.
    std::ostream& operator<< (std::ostream& out, const RewriteCase& c) { return out << c.name; }

    struct WriteSetting : public SettingsFixture,
                          public testing::WithParamInterface<RewriteCase> {};
}

TEST_P (WriteSetting, RewritesOneKeyAndKeepsTheRest)
{
    const auto& param = GetParam();

    if (param.before.has_value())
        write (*param.before);

    // The panel is a temporary and is destroyed at the end of this statement, before the file is
    // read.
    makePanel()->writeSetting (param.key, param.value);

    if (! param.after.has_value())
    {
        EXPECT_FALSE (file.exists());
        return;
    }

    const auto written = bytes();
    EXPECT_EQ (written.toString(), *param.after);
    // Byte for byte: no byte-order mark, nothing the string comparison could hide.
    EXPECT_EQ (written.getSize(), param.after->getNumBytesAsUTF8());
}

// The names become test names, so each must be unique and usable as an identifier. In
// noNoteIsNotAdded the single-quoted input comes back double-quoted, the & is escaped as &amp; and
// no note attribute is added. In extraAttributesChildAndOtherRootKept the LF lines come back as CR
// LF.
INSTANTIATE_TEST_SUITE_P (Cases, WriteSetting, testing::Values (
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
                  juce::String ("CLAP_Path=/c\r\n") },
    RewriteCase { "missingIsNotCreated",
                  std::nullopt,
                  "VST3_Path", "/new",
                  std::nullopt }
), [] (const testing::TestParamInfo<RewriteCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    struct FieldCase
    {
        const char* name;
        std::optional<const char*> content;
        // The fields are in row order VST3_Path, CLAP_Path, LV2_Path. The allKeys case lists its
        // attributes in a different order to show that the rows do not follow the file's order.
        std::array<const char*, 3> fields;
    };

    std::ostream& operator<< (std::ostream& out, const FieldCase& c) { return out << c.name; }

    struct PathFields : public SettingsFixture,
                        public testing::WithParamInterface<FieldCase> {};
}

TEST_P (PathFields, ShowWhatTheFileSays)
{
    if (GetParam().content.has_value())
        write (*GetParam().content);

    const auto panel = makePanel();

    for (int row = 0; row < 3; ++row)
    {
        const auto& editor = panel->getPathEditor (row);
        EXPECT_EQ (editor.getText(), GetParam().fields[(size_t) row]) << "row " << row;
        EXPECT_TRUE (editor.isReadOnly());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, PathFields, testing::Values (
    FieldCase { "allKeys",    "<R LV2_Path=\"/l\" VST3_Path=\"/v\" CLAP_Path=\"/c\"/>", { "/v", "/c", "/l" } },
    FieldCase { "keyAbsent",  "<R VST3_Path=\"/v\"/>",                               { "/v", "", "" } },
    FieldCase { "unparsable", "not xml at all",                                      { "", "", "" } },
    FieldCase { "missing",    std::nullopt,                                          { "", "", "" } }
), [] (const testing::TestParamInfo<FieldCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (SettingsFixture, CancelledChooserChangesNothing)
{
    write ("<R VST3_Path=\"/v\"/>");
    const auto before = bytes();
    const auto panel = makePanel();

    // A default juce::File as the result must leave the field, the file and the callback
    // untouched.
    panel->chooserClosed (panel->prepareChooser (0), 0, juce::File());

    EXPECT_EQ (panel->getPathEditor (0).getText(), "/v");
    EXPECT_EQ (bytes(), before);
    EXPECT_TRUE (calls.empty());
}

TEST_F (SettingsFixture, PickedFolderReachesFieldFileAndCallback)
{
    write ("<R VST3_Path=\"/v\" CLAP_Path=\"/c\"/>");
    const auto picked = temp.folder.getChildFile ("clap here");
    const auto panel = makePanel();

    // The token from prepareChooser is handed back with the same row, as a closing chooser would.
    panel->chooserClosed (panel->prepareChooser (1), 1, picked);

    EXPECT_EQ (panel->getPathEditor (1).getText(), picked.getFullPathName());
    // Only CLAP_Path changes in place, and the declaration and CR LF are added around the root.
    EXPECT_EQ (bytes().toString(), declaration + "<R VST3_Path=\"/v\" CLAP_Path=\"" + picked.getFullPathName() + "\"/>\r\n");
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, "CLAP_Path");
    EXPECT_EQ (calls[0].second, picked.getFullPathName());
}

TEST_F (SettingsFixture, PickedFolderWithoutFileStillReachesFieldAndCallback)
{
    const auto panel = makePanel();

    // This enters below the chooser token check; with no file present the field and callback still
    // update, but no file is created.
    panel->folderChosen (2, temp.folder);

    EXPECT_EQ (panel->getPathEditor (2).getText(), temp.folder.getFullPathName());
    EXPECT_FALSE (file.exists());
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, "LV2_Path");
}

TEST_F (SettingsFixture, OnlyTheNewestChooserCounts)
{
    write ("<R VST3_Path=\"/v\" LV2_Path=\"/l\"/>");
    const auto panel = makePanel();

    // Preparing a second chooser makes the first token stale.
    const auto replaced = panel->prepareChooser (0);
    const auto newest = panel->prepareChooser (2);

    // The stale token is ignored even though row 0 is a valid row.
    panel->chooserClosed (replaced, 0, temp.folder.getChildFile ("old"));
    EXPECT_EQ (panel->getPathEditor (0).getText(), "/v");
    EXPECT_TRUE (calls.empty());

    panel->chooserClosed (newest, 2, temp.folder.getChildFile ("new"));
    EXPECT_EQ (panel->getPathEditor (2).getText(), temp.folder.getChildFile ("new").getFullPathName());
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (SettingsFixture, ChooserStartsInTheFieldsFolderOnlyWhenItExists)
{
    const auto existingFolder = temp.folder.getChildFile ("vst3");
    const auto plainFile = temp.folder.getChildFile ("clap.txt");
    ASSERT_TRUE (existingFolder.createDirectory());
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    write ("<R VST3_Path=\"" + existingFolder.getFullPathName() + "\" CLAP_Path=\"" + plainFile.getFullPathName()
           + "\" LV2_Path=\"" + temp.folder.getChildFile ("gone").getFullPathName() + "\"/>");

    const auto panel = makePanel();

    // Only an existing directory becomes the start folder; a plain file and a missing path both
    // give a default File.
    EXPECT_EQ (panel->getStartFolder (0), existingFolder);
    EXPECT_EQ (panel->getStartFolder (1), juce::File());
    EXPECT_EQ (panel->getStartFolder (2), juce::File());
}

//==============================================================================
TEST_F (SettingsFixture, RowsSitOnTheGridAtUnitSix)
{
    const auto panel = makePanel();
    // The unit is set directly, so the layout is checked without a parent.
    panel->unit = 6.0f;
    panel->setBounds (0, 0, 600, 600);

    // At unit 6 the rows start 16, 22.5 and 29 units down, 6.5 units apart. Editors sit at x 22
    // units, 56 units wide and 5 high; browse buttons sit at x 80 units, 16 units wide.
    const int rowY[] { 96, 135, 174 };

    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ (panel->getPathEditor (row).getBounds(), juce::Rectangle<int> (132, rowY[row], 336, 30)) << "row " << row;

        auto* browse = panel_test::findButton (*panel, "BROWSE" + juce::String (row));
        ASSERT_NE (browse, nullptr);
        EXPECT_EQ (browse->getBounds(), juce::Rectangle<int> (480, rowY[row], 96, 30)) << "row " << row;
        // The button itself is fully transparent, yet the next test still finds a state-dependent
        // face at its place in the panel's painted image.
        EXPECT_EQ (browse->getAlpha(), 0.0f);
    }
}

TEST_F (SettingsFixture, BrowseFaceFollowsTheButtonState)
{
    const auto panel = makePanel();
    panel->unit = 6.0f;
    panel->setBounds (0, 0, 600, 600);
    auto* browse = panel_test::findButton (*panel, "BROWSE1");
    ASSERT_NE (browse, nullptr);

    // The normal face is colorDark1 under colorLight2 at half alpha, hover raises that to three
    // quarters, and pressed is plain colorHighlight1.
    const struct { juce::Button::ButtonState state; juce::Colour face; } cases[] {
        { juce::Button::buttonNormal, colorDark1.overlaidWith (colorLight2.withAlpha (0.5f)) },
        { juce::Button::buttonOver,   colorDark1.overlaidWith (colorLight2.withAlpha (0.75f)) },
        { juce::Button::buttonDown,   colorHighlight1 },
    };

    for (const auto& c : cases)
    {
        // The state is set directly, so no mouse events are needed.
        browse->setState (c.state);
        // Inside the face, left of the word.
        const auto pixel = panel_test::paintToImage (*panel).getPixelAt (484, 150);
        EXPECT_TRUE (panel_test::isCloseTo (pixel, c.face)) << "state " << c.state << ": " << pixel.toDisplayString (true);
    }
}
