#pragma once

#include <juce_graphics/juce_graphics.h>

/** The proportional grid every screen and panel is laid out on: positions and sizes are given
    in units of one hundredth of the screen width. Rectangles become integer bounds by rounding
    each of x, y, width and height to the nearest integer, a half going to the even neighbour. */
struct UnitGrid
{
    float unit;

    float operator() (float units) const noexcept { return units * unit; }

    juce::Rectangle<float> area (float x, float y, float w, float h) const noexcept
    {
        return { x * unit, y * unit, w * unit, h * unit };
    }

    juce::Rectangle<int> bounds (float x, float y, float w, float h) const noexcept
    {
        return area (x, y, w, h).toNearestInt();
    }
};
