// The click test speaks to the X server itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "../screen/ScreenFixture.h"

#include "window/DesktopScale.h"
#include "window/OversizeRepaintFilter.h"
#include "window/SquareWindowConstrainer.h"
#include "window/X11Desktop.h"
#include "window/X11SizeHints.h"
#include "window/MainWindow.h"
#include "panels/OverlayPanel.h"
#include "ui/Palette.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Returns the first direct child that is a ResizableCornerComponent, or null; grandchildren
    // are not searched.
    juce::ResizableCornerComponent* findCornerResizer (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
                return corner;

        return nullptr;
    }
}

/** The real main window, shown on the test display while the pointer is held. The window
    makes its screen with the user's own folders, so $HOME and $TMPDIR point at temporary ones
    meanwhile. */
class ScreenWindowTest : public ::testing::Test
{
protected:
    // Temporary home and temp folders; they exist before the constructor body points HOME and
    // TMPDIR at them.
    ScreenFolders folders;
    DisplayPointerLock pointerLock;

    ScreenWindowTest()
    {
        for (const auto& [name, folder] : { std::pair { "HOME", folders.home.folder }, std::pair { "TMPDIR", folders.temp.folder } })
        {
            // Records whether each variable was set, and to what, before overwriting it; an unset
            // variable is kept as nullopt so the destructor unsets it again.
            previous.emplace_back (name, std::getenv (name) != nullptr ? std::optional<std::string> (std::getenv (name)) : std::nullopt);
            ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
        }

        ignoreXErrors();
    }

    // Restores HOME and TMPDIR; this body runs before folders is destroyed, because members are
    // destroyed after it.
    ~ScreenWindowTest() override
    {
        for (const auto& [name, value] : previous)
        {
            if (value.has_value())
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }
    }

private:
    // The names point at string literals, so they outlive the fixture.
    std::vector<std::pair<const char*, std::optional<std::string>>> previous;
};

TEST_F (ScreenWindowTest, HoldsTheScreenInANativeSquareWindowWithACornerResizer)
{
    // The constructor alone must put the window on the desktop, visible, with a native title bar,
    // at 600 by 600.
    qm_installerApplication::MainWindow window ("qm_installer");

    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (window.getName(), juce::String ("qm_installer"));
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getLocalBounds(), juce::Rectangle<int> (0, 0, 600, 600));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 600, 600));

    EXPECT_TRUE (window.isResizable());
    EXPECT_NE (findCornerResizer (window), nullptr);
    // A fixed aspect ratio of 1 keeps width and height equal under every constrained resize.
    EXPECT_DOUBLE_EQ (window.getConstrainer()->getFixedAspectRatio(), 1.0);

    // Wherever the screen does not reach, the window shows the screen's own background.
    EXPECT_EQ (window.getBackgroundColour(), colorDark1);
}

TEST_F (ScreenWindowTest, DraggingTheCornerKeepsItSquareAndScalesTheScreen)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());

    // What the corner resizer does with a drag that is wider than it is tall.
    const auto target = window.getBounds().withSize (500, 440);
    // The flags say the bottom and right edges stretch and the top and left do not, as a
    // bottom-right corner drag would; the answer to 500 by 440 must be a square narrower than 600.
    window.getConstrainer()->setBoundsForComponent (&window, target, false, false, true, true);

    const auto width = window.getWidth();
    EXPECT_EQ (window.getHeight(), width);
    EXPECT_LT (width, 600);
    EXPECT_EQ (content.getBounds(), window.getLocalBounds());
    // The unit is a hundredth of the width and the help label sits at fixed fractions of the side;
    // at a width of 500, for instance, the unit would be 5 and the label 20, 450, 460, 15.
    EXPECT_FLOAT_EQ (MainComponent::TestAccess { content }.getUnit(), 0.01f * (float) width);
    EXPECT_EQ (MainComponent::TestAccess { content }.getHelpLabel().getBounds(),
               juce::Rectangle<float> (0.04f, 0.9f, 0.92f, 0.03f).transformedBy (
                   juce::AffineTransform::scale ((float) width)).toNearestInt());
}

namespace
{
    /** Sends the window a mouse event at a point of its own, the way its peer hands over the
        X server's events. */
    void sendMouse (juce::Component& window, juce::Point<int> local, juce::ModifierKeys buttons)
    {
        // Feeds the event straight into the peer with the current time, so it runs the same
        // hit-testing and dragging as a real pointer without passing through the X server.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), buttons,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    }

    // Move, press, move while held, release: from == to makes a click, anything else a drag.
    void drag (juce::Component& window, juce::Point<int> from, juce::Point<int> to)
    {
        sendMouse (window, from, {});
        sendMouse (window, from, juce::ModifierKeys::leftButtonModifier);
        sendMouse (window, to, juce::ModifierKeys::leftButtonModifier);
        sendMouse (window, to, {});
    }

    void clickOn (juce::Component& window, const juce::Component& target)
    {
        // The target's centre converted to window coordinates, which sendMouse expects.
        const auto centre = window.getLocalPoint (&target, target.getLocalBounds().getCentre());
        drag (window, centre, centre);
    }

    // Returns a reference, so it cannot hand back null; a missing child marks the test failed and
    // aborts the process.
    juce::Component& childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return *child;

        ADD_FAILURE() << "no child named " << name;
        std::abort();
    }

    /** A key pressed and let go, as the window's peer hands them over, and what it posts done. */
    void typeKey (juce::ComponentPeer& peer, const juce::KeyPress& key)
    {
        // Key down, the press, key up, then the posted messages, so effects that run on release or
        // asynchronously are visible when this returns.
        peer.handleKeyUpOrDown (true);
        peer.handleKeyPress (key);
        peer.handleKeyUpOrDown (false);
        dispatchPendingMessages();
    }

