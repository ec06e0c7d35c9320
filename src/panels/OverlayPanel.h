#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/UnitGrid.h"

/** The frame that every overlay panel shares: the layout unit, the dark background with its
    title, the round close control "X" at the top right, and closing by leaving the parent.

    A panel covers the whole screen; the screen owns it, sets `unit` before giving it bounds and
    keeps the object after the panel has closed itself. */
class OverlayPanel : public juce::Component,
                     public juce::Button::Listener
{
public:
    ~OverlayPanel() override;

    /** "X" closes the panel; any other button goes to `panelButtonClicked`. */
    void buttonClicked (juce::Button*) override;

    /** Tab from the panel itself enters its controls; Escape closes it, as the X does. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Removes the panel from its parent. The object stays alive: its owner keeps it. */
    void closePanel();

    /** The layout unit, one hundredth of the screen width. Written by the screen before every
        layout; 9 until then. */
    float unit = 9.0f;

    /** Takes the keyboard focus back when the panel closes while one of its controls holds
        it, so that someone using the keyboard goes on where the panel was opened. */
    juce::Component::SafePointer<juce::Component> returnFocusTo;

    /** The component name of the close control. */
    static constexpr const char* closeButtonName = "X";

protected:
    OverlayPanel();

    UnitGrid grid() const noexcept { return { unit }; }

    /** A transparent button, named, listened to and shown: it only supplies the hit area and
        the hover and pressed states; the panel paints its look. */
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name);

    /** A click on one of the panel's own buttons, other than the close control. */
    virtual void panelButtonClicked (juce::Button&) {}

    /** Background, the title (none when empty) and the close glyph. */
    void paintFrame (juce::Graphics&, const juce::String& title) const;

    /** Places the close control. */
    void layoutFrame();

    /** Where the licence and changelog panels put their scrolling content. */
    juce::Rectangle<int> getContentArea() const noexcept;

    std::unique_ptr<juce::TextButton> closeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayPanel)
};
