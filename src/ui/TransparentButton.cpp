#include "ui/TransparentButton.h"

#include <optional>
#include <utility>

namespace
{
    /** A text button that Space and Return press the way the mouse does: down while the key is
        held, clicked when it is let go (with the modifier keys held when it went down),
        cancelled when the focus goes first. */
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
                keysAtPress = key.getModifiers();
                setState (buttonDown);
            }

            return true;
        }

        bool keyStateChanged (bool isAnyKeyDown) override
        {
            if (heldKey == 0 || isAnyKeyDown || juce::KeyPress::isKeyCurrentlyDown (heldKey))
                return heldKey != 0;

            release();

            // Clicked with the keys held when it went down: Shift+Return on INSTALL uninstalls,
            // whichever of the two is let go first.
            clickKeys = keysAtPress;
            triggerClick();
            return true;
        }

        void handleCommandMessage (int commandId) override
        {
            // The posted click acts with those keys, not with whatever input came in between.
            const juce::ScopedValueSetter<juce::ModifierKeys> keys (juce::ModifierKeys::currentModifiers,
                                                                    std::exchange (clickKeys, {}).value_or (juce::ModifierKeys::currentModifiers));
            TextButton::handleCommandMessage (commandId);
        }

        void focusLost (FocusChangeType cause) override
        {
            release();
            TextButton::focusLost (cause);
        }

    private:
        int heldKey = 0;
        juce::ModifierKeys keysAtPress;
        std::optional<juce::ModifierKeys> clickKeys;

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