    const juce::KeyPress tab (juce::KeyPress::tabKey);
    // Tab with Shift held and no text character.
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    // Same bounds and every pixel equal; stops at the first difference.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    juce::String focusedName()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // A readable placeholder for failure messages when nothing has focus.
        return focused != nullptr ? focused->getName() : "(none)";
    }

    /** The palette ring the framework shows around the focused control, if any, as a child of
        the control's parent. */
    juce::Component* findFocusRing (juce::Component& parent)
    {
        // The ring is recognised by shape, not by type: the first unnamed, visible child that
        // takes no keyboard focus and is neither a Button nor a Label.
        for (auto* child : parent.getChildren())
            if (child->getName().isEmpty() && child->isVisible() && ! child->getWantsKeyboardFocus()
                && dynamic_cast<juce::Button*> (child) == nullptr && dynamic_cast<juce::Label*> (child) == nullptr)
                return child;

        return nullptr;
    }

    // Counts pixels exactly equal to colour, alpha included, within area, which must lie inside
    // the image.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;

        return count;
    }
}

TEST_F (ScreenWindowTest, TabMovesARingThroughTheControlsInReadingOrder)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    auto& peer = *window.getPeer();

    // The window's keyboard goes to the screen itself, where no ring shows: nothing looks
    // different to someone using the mouse.
    settleReports (content);
    // Reference image taken before the window gains focus.
    const auto neverFocused = content.createComponentSnapshot (content.getLocalBounds());
    peer.handleFocusGain();
    dispatchPendingMessages();
    ASSERT_TRUE (content.hasKeyboardFocus (false));
    EXPECT_EQ (findFocusRing (content), nullptr);
    // Gaining focus must not change a single pixel of the screen.
    EXPECT_TRUE (sameImage (content.createComponentSnapshot (content.getLocalBounds()), neverFocused));

    // The extras in their rows, left to right: EULA WEBSITE SETTINGS over MANUAL SUPPORT CHANGES.
    const char* const readingOrder[] { "VST3", "CLAP", "LV2", "SELECT_ALL", "EULA", "WEBSITE", "SETTINGS",
                                       "MANUAL", "SUPPORT", "CHANGES", "INSTALL", "VST3" };

    // Twelve stops: the eleven controls, then VST3 again, which shows Tab wrapping from INSTALL to
    // the first control.
    for (const auto* expected : readingOrder)
    {
        typeKey (peer, tab);
        ASSERT_EQ (focusedName(), juce::String (expected));

        // A light ring just outside the control, over the screen.
        auto& focused = *juce::Component::getCurrentlyFocusedComponent();
        auto* ring = findFocusRing (content);
        ASSERT_NE (ring, nullptr) << expected;
        // The ring must enclose the control grown by 2 on each side yet be less than 20 wider than
        // it, so it hugs the control.
        EXPECT_TRUE (ring->getBounds().contains (focused.getBounds().expanded (2))) << expected;
        EXPECT_LT (ring->getWidth(), focused.getWidth() + 20) << expected;

        const auto image = content.createComponentSnapshot (content.getLocalBounds());
        // The ring must also show in the painted snapshot: more than half of its top two rows are
        // colorLight1.
        const auto ringTop = ring->getBounds().withHeight (2);
        EXPECT_GT (countPixels (image, ringTop, colorLight1), ringTop.getWidth() / 2) << expected;
    }

    // From VST3, after the wrap, Shift+Tab goes back round to INSTALL.
    typeKey (peer, shiftTab);
    EXPECT_EQ (focusedName(), juce::String ("INSTALL"));

    // A click on the screen's background takes the keyboard back to the screen: the ring goes.
    clickOn (window, content);
    dispatchPendingMessages();
    EXPECT_TRUE (content.hasKeyboardFocus (false));
    EXPECT_EQ (findFocusRing (content), nullptr);

    // With the screen focused, Shift+Tab starts from the last control, not from the one focused
    // before the click.
    typeKey (peer, shiftTab);
    EXPECT_EQ (focusedName(), juce::String ("INSTALL")) << "Shift+Tab from the screen starts at the end";
}

TEST_F (ScreenWindowTest, TheHelpLineExplainsTheFocusedControlAsAHoverWould)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    // Reads the label afresh on each call.
    const auto helpText = [&content] { return MainComponent::TestAccess { content }.getHelpLabel().getText(); };
    auto& peer = *window.getPeer();

    peer.handleFocusGain();
    dispatchPendingMessages();
    // Before any control is reached the line shows this resting text; only when a click takes
    // focus back to the background does it become empty, as the end of the test checks.
    EXPECT_EQ (helpText(), juce::String ("1.3.0")) << "the screen itself taking the focus says nothing";

    // SELECT ALL has no text: moving onto it empties the line, as the pointer leaving LV2 would.
    const std::pair<const char*, const char*> steps[] {
        { "VST3",       "Select to install VST3" },
        { "CLAP",       "Select to install CLAP" },
        { "LV2",        "Select to install LV2" },
        { "SELECT_ALL", "" },
        { "EULA",       "Click to read End-User License Agreement" },
        { "WEBSITE",    "Click to open product page on the Quenmoor website" },
        { "SETTINGS",   "Click to set the install folder for each format" },
        { "MANUAL",     "Click to open product manual in your web browser" },
        { "SUPPORT",    "Email and Discord support" },
        { "CHANGES",    "Click to view release notes" },
        { "INSTALL",    "Click to install selected. Shift-click to uninstall selected" },
    };

    // Each Tab must land on the named control and put that control's text on the help line.
    for (const auto& [control, text] : steps)
    {
        typeKey (peer, tab);
        ASSERT_EQ (focusedName(), juce::String (control));
        EXPECT_EQ (helpText(), juce::String (text)) << control;
    }

    // Back from INSTALL to CHANGES, whose text comes back.
    typeKey (peer, shiftTab);
    EXPECT_EQ (helpText(), juce::String ("Click to view release notes"));

    // The keyboard back on the screen's background: nothing is explained any more.
    clickOn (window, content);
    dispatchPendingMessages();
    EXPECT_EQ (helpText(), juce::String());
}

