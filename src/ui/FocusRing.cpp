/*
 * Sizes and paints the focus ring for the framework's FocusOutline. Properties gets the ring's
 * screen area from getBounds and stores the control's unit, so that drawOutline, which has only a
 * size, can pass that unit to paint.
 */
#include "ui/FocusRing.h"

#include "ui/Palette.h"
#include "ui/UnitGrid.h"

namespace
{
    // The unit is one hundredth of the parent's width, or of the control's own width when it has
    // no parent.
    float unitOf (const juce::Component& control)
    {
        const auto* parent = control.getParentComponent();
        return 0.01f * (float) (parent != nullptr ? parent->getWidth() : control.getWidth());
    }

    class Properties final : public juce::FocusOutline::OutlineWindowProperties
    {
    public:
        juce::Rectangle<int> getOutlineBounds (juce::Component& control) override
        {
            unit = unitOf (control);
            return FocusRing::getBounds (control);
        }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            FocusRing::paint (g, { (float) width, (float) height }, unit);
        }

    private:
        float unit = 1.0f;
    };
}

juce::Rectangle<int> FocusRing::getBounds (const juce::Component& control)
{
    const UnitGrid grid { unitOf (control) };
    // For a parent 500 wide, the unit is 5, so the bounds grow by 5 on each side and then round
    // outward to whole pixels.
    return control.getScreenBounds().toFloat().expanded (grid (gap + thickness)).getSmallestIntegerContainer();
}

void FocusRing::paint (juce::Graphics& g, juce::Rectangle<float> area, float unit)
{
    const UnitGrid grid { unit };
    // The line is at least one pixel thick and is inset by half its width, so the stroke stays
    // inside the area.
    const auto line = juce::jmax (1.0f, grid (thickness));

    g.setColour (colorLight1);
    g.drawRoundedRectangle (area.reduced (0.5f * line), grid (cornerSize + gap), line);
}

std::unique_ptr<juce::FocusOutline> FocusRing::createOutline()
{
    return std::make_unique<juce::FocusOutline> (std::make_unique<Properties>());
}
