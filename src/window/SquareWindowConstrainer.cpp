#include "window/SquareWindowConstrainer.h"

#include "window/X11Desktop.h"
#include "window/X11RoundTrip.h"

namespace
{
    int chooseSide (juce::Rectangle<int> target, SquareWindowConstrainer::Edges moving)
    {
        const auto vertical = moving.top || moving.bottom;
        const auto horizontal = moving.left || moving.right;

        if (vertical && horizontal)
            return juce::jmax (target.getWidth(), target.getHeight());

        if (vertical)
            return target.getHeight();

        if (horizontal)
            return target.getWidth();

        return juce::jmin (target.getWidth(), target.getHeight());
    }

    /** The sides a square content area may take: readable, and inside the usable area with the
        frame around it; fitting on the desktop wins over readability. */
    juce::Range<int> sideRange (const juce::BorderSize<int>& frame, juce::Rectangle<int> usable)
    {
        const auto room = frame.subtractedFrom (usable);
        const auto largest = juce::jmax (1, juce::jmin (room.getWidth(), room.getHeight()));
        return { juce::jmin (SquareWindowConstrainer::readableSide, largest), largest };
    }
}

SquareWindowConstrainer::SquareWindowConstrainer (juce::Component& w) : window (w)
{
    setFixedAspectRatio (1.0);
    setMinimumSize (readableSide, readableSide);
}

juce::Rectangle<int> SquareWindowConstrainer::constrain (juce::Rectangle<int> target, Edges moving, Growth growth,
                                                         const juce::BorderSize<int>& frame,
                                                         juce::Rectangle<int> usable)
{
    const auto room = frame.subtractedFrom (usable);
    const auto sides = sideRange (frame, usable);

    // The corner opposite the moving edges stays where it is; a size from outside keeps the
    // top-left corner.
    const auto anchorX = moving.left ? target.getRight() : target.getX();
    const auto anchorY = moving.top ? target.getBottom() : target.getY();

    // The window grows only as far as the usable area's edges it runs into (a frame dragged
    // past the screen's edge); one whose corner is off the usable area altogether takes the
    // size asked for, as far as the area holds it...
    const auto roomX = moving.left ? anchorX - room.getX() : room.getRight() - anchorX;
    const auto roomY = moving.top ? anchorY - room.getY() : room.getBottom() - anchorY;
    const auto limit = growth == Growth::toEdges && room.contains (anchorX, anchorY)
                           ? juce::jmin (sides.getEnd(), juce::jmax (sides.getStart(), juce::jmin (roomX, roomY)))
                           : sides.getEnd();

    const auto side = juce::jlimit (sides.getStart(), limit, chooseSide (target, moving));
    const juce::Rectangle<int> square (moving.left ? anchorX - side : anchorX,
                                       moving.top ? anchorY - side : anchorY, side, side);

    // ...and moves to lie inside it.
    return square.constrainedWithin (room);
}

juce::Rectangle<int> SquareWindowConstrainer::initialBounds (int side, juce::Rectangle<int> usable)
{
    const auto room = usable.reduced (frameAllowance);
    const auto fitted = juce::jlimit (1, juce::jmax (1, juce::jmin (room.getWidth(), room.getHeight())), side);

    return usable.withSizeKeepingCentre (fitted, fitted);
}

juce::Rectangle<int> SquareWindowConstrainer::largest (const juce::BorderSize<int>& frame, juce::Rectangle<int> usable)
{
    const auto side = sideRange (frame, usable).getEnd();
    return frame.subtractedFrom (usable).withSizeKeepingCentre (side, side);
}

juce::Rectangle<int> SquareWindowConstrainer::largest()
{
    return largest (getFrame(), X11Desktop::getUsableAreaFor (window.getBounds()));
}

juce::Rectangle<int> SquareWindowConstrainer::constrain (juce::Rectangle<int> target, Edges moving)
{
    fitMinimumTo (target);

    const auto fromOutside = ! (moving.top || moving.left || moving.bottom || moving.right);

    // JUCE asks the server for the pointer's buttons.
    const auto buttonHeld = []
    {
        const X11RoundTrip roundTrip;
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };
    const auto growth = fromOutside && ! buttonHeld() ? Growth::toAreaSize : Growth::toEdges;

    return constrain (target, moving, growth, getFrame(), X11Desktop::getUsableAreaFor (target));
}

void SquareWindowConstrainer::fitMinimumTo (juce::Rectangle<int> bounds)
{
    // The window manager hears the minimum through the window's size hints.
    const auto smallest = sideRange (getFrame(), X11Desktop::getUsableAreaFor (bounds)).getStart();
    setMinimumSize (smallest, smallest);
}

void SquareWindowConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                           const juce::Rectangle<int>&, bool isStretchingTop,
                                           bool isStretchingLeft, bool isStretchingBottom,
                                           bool isStretchingRight)
{
    // JUCE hands over the bounds with the frame added; the square is the content area's.
    const auto frame = getFrame();
    const auto content = constrain (frame.subtractedFrom (bounds),
                                    { isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight });
    bounds = frame.addedTo (content);
}

juce::BorderSize<int> SquareWindowConstrainer::getFrame() const
{
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;

    return {};
}
