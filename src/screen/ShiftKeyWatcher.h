#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Reports the real state of Shift whenever the pointer enters a component (or any component
    inside it) and whenever its window gains keyboard focus.

    Modifier key changes reach a window only while it has the keyboard: a Shift released with
    the pointer elsewhere would otherwise still count as held when the user comes back. */
class ShiftKeyWatcher final : private juce::MouseListener,
                              private juce::FocusChangeListener
{
public:
    ShiftKeyWatcher (juce::Component& watched, std::function<void (bool isShiftDown)> onShiftState);
    ~ShiftKeyWatcher() override;

    /** Whether Shift is held right now, as the display server knows it; JUCE's own record of
        the last input event where there is no display to ask. */
    static bool isShiftDownNow();

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    juce::Component& watched;
    std::function<void (bool)> onShiftState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShiftKeyWatcher)
};
