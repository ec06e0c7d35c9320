#pragma once

#include "controller/EngineTypes.h"
#include "controller/FormatReport.h"

#include <ostream>
#include <vector>

/** The terminal's result lines: one per format ("VST3  INSTALLED      1.0.0     <bundle>"),
    then "warning: " and "note: " lines. Everything that may hold a path is escaped
    (TerminalText::plain), so that one result stays one line. */
class ReportText final
{
public:
    /** One result line: the format's name, a word, and the rest, escaped. */
    static void writeLine (std::ostream&, int format, const juce::String& word, const juce::String& rest);

    /** --status: each format's state, version and bundle, then the warnings. */
    static void writeStatus (std::ostream&, const std::vector<FormatReport>&);

    /** --check: each format's load word and bundle, then the warnings. */
    static void writeCheck (std::ostream&, const std::vector<FormatReport>&);

    /** Every format's visibility warnings, then every format's loadability warnings, then the
        notes. */
    static void writeWarnings (std::ostream&, const std::vector<FormatReport>&);

    /** --verify of one format: a line per difference, then the verdict. */
    static void writeVerify (std::ostream&, const FormatReport&, const BundleVerifier::Report&);

    /** "INTACT", "DIFFERS", "failed", or the state of a bundle that is not there. */
    static juce::String getVerdict (const FormatReport&, const BundleVerifier::Report&);

    /** An install's or removal's result of each format, in the run's order: a word, the bundle
        and, for a failure, why. */
    using RunResults = std::vector<std::pair<InstallRun::Outcome, FilePath>>;

    /** --install or --uninstall: a line per format of the run. */
    static void writeRun (std::ostream&, const RunResults&, InstallRun::Mode);

    /** "installed", "unchanged" (found in place, nothing written), "removed", "absent" or
        "failed". */
    static juce::String getRunWord (const InstallRun::Outcome&, InstallRun::Mode);

    /** The word of a verify difference: "missing", "changed" or "extra". */
    static juce::String getKindWord (BundleVerifier::Difference::Kind);
};
