#include "ui/TransparentButton.h"

std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner,
                                                         juce::Button::Listener& listener,
                                                         const juce::String& name)
{
    auto button = std::make_unique<juce::TextButton>();
    owner.addAndMakeVisible (*button);
    button->setName (name);
    button->setAlpha (0.0f);
    button->addListener (&listener);
    return button;
}
