/*
 * Lets a screen or panel that holds the focus itself pass it to its first or last control on Tab.
 * makeContainer sets up the container, and enterOnTab returns false for any key it leaves to the
 * caller.
 */
#include "ui/KeyboardNavigation.h"

namespace
{
    void focusEnd (juce::Component& container, bool first)
    {
        // Uses the traverser's order, so front and back are where Tab and Shift+Tab lead; an empty
        // container keeps the focus.
        const auto controls = juce::KeyboardFocusTraverser().getAllComponents (&container);

        if (! controls.empty())
            (first ? controls.front() : controls.back())->grabKeyboardFocus();
    }
}

void KeyboardNavigation::makeContainer (juce::Component& container)
{
    container.setWantsKeyboardFocus (true);
    container.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

bool KeyboardNavigation::enterOnTab (juce::Component& container, const juce::KeyPress& key)
{
    // hasKeyboardFocus(false) is true only for the container itself, so Tab among its controls
    // proceeds as normal.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! container.hasKeyboardFocus (false))
        return false;

    const auto mods = key.getModifiers();

    if (mods.isCommandDown() || mods.isAltDown())
        return false;

    focusEnd (container, ! mods.isShiftDown());
    return true;
}

void KeyboardNavigation::focusFirstControl (juce::Component& container)
{
    focusEnd (container, true);
}
