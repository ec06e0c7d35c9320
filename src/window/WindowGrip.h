#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's corner grip, which resizes the window itself through its constrainer, as JUCE 7's
    corner does. JUCE 8's corner hands a drag of a top-level window to the window manager, which
    knows nothing of the square content area and gives it whatever shape the pointer draws. */
class WindowGrip final : public juce::ResizableCornerComponent
{
public:
    WindowGrip (juce::Component& window, juce::ComponentBoundsConstrainer& constrainer);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::Component& window;
    juce::ComponentBoundsConstrainer& constrainer;
    juce::Rectangle<int> boundsAtPress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowGrip)
};
