// The reference for the start-up benchmark: a bare JUCE window of the installer's size that
// draws one line of text in the default typeface, built like the installer.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class OneLine final : public juce::Component
    {
    public:
        // The 600 by 600 size set here is what the window takes on, because the window's
        // constructor adopts this component with resizing to fit and then centres itself at its
        // own width and height.
        OneLine() { setSize (600, 600); }

        void paint (juce::Graphics& g) override
        {
            // The whole area is filled first, so every pixel is painted on each repaint before the
            // centred text is drawn.
            g.fillAll (juce::Colours::darkgrey);
            g.setColour (juce::Colours::white);
            g.setFont (20.0f);
            g.drawText ("One line of text", getLocalBounds(), juce::Justification::centred);
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OneLine)
    };

    class BareWindowApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override    { return "qm_bare_window"; }
        const juce::String getApplicationVersion() override { return "1.0.0"; }
        // Returning true lets several copies of this program run at the same time.
        bool moreThanOneInstanceAllowed() override          { return true; }

        void initialise (const juce::String&) override
        {
            window = std::make_unique<Window> (getApplicationName());
        }

        // Resetting the pointer destroys the window, and with it the owned OneLine, while the
        // application is still shutting down.
        void shutdown() override { window = nullptr; }

    private:
        class Window final : public juce::DocumentWindow
        {
        public:
            explicit Window (const juce::String& name)
                : DocumentWindow (name, juce::Colours::black, DocumentWindow::allButtons)
            {
                setUsingNativeTitleBar (true);
                // The window takes ownership of the new OneLine and resizes itself to fit its 600
                // by 600, so the getWidth and getHeight on the next line return that fitted size.
                setContentOwned (new OneLine(), true);
                centreWithSize (getWidth(), getHeight());
                setVisible (true);
            }

            // Closing the window asks the application to quit, which leads to shutdown() and the
            // window's destruction.
            void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
        };

        std::unique_ptr<Window> window;
    };
}

START_JUCE_APPLICATION (BareWindowApplication)
