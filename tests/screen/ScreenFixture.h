#pragma once

#include <gtest/gtest.h>

#include "controller/FolderWatch.h"
#include "controller/InstallerController.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"
#include "panels/panel_support.h"
#include "screen/MainComponent.h"
#include "panels/panel_settings.h"
#include "TemporaryFolder.h"

#include <cstdlib>
#include <vector>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

/** Reads the screen's state without a public accessor for each piece of it. */
struct MainComponent::TestAccess
{
    MainComponent& screen;

    bool isFormatSelected (int format) const                      { return screen.formatSelected[(size_t) format]; }
    juce::File getInstallFolder (int format) const                { return screen.controller->getInstallFolders()[(size_t) format].toFile(); }
    juce::File getBundle (int format) const                       { return screen.controller->getState (format).bundle.toFile(); }
    const FormatReport& getReport (int format) const              { return screen.controller->getState (format); }
    bool isRunning() const                                        { return screen.controller->isRunning(); }
    bool isUninstallMode() const                                  { return screen.uninstallMode; }
    bool hasInstallRunEnded() const                               { return screen.installSucceeded; }
    float getUnit() const                                         { return screen.unit; }
    juce::Rectangle<float> getRunProgressText() const             { return screen.getLayout().runProgressText; }
    juce::String describeRun() const                              { return screen.describeRun(); }
    juce::Label& getHelpLabel() const                             { return *screen.helpLabel; }
    const std::vector<FormatFailure>& getRunFailures() const      { return screen.runFailures; }
    auto makeSettingsCallback() const                             { return screen.makeSettingsCallback(); }

    /** True when every report asked for has reached the screen and no change on disk waits
        to be told. */
    bool areReportsSettled() const
    {
        return screen.controller->areReportsSettled() && ! screen.folderWatch->hasChanges();
    }

    /** Links the screen hands to the desktop go to `opener` instead. */
    void setLinkOpener (std::function<void (const juce::URL&)> opener) const { screen.openLink = std::move (opener); }

    /** Settings panels opened from now on get `chooser` instead of the desktop's. */
    void setFolderChooser (FolderChooser chooser) const
    {
        screen.findFolderChooser = [chooser = std::move (chooser)] { return chooser; };
    }

    void settingsPathChosen (int format, const juce::String& path) const
    {
        screen.settingsPathChosen (format, path);
    }

    /** Waits for the install run to end, then lets the screen see it as its timer would. */
    void waitForRun() const
    {
        screen.controller->waitForRun ({}, 5);
        screen.timerCallback();
    }

    /** One look of the screen's timer at the run going. */
    void checkRun() const                                         { screen.timerCallback(); }

    static juce::Colour getRowFill (InstallStatus::State state, bool isHovered)
    {
        return MainComponent::getRowFill (state, isHovered);
    }

    /** The panel object the extras button of that name opened last (shown or closed), or null. */
    OverlayPanel* getPanel (const juce::String& extrasName) const
    {
        if (extrasName == "EULA")     return screen.eulaPanel.get();
        if (extrasName == "SUPPORT")  return screen.supportPanel.get();
        if (extrasName == "SETTINGS") return screen.settingsPanel.get();
        if (extrasName == "CHANGES")  return screen.changelogPanel.get();
        return nullptr;
    }
};

/** A fresh, empty home folder and temporary folder for the screen, for as long as it lives. */
struct ScreenFolders
{
    TemporaryFolder home { "qm_screen_home" };
    TemporaryFolder temp { "qm_screen_tmp" };

    MainComponent::Folders get() const { return { home.folder, temp.folder }; }
};

/** Holds the display's one pointer for as long as it lives. CTest runs test processes side by
    side on one X display, and a window shown or a pointer moved by one of them would send
    enter and exit events to another's buttons. */
class DisplayPointerLock final
{
public:
    DisplayPointerLock() : fd (lock()) {}

    ~DisplayPointerLock()
    {
        if (fd >= 0)
            ::close (fd);   // releases the lock
    }

private:
    int fd;