TEST_F (ScreenWindowTest, SpaceAndReturnPressTheFocusedControlAndShiftReturnUninstalls)
{
    // VST3 is installed, so it starts selected.
    const auto bundle = folders.home.folder.getChildFile (".vst3/QM-505.vst3");
    // A VST3 bundle with a Contents folder under the temporary home counts as installed, so the
    // screen starts with VST3 selected and the uninstall at the end must remove it.
    ASSERT_TRUE (bundle.getChildFile ("Contents").createDirectory());

    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    const MainComponent::TestAccess state { content };
    auto& peer = *window.getPeer();
    peer.handleFocusGain();

    // The first Tab reaches VST3, the second CLAP; format index 1 below is CLAP.
    typeKey (peer, tab);
    typeKey (peer, tab);
    ASSERT_EQ (focusedName(), juce::String ("CLAP"));

    // Held down, the control is pressed and shows it; let go, it is clicked.
    auto& clap = childNamed (content, "CLAP");
    // Key down without key up: the button is held but not yet clicked, so the selection changes
    // only when the key-up below dispatches the click.
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (dynamic_cast<juce::Button&> (clap).isDown());
    EXPECT_FALSE (state.isFormatSelected (1));
    peer.handleKeyUpOrDown (false);
    dispatchPendingMessages();
    EXPECT_TRUE (state.isFormatSelected (1));

    // Return and Space each toggle the focused format once.
    typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (state.isFormatSelected (1));
    typeKey (peer, juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (state.isFormatSelected (1));

    // Backwards from CLAP: VST3, then round the end to INSTALL.
    typeKey (peer, shiftTab);
    typeKey (peer, shiftTab);
    ASSERT_EQ (focusedName(), juce::String ("INSTALL")) << "backwards from CLAP, round the end";

    // Shift held: the word says UNINSTALL, whatever the pointer does, and Return removes, even
    // when Shift is let go before Return.
    {
        // Inside this block Shift is reported held; handleModifierKeysChange lets the screen hear
        // it without any pointer movement, and the Return press carries the modifier too.
        const HeldKeys shift { juce::ModifierKeys::shiftModifier };
        peer.handleModifierKeysChange();
        EXPECT_TRUE (state.isUninstallMode());
        peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    }

    // The key-up comes after the block has let Shift go; the press must still act as Shift+Return.
    peer.handleKeyUpOrDown (false);
    dispatchPendingMessages();
    // The run is asynchronous; wait for it to end before checking the files.
    state.waitForRun();

    EXPECT_TRUE (state.hasInstallRunEnded());
    // The VST3 bundle gone shows the run removed the selected formats instead of installing them.
    EXPECT_FALSE (bundle.exists()) << "Shift+Return on INSTALL uninstalls";
    EXPECT_TRUE (content.hasKeyboardFocus (true)) << "the keyboard stays with the screen";
}

TEST_F (ScreenWindowTest, TheShiftKeyIsHeardWithThePointerOutsideTheWindow)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    const MainComponent::TestAccess state { content };
    auto& peer = *window.getPeer();

    peer.handleFocusGain();
    // A point left of and above the window: from here on the pointer is outside it.
    sendMouse (window, { -50, -50 }, {});   // the pointer has left the window

    {
        const HeldKeys shift { juce::ModifierKeys::shiftModifier };
        peer.handleModifierKeysChange();
        EXPECT_TRUE (state.isUninstallMode());
    }

    // Shift is let go at the end of the block; the modifier change alone must clear uninstall
    // mode.
    peer.handleModifierKeysChange();
    EXPECT_FALSE (state.isUninstallMode());
}

TEST_F (ScreenWindowTest, APanelKeepsTheKeyboardAmongItsControlsAndEscapeClosesIt)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    const MainComponent::TestAccess state { content };
    auto& peer = *window.getPeer();
    peer.handleFocusGain();

    // Opened from the keyboard: the panel's first control, its close control, takes the focus.
    while (focusedName() != "SUPPORT")
        typeKey (peer, tab);

    // The loop above tabs until SUPPORT is focused, so SUPPORT must be a stop; Return then opens
    // its panel.
    typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
    auto* panel = state.getPanel ("SUPPORT");
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getParentComponent(), &content);
    // Opened from the keyboard, the panel's close control takes the focus and the panel shows its
    // own ring.
    EXPECT_EQ (focusedName(), juce::String (OverlayPanel::closeButtonName));
    EXPECT_NE (findFocusRing (*panel), nullptr);

    std::vector<juce::String> visited;

    for (int i = 0; i < 4; ++i)
    {
        typeKey (peer, tab);
        visited.push_back (focusedName());
        EXPECT_TRUE (panel->hasKeyboardFocus (true)) << "Tab stays in the panel";
    }

    // Four Tabs from the close control visit DISCORD, MAIL, the close control again (named X),
    // then DISCORD: the cycle never leaves the panel.
    EXPECT_EQ (visited, (std::vector<juce::String> { "DISCORD", "MAIL", "X", "DISCORD" }));

    // Only Escape itself closes: a letter or Escape with a modifier leave the panel open.
    for (const auto& key : { juce::KeyPress ('x'), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0) })
    {
        // A plain letter, then Shift+Escape; after each the panel must still be a child of the
        // screen.
        typeKey (peer, key);
        EXPECT_EQ (panel->getParentComponent(), &content) << key.getTextDescription();
    }

    // The close control pressed like any other: the focus goes back to SUPPORT.
    typeKey (peer, shiftTab);
    // Shift+Tab from DISCORD lands on the close control.
    ASSERT_EQ (focusedName(), juce::String ("X"));
    // Space presses it like any button: the panel leaves the screen and the focus returns to
    // SUPPORT.
    typeKey (peer, juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (panel->getParentComponent(), nullptr);
    EXPECT_EQ (focusedName(), juce::String ("SUPPORT"));

    // Escape from a control of the panel, or from the panel itself after a click, closes it as
    // the X does; the keyboard comes back to the opener when it was in the panel's controls.
    typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
    // The panel is fetched again after reopening instead of reusing the earlier pointer.
    panel = state.getPanel ("SUPPORT");
    ASSERT_NE (panel, nullptr);
    typeKey (peer, tab);
    ASSERT_EQ (focusedName(), juce::String ("DISCORD"));
    typeKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (panel->getParentComponent(), nullptr);
    EXPECT_EQ (focusedName(), juce::String ("SUPPORT"));

    // Opened with the mouse, the panel holds the keyboard itself, without a ring.
    clickOn (window, childNamed (content, "CHANGES"));
    // Opened by a mouse click, CHANGES focuses the panel component itself, not its close control,
    // and shows no ring.
    dispatchPendingMessages();
    auto* changes = state.getPanel ("CHANGES");
    ASSERT_NE (changes, nullptr);
    EXPECT_TRUE (changes->hasKeyboardFocus (false));
    EXPECT_EQ (findFocusRing (*changes), nullptr);
    typeKey (peer, tab);
    // Tab moves the focus into one of the panel's children: inside the panel but no longer on the
    // panel itself.
    EXPECT_TRUE (changes->hasKeyboardFocus (true) && ! changes->hasKeyboardFocus (false));

    // Focus back on the panel component itself; Escape from there must close it as well.
    changes->grabKeyboardFocus();
    ASSERT_TRUE (changes->hasKeyboardFocus (false));
    typeKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (changes->getParentComponent(), nullptr);
}

