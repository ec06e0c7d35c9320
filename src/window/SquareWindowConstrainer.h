#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a window's content area square and within the desktop's usable area.

    JUCE's own fixed aspect ratio applies to the window's outer bounds, title bar included, so
    with the desktop's title bar it would make the frame square and the content not. This one
    squares the content area, keeps it between a readable size and the largest square the
    usable area holds with the frame around it, and stops a corner drag at the usable area's
    edges. */
class SquareWindowConstrainer final : public juce::ComponentBoundsConstrainer
{
public:
    /** The smallest side at which every text stays readable: the smallest ones are 2 hundredths
        of the side high, which is 10 pixels here. */
    static constexpr int readableSide = 500;

    /** What a title bar and borders take before the window manager has said (logical pixels):
        kept free above and below the first window so that its title bar is on screen. */
    static constexpr int frameAllowance = 40;

    /** Which edges a resize moves; none for a size that comes from outside (the window manager). */
    struct Edges
    {
        bool top = false, left = false, bottom = false, right = false;
    };

    /** How far a square may grow: to the usable area's edges it runs into (a drag of the grip or
        of the window manager's frame), or to the area's own size, moving onto it (a size another
        program asks for, or the window manager's own placement). */
    enum class Growth { toEdges, toAreaSize };

    explicit SquareWindowConstrainer (juce::Component& window);

    /** The square content bounds for `target`, given the frame around the content and the usable
        area of the desktop (all in the same screen coordinates). A drag of a side takes that
        side's length, a corner drag the longer one; a size from outside becomes the largest
        square it holds. With Growth::toEdges growing stops at the usable area's edges, except for
        a window whose anchored corner lies off the area: that one, like any with
        Growth::toAreaSize, keeps the side it asked for as far as the area holds it. The result
        lies within the usable area with its frame. */
    static juce::Rectangle<int> constrain (juce::Rectangle<int> target, Edges moving, Growth growth,
                                           const juce::BorderSize<int>& frame, juce::Rectangle<int> usable);

    /** The first window: `side` or less so that it fits the usable area with room for a frame,
        centred in that area. */
    static juce::Rectangle<int> initialBounds (int side, juce::Rectangle<int> usable);

    /** The largest square content bounds the usable area holds with the frame around them,
        centred in it: where a maximised window goes. */
    static juce::Rectangle<int> largest (const juce::BorderSize<int>& frame, juce::Rectangle<int> usable);

    /** constrain() with this window's frame and the usable area of the monitor `target` is on. A
        size from outside while a mouse button is held is the user dragging the window manager's
        frame, which grows to the edges as the grip does; any other is given as far as the area
        holds it. */
    juce::Rectangle<int> constrain (juce::Rectangle<int> target, Edges moving);

    /** Lowers the minimum size to what the monitor holding `bounds` has room for. */
    void fitMinimumTo (juce::Rectangle<int> bounds);

    /** largest() for this window's frame and the usable area of its monitor now. */
    juce::Rectangle<int> largest();

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    juce::Component& window;

    juce::BorderSize<int> getFrame() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquareWindowConstrainer)
};
