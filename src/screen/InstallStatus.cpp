/*
 * Decides how one format's bundle stands against the product version and turns that into a row's
 * status words and fill colour. read checks that the bundle exists, optionally reads its version
 * from moduleinfo.json, and compares that version. getText and getRowColour only look at the state
 * and version stored by the constructor.
 */
#include "screen/InstallStatus.h"

#include "ui/Palette.h"

InstallStatus::InstallStatus (State s, juce::String version)
    : state (s), installedVersion (std::move (version))
{
}

InstallStatus InstallStatus::read (const juce::File& bundle, bool readsVersion, const juce::String& productVersion)
{
    if (! bundle.exists())
        return { State::notInstalled, {} };

    auto version = readsVersion ? readModuleVersion (bundle) : juce::String();

    // Natural order, so that 1.0.9 sorts before 1.0.10; a newer installed version is left alone.
    const auto isOlder = version.isNotEmpty() && version.compareNatural (productVersion) < 0;

    return { isOlder ? State::needsUpdate : State::installed, std::move (version) };
}

juce::String InstallStatus::readModuleVersion (const juce::File& bundle)
{
    const auto moduleInfo = bundle.getChildFile ("Contents/Resources/moduleinfo.json");

    if (! moduleInfo.existsAsFile())
        return {};

    // The plug-in's build writes trailing commas, which juce::JSON accepts.
    const auto parsed = juce::JSON::parse (moduleInfo);

    // Unreadable JSON or a non-object top level yields an empty version, which read treats as
    // installed.
    if (! parsed.isObject())
        return {};

    return parsed.getProperty ("Version", {}).toString();
}

juce::String InstallStatus::getText() const
{
    const juce::String word = state == State::notInstalled ? "NOT INSTALLED"
                            : state == State::needsUpdate  ? "NEEDS UPDATE"
                                                           : "INSTALLED";

    // For example, version 1.2.0 needing an update reads "v1.2.0 NEEDS UPDATE".
    return installedVersion.isEmpty() ? word : "v" + installedVersion + " " + word;
}

juce::Colour InstallStatus::getRowColour (bool isHovered) const
{
    switch (state)
    {
        case State::needsUpdate:  return colorHighlight4.withAlpha (isHovered ? 1.0f : 0.9f);
        case State::installed:    return colorHighlight2.withAlpha (isHovered ? 1.0f : 0.9f);
        case State::notInstalled: break;
    }

    // Rows that are not installed get a faint light fill instead of a highlight.
    return colorLight2.withAlpha (isHovered ? 0.5f : 0.35f);
}
