#include "ui/CustomLookAndFeel.h"

#include "BinaryData.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

CustomLookAndFeel::CustomLookAndFeel()
    : regularTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::SFProRoundedRegular_otf,
                                                                (size_t) BinaryData::SFProRoundedRegular_otfSize)),
      semiboldTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::SFProRoundedSemibold_otf,
                                                                 (size_t) BinaryData::SFProRoundedSemibold_otfSize))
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
