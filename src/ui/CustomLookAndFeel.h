#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's theme: the embedded typeface for all text, the palette in the framework's
    colour slots, and combo boxes drawn as flat pills. */
class CustomLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** The palette's ring around the control that holds the keyboard focus. */
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;

    /** Weight selectors of `getFont`. */
    static constexpr int regularWeight = 0, semiboldWeight = 1;

    /** The semibold typeface for `semiboldWeight`, the regular one for any other selector. */
    juce::Typeface::Ptr getFont (int weight) const;

private:
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr semiboldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
