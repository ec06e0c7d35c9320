/*
 * Resizes the window through its constrainer on a bottom-right drag: the press records the bounds,
 * each drag adds the pointer's offset to them, and the release ends the resize.
 */
#include "window/WindowGrip.h"

WindowGrip::WindowGrip (juce::Component& w, juce::ComponentBoundsConstrainer& c)
    : ResizableCornerComponent (&w, &c), window (w), constrainer (c)
{
}

void WindowGrip::mouseDown (const juce::MouseEvent&)
{
    boundsAtPress = window.getBounds();
    constrainer.resizeStart();
}

void WindowGrip::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the bounds at press, not the current ones, so clamped steps do not pile up.
    const auto target = boundsAtPress.withSize (boundsAtPress.getWidth() + e.getDistanceFromDragStartX(),
                                                boundsAtPress.getHeight() + e.getDistanceFromDragStartY());
    constrainer.setBoundsForComponent (&window, target, false, false, true, true);
}

void WindowGrip::mouseUp (const juce::MouseEvent&)
{
    constrainer.resizeEnd();
}