TEST_F (ScreenWindowTest, EveryTabStopOfEveryPanelIsRingedAndEscapeClosesFromAnyOfThem)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    const MainComponent::TestAccess state { content };
    auto& peer = *window.getPeer();
    peer.handleFocusGain();

    // Each opener in turn, reached by Tab from wherever the previous round left the focus, and
    // opened by Return.
    for (const juce::String extra : { "EULA", "SUPPORT", "SETTINGS", "CHANGES" })
    {
        while (focusedName() != extra)
            typeKey (peer, tab);

        typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
        auto* panel = state.getPanel (extra);
        ASSERT_NE (panel, nullptr) << extra;

        // Round the panel's stops back to its X, each with the ring around it.
        auto* first = juce::Component::getCurrentlyFocusedComponent();
        // The stop the panel opened on; the loop tabs until focus returns to it, checking the ring
        // at every stop.
        int stops = 0;

        do
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr) << extra;
            auto* ring = findFocusRing (*panel);
            ASSERT_NE (ring, nullptr) << extra << ", stop " << stops;
            EXPECT_TRUE (ring->getBounds().contains (focused->getBounds().expanded (2))) << extra << ", stop " << stops;
            typeKey (peer, tab);
        }
        while (++stops < 12 && juce::Component::getCurrentlyFocusedComponent() != first);

        // At most 12 stops are tried, so a cycle that never returns to its first stop fails here
        // instead of looping forever.
        EXPECT_LT (stops, 12) << extra << ": Tab came back round";

        // Escape from the stop after the X (the text, the first link or field) closes the panel.
        typeKey (peer, tab);
        // One Tab past the close control, then Escape: the panel closes from an inner stop and
        // focus returns to its opener.
        typeKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (panel->getParentComponent(), nullptr) << extra;
        EXPECT_EQ (focusedName(), extra);
    }
}

TEST_F (ScreenWindowTest, TheSettingsFieldsAreRingedTabStopsThatTakeATypedFolder)
{
    // A real folder under the temporary home, so the typed path names something that exists.
    const auto typed = folders.home.folder.getChildFile ("Typed VST3");
    ASSERT_TRUE (typed.createDirectory());

    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    const MainComponent::TestAccess state { content };
    auto& peer = *window.getPeer();
    peer.handleFocusGain();

    while (focusedName() != "SETTINGS")
        typeKey (peer, tab);

    typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
    auto* panel = state.getPanel ("SETTINGS");
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (focusedName(), juce::String (OverlayPanel::closeButtonName));

    // After the X, the VST3 field: ringed like a button, its folder selected to be typed over.
    typeKey (peer, tab);
    // After the close control comes the first row's field, for VST3 (index 0).
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr);
    auto* ring = findFocusRing (*panel);
    ASSERT_NE (ring, nullptr);
    EXPECT_TRUE (ring->getBounds().contains (field->getBounds().expanded (2)));
    // On entry the field's whole text, the current install folder, is selected, so typing replaces
    // it.
    EXPECT_EQ (field->getHighlightedText(), state.getInstallFolder (0).getFullPathName());

    // Each character of the path typed as a key whose code and text are that character.
    for (const auto c : typed.getFullPathName())
        typeKey (peer, juce::KeyPress ((int) c, {}, c));

    EXPECT_EQ (field->getText(), typed.getFullPathName());
    // Return commits the field: the install folder becomes the typed one while the panel stays
    // open.
    typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (state.getInstallFolder (0), typed) << "Return takes the typed folder, as a picked one";
    EXPECT_EQ (panel->getParentComponent(), &content);

    // Where the desktop has no folder chooser, BROWSE hands the row's field to the keyboard.
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        // Only where no native folder dialog exists: BROWSE0, the first row's browse control,
        // moves the focus to the field and selects its text instead of opening a dialog.
        typeKey (peer, tab);
        ASSERT_EQ (focusedName(), juce::String ("BROWSE0"));
        typeKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
        EXPECT_EQ (field->getHighlightedText(), typed.getFullPathName()) << "ready to be typed over";
        EXPECT_EQ (state.getInstallFolder (0), typed);
    }

    // Nothing left to undo in the field: Escape closes the panel, back to SETTINGS.
    typeKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
    // The field has nothing left to undo, so Escape passes through it and closes the panel.
    EXPECT_EQ (panel->getParentComponent(), nullptr);
    EXPECT_EQ (focusedName(), juce::String ("SETTINGS"));
}

