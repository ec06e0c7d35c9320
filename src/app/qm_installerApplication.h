#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/WindowDestroyWatcher.h"

/** The application object: opens the one window and quits when it is closed. */
class qm_installerApplication final : public juce::JUCEApplication
{
public:
    qm_installerApplication();
    ~qm_installerApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The square, resizable main window; its content is the plug-in manager screen
        (window/MainWindow.h). */
    class MainWindow;

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<WindowDestroyWatcher> destroyWatcher;   // goes before the window it watches

    /** Says why the program cannot go on, on stderr and in a message box, and quits with 1
        once the box is closed. */
    void refuse (const juce::String& problem);
};
