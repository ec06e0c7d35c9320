#include "panels/OverlayPanel.h"

#include "ui/Fonts.h"
#include "ui/KeyboardNavigation.h"
#include "ui/Palette.h"
#include "ui/TransparentButton.h"

OverlayPanel::OverlayPanel()
{
    closeButton = makeButton (closeButtonName);
    KeyboardNavigation::makeContainer (*this);
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::buttonClicked (juce::Button* button)
{
    if (button->getName() == closeButtonName)
        closePanel();
    else
        panelButtonClicked (*button);
}

bool OverlayPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape does what the X does, from the panel or from any control of it that leaves the key
    // unused.
    if (key == juce::KeyPress::escapeKey)
    {
        closePanel();
        return true;
    }

    return KeyboardNavigation::enterOnTab (*this, key);
}

void OverlayPanel::closePanel()
{
    // Only Tab gives a control the focus: the panel was closed from the keyboard.
    const auto controlHadFocus = hasKeyboardFocus (true) && ! hasKeyboardFocus (false);

    // Not deleted here: the screen holds the object until the same extras button is clicked again.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    if (controlHadFocus && returnFocusTo != nullptr && returnFocusTo->isShowing())
        returnFocusTo->grabKeyboardFocus();
}

std::unique_ptr<juce::TextButton> OverlayPanel::makeButton (const juce::String& name)
{
    return makeTransparentButton (*this, *this, name);
}

void OverlayPanel::paintFrame (juce::Graphics& g, const juce::String& title) const
{
    const auto u = grid();

    g.fillAll (colorDark1);

    if (title.isNotEmpty())
    {
        g.setColour (colorLight1);
        g.setFont (Fonts::make (u (4.0f)));
        g.drawSingleLineText (title, (int) u (4.0f), (int) u (6.0f), juce::Justification::left);
    }

    // The invisible button repaints its area when the mouse enters or leaves it, which repaints
    // the glyph beneath it.
    const auto ring = closeButton->getBounds().toFloat().reduced (u (2.0f));
    g.setColour (closeButton->isOver() ? colorLight2 : colorLight2.withAlpha (0.5f));
    g.drawEllipse (ring, u (0.25f));
    g.setFont (Fonts::make (u (3.0f)));
    g.drawText ("X", ring, juce::Justification::centred, true);
}

void OverlayPanel::layoutFrame()
{
    closeButton->setBounds (grid().bounds (88.0f, 1.5f, 8.0f, 8.0f));
}

juce::Rectangle<int> OverlayPanel::getContentArea() const noexcept
{
    return grid().bounds (4.0f, 12.0f, 92.0f, 80.0f);
}
