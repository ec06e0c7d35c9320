#pragma once

#include "panels/OverlayPanel.h"

#include <functional>

/** Two ways to reach the maker, the community chat and a pre-filled support e-mail, and a
    short text about the plug-in manager. Draws no title. */
class panel_support final : public OverlayPanel
{
public:
    panel_support();
    ~panel_support() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The "mailto:" link to the support mailbox: the subject names the product, the body lists
        it and the user's system. Parentheses stay; every other byte that is not a letter, a
        digit or one of _ - . ~ is percent-encoded. */
    static juce::String buildMailLink (const juce::String& productName, const juce::String& productVersion,
                                       const juce::String& osName, const juce::String& device,
                                       const juce::String& cpu);

    // Written by the screen after construction, before the panel gets its bounds.
    juce::String productName;
    juce::String productVersion;

    /** Where the chat and mail links go: the desktop's handler, or the screen's own. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    /** Every rectangle of the panel for one unit. */
    struct Layout
    {
        explicit Layout (float unit);

        juce::Rectangle<int> discordButton, mailButton;
        juce::Rectangle<float> discordHeading, mailHeading, aboutHeading;
        juce::Rectangle<int> discordText, mailText, aboutText;
        juce::Point<int> copyright;
    };

    void panelButtonClicked (juce::Button&) override;
    void paintFace (juce::Graphics&, const juce::Button&, const juce::Drawable&) const;

    std::unique_ptr<juce::TextButton> mailButton;
    std::unique_ptr<juce::TextButton> discordButton;
    std::unique_ptr<juce::Drawable> discordIcon;
    std::unique_ptr<juce::Drawable> mailIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_support)
};