TEST_F (ScreenWindowTest, APressThatLeavesItsButtonDropsTheGreenFace)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());

    // A press on SETTINGS dragged off it inside the window, then one on INSTALL let go outside.
    struct PressCase { const char* button; juce::Point<int> releasedAt; };
    // 300, 300 lies inside the 600-pixel window but off SETTINGS; 700, 700 lies past the window's
    // edge.
    const PressCase cases[] { { "SETTINGS", { 300, 300 } }, { "INSTALL", { 700, 700 } } };

    for (const auto& c : cases)
    {
        auto& button = childNamed (content, c.button);
        // A strip 4 pixels wide, 3 in from the button's left and top and bottom edges, where only
        // the face colour shows.
        const auto face = button.getBounds().reduced (3).withWidth (4);   // left of the text
        const auto greenIn = [&] { return countPixels (content.createComponentSnapshot (content.getLocalBounds()), face, colorHighlight1); };
        const auto centre = window.getLocalPoint (&button, button.getLocalBounds().getCentre());

        sendMouse (window, centre, {});
        sendMouse (window, centre, juce::ModifierKeys::leftButtonModifier);
        // While held, every pixel of the strip is colorHighlight1.
        EXPECT_EQ (greenIn(), face.getWidth() * face.getHeight()) << c.button << ": green while pressed";

        sendMouse (window, c.releasedAt, juce::ModifierKeys::leftButtonModifier);
        // Dragged off while still held, the button stops showing pressed and its strip loses all
        // green.
        EXPECT_EQ (greenIn(), 0) << c.button << ": the pointer left it, so it is no longer pressed";

        sendMouse (window, c.releasedAt, {});
        EXPECT_EQ (greenIn(), 0) << c.button;
        EXPECT_FALSE (dynamic_cast<juce::Button&> (button).isDown()) << c.button;
    }
}

TEST_F (ScreenWindowTest, AWideLowTileHoldsTheScreenAsACentredSquareThatStillWorks)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());
    const MainComponent::TestAccess state { content };

    // What a tiling window manager gives one of four windows stacked in a column.
    window.setBounds (window.getBounds().withSize (956, 242));
    // The window keeps the 956 by 242 tile instead of forcing a square frame.
    ASSERT_EQ (window.getBounds().getWidth(), 956);

    // The content is the largest square, 242, centred: (956 - 242) / 2 = 357 from the left, with a
    // unit of 242 / 100 = 2.42.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (357, 0, 242, 242));
    EXPECT_FLOAT_EQ (state.getUnit(), 2.42f);

    // Beside the square the window shows the screen's background.
    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    // Points left and right of the square, still inside the window, show colorDark1.
    EXPECT_EQ (image.getPixelAt (100, 120), colorDark1);
    EXPECT_EQ (image.getPixelAt (850, 120), colorDark1);

    // Clicks aimed at the shrunk, offset content still reach VST3 and INSTALL, and the run
    // installs the VST3 bundle.
    clickOn (window, childNamed (content, "VST3"));
    clickOn (window, childNamed (content, "INSTALL"));
    state.waitForRun();
    EXPECT_TRUE (state.hasInstallRunEnded());
    EXPECT_TRUE (state.getBundle (0).isDirectory()) << "INSTALL in the tile installs";
}

TEST_F (ScreenWindowTest, TheGripIsAWorkingCornerOverThePaintedDots)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& grip = window.getGrip();

    // The screen paints the dots in the last 4 hundredths of each side; the grip adds nothing.
    EXPECT_TRUE (grip.isVisible());
    // 24 is four hundredths of the 600-pixel side, where the screen paints its dots.
    EXPECT_EQ (grip.getBounds(), juce::Rectangle<int> (576, 576, 24, 24));
    // Fully transparent, yet hit-testing at its centre must still find it.
    EXPECT_EQ (grip.getAlpha(), 0.0f);
    EXPECT_EQ (window.getComponentAt (grip.getBounds().getCentre()), &grip);

    const auto screenArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto topLeft = window.getPosition();
    // The most the window can grow with its top-left fixed: the smaller of the room to the right
    // and the room below in the primary display's user area.
    const auto roomToTheScreenEdge = juce::jmin (screenArea.getRight() - topLeft.x, screenArea.getBottom() - topLeft.y);

    struct DragCase { juce::Point<int> by; int side; };
    // From 600, each drag gives 600 plus the larger signed delta: 60 gives 660, 70 gives 670, -30
    // gives 570; -300 is held at readableSide and 2000 at the room to the screen edge.
    const DragCase drags[] {
        { { 60, 20 },     660 },   // the longer way wins
        { { 10, 70 },     670 },
        { { -40, -30 },   570 },
        { { -300, -300 }, SquareWindowConstrainer::readableSide },
        { { 2000, 1500 }, roomToTheScreenEdge },
    };

    for (const auto& d : drags)
    {
        // Reset before each drag so every case starts from the same square.
        window.setSize (600, 600);
        const auto start = window.getLocalPoint (&grip, grip.getLocalBounds().getCentre());
        drag (window, start, start + d.by);

        // The top-left never moves, the content fills the window and the grip stays in its
        // bottom-right corner.
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (topLeft.x, topLeft.y, d.side, d.side))
            << "drag by " << d.by.toString();
        EXPECT_EQ (window.getContentComponent()->getBounds(), window.getLocalBounds());
        EXPECT_EQ (grip.getBounds().getBottomRight(), window.getLocalBounds().getBottomRight());
    }
}

TEST_F (ScreenWindowTest, TheWindowManagerHearsTheSquareAspectAfterEveryMove)
{
    qm_installerApplication::MainWindow window ("qm_installer");

    // JUCE rewrites the size hints on every move and resize.
    for (const auto& bounds : { window.getBounds(), window.getBounds().translated (17, 9),
                                window.getBounds().withSize (640, 640) })
    {
        window.setBounds (bounds);
        // Reads the size hints as the window manager sees them, after each setBounds.
        const auto hints = X11SizeHints::read (window);

        EXPECT_TRUE (hints.hasAspect) << bounds.toString();
        EXPECT_GT (hints.aspectDenominator, 0);
        // Equal numerator and denominator mean a 1:1 aspect; the positive denominator keeps the
        // ratio defined.
        EXPECT_EQ (hints.aspectNumerator, hints.aspectDenominator);
        EXPECT_EQ (hints.minimumWidth, SquareWindowConstrainer::readableSide);
        EXPECT_EQ (hints.minimumHeight, SquareWindowConstrainer::readableSide);
    }
}

