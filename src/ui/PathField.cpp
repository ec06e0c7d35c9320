/*
 * Sets up a text editor for a folder path and handles its keys: Return hands edited text to
 * onReturn and turns it orange when refused, while Escape and losing the focus put back
 * folderText. isEdited compares the shown text with folderText, so the held folder must be changed
 * through setFolderText. Any typed change clears the orange through onTextChange.
 */
#include "ui/PathField.h"

#include "ui/Palette.h"

PathField::PathField()
{
    setColour (juce::TextEditor::backgroundColourId, colorDark2);
    setColour (juce::TextEditor::outlineColourId, colorLight2.withAlpha (0.3f));
    setColour (juce::TextEditor::focusedOutlineColourId, colorLight2.withAlpha (0.3f));
    setColour (juce::TextEditor::textColourId, colorLight2);
    setColour (juce::TextEditor::highlightColourId, colorLight2.withAlpha (0.3f));
    setColour (juce::TextEditor::highlightedTextColourId, colorLight1);
    setColour (juce::CaretComponent::caretColourId, colorLight1);

    // A Tab stop like every other control, with the same ring; Tab itself moves on.
    setHasFocusOutline (true);
    setSelectAllWhenFocused (true);
    onTextChange = [this] { showAsRefused (false); };
}

void PathField::setFolderText (const juce::String& path)
{
    folderText = path;
    setText (path, juce::dontSendNotification);
    // setText with dontSendNotification does not reach onTextChange, so the orange is cleared
    // here.
    showAsRefused (false);
}

bool PathField::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        // Only what is typed is offered: Return on an unedited field chooses nothing.
        if (isEdited())
            showAsRefused (onReturn == nullptr || ! onReturn (getText()));

        // Return is used up even when nothing was edited, so it never reaches the parent.
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (! isEdited())
            return false;

        setFolderText (folderText);
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void PathField::focusLost (FocusChangeType cause)
{
    if (isEdited())
        setFolderText (folderText);

    juce::TextEditor::focusLost (cause);
}

void PathField::showAsRefused (bool refused)
{
    // The true argument also makes this the colour of newly typed text, until the next edit resets
    // it.
    applyColourToAllText (refused ? colorHighlight4 : colorLight2, true);
}
