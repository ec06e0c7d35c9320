#include "ui/FocusFollower.h"

FocusFollower::FocusFollower (juce::Component& c, std::function<void (juce::Component*)> callback)
    : container (c), onChange (std::move (callback))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusFollower::~FocusFollower()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusFollower::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* control = focusedComponent != nullptr && focusedComponent->getParentComponent() == &container
                        ? focusedComponent : nullptr;

    // Reports come for every focus change anywhere; only a change among the controls counts.
    if (control == focused.getComponent())
        return;

    focused = control;
    onChange (control);
}