// A click that the framework's painting read off the X server's socket, where nothing of ours
// asked, still reaches the window: the window hands Xlib's queue to the loop at the next frame.
TEST_F (ScreenWindowTest, AClickLeftInXlibsQueueReachesTheWindowAtTheNextFrame)
{
    qm_installerApplication::MainWindow window ("qm_installer");

    struct ReleaseCounter final : public juce::MouseListener
    {
        // Counts releases on the window or any child, since the listener is added for nested
        // children too.
        int releases = 0;
        void mouseUp (const juce::MouseEvent&) override   { ++releases; }
    } counter;

    window.addMouseListener (&counter, true);

    // The window has taken its place and painted; its own answers are over.
    const auto dispatchFor = [] (int ms, std::function<bool()> done)
    {
        // Pumps the message loop every 5 ms until done() holds or ms milliseconds pass, then
        // reports done() once more.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

        while (! done() && juce::Time::getMillisecondCounter() < end)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }

        return done();
    };
    // A second of pumping with nothing to wait for, so the window finishes mapping and painting.
    dispatchFor (1000, [] { return false; });

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();

    {
        // Holds the X lock while the events are built, sent and synced, so no other framework use
        // of the display interleaves with them.
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        // Over the screen's title, where nothing answers a click.
        for (auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = handle;
            event.xbutton.root = x->xRootWindow (display, x->xDefaultScreen (display));
            event.xbutton.x = window.getWidth() / 2;
            // Halfway across and 12 hundredths of the side down, over the title, where a click
            // changes nothing yet is still delivered.
            event.xbutton.y = window.getWidth() * 12 / 100;
            event.xbutton.button = Button1;
            // Button1Mask on the release only: X reports the button state as it was before the
            // event.
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            // Sent to the window itself with no event mask, so it goes to that window alone.
            x->xSendEvent (display, handle, False, NoEventMask, &event);
        }

        // XSync waits until the server has handled the sends and leaves the resulting events in
        // Xlib's queue; QueuedAlready counts that queue without reading the socket, showing the
        // events sit where the loop has not yet looked.
        x->xSync (display, False);
        ASSERT_GT (x->xEventsQueued (display, QueuedAlready), 0);
    }

    // Within two seconds of pumping, exactly one release must reach the listener.
    EXPECT_TRUE (dispatchFor (2000, [&] { return counter.releases == 1; }));
    window.removeMouseListener (&counter);
}

//==============================================================================
namespace
{
    using Edges = SquareWindowConstrainer::Edges;

    // The content may reach x 1 to 1279 and y 20 to 1019 on the 1280 by 1024 screen, at most 1024
    // - 20 - 5 = 999 high.
    const juce::BorderSize<int> titleBarFrame { 20, 1, 5, 1 };   // top, left, bottom, right
    const juce::Rectangle<int> screen1280x1024 { 0, 0, 1280, 1024 };
    // The same screen with 26 rows taken off the bottom.
    const juce::Rectangle<int> aboveATaskbar { 0, 0, 1280, 998 };

    struct ConstrainCase
    {
        const char* what;
        juce::Rectangle<int> target;
        // Which edges the drag moves, in the order top, left, bottom, right, as the named cases
        // show.
        Edges moving;
        // The work area the frame must stay inside.
        juce::Rectangle<int> usable;
        juce::Rectangle<int> expected;
        // toEdges unless a case says otherwise; the last three cases contrast it with toAreaSize.
        SquareWindowConstrainer::Growth growth = SquareWindowConstrainer::Growth::toEdges;
    };

    const Edges corner { false, false, true, true };
    // No edge moving: a move or resize from outside the window's own corner drag.
    const Edges outside {};

    // An edge drag keeps the larger side, a resize from outside the smaller. With the frame above,
    // 700 at x 700 stops at 1279 - 700 = 579, 850 at y 232 at 1019 - 232 = 787, and a left-edge
    // drag to -100 clamps x to 1 and keeps the right edge at 550, giving 549.
    const ConstrainCase constrainCases[] {
        { "corner drag, wider than tall",   { 100, 100, 700, 640 }, corner, screen1280x1024, { 100, 100, 700, 700 } },
        { "corner drag, taller than wide",  { 100, 100, 640, 700 }, corner, screen1280x1024, { 100, 100, 700, 700 } },
        { "bottom edge alone",              { 100, 100, 600, 650 }, { false, false, true, false }, screen1280x1024, { 100, 100, 650, 650 } },
        { "right edge alone",               { 100, 100, 650, 600 }, { false, false, false, true }, screen1280x1024, { 100, 100, 650, 650 } },
        { "top-left corner keeps the bottom right", { 50, 60, 650, 640 }, { true, true, false, false }, screen1280x1024, { 50, 50, 650, 650 } },
        { "below the readable size",        { 100, 100, 300, 280 }, corner, screen1280x1024, { 100, 100, 500, 500 } },
        { "growing stops at the work area", { 700, 300, 900, 900 }, corner, screen1280x1024, { 700, 300, 579, 579 } },
        { "work area below a top panel",    { 100, 40, 800, 800 },  corner, { 0, 32, 1280, 992 }, { 100, 52, 800, 800 } },
        { "frame resize to 900 x 600",      { 300, 200, 900, 600 }, outside, screen1280x1024, { 300, 200, 600, 600 } },
        { "frame resize to 600 x 900",      { 300, 100, 600, 900 }, outside, screen1280x1024, { 300, 100, 600, 600 } },
        { "larger than the work area",      { 0, 19, 1280, 1005 },  outside, screen1280x1024, { 1, 20, 999, 999 } },
        { "a screen too small to be readable", { 0, 20, 700, 700 }, outside, { 0, 0, 800, 480 }, { 1, 20, 455, 455 } },
        { "a square from outside that fits", { 300, 200, 700, 700 }, outside, screen1280x1024, { 300, 200, 700, 700 } },
        { "a frame drag past the bottom",   { 341, 232, 850, 850 }, outside, screen1280x1024, { 341, 232, 787, 787 } },
        { "a request that fits, from off the screen", { 1500, 700, 700, 700 }, outside, screen1280x1024, { 579, 319, 700, 700 } },
        { "a request that fits, from above the screen", { 100, -300, 700, 700 }, outside, screen1280x1024, { 100, 20, 700, 700 } },
        { "a frame drag past the left edge", { -100, 200, 650, 650 }, { false, true, false, false }, screen1280x1024, { 1, 200, 549, 549 } },
        { "a square from outside too large", { 100, 300, 1100, 1100 }, outside, screen1280x1024, { 100, 300, 719, 719 } },
        { "a program's request that fits the area, not from its corner", { 580, 298, 700, 700 }, outside, aboveATaskbar,
          { 579, 293, 700, 700 }, SquareWindowConstrainer::Growth::toAreaSize },
        { "a frame dragged to that size stops at the edge", { 580, 298, 700, 700 }, outside, aboveATaskbar, { 580, 298, 695, 695 } },
        { "a program's request larger than the area", { 100, 300, 1100, 1100 }, outside, screen1280x1024,
          { 100, 20, 999, 999 }, SquareWindowConstrainer::Growth::toAreaSize },
    };
}

