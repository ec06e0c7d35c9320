#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The ring around the control that holds the keyboard focus: a light rounded outline a little
    outside the control, sized in units of its panel or screen (one hundredth of the parent's
    width), drawn over the parent by a component of the framework's focus outline. */
namespace FocusRing
{
    /** Gap between the control and the ring, and the ring's thickness, in units. */
    constexpr float gap = 0.6f, thickness = 0.4f, cornerSize = 1.0f;

    /** The ring's outer bounds for a control, in screen coordinates. */
    juce::Rectangle<int> getBounds (const juce::Component& control);

    /** Paints the ring filling a component of that size, for a control in a parent of that width. */
    void paint (juce::Graphics&, juce::Rectangle<float> area, float unit);

    /** What the look-and-feel hands the framework for a control that shows the ring. */
    std::unique_ptr<juce::FocusOutline> createOutline();
}
