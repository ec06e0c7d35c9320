#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Tells its owner which of a container's own controls holds the keyboard focus whenever that
    changes: the control, or nullptr once the focus has gone anywhere else (the container
    itself, a panel, another window). The framework reports focus changes a moment after they
    happen, so a quick series of Tabs may be told as its last step only. */
class FocusFollower final : private juce::FocusChangeListener
{
public:
    FocusFollower (juce::Component& container, std::function<void (juce::Component*)> onChange);
    ~FocusFollower() override;

private:
    juce::Component& container;
    std::function<void (juce::Component*)> onChange;
    juce::Component::SafePointer<juce::Component> focused;

    void globalFocusChanged (juce::Component* focusedComponent) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusFollower)
};