    static int lock()
    {
        const auto display = juce::String (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")
                                 .retainCharacters ("0123456789.");
        const auto path = "/tmp/qm_tests_pointer_" + display + ".lock";
        const auto handle = ::open (path.toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);

        if (handle < 0 || ::flock (handle, LOCK_EX) != 0)
            ADD_FAILURE() << "cannot lock the pointer through " << path;

        return handle;
    }

    JUCE_DECLARE_NON_COPYABLE (DisplayPointerLock)
};

/** JUCE installs its forgiving X error handler only in a standalone app; without it Xlib's
    default handler ends the process on the harmless errors a window manager-less X server
    answers to some window hints. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    // Finding the displays connects to the X server, which loads libX11.
    juce::Desktop::getInstance().getDisplays();

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });

        dlclose (x11);
    }
}

/** Puts a component on the desktop and moves the real pointer over it, handing the move to
    its window at once. Buttons then see the mouse the way they do in the running program,
    without waiting for the X server's events. */
class PointerDriver final
{
public:
    explicit PointerDriver (juce::Component& c) : component (c)
    {
        ignoreXErrors();
        component.setTopLeftPosition (0, 0);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~PointerDriver()
    {
        moveTo ({ -1, -1 });
        component.removeFromDesktop();
    }

    void moveTo (juce::Point<int> local)
    {
        juce::Desktop::getInstance().getMainMouseSource()
            .setScreenPosition (component.localPointToGlobal (local).toFloat());

        if (auto* peer = component.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    void moveOnto (const juce::Component& child)
    {
        moveTo (child.getBounds().getCentre());
    }

private:
    DisplayPointerLock pointerLock;   // first, so that it is held until the window has gone
    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (PointerDriver)
};

// The framework's own step of its message loop; the build has no modal loops to call. JUCE 8
// moved it into its detail namespace.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
#else
namespace juce
#endif
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Delivers the messages already posted, such as the framework's focus notifications. */
inline void dispatchPendingMessages()
{
   #if JUCE_MAJOR_VERSION >= 8
    using juce::detail::dispatchNextMessageOnSystemQueue;
   #else
    using juce::dispatchNextMessageOnSystemQueue;
   #endif

    for (int i = 0; i < 1000 && dispatchNextMessageOnSystemQueue (true); ++i) {}
}

/** Runs the message loop until the screen has the reports of the disk as it is now: a change
    made by a test reaches it through the folder watch and the controller's worker, as one made
    by anyone else would. */
inline void settleReports (MainComponent& screen)
{
    const MainComponent::TestAccess state { screen };
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! state.areReportsSettled() && juce::Time::getMillisecondCounter() < deadline)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }

    EXPECT_TRUE (state.areReportsSettled()) << "the reports did not arrive";
}

/** Sets the keys that the framework records for the input event being handled, as the X event
    of a click or of the pointer entering carries them, for as long as it lives. */
class HeldKeys final
{
public:
    explicit HeldKeys (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~HeldKeys() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

private:
    JUCE_DECLARE_NON_COPYABLE (HeldKeys)
};

/** A screen built on a temporary home and temporary folder; the bundles a test needs are set
    up before it makes the screen, since the constructor selects the formats that are installed. */
class ScreenTest : public ::testing::Test
{
protected:
    ScreenFolders folders;   // first, so that they outlive the screen
    std::unique_ptr<MainComponent> screen;

    MainComponent& makeScreen()
    {
        screen = std::make_unique<MainComponent> (folders.get());
        settleReports();
        return *screen;
    }

    void settleReports() const { ::settleReports (*screen); }

    MainComponent::TestAccess state() const { return { *screen }; }

    juce::File homeChild (const juce::String& path) const { return folders.home.folder.getChildFile (path); }

    juce::Button& button (const juce::String& name) const
    {
        for (auto* child : screen->getChildren())
            if (child->getName() == name)
                if (auto* b = dynamic_cast<juce::Button*> (child))
                    return *b;

        ADD_FAILURE() << "no button named " << name;
        std::abort();
    }

    void click (const juce::String& name) { screen->buttonClicked (&button (name)); }

    /** Clicks INSTALL and waits for the run it starts to end and be shown. */
    void clickInstallAndWait()
    {
        click ("INSTALL");
        state().waitForRun();
    }

    static void writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** A minimal VST3 bundle in `folder` whose module information names `version`. */
    static juce::File writeVst3Bundle (const juce::File& folder, const juce::String& version)
    {
        const auto bundle = folder.getChildFile ("QM-505.vst3");
        writeFile (bundle.getChildFile ("Contents/Resources/moduleinfo.json"),
                   "{\n  \"Name\": \"QM-505\",\n  \"Version\": \"" + version + "\",\n}\n");
        return bundle;
    }

    juce::Image paintScreen() const
    {
        settleReports();
        return screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    }
};
