#pragma once

#include "controller/EngineTypes.h"
#include "controller/FormatReport.h"
#include "terminal/ReportText.h"

#include <ostream>
#include <vector>

/** The terminal's JSON documents: the product, then what --status, --check or --verify found.
    Paths go in as their bytes; TerminalText::json keeps every one. */
class ReportJson final
{
public:
    static void writeStatus (std::ostream&, const std::vector<FormatReport>&);
    static void writeCheck (std::ostream&, const std::vector<FormatReport>&);
    /** --install or --uninstall: each format's result word, bundle, whether the run changed it,
        and its error; and whether all succeeded. */
    static void writeRun (std::ostream&, const ReportText::RunResults&, InstallRun::Mode);
    static void writeVerify (std::ostream&, const std::vector<std::pair<FormatReport, BundleVerifier::Report>>&);

private:
    /** A warning's object: its format and kind, its own fields, then its message. */
    static juce::var toJson (const FormatReport::Warning&);

    /** The warnings (visibility, then loadability) or the notes of every report. */
    static juce::Array<juce::var> collect (const std::vector<FormatReport>&, bool notes);
};
