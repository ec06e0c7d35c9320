#include "ui/CustomLookAndFeel.h"

#include "BinaryData.h"
#include "ui/FocusRing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    /** Makes a typeface from an embedded font file without the framework's list of system
        fonts: the first typeface it makes, from memory too, builds that list by opening every
        font file in the folders fontconfig names, which costs a start a second with many fonts
        installed. Every text here uses the embedded faces, so the framework is given a font
        path that is no folder, through its variable, for that moment only. */
    juce::Typeface::Ptr createEmbeddedTypeface (const void* data, int size)
    {
        static constexpr const char* variable = "JUCE_FONT_PATH";
        const auto* previous = std::getenv (variable);
        const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string> (previous)
                                                                      : std::nullopt;
        setenv (variable, "/dev/null", 1);
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        if (saved.has_value())
            setenv (variable, saved->c_str(), 1);
        else
            unsetenv (variable);

        return typeface;
    }
}

CustomLookAndFeel::CustomLookAndFeel()
    : regularTypeface (createEmbeddedTypeface (BinaryData::SFProRoundedRegular_otf, BinaryData::SFProRoundedRegular_otfSize)),
      semiboldTypeface (createEmbeddedTypeface (BinaryData::SFProRoundedSemibold_otf, BinaryData::SFProRoundedSemibold_otfSize))
{
    setColour (juce::PopupMenu::backgroundColourId, colorDark1);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colorHighlight1.withAlpha (0.5f));
    setColour (juce::PopupMenu::textColourId, colorLight1);
    setColour (juce::PopupMenu::highlightedTextColourId, colorLight1);
    setColour (juce::AlertWindow::backgroundColourId, colorDark1);
    setColour (juce::AlertWindow::textColourId, colorLight2);
    setColour (juce::PropertyComponent::labelTextColourId, colorHighlight1.withAlpha (0.5f));
    setColour (juce::ScrollBar::thumbColourId, colorLight2);
    setColour (juce::ResizableWindow::backgroundColourId, colorDark1);
    setColour (juce::TextEditor::backgroundColourId, colorDark1);
    setColour (juce::ListBox::backgroundColourId, colorDark1);
    setColour (juce::TextButton::buttonColourId, colorDark1);
    setColour (juce::Label::textColourId, colorLight1);

    // The framework caches resolved faces by name and style and never asks the look-and-feel
    // again: a font resolved before this theme existed would keep the stock face.
    juce::Typeface::clearTypefaceCache();
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    regularTypeface = nullptr;
    semiboldTypeface = nullptr;

    // Fonts resolved from now on belong to whatever look-and-feel follows.
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return regularTypeface;
}

juce::Typeface::Ptr CustomLookAndFeel::getFont (int weight) const
{
    return weight == semiboldWeight ? semiboldTypeface : regularTypeface;
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    return Fonts::make (30.0f).withExtraKerningFactor (0.1f);
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int, int, int, int, juce::ComboBox&)
{
    // A flat pill: no outline, arrow, focus ring or pressed look.
    g.setColour (colorDark2);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.5f * (float) height);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return Fonts::make (0.7f * (float) box.getHeight());
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label spans the whole box: there is no arrow to make room for.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}

std::unique_ptr<juce::FocusOutline> CustomLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    return FocusRing::createOutline();
}
