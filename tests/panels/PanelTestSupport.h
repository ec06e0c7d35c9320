#pragma once

// Shared by the panel tests: synchronous clicks, finding buttons by name, painting into an
// image and a throw-away folder.

#include <juce_gui_basics/juce_gui_basics.h>

#include "TemporaryFolder.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"

/** The change log panel's parts, for checking its layout. */
struct panel_changelog::TestAccess
{
    const panel_changelog& panel;

    const ChangelogContent& getContent() const                                { return *panel.content; }
    const juce::Viewport& getViewport() const                                 { return *panel.viewport; }
    const std::vector<ChangelogContent::LaidBlock>& getLaidBlocks() const     { return panel.content->laid; }
};

/** The licence panel's text field. */
struct panel_eula::TestAccess
{
    const panel_eula& panel;

    const juce::TextEditor& getEditor() const { return *panel.editor; }
};

namespace panel_test
{
    /** Presses and releases the mouse on the button, as a user would; the click is delivered
        before this returns (a triggerClick() would wait for the message loop). */
    inline void click (juce::Button& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &button, &button, now, centre, now, 1, false);

        auto& component = static_cast<juce::Component&> (button);
        component.mouseDown (event);
        component.mouseUp (event);
    }

    /** The direct child button with this component name, or null. */
    inline juce::Button* findButton (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == name)
                return button;

        return nullptr;
    }

    /** The component and its children as they appear on screen. */
    inline juce::Image paintToImage (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** True when every channel differs by at most the tolerance. */
    inline bool isCloseTo (juce::Colour actual, juce::Colour expected, int tolerance = 4)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
            && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
    }
}
