#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Every clickable element is an invisible button: it supplies the hit area, the hover and
    pressed states and a component name; its owner paints the look. This makes one, shown as a
    child of `owner` and listened to by `listener`. */
std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner,
                                                         juce::Button::Listener& listener,
                                                         const juce::String& name);
