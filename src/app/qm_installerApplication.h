#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/SquareWindowConstrainer.h"

/** The application object: opens the one window and quits when it is closed. */
class qm_installerApplication final : public juce::JUCEApplication
{
public:
    qm_installerApplication() = default;
    ~qm_installerApplication() override = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The square, resizable main window; its content is the plug-in manager screen. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void resized() override;
        int getDesktopWindowStyleFlags() const override;

        /** The working corner over the screen's painted grip. */
        juce::Component& getGrip() noexcept     { return grip; }

    private:
        SquareWindowConstrainer squareConstrainer { *this };
        juce::ResizableCornerComponent grip { this, &squareConstrainer };

        // A size the window manager set that the window cannot take (not square, or beyond the
        // usable area), answered once with a square: a window manager that insists is not
        // asked again and again.
        juce::Rectangle<int> answeredSize;

        void keepSquare();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};
