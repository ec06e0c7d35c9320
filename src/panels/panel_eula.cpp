#include "panels/panel_eula.h"

#include "ui/Palette.h"

panel_eula::panel_eula (juce::String licenceText)
{
    editor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    addAndMakeVisible (*editor);
    editor->setMultiLine (true, true);
    editor->setText (licenceText, true);
    editor->applyColourToAllText (colorLight2, true);

    // The field sits on the panel's own background; a border would only frame the text.
    editor->setColour (juce::TextEditor::outlineColourId, colorDark1);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, colorDark1);

    // A Tab stop, ringed like every other; Escape goes on to the panel, which closes.
    editor->setHasFocusOutline (true);
    editor->setEscapeAndReturnKeysConsumed (false);
}

panel_eula::~panel_eula() = default;

void panel_eula::paint (juce::Graphics& g)
{
    paintFrame (g, "LICENSE AGREEMENT");
}

void panel_eula::resized()
{
    editor->setBounds (getContentArea());
    layoutFrame();
}
