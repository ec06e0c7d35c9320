/*
 * Draws the support panel and turns its two button clicks into links. The Layout constructor
 * derives every rectangle from the current unit. Both paint and resized rebuild it on each call,
 * so the buttons' bounds and the painted text stay in step when the unit changes.
 * panelButtonClicked tells the buttons apart by the names given in the constructor. It passes
 * either the chat invite or a mailto link from buildMailLink to openLink.
 */
#include "panels/panel_support.h"

#include "BinaryData.h"
#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "ui/ButtonFace.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/Palette.h"

namespace
{
    // The first flag selects the parameter set of legal characters, so "App help" comes out as
    // "App%20help" and each newline of the body as "%0A".
    juce::String encodeParameter (const juce::String& text)
    {
        // Parentheses are legal, so a CPU name such as "Intel(R)" stays readable.
        return juce::URL::addEscapeChars (text, true, true);
    }

    const char* const discordText =
        "The Quenmoor Discord is a vibrant community of musicians and producers, and this is the "
        "fastest way to get answers to simple questions. Just join and drop in the appropriate channel. ";

    const char* const mailText =
        "If you have more complicated questions, or matters that need to remain private, concerning "
        "account information, etc., feel free to email us.";

    // The most lines drawFittedText may wrap a body text over inside its box.
    constexpr int maxTextLines = 20;
}

panel_support::Layout::Layout (float unit)
{
    // bounds gives whole-pixel rectangles, used for components and wrapped text; area gives float
    // ones, used for single-line headings.
    const UnitGrid u { unit };

    discordButton = u.bounds (10.0f, 15.0f, 10.0f, 10.0f);
    mailButton    = u.bounds (10.0f, 35.0f, 10.0f, 10.0f);

    discordHeading = u.area (10.0f, 7.0f, 80.0f, 10.0f);
    mailHeading    = u.area (10.0f, 27.0f, 80.0f, 10.0f);
    aboutHeading   = u.area (10.0f, 57.0f, 80.0f, 10.0f);

    // Each text starts 12 units right of its button's left edge, level with its top.
    const auto besideButton = [u] (juce::Rectangle<int> button)
    {
        // For the Discord button at 10 across and 15 down, the text box starts at 22 across and 15
        // down and is 70 by 30 units; rounding happens once, after the float shift and resize.
        return button.toFloat().translated (u (12.0f), 0.0f)
                     .withSize (u (70.0f), u (30.0f)).toNearestInt();
    };
    discordText = besideButton (discordButton);
    mailText    = besideButton (mailButton);
    aboutText   = u.bounds (10.0f, 65.0f, 80.0f, 30.0f);

    // A start point on the text's baseline for drawSingleLineText, 88 units down; the casts
    // truncate to whole pixels.
    copyright = { (int) u (10.0f), (int) u (88.0f) };
}

//==============================================================================
panel_support::panel_support()
{
    discordIcon = Icons::load (BinaryData::icon_discord_svg, BinaryData::icon_discord_svgSize);
    mailIcon    = Icons::load (BinaryData::icon_mail_svg, BinaryData::icon_mail_svgSize);

    // These names are the only keys panelButtonClicked compares against, so both must stay
    // identical.
    discordButton = makeButton ("DISCORD");
    mailButton    = makeButton ("MAIL");
}

panel_support::~panel_support() = default;

void panel_support::paint (juce::Graphics& g)
{
    const UnitGrid u { unit };
    // Built from the same unit as in resized, so the painted faces land exactly on the buttons'
    // bounds.
    const Layout layout { unit };

    paintFrame (g, {});

    const auto heading = [&] (const juce::String& text, juce::Rectangle<float> area, juce::Colour colour, float height)
    {
        g.setColour (colour);
        g.setFont (Fonts::make (u (height)));
        g.drawText (text, area, juce::Justification::centredLeft, true);
    };

    const auto body = [&] (const juce::String& text, juce::Rectangle<int> area)
    {
        g.setColour (colorLight2);
        g.setFont (Fonts::make (u (3.0f)));
        // A text that needs more than maxTextLines lines is cut off at the last one.
        g.drawFittedText (text, area, juce::Justification::topLeft, maxTextLines, 0.0f);
    };

    heading ("DISCORD", layout.discordHeading, colorLight1, 5.0f);
    paintFace (g, *discordButton, *discordIcon);
    body (discordText, layout.discordText);

    heading ("E-MAIL", layout.mailHeading, colorLight1, 5.0f);
    paintFace (g, *mailButton, *mailIcon);
    body (mailText, layout.mailText);

    heading ("ABOUT QUENMOOR PLUGIN MANAGER", layout.aboutHeading, colorLight2, 3.0f);
    body ("The Quenmoor Plugin Manager v" + juce::String (ProjectInfo::versionString)
              + " cross-platform installater. \nFeel free to drop us a line if you have any "
                "suggestions or questions concerning its use.",
          layout.aboutText);

    g.setColour (colorLight2);
    g.setFont (Fonts::make (u (3.0f)));
    g.drawSingleLineText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2019-2026 "))
                              + ProjectInfo::companyName,
                          layout.copyright.x, layout.copyright.y, juce::Justification::left);
}

void panel_support::paintFace (juce::Graphics& g, const juce::Button& button, const juce::Drawable& icon) const
{
    const UnitGrid u { unit };
    const auto face = button.getBounds().toFloat();

    ButtonFace::paint (g, face, u (1.0f), button.isDown(), button.isOver());
    // The icon sits 2 units inside the face on every side, centred and scaled to fit.
    icon.drawWithin (g, face.reduced (u (2.0f)), juce::RectanglePlacement::centred, 1.0f);
}

void panel_support::resized()
{
    // Only the two buttons are components; everything else is painted from this same Layout in
    // paint.
    const Layout layout { unit };

    layoutFrame();
    discordButton->setBounds (layout.discordButton);
    mailButton->setBounds (layout.mailButton);
}

void panel_support::panelButtonClicked (juce::Button& button)
{
    // Any name other than the two below does nothing.
    const auto name = button.getName();

    if (name == "DISCORD")
    {
        openLink (juce::URL (ProductInfo::chatInviteUrl));
    }
    else if (name == "MAIL")
    {
        // The system details are read at click time, so the mail describes the machine it is sent
        // from.
        const auto link = buildMailLink (productName, productVersion,
                                         juce::SystemStats::getOperatingSystemName(),
                                         juce::SystemStats::getDeviceDescription(),
                                         juce::SystemStats::getCpuModel());

        // Parsing the link would decode its parameters and encode them again without the
        // parentheses; the desktop gets it exactly as built.
        openLink (juce::URL::createWithoutParsing (link));
    }
}

juce::String panel_support::buildMailLink (const juce::String& name, const juce::String& version,
                                           const juce::String& osName, const juce::String& device,
                                           const juce::String& cpu)
{
    // Each line is "label: value"; for example, product "App" version "1.2" gives the first line
    // "Product: App 1.2".
    const auto body = "Product: " + name + " " + version + "\n"
                    + "Operating System: " + osName + "\n"
                    + "Device: " + device + "\n"
                    + "CPU: " + cpu + "\n"
                    + "\n"
                    + "Your problem, and the steps to recreate it, if possible:\n";

    // The body is escaped as one parameter, so an & or = inside a device or CPU name cannot end it
    // early.
    return "mailto:" + juce::String (ProductInfo::supportMailbox)
         + "?subject=" + encodeParameter (name + " help")
         + "&body=" + encodeParameter (body);
}
