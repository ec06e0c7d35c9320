/*
 * Checks the warning mark on each format row: it installs the demo bundles, swaps in binaries this
 * system cannot load, points a format at a folder hosts do not search, or lays out a sandboxed
 * host that cannot see a folder, then paints and reads one pixel inside the mark. Hovering a mark
 * must put its reason into the help label. A row with no warning must paint and act the same
 * whether the pointer is on the mark or the row. The last test waits on the message loop alone to
 * see a fix on disk clear the mark.
 */
#include "ScreenFixture.h"

#include "ElfFixtures.h"
#include "install/InstallRun.h"
#include "payload/Payload.h"
#include "ui/Palette.h"

namespace
{
    /** A point inside the mark's dark circle, left of its "!". */
    juce::Point<int> markSample (juce::Rectangle<int> mark) { return { mark.getX() + mark.getWidth() / 4, mark.getCentreY() }; }

    // The fill of an installed, unhovered row, which the mark's sample point shows when no mark is
    // drawn.
    const juce::Colour installedRow = colorDark1.overlaidWith (colorHighlight2.withAlpha (0.9f));

    /** Within the rounding of blending on every channel. */
    bool isNear (juce::Colour a, juce::Colour b)
    {
        constexpr int tolerance = 2;
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

class WarningMarkTest : public ScreenTest
{
protected:
    // Installs formats 0, 1 and 2 from the payload into each format's default folder under the
    // fixture's home. A failing ASSERT here returns only from this helper, so the calling test
    // keeps running.
    void installDemoBundles() const
    {
        std::array<FilePath, Formats::count> installFolders;

        for (const auto& format : Formats::all())
            installFolders[(size_t) format.index] = format.getDefaultFolder (folders.home.folder);

        for (const auto& outcome : InstallRun { installFolders, Payload::archives() }.perform ({ 0, 1, 2 }, InstallRun::Mode::install))
            ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    }

    // Reads the pixel a quarter of the way into the mark's button: colorDark1 there means the
    // mark's circle is drawn, the row fill means it is not.
    juce::Colour markPixel (const juce::Image& image, int format) const
    {
        const auto at = markSample (button (getMarkName (format)).getBounds());
        return image.getPixelAt (at.x, at.y);
    }

    // The mark's button is found by the format's name with "_WARNING" appended, for example
    // "CLAP_WARNING".
    static juce::String getMarkName (int format)  { return format_names[format] + "_WARNING"; }

    juce::String helpText() const { return state().getHelpLabel().getText(); }
};

TEST_F (WarningMarkTest, EachBinaryThisSystemCannotLoadGetsAMarkWhoseHoverSaysWhy)
{
    installDemoBundles();
    makeScreen();

    // The demo plug-in loads here: no mark, the row's fill where it would be.
    auto image = paintScreen();

    // Before any binary is replaced, every mark position must show the installed fill.
    for (int format = 0; format < numFormats; ++format)
        EXPECT_TRUE (isNear (markPixel (image, format), installedRow)) << format_names[format];

    // Replaces each installed binary with an ELF fixture this system cannot load: one needing a
    // newer symbol version, one needing a missing library, one built for another machine.
    ASSERT_TRUE (elf_fixtures::makeNeedingNewerVersion (homeChild (".vst3/QM-505.vst3/Contents/x86_64-linux/QM-505.so")));
    ASSERT_TRUE (elf_fixtures::makeNeedingMissingLibrary (homeChild (".clap/QM-505.clap")));
    ASSERT_TRUE (elf_fixtures::makeForeign (homeChild (".lv2/QM-505.lv2/libQM-505.so"), elf_fixtures::class64, elf_fixtures::machineAarch64));

    // Indexed by format number, so the order here must match format_names.
    const juce::String warnings[] {
        "VST3 needs QMV_2.0; this system's libqm_versioned.so.1 provides up to QMV_1.0: hosts will not load it",
        "CLAP needs libqm_gone.so.1, which this system does not have: hosts will not load it",
        "LV2 is built for aarch64 (ARM 64-bit); this system runs x86-64: hosts will not load it" };

    image = paintScreen();
    PointerDriver pointer { *screen };

    for (int format = 0; format < numFormats; ++format)
    {
        EXPECT_TRUE (isNear (markPixel (image, format), colorDark1)) << format_names[format];

        pointer.moveOnto (button (getMarkName (format)));
        EXPECT_EQ (helpText(), warnings[format]);

        // The rest of the row keeps its own text.
        pointer.moveOnto (button (format_names[format]));
        // The row still offers the update to 1.0.0, unlike its mark, because the binaries' status
        // and the mark's reason are read apart.
        EXPECT_EQ (helpText(), "Select to update " + format_names[format] + " to 1.0.0");
    }
}

TEST_F (WarningMarkTest, AFolderHostsDoNotSearchIsMarkedEvenBeforeInstalling)
{
    makeScreen();
    const auto custom = homeChild ("plugins/lv2");
    ASSERT_TRUE (custom.createDirectory().wasOk());
    // Points setting 2 at a fresh folder under home; the LV2 mark must show before anything is
    // installed, while CLAP's stays off.
    state().settingsPathChosen (2, custom.getFullPathName());

    const auto image = paintScreen();
    EXPECT_TRUE (isNear (markPixel (image, Formats::lv2), colorDark1));
    EXPECT_FALSE (isNear (markPixel (image, Formats::clap), colorDark1));

    PointerDriver pointer { *screen };
    pointer.moveOnto (button (getMarkName (Formats::lv2)));
    EXPECT_EQ (helpText(), juce::String ("Hosts do not search this LV2 folder: add it to LV2_PATH or choose another in SETTINGS"));
}

TEST_F (WarningMarkTest, WithoutAWarningTheMarksPlaceIsPartOfTheRow)
{
    installDemoBundles();
    makeScreen();
    PointerDriver pointer { *screen };
    const auto& mark = button (getMarkName (Formats::clap));
    const auto& row = button ("CLAP");

    pointer.moveOnto (row);
    const auto hoveredRow = paintScreen();
    const auto rowText = helpText();

    // The two paints are compared pixel by pixel below; ASSERT_EQ stops at the first difference
    // instead of reporting every pixel.
    pointer.moveOnto (mark);
    const auto hoveredMark = paintScreen();
    EXPECT_EQ (helpText(), rowText);

    // Pixel for pixel the same row, hovered from either place.
    for (int y = row.getY(); y < row.getBottom(); ++y)
        for (int x = row.getX(); x < row.getRight(); ++x)
            ASSERT_EQ (hoveredMark.getPixelAt (x, y), hoveredRow.getPixelAt (x, y)) << x << ", " << y;

    // Clicking the mark must toggle the format's selection, as a click on the row would.
    const auto wasSelected = state().isFormatSelected (Formats::clap);
    click (getMarkName (Formats::clap));
    EXPECT_NE (state().isFormatSelected (Formats::clap), wasSelected);
}

TEST_F (WarningMarkTest, ASandboxedHostThatCannotSeeTheFolderIsMarkedWithTheCommandThatFixesIt)
{
    // A host installed with Flatpak for this user, granted only the music folder.
    const auto app = homeChild (".local/share/flatpak/app/org.test.Daw");
    // Lays out a per-user Flatpak install: an app directory with arch, branch and commit, a files
    // directory, and metadata granting the sandbox only the music folder and declaring a plug-in
    // extension.
    ASSERT_TRUE (app.getChildFile ("x86_64/stable/0123abcd/files").createDirectory().wasOk());
    ASSERT_TRUE (app.getChildFile ("x86_64/stable/0123abcd/metadata").replaceWithText (
        "[Application]\nname=org.test.Daw\nruntime=org.test.Platform/x86_64/1\n[Context]\nfilesystems=xdg-music;\n"
        "[Extension org.freedesktop.LinuxAudio.Plugins]\ndirectory=extensions/Plugins\n"));
    // The active and current links resolve the commit directory; relative targets keep both inside
    // the fixture's home.
    ASSERT_EQ (::symlink ("0123abcd", app.getChildFile ("x86_64/stable/active").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("x86_64/stable", app.getChildFile ("current").getFullPathName().toRawUTF8()), 0);

    makeScreen();
    const auto image = paintScreen();
    // The default CLAP folder lies outside what the sandbox grants, so the mark shows before any
    // install.
    EXPECT_TRUE (isNear (markPixel (image, Formats::clap), colorDark1));

    PointerDriver pointer { *screen };
    pointer.moveOnto (button (getMarkName (Formats::clap)));
    EXPECT_EQ (helpText(), "CLAP sandboxed host org.test.Daw cannot see " + homeChild (".clap").getFullPathName()
                             + "; fix: flatpak override --user --filesystem=~/.clap:ro org.test.Daw");

    // The command run as given, while the window only runs its message loop: the mark goes.
    writeFile (homeChild (".local/share/flatpak/overrides/org.test.Daw"), "[Context]\nfilesystems=~/.clap:ro;\n");
    // Polls for up to 10 seconds, dispatching messages every 2 milliseconds; nothing clicks or
    // paints in the loop, so the report must refresh by itself.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! state().getReport (Formats::clap).warnings.empty() && juce::Time::getMillisecondCounter() < deadline)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (2);
    }

    EXPECT_TRUE (state().getReport (Formats::clap).warnings.empty());
    EXPECT_FALSE (isNear (markPixel (paintScreen(), Formats::clap), colorDark1));
}
