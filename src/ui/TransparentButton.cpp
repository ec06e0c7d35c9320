#include "ui/TransparentButton.h"

std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner,
                                                         juce::Button::Listener& listener,
                                                         const juce::String& name)
{
    auto button = std::make_unique<juce::TextButton>();
    owner.addAndMakeVisible (*button);
    button->setName (name);
    button->setAlpha (0.0f);

    // Nothing shows which invisible button holds the keyboard focus, so none may take it:
    // otherwise Return would click whichever was clicked last.
    button->setWantsKeyboardFocus (false);
    button->setMouseClickGrabsKeyboardFocus (false);
    button->addListener (&listener);
    return button;
}
