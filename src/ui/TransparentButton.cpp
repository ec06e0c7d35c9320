#include "ui/TransparentButton.h"

namespace
{
    /** A text button that Space and Return press the way the mouse does: down while the key is
        held, clicked when it is let go, cancelled when the focus goes first. */
    class KeyPressableButton final : public juce::TextButton
    {
    public:
        bool keyPressed (const juce::KeyPress& key) override
        {
            if (! isPressKey (key.getKeyCode()))
                return false;

            // Auto-repeat of a held key presses nothing more.
            if (heldKey == 0 && isEnabled())
            {
                heldKey = key.getKeyCode();
                setState (buttonDown);
            }

            return true;
        }

        bool keyStateChanged (bool isAnyKeyDown) override
        {
            if (heldKey == 0 || isAnyKeyDown || juce::KeyPress::isKeyCurrentlyDown (heldKey))
                return heldKey != 0;

            release();

            // Clicked with the keys held now: Shift+Return on INSTALL uninstalls.
            triggerClick();
            return true;
        }

        void focusLost (FocusChangeType cause) override
        {
            release();
            TextButton::focusLost (cause);
        }

    private:
        int heldKey = 0;

        static bool isPressKey (int keyCode) noexcept
        {
            return keyCode == juce::KeyPress::spaceKey || keyCode == juce::KeyPress::returnKey;
        }

        void release()
        {
            if (std::exchange (heldKey, 0) != 0)
                setState (isMouseOver() ? buttonOver : buttonNormal);
        }
    };
}

std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner,
                                                         juce::Button::Listener& listener,
                                                         const juce::String& name)
{
    std::unique_ptr<juce::TextButton> button = std::make_unique<KeyPressableButton>();
    owner.addAndMakeVisible (*button);
    button->setName (name);
    button->setAlpha (0.0f);
    button->setWantsKeyboardFocus (true);
    button->setMouseClickGrabsKeyboardFocus (false);
    button->setHasFocusOutline (true);
    button->addListener (&listener);
    return button;
}
