#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Every clickable element is an invisible button: it supplies the hit area, the hover and
    pressed states and a component name; its owner paints the look. This makes one, shown as a
    child of `owner` and listened to by `listener`.

    The button takes the keyboard focus by Tab alone, never by a click, so that the ring which
    marks it appears only for someone using the keyboard. Space or Return, held while it has
    the focus, press it; letting go clicks it with the keys held then. */
std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner,
                                                         juce::Button::Listener& listener,
                                                         const juce::String& name);
