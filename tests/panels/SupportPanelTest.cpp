/*
 * Tests the support panel's mail link, the percent-encoding of the system text it carries, the
 * grid position of each button at unit 6, and the face colour painted for each button state.
 * Buttons are found by name through the test support helpers. Faces are checked by painting the
 * whole panel to an image and sampling one pixel.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "ProductInfo.h"
#include "panels/panel_support.h"
#include "ui/Palette.h"

TEST (SupportPanel, MailLinkNamesProductAndSystem)
{
    // The empty device still gives its own "Device: " line with nothing after it, and the comma,
    // spaces and @ of the CPU text are encoded while the parentheses stay.
    const auto link = panel_support::buildMailLink ("QM-505", "1.0.0", "Linux", "", "Intel(R) Core, i7 @ 2.6GHz");

    // Subject and body are separate query parameters; each body line ends in %0A, and a blank line
    // (%0A%0A) parts the system lines from the prompt for the problem.
    EXPECT_EQ (link, "mailto:" + juce::String (ProductInfo::supportMailbox)
                     + "?subject=QM-505%20help"
                     + "&body=Product%3A%20QM-505%201.0.0%0A"
                       "Operating%20System%3A%20Linux%0A"
                       "Device%3A%20%0A"
                       "CPU%3A%20Intel(R)%20Core%2C%20i7%20%40%202.6GHz%0A"
                       "%0A"
                       "Your%20problem%2C%20and%20the%20steps%20to%20recreate%20it%2C%20if%20possible%3A%0A");
}

TEST (SupportPanel, MailLinkKeepsOnlyUnreservedBytesAndParentheses)
{
    // Each case goes into the CPU field, the last before the blank line, so the check can anchor
    // on "CPU: " before it and %0A%0A after it. Escapes use upper-case hex, and é yields two
    // escapes, one per UTF-8 byte.
    const struct { const char* cpu; const char* encoded; } cases[] {
        { "aZ09_-.~()",   "aZ09_-.~()" },
        { "a b",          "a%20b" },
        { ",@&=+/?#%",    "%2C%40%26%3D%2B%2F%3F%23%25" },
        { "*!'$;:",       "%2A%21%27%24%3B%3A" },
        { "\t\r\"",       "%09%0D%22" },
        { "caf\xc3\xa9",  "caf%C3%A9" },
    };

    for (const auto& c : cases)
    {
        // CharPointer_UTF8 makes the string read the multibyte case as UTF-8, so its two bytes
        // reach the encoder unchanged.
        const auto link = panel_support::buildMailLink ("QM-505", "1.0.0", "Linux", "PC", juce::CharPointer_UTF8 (c.cpu));
        EXPECT_TRUE (link.contains ("CPU%3A%20" + juce::String (c.encoded) + "%0A%0A")) << c.cpu << " in " << link;
    }
}

TEST (SupportPanel, ButtonsSitOnTheGridAtUnitSix)
{
    panel_support panel;
    EXPECT_TRUE (panel.productName.isEmpty());
    EXPECT_TRUE (panel.productVersion.isEmpty());

    // The expected bounds are whole or half units of 6: DISCORD sits at 10 by 15 units and is 10
    // units square, MAIL is 20 units lower (210), and X is 8 units square at 600 - 12 units = 528
    // across, 1.5 units = 9 down.
    panel.unit = 6.0f;
    panel.setBounds (0, 0, 600, 600);

    const struct { const char* name; juce::Rectangle<int> bounds; } cases[] {
        { "X",       { 528, 9, 48, 48 } },
        { "DISCORD", { 60, 90, 60, 60 } },
        { "MAIL",    { 60, 210, 60, 60 } },
    };

    for (const auto& c : cases)
    {
        auto* button = panel_test::findButton (panel, c.name);
        ASSERT_NE (button, nullptr) << c.name;
        EXPECT_EQ (button->getBounds(), c.bounds) << c.name;
        // Each button is expected at alpha 0, so any face in a painted image comes from the
        // panel's own painting, as the next test checks.
        EXPECT_EQ (button->getAlpha(), 0.0f) << c.name;
    }
}

TEST (SupportPanel, ButtonFacesFollowTheButtonState)
{
    panel_support panel;
    panel.unit = 6.0f;
    panel.setBounds (0, 0, 600, 600);

    // Normal and hover blend colorLight2 over colorDark1 at 50% and 75% alpha; pressed is
    // colorHighlight1.
    const struct { juce::Button::ButtonState state; juce::Colour face; } states[] {
        { juce::Button::buttonNormal, colorDark1.overlaidWith (colorLight2.withAlpha (0.5f)) },
        { juce::Button::buttonOver,   colorDark1.overlaidWith (colorLight2.withAlpha (0.75f)) },
        { juce::Button::buttonDown,   colorHighlight1 },
    };

    // A point of each face between its left edge and its icon.
    const struct { const char* name; juce::Point<int> facePoint; } buttons[] {
        { "DISCORD", { 64, 120 } },
        { "MAIL",    { 64, 240 } },
    };

    for (const auto& b : buttons)
    {
        auto* button = panel_test::findButton (panel, b.name);
        ASSERT_NE (button, nullptr);

        for (const auto& s : states)
        {
            button->setState (s.state);
            // The panel is painted again after each state change, and isCloseTo allows for
            // rounding in the blended colours.
            const auto pixel = panel_test::paintToImage (panel).getPixelAt (b.facePoint.x, b.facePoint.y);
            EXPECT_TRUE (panel_test::isCloseTo (pixel, s.face)) << b.name << " state " << s.state << ": " << pixel.toDisplayString (true);
        }

        // Back to normal, so the next button's pass paints this one in its usual face.
        button->setState (juce::Button::buttonNormal);
    }
}
