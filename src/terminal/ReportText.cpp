/*
 * Writes the terminal's result lines. Each line is a padded name column, a padded word column and
 * the rest, and only the rest passes through TerminalText::plain. For status and check, every
 * warning and note follows the lines. getRunWord, getKindWord and getVerdict are shared with
 * ReportJson, so text and JSON use the same words. writeVerify writes one line per difference
 * before the format's summary line.
 */
#include "terminal/ReportText.h"

#include "terminal/TerminalText.h"

#include <map>

namespace
{
    // Column widths of the result lines: the longest format name and the longest word
    // ("NOT INSTALLED"), each with two blanks after, so that paths line up.
    constexpr int nameWidth = 6, wordWidth = 15, versionWidth = 10;

    juce::String padded (const juce::String& text, int width)
    {
        // Example: "clap" at width 6 gives "clap" and two blanks; a text at or past the width gets
        // one blank appended, so the columns stay apart but no longer line up.
        return text.paddedRight (' ', width) + (text.length() >= width ? " " : "");
    }

    juce::String withSetAside (const FormatReport& report)
    {
        // Empty when nothing was set aside; otherwise a colon and the report's description of the
        // set-aside bundle.
        return report.setAsideBundle ? ": " + report.describeSetAside() : juce::String();
    }

    /** "3 extra", or a lower bound where the search gave up: it must not read as a count. */
    juce::String describeExtraCount (const BundleVerifier::Report& report, int numExtra)
    {
        // Example: 3 extra files found with the search finished gives "3 extra".
        if (report.extraSearchStoppedAt.isEmpty())
            return juce::String (numExtra) + " extra";

        return "at least " + juce::String (numExtra) + " extra, stopped counting at " + report.extraSearchStoppedAt;
    }
}

void ReportText::writeLine (std::ostream& out, int format, const juce::String& word, const juce::String& rest)
{
    // Only rest goes through TerminalText::plain, since it carries the paths and messages.
    out << padded (Formats::get (format).name, nameWidth) << padded (word, wordWidth) << TerminalText::plain (rest) << "\n";
}

juce::String ReportText::getRunWord (const InstallRun::Outcome& outcome, InstallRun::Mode mode)
{
    // Order matters: a failure wins over foundInPlace, foundInPlace gives "unchanged" in both
    // modes, and an uninstall that removed nothing is "absent".
    if (outcome.result.failed())    return "failed";
    if (outcome.foundInPlace)       return "unchanged";
    if (mode == InstallRun::Mode::install) return "installed";
    return outcome.removedBundle ? "removed" : "absent";
}

void ReportText::writeRun (std::ostream& out, const RunResults& results, InstallRun::Mode mode)
{
    for (const auto& [outcome, bundle] : results)
    {
        const auto& result = outcome.result;
        const auto installing = mode == InstallRun::Mode::install;
        // The suffix follows the same order as getRunWord: "absent" gets "(nothing to remove)",
        // and a plain install or removal gets no suffix.
        const auto rest = result.failed()         ? ": " + result.getErrorMessage()
                        : outcome.foundInPlace    ? juce::String (" (already in place; nothing written)")
                        : installing || outcome.removedBundle ? juce::String()
                                                              : juce::String (" (nothing to remove)");

        writeLine (out, outcome.format, getRunWord (outcome, mode), bundle.toRawString() + rest);
    }
}

void ReportText::writeStatus (std::ostream& out, const std::vector<FormatReport>& reports)
{
    for (const auto& report : reports)
    {
        const auto version = report.getShownStatus().getInstalledVersion();
        // A format with no installed version shows "-", padded to 10 characters like a version so
        // that the bundle paths line up.
        writeLine (out, report.format, report.getStateWord(),
                   padded (version.isEmpty() ? "-" : version, versionWidth) + report.bundle.toRawString() + withSetAside (report));
    }

    writeWarnings (out, reports);
}

void ReportText::writeCheck (std::ostream& out, const std::vector<FormatReport>& reports)
{
    for (const auto& report : reports)
        writeLine (out, report.format, report.getLoadWord(), report.bundle.toRawString() + withSetAside (report));

    writeWarnings (out, reports);
}

void ReportText::writeWarnings (std::ostream& out, const std::vector<FormatReport>& reports)
{
    using Group = FormatReport::Warning::Group;

    // Warnings are taken group by group across all reports: visibility, then loadability, then
    // notes, the same order ReportJson uses.
    for (const auto group : { Group::visibility, Group::loadability, Group::note })
        for (const auto& report : reports)
            for (const auto& warning : report.warnings)
                if (warning.group == group)
                    out << (group == Group::note ? "note: " : "warning: ") << TerminalText::plain (warning.message) << "\n";
}

juce::String ReportText::getKindWord (BundleVerifier::Difference::Kind kind)
{
    switch (kind)
    {
        case BundleVerifier::Difference::Kind::missing: return "missing";
        case BundleVerifier::Difference::Kind::changed: return "changed";
        // extra falls through to the return below, which also answers any value outside the three
        // kinds.
        case BundleVerifier::Difference::Kind::extra:   break;
    }

    return "extra";
}

juce::String ReportText::getVerdict (const FormatReport& state, const BundleVerifier::Report& report)
{
    if (report.result.failed())   return "failed";
    // A format that is not installed but has a set-aside bundle reads as interrupted rather than
    // not installed.
    if (! report.installed)       return state.setAsideBundle ? FormatReport::interruptedWord : InstallStatus::getWord (InstallStatus::State::notInstalled);
    return report.isIntact() ? "INTACT" : "DIFFERS";
}

void ReportText::writeVerify (std::ostream& out, const FormatReport& state, const BundleVerifier::Report& report)
{
    std::map<BundleVerifier::Difference::Kind, int> counts;

    for (const auto& difference : report.differences)
    {
        // operator[] starts each kind at zero, so a kind never seen counts as 0 in the summary.
        ++counts[difference.kind];
        writeLine (out, state.format, getKindWord (difference.kind), difference.file.toRawString()
                     + (difference.reason.isNotEmpty() ? " (" + difference.reason + ")" : ""));
    }

    juce::String detail;

    // Example: 1 missing, 0 changed and 2 extra give " (1 missing, 0 changed, 2 extra)"; an intact
    // bundle of 12 entries gives " (12 entries)", and one of a single entry gives " (1 entry)".
    if (report.result.failed())
        detail = ": " + report.result.getErrorMessage();
    else if (report.isIntact())
        detail = " (" + juce::String (report.numEntries) + (report.numEntries == 1 ? " entry)" : " entries)");
    else if (report.installed)
        detail = " (" + juce::String (counts[BundleVerifier::Difference::Kind::missing]) + " missing, "
                   + juce::String (counts[BundleVerifier::Difference::Kind::changed]) + " changed, "
                   + describeExtraCount (report, counts[BundleVerifier::Difference::Kind::extra]) + ")";
    else
        detail = withSetAside (state);

    writeLine (out, state.format, getVerdict (state, report), state.bundle.toRawString() + detail);
}