// Above the taskbar the limit is 998 - 5 = 993: toAreaSize shifts a 700 square at 580, 298 to 579,
// 293 so all of it fits, while toEdges keeps the position and stops at 993 - 298 = 695.
TEST (SquareWindowConstrainerTest, SquaresTheContentAreaWithinTheWorkArea)
{
    for (const auto& c : constrainCases)
        EXPECT_EQ (SquareWindowConstrainer::constrain (c.target, c.moving, c.growth, titleBarFrame, c.usable), c.expected) << c.what;
}

TEST (SquareWindowConstrainerTest, MaximisedIsTheLargestSquareCentredInTheWorkArea)
{
    // (1280 - 999) / 2 = 140.5 gives x 140; with no frame, a 1920 by 1048 area at y 32 gives a
    // 1048 square at (1920 - 1048) / 2 = 436.
    EXPECT_EQ (SquareWindowConstrainer::largest (titleBarFrame, screen1280x1024), juce::Rectangle<int> (140, 20, 999, 999));
    EXPECT_EQ (SquareWindowConstrainer::largest ({}, { 0, 32, 1920, 1048 }), juce::Rectangle<int> (436, 32, 1048, 1048));
}

TEST (SquareWindowConstrainerTest, TheFirstWindowFitsWithRoomForItsTitleBar)
{
    struct FirstCase { juce::Rectangle<int> usable; juce::Rectangle<int> expected; };

    const FirstCase cases[] {
        { { 0, 0, 1024, 768 },  { 212, 84, 600, 600 } },   // centred as it always was
        { { 0, 32, 1366, 736 }, { 383, 100, 600, 600 } },  // below a top panel
        { { 0, 0, 1024, 600 },  { 252, 40, 520, 520 } },   // a netbook: smaller, title bar on screen
        { { 0, 0, 853, 480 },   { 226, 40, 400, 400 } },   // 1280 x 720 at 150 %
    };

    for (const auto& c : cases)
    {
        // 600 is the wanted side: 1024 by 768 centres it at 212, 84, while on 1024 by 600 the side
        // shrinks to 520 so it sits 40 below the top, at x (1024 - 520) / 2 = 252.
        const auto first = SquareWindowConstrainer::initialBounds (600, c.usable);
        EXPECT_EQ (first, c.expected) << c.usable.toString();
        // The gap above the window must leave at least frameAllowance for the title bar.
        EXPECT_GE (first.getY() - c.usable.getY(), SquareWindowConstrainer::frameAllowance) << c.usable.toString();
    }
}

TEST (X11DesktopTest, TheWindowBelongsToTheMonitorThatHoldsMostOfIt)
{
    const juce::Rectangle<int> left { 0, 0, 1280, 1024 }, right { 1280, 0, 1280, 1024 };
    const std::vector<juce::Rectangle<int>> two { left, right };

    struct MonitorCase { const char* what; juce::Rectangle<int> area; juce::Rectangle<int> expected; };

    // The monitor with the most overlap wins: 981 plus 999 overlaps the left by 299 and the right
    // by 700; 980 plus 600 splits 300 and 300 and the tie goes to the first listed; an area on no
    // monitor goes to the nearer one.
    const MonitorCase cases[] {
        { "the pointer on the right",        { 1900, 500, 1, 1 },     right },
        { "the pointer on the left",         { 10, 10, 1, 1 },        left },
        { "straddling, mostly right",        { 981, 232, 999, 999 },  right },
        { "straddling, mostly left",         { 700, 232, 700, 700 },  left },
        { "off every monitor, nearer right", { 3000, 2000, 10, 10 },  right },
        { "off every monitor, nearer left",  { -500, 100, 10, 10 },   left },
        { "an even split goes to the first", { 980, 100, 600, 600 },  left },
    };

    for (const auto& c : cases)
        EXPECT_EQ (X11Desktop::chooseMonitor (two, c.area), c.expected) << c.what;

    // A lone monitor is chosen even when the area lies off it; an empty list gives an empty
    // rectangle.
    EXPECT_EQ (X11Desktop::chooseMonitor ({ left }, { 1900, 500, 1, 1 }), left);
    EXPECT_TRUE (X11Desktop::chooseMonitor ({}, { 0, 0, 1, 1 }).isEmpty());
}

