#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tab and Shift+Tab through the controls of the screen and of an open panel.

    The screen and each panel take the keyboard focus themselves, where it shows no ring, and
    keep Tab among their own controls; the first Tab from there enters them. */
namespace KeyboardNavigation
{
    /** Makes `container` take the focus itself (and on a click on its background) and keep
        Tab inside it. */
    void makeContainer (juce::Component& container);

    /** Tab or Shift+Tab while `container` itself holds the focus: its first or last control
        takes it. True when the key was used. */
    bool enterOnTab (juce::Component& container, const juce::KeyPress&);

    /** The first control of `container` takes the focus, as after Tab. */
    void focusFirstControl (juce::Component& container);
}
