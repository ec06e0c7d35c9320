/*
 * Tests the CustomLookAndFeel theme: which typeface each font resolves to, the popup-menu font,
 * which colours it sets and which it leaves alone, and how a ComboBox is laid out and drawn. The
 * ThemeTest fixture builds the theme and installs it as the framework's default look-and-feel
 * before each test body, then destroys it afterwards. Fonts resolved and components created inside
 * a test therefore see the theme. The parameterised suites reuse that fixture and name each case
 * from its label. The plain TEST cases build their own theme to check fonts resolved before the
 * theme exists and after it is gone.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CustomLookAndFeel.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
    /** The theme, registered as the default look-and-feel the way the screen registers it. */
    class ThemeTest : public ::testing::Test
    {
    protected:
        // Installs the theme before any test body runs, so ComboBoxes built in a test and fonts
        // resolved through the framework pick it up; the member initialiser has already created
        // the theme by this point.
        ThemeTest()  { juce::LookAndFeel::setDefaultLookAndFeel (theme.get()); }
        // DestroyedThemeLeavesTheStockLookAndFeel expects a stock LookAndFeel_V4 to become the
        // default once a registered theme is destroyed.
        ~ThemeTest() override { theme.reset(); }

        // A fresh theme for every test; tests reach it through theme-> and compare the typeface
        // pointers it hands out.
        std::unique_ptr<CustomLookAndFeel> theme = std::make_unique<CustomLookAndFeel>();
    };

    //==============================================================================
    struct WeightCase
    {
        // Used by PrintTo and by the name generator below as the test-name suffix.
        const char* label;
        // Passed straight to getFont; the values 2 and -1 check what a selector other than 0 or 1
        // yields.
        int selector;
        // True when the selector must give the very face object getFont (1) gives, false when it
        // must give getFont (0)'s.
        bool semibold;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const WeightCase& c, std::ostream* os) { *os << c.label; }

    class ThemeFontWeight : public ThemeTest, public ::testing::WithParamInterface<WeightCase> {};

    TEST_P (ThemeFontWeight, OnlySelectorOneGivesTheSemiboldFace)
    {
        // Compares typeface objects by pointer, not by name or style, so a case passes only when
        // both calls return the same face; with the cases below, 2 and -1 fall back to the regular
        // face.
        const auto expected = GetParam().semibold ? theme->getFont (1) : theme->getFont (0);
        EXPECT_EQ (theme->getFont (GetParam().selector).get(), expected.get());
    }

    // Each label becomes the test-name suffix, e.g. .../MinusOne; googletest rejects empty,
    // duplicate or non-identifier names, hence MinusOne rather than -1.
    INSTANTIATE_TEST_SUITE_P (Theme, ThemeFontWeight, ::testing::Values (
        WeightCase { "One", 1, true }, WeightCase { "Zero", 0, false },
        WeightCase { "Two", 2, false }, WeightCase { "MinusOne", -1, false }),
        [] (const auto& param) { return std::string (param.param.label); });

    TEST_F (ThemeTest, RegularAndSemiboldAreTheTwoEmbeddedFaces)
    {
        const auto regular = theme->getFont (0);
        const auto semibold = theme->getFont (1);

        // ASSERT ends the test here, before a null face would be dereferenced below.
        ASSERT_NE (regular, nullptr);
        ASSERT_NE (semibold, nullptr);
        EXPECT_NE (regular.get(), semibold.get());
        // One family, two styles; the semibold style only has to contain "bold" in any case, and
        // its actual text is printed on failure.
        EXPECT_EQ (regular->getName(), semibold->getName());
        EXPECT_EQ (regular->getStyle(), "Regular");
        EXPECT_TRUE (semibold->getStyle().containsIgnoreCase ("bold")) << semibold->getStyle();
    }

    TEST_F (ThemeTest, EveryFontResolvesToTheRegularFace)
    {
        // Bold, bold italic and another family name at several sizes: none of these requests may
        // pull in a different face.
        const juce::Font fonts[] { Fonts::make (20.0f, juce::Font::bold),
                                   Fonts::make (7.5f, juce::Font::bold | juce::Font::italic),
                                   Fonts::make ("Serif", 40.0f, juce::Font::plain) };

        for (const auto& font : fonts)
        {
            // First through the theme's own override, then through a copy of the Font, which
            // resolves via the framework and so via the default look-and-feel; both must give the
            // regular face object.
            EXPECT_EQ (theme->getTypefaceForFont (font).get(), theme->getFont (0).get());
            EXPECT_EQ (juce::Font (font).getTypefacePtr().get(), theme->getFont (0).get());
        }
    }

    // No fixture: the first bold font resolves while no theme is installed, which puts the stock
    // face in the framework's typeface cache.
    TEST (Theme, FontsResolvedBeforeTheThemeDoNotKeepTheStockFace)
    {
        // The framework caches resolved faces by name and style; a bold font drawn before the
        // theme existed must not keep the stock face once the theme is the default.
        Fonts::make (15.0f, juce::Font::bold).getTypefacePtr();

        CustomLookAndFeel theme;
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);

        // Same size and style as the font resolved earlier, yet it must now come back as the
        // theme's regular face.
        EXPECT_EQ (Fonts::make (15.0f, juce::Font::bold).getTypefacePtr().get(), theme.getFont (0).get());
    }

    TEST (Theme, DestroyedThemeLeavesTheStockLookAndFeel)
    {
        // Keeps the theme's face alive so the pointer compared at the end still names that object
        // after the theme is gone.
        juce::Typeface::Ptr ours;

        {
            CustomLookAndFeel theme;
            juce::LookAndFeel::setDefaultLookAndFeel (&theme);
            ours = theme.getFont (0);
            // Resolves a bold font while the theme is default, so the cache holds the theme's face
            // when the scope closes.
            Fonts::make (12.0f, juce::Font::bold).getTypefacePtr();
        }

        // The theme died at the closing brace; the default must now be a stock LookAndFeel_V4
        // without the theme's window colour or its cached face.
        auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&fallback), nullptr);
        EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&fallback), nullptr);
        EXPECT_NE (fallback.findColour (juce::ResizableWindow::backgroundColourId), colorDark1);
        EXPECT_NE (Fonts::make (12.0f, juce::Font::bold).getTypefacePtr().get(), ours.get());
    }

    TEST_F (ThemeTest, PopupMenuFont)
    {
        // Fixed metrics: 30 pixels high, a tenth of extra kerning, no horizontal squeeze, plain
        // style.
        const auto font = theme->getPopupMenuFont();

        EXPECT_FLOAT_EQ (font.getHeight(), 30.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }

    //==============================================================================
    struct SlotCase
    {
        const char* label;
        // Held as int so ColourIds of several component classes fit one field.
        int colourId;
        // The expected colour as 0xAARRGGBB, matched exactly against getARGB().
        juce::uint32 argb;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const SlotCase& c, std::ostream* os) { *os << c.label; }

    class ThemeColourSlot : public ThemeTest, public ::testing::WithParamInterface<SlotCase> {};

    TEST_P (ThemeColourSlot, FollowsThePalette)
    {
        // Asks the theme itself, not a component, so only colours the theme sets on itself are
        // checked.
        EXPECT_EQ (theme->findColour (GetParam().colourId).getARGB(), GetParam().argb);
    }

    // Thirteen slots. The two entries with alpha 0x80 share their colour bits with colorHighlight1
    // in the palette test below, at the half alpha that test checks.
    INSTANTIATE_TEST_SUITE_P (Theme, ThemeColourSlot, ::testing::Values (
        SlotCase { "PopupMenuBackground",            juce::PopupMenu::backgroundColourId,                 0xff111111 },
        SlotCase { "PopupMenuHighlightedBackground", juce::PopupMenu::highlightedBackgroundColourId,      0x8086cf7a },
        SlotCase { "PopupMenuText",                  juce::PopupMenu::textColourId,                       0xfff5f5f5 },
        SlotCase { "PopupMenuHighlightedText",       juce::PopupMenu::highlightedTextColourId,            0xfff5f5f5 },
        SlotCase { "AlertWindowBackground",          juce::AlertWindow::backgroundColourId,               0xff111111 },
        SlotCase { "AlertWindowText",                juce::AlertWindow::textColourId,                     0xffaaa6a6 },
        SlotCase { "PropertyLabelText",              juce::PropertyComponent::labelTextColourId,          0x8086cf7a },
        SlotCase { "ScrollBarThumb",                 juce::ScrollBar::thumbColourId,                      0xffaaa6a6 },
        SlotCase { "WindowBackground",               juce::ResizableWindow::backgroundColourId,           0xff111111 },
        SlotCase { "TextEditorBackground",           juce::TextEditor::backgroundColourId,                0xff111111 },
        SlotCase { "ListBoxBackground",              juce::ListBox::backgroundColourId,                   0xff111111 },
        SlotCase { "TextButton",                     juce::TextButton::buttonColourId,                    0xff111111 },
        SlotCase { "LabelText",                      juce::Label::textColourId,                           0xfff5f5f5 }),
        [] (const auto& param) { return std::string (param.param.label); });

    TEST (Theme, PaletteIsOpaqueAndBuiltFromItsHexStrings)
    {
        // Each palette constant paired with the exact ARGB it must equal; every value has alpha
        // 0xff, the opaque part of the test name.
        const std::pair<juce::Colour, juce::uint32> palette[] {
            { colorDark1, 0xff111111 }, { colorDark2, 0xff171717 }, { colorLight1, 0xfff5f5f5 },
            { colorLight2, 0xffaaa6a6 }, { colorHighlight1, 0xff86cf7a }, { colorHighlight2, 0xff0094d8 },
            { colorHighlight3, 0xffd3c55f }, { colorHighlight4, 0xffe08a2a }, { shadow1, 0xff393e44 },
            { shadow2, 0xff101316 }, { shadow3, 0xff21272c } };

        for (const auto& [colour, argb] : palette)
            EXPECT_EQ (colour.getARGB(), argb) << std::hex << argb;

        // The palette also exposes ff, which must be exactly the upper-case string FF.
        EXPECT_EQ (ff, "FF");
        // Half of 255 is 127.5, and withAlpha (0.5f) must land on 0x80.
        EXPECT_EQ (colorLight2.withAlpha (0.5f).getAlpha(), 0x80);
    }

    TEST_F (ThemeTest, OtherSlotsKeepTheStockDarkScheme)
    {
        // A default-built stock look-and-feel: the reference for every slot the theme leaves
        // alone.
        const juce::LookAndFeel_V4 stock;

        // Slots the theme must not override; whole Colours are compared and the id is printed in
        // hex on failure.
        for (auto id : { (int) juce::ComboBox::backgroundColourId, (int) juce::TextEditor::textColourId,
                         (int) juce::ScrollBar::trackColourId, (int) juce::TextButton::textColourOffId })
            EXPECT_EQ (theme->findColour (id), stock.findColour (id)) << std::hex << id;
    }

    //==============================================================================
    struct ComboBoxCase
    {
        // Height given to a 200-pixel-wide ComboBox.
        int height;
        // Expected label font height, seven tenths of the box: 24 gives 16.8.
        float fontHeight;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const ComboBoxCase& c, std::ostream* os) { *os << "height " << c.height; }

    class ThemeComboBox : public ThemeTest, public ::testing::WithParamInterface<ComboBoxCase> {};

    TEST_P (ThemeComboBox, LabelSpansTheBoxWithAFontOfSevenTenthsItsHeight)
    {
        juce::ComboBox box;
        box.setBounds (0, 0, 200, GetParam().height);

        // The ComboBox's first child is its text label, laid out by the theme once the box has
        // bounds.
        const auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // One pixel in at top and bottom, so 24 high gives a 22-high label, yet the full 200 wide
        // starting at x = 1.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 200, GetParam().height - 2));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), GetParam().fontHeight);
        EXPECT_EQ (label->getFont().getStyleFlags(), juce::Font::plain);
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    }

    // 40 gives 28 and 100 gives 70: the factor stays 0.7 however tall the box is. Test names come
    // out as Height24, Height40 and Height100.
    INSTANTIATE_TEST_SUITE_P (Theme, ThemeComboBox, ::testing::Values (
        ComboBoxCase { 24, 16.8f },
        ComboBoxCase { 40, 28.0f },    // no cap on the factor
        ComboBoxCase { 100, 70.0f }),
        [] (const auto& param) { return "Height" + std::to_string (param.param.height); });

    // Renders only the theme's drawComboBox into a cleared ARGB image the size of the box, with
    // the arrow area given as the right-hand 50 pixels at full height, so the tests see exactly
    // what that method paints.
    juce::Image drawComboBox (CustomLookAndFeel& theme, juce::ComboBox& box, bool pressed)
    {
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);
        theme.drawComboBox (g, box.getWidth(), box.getHeight(), pressed, 150, 0, 50, box.getHeight(), box);
        return image;
    }

    TEST_F (ThemeTest, ComboBoxIsAFlatPillWithSemicircularEnds)
    {
        juce::ComboBox box;
        box.setBounds (0, 0, 200, 24);

        const auto image = drawComboBox (*theme, box, false);

        // Straight edges and the middle are solid; corner 12 leaves (2, 2) bare, a corner of 6
        // or less would not.
        for (auto p : { juce::Point<int> (100, 12), { 100, 0 }, { 100, 23 }, { 1, 12 }, { 198, 12 } })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), colorDark2) << p.toString();

        // The outer corners and the points two pixels in from them stay fully transparent.
        for (auto p : { juce::Point<int> (0, 0), { 2, 2 }, { 197, 2 }, { 2, 21 }, { 197, 21 }, { 199, 23 } })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

        // Nothing but the pill's colour: no outline, arrow or focus ring.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                // Faint edge pixels lose precision when their alpha is taken out again.
                if (c.getAlpha() >= 0x80)
                {
                    // Every mostly opaque pixel must be grey within 3 of 0x17, colorDark2's
                    // channel value; the first failure stops the scan instead of flooding the log.
                    ASSERT_TRUE (std::abs (c.getRed() - 0x17) <= 3 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue())
                        << x << "," << y << " " << c.toDisplayString (true);
                }
            }
    }

    // The pressed flag must change nothing: both renders are compared pixel by pixel.
    TEST_F (ThemeTest, ComboBoxLooksTheSamePressedOrNot)
    {
        juce::ComboBox box;
        box.setBounds (0, 0, 200, 24);

        const auto up = drawComboBox (*theme, box, false);
        const auto down = drawComboBox (*theme, box, true);

        for (int y = 0; y < up.getHeight(); ++y)
            for (int x = 0; x < up.getWidth(); ++x)
                ASSERT_EQ (up.getPixelAt (x, y), down.getPixelAt (x, y)) << x << "," << y;
    }

    TEST_F (ThemeTest, PaintedComboBoxShowsOnlyThePill)
    {
        // The whole component as the framework paints it, label included, with no item chosen.
        juce::ComboBox box;
        box.setBounds (0, 0, 200, 24);

        // A snapshot paints the box through the default look-and-feel, empty label included; it
        // must match the direct drawComboBox render exactly.
        const auto snapshot = box.createComponentSnapshot (box.getLocalBounds());
        const auto direct = drawComboBox (*theme, box, false);

        for (int y = 0; y < direct.getHeight(); ++y)
            for (int x = 0; x < direct.getWidth(); ++x)
                ASSERT_EQ (snapshot.getPixelAt (x, y), direct.getPixelAt (x, y)) << x << "," << y;
    }
}