TEST (OversizeRepaintFilterTest, ARepaintReachesNoFurtherThanTheMonitorsShow)
{
    const juce::Rectangle<int> screen { 0, 0, 1280, 1024 };

    struct RepaintCase
    {
        const char* what;
        // The repaint in window coordinates, the window's bounds, the native window's bounds, and
        // the expected repaint in native-window coordinates.
        juce::Rectangle<int> area, window, native, expected;
    };

    const RepaintCase cases[] {
        { "a window on the screen: all of it",
          { 0, 0, 600, 600 },     { 340, 212, 600, 600 },     { 340, 212, 600, 600 },     { 0, 0, 600, 600 } },
        { "a huge window: the part on the screen",
          { 0, 0, 10000, 10000 }, { 340, 212, 10000, 10000 }, { 340, 212, 10000, 10000 }, { 0, 0, 940, 812 } },
        { "a huge window's part beyond the screen: nothing",
          { 2000, 3000, 500, 500 }, { 340, 212, 10000, 10000 }, { 340, 212, 10000, 10000 }, {} },
        // The square answering a huge size, while the native window still has the huge size:
        // JUCE would stretch the square's repaint over all of it.
        { "the answer while the native size lags behind",
          { 0, 0, 1024, 1024 },   { 256, 0, 1024, 1024 },     { 340, 212, 10000, 10000 }, { 0, 0, 940, 812 } },
        { "stretched as JUCE stretches it",
          { 0, 0, 256, 128 },     { 0, 0, 512, 512 },         { 0, 0, 1024, 1024 },       { 0, 0, 512, 256 } },
        { "a window partly left of the screen",
          { 0, 0, 600, 600 },     { -200, 100, 600, 600 },    { -200, 100, 600, 600 },    { 200, 0, 400, 600 } },
    };

    // The repaint is scaled from window size to native size and cut to the part of the native
    // window on the screen: at 340, 212 that part is 940 by 812, at x -200 it starts 200 in and is
    // 400 wide, and 256 by 128 in a 512 window over a 1024 native one becomes 512 by 256.
    for (const auto& c : cases)
        EXPECT_EQ (OversizeRepaintFilter::nativeRepaintArea (c.area, c.window, c.native, screen), c.expected) << c.what;
}

//==============================================================================
TEST (DesktopScaleTest, FindsXftDpiInTheResourceDatabase)
{
    struct DpiCase { const char* database; std::optional<double> dpi; };

    // Only the Xft.dpi key counts and its last line wins, even when that value is unusable; zero,
    // negative, non-numeric and the very large value give nothing.
    const DpiCase cases[] {
        { "Xft.dpi:\t144\n",                                          144.0 },
        { "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n",     192.0 },
        { "Xft.dpi:   120.5   ",                                        120.5 },
        { "Xft.dpi:\t96\nXft.dpi:\t168\n",                            168.0 },   // the last one counts
        { "",                                                           std::nullopt },
        { "Xft.antialias:\t1\n",                                       std::nullopt },
        { "Xft.dpix:\t144\n",                                          std::nullopt },
        { "Xcursor.dpi:\t144\n",                                       std::nullopt },
        { "Xft.dpi:\tlarge\n",                                         std::nullopt },
        { "Xft.dpi:\t-144\n",                                          std::nullopt },
        { "Xft.dpi:\t0\n",                                             std::nullopt },
        { "Xft.dpi:\t96000\n",                                         std::nullopt },
        { "Xft.dpi:\t144\nXft.dpi:\tnone\n",                           std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DesktopScale::findXftDpi (c.database), c.dpi) << c.database;
}

TEST (DesktopScaleTest, ReadsGdkScaleAsAWholeFactor)
{
    struct GdkCase { const char* value; std::optional<double> factor; };

    // Whole positive factors only, surrounding spaces allowed; fractions, words, zero, negatives
    // and 99 are refused.
    const GdkCase cases[] {
        { "2", 2.0 }, { "1", 1.0 }, { " 3 ", 3.0 },
        { "", std::nullopt }, { "0", std::nullopt }, { "-2", std::nullopt }, { "1.5", std::nullopt },
        { "two", std::nullopt }, { "99", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DesktopScale::findGdkScale (c.value), c.factor) << "'" << c.value << "'";
}

TEST (DesktopScaleTest, TheDesktopAsksForOneScaleWhicheverWayItSaysIt)
{
    struct RequestCase { std::optional<double> dpi, gdk; double requested; };

    // Every row matches the larger of dpi / 96 and the GDK factor, never below 1: 144 gives 1.5,
    // 192 with 2 gives 2 rather than 4, 72 gives 0.75 raised to 1.
    const RequestCase cases[] {
        { 144.0,        std::nullopt, 1.5 },
        { std::nullopt, 2.0,          2.0 },
        { 192.0,        2.0,          2.0 },   // both set for one 200 % desktop: not 400 %
        { 96.0,         2.0,          2.0 },
        { 144.0,        1.0,          1.5 },
        { 72.0,         std::nullopt, 1.0 },   // never smaller than JUCE draws it
        { std::nullopt, std::nullopt, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DesktopScale::requestedScale (c.dpi, c.gdk), c.requested)
            << c.dpi.value_or (0.0) << " dpi, GDK_SCALE " << c.gdk.value_or (0.0);
}

TEST (DesktopScaleTest, AddsOnlyWhatTheDisplayScaleLacks)
{
    struct ScaleCase { double requested; double displayScale; double extra; };

    // Every row matches requested / displayScale, never below 1: 3 over 2 gives 1.5, and 1 over
    // 1.5 is raised to 1.
    const ScaleCase cases[] {
        { 1.5, 1.0, 1.5 },    // KDE or Xfce at 150 %
        { 2.0, 1.0, 2.0 },
        { 2.0, 2.0, 1.0 },    // GNOME at 200 % sets both: scaled once, not twice
        { 3.0, 2.0, 1.5 },
        { 1.0, 1.0, 1.0 },
        { 1.0, 1.5, 1.0 },    // never smaller than JUCE draws it
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DesktopScale::extraScaleFor (c.requested, c.displayScale), c.extra)
            << c.requested << " at display scale " << c.displayScale;
}
