/*
 * Builds the JSON documents for --status, --check, --install or --uninstall, and --verify. Each
 * document starts from makeDocument's product name and version and holds one object per format, in
 * the order given, plus a summary flag where the command has one. For status and check it also
 * holds the warnings and the notes. The whole document is written at once through
 * TerminalText::json. Objects are created with new and handed to juce::var, whose reference count
 * owns them from then on. Empty strings and absent paths become JSON null rather than empty text,
 * so readers can test for absence.
 */
#include "terminal/ReportJson.h"

#include "ProductInfo.h"
#include "terminal/ReportText.h"
#include "terminal/TerminalText.h"

namespace
{
    juce::var stringOrNull (const juce::String& text)
    {
        // An empty message, version or reason becomes null, so a reader never has to tell an empty
        // string from none.
        return text.isEmpty() ? juce::var() : juce::var (text);
    }

    juce::var pathOrNull (const std::optional<FilePath>& file)
    {
        // A path present goes in as its raw string; an absent set-aside bundle becomes null.
        return file.has_value() ? juce::var (file->toRawString()) : juce::var();
    }

    juce::DynamicObject* makeDocument()
    {
        // Owned only once it is wrapped in a juce::var in write; each of the four writers passes
        // its document there.
        auto* document = new juce::DynamicObject();
        document->setProperty ("product", ProductInfo::productName);
        document->setProperty ("productVersion", ProductInfo::productVersion);
        return document;
    }

    void write (std::ostream& out, juce::DynamicObject* document)
    {
        // The var takes the reference here and releases the whole document once it has been
        // written.
        out << TerminalText::json (juce::var (document));
    }
}

juce::var ReportJson::toJson (const FormatReport::Warning& warning)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", Formats::get (warning.format).name);
    object->setProperty ("kind", warning.kind);

    // Properties are set in order, and setProperty replaces an existing name: a field called
    // format or kind overrides those, while message, set last, always holds the warning's message.
    for (const auto& [name, value] : warning.fields)
        object->setProperty (name, value);

    object->setProperty ("message", warning.message);
    return juce::var (object);
}

juce::Array<juce::var> ReportJson::collect (const std::vector<FormatReport>& reports, bool notes)
{
    using Group = FormatReport::Warning::Group;
    juce::Array<juce::var> list;

    // The group loop is outermost, so with notes false every report's visibility warnings come
    // before any loadability warning. Example: vst3 with a loadability warning and clap with a
    // visibility warning give clap's first. With notes true, only the note group passes.
    for (const auto group : { Group::visibility, Group::loadability, Group::note })
        if ((group == Group::note) == notes)
            for (const auto& report : reports)
                for (const auto& warning : report.warnings)
                    if (warning.group == group)
                        list.add (toJson (warning));

    return list;
}

void ReportJson::writeStatus (std::ostream& out, const std::vector<FormatReport>& reports)
{
    juce::Array<juce::var> formats;

    for (const auto& report : reports)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("format", Formats::get (report.format).name);
        entry->setProperty ("state", report.getStateWord());
        // Null when the shown status has no installed version.
        entry->setProperty ("installedVersion", stringOrNull (report.getShownStatus().getInstalledVersion()));
        entry->setProperty ("installFolder", report.installFolder.toRawString());
        entry->setProperty ("bundle", report.bundle.toRawString());
        entry->setProperty ("setAsideBundle", pathOrNull (report.setAsideBundle));
        formats.add (juce::var (entry));
    }

    auto* document = makeDocument();
    document->setProperty ("formats", formats);
    document->setProperty ("warnings", collect (reports, false));
    document->setProperty ("notes", collect (reports, true));
    write (out, document);
}

void ReportJson::writeCheck (std::ostream& out, const std::vector<FormatReport>& reports)
{
    juce::Array<juce::var> formats;
    auto allLoadable = true;

    for (const auto& report : reports)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("format", Formats::get (report.format).name);
        entry->setProperty ("bundle", report.bundle.toRawString());
        entry->setProperty ("state", report.getLoadWord());
        entry->setProperty ("setAsideBundle", pathOrNull (report.setAsideBundle));
        formats.add (juce::var (entry));
        allLoadable = allLoadable && report.isLoadable();
    }

    auto* document = makeDocument();
    // Computed the same way as check's exit code, so the flag and the exit status agree.
    document->setProperty ("loadable", allLoadable);
    document->setProperty ("formats", formats);
    document->setProperty ("warnings", collect (reports, false));
    document->setProperty ("notes", collect (reports, true));
    write (out, document);
}

void ReportJson::writeRun (std::ostream& out, const ReportText::RunResults& results, InstallRun::Mode mode)
{
    juce::Array<juce::var> formats;
    auto allSucceeded = true;

    for (const auto& [outcome, bundle] : results)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("format", Formats::get (outcome.format).name);
        entry->setProperty ("bundle", bundle.toRawString());
        // Uses the same word as the text line; changed is whatever the outcome reports for this
        // mode.
        entry->setProperty ("result", ReportText::getRunWord (outcome, mode));
        entry->setProperty ("changed", outcome.changedBundle (mode));
        entry->setProperty ("error", stringOrNull (outcome.result.getErrorMessage()));
        formats.add (juce::var (entry));
        allSucceeded = allSucceeded && outcome.result.wasOk();
    }

    auto* document = makeDocument();
    // True only when every outcome was ok; an empty result list also gives true.
    document->setProperty ("succeeded", allSucceeded);
    document->setProperty ("formats", formats);
    write (out, document);
}

void ReportJson::writeVerify (std::ostream& out, const std::vector<std::pair<FormatReport, BundleVerifier::Report>>& results)
{
    juce::Array<juce::var> formats;
    auto allIntact = true;

    for (const auto& [state, report] : results)
    {
        juce::Array<juce::var> differences;

        for (const auto& difference : report.differences)
        {
            auto* item = new juce::DynamicObject();
            // Each difference has its kind word, the file's path and a reason, which is null when
            // there is none.
            item->setProperty ("kind", ReportText::getKindWord (difference.kind));
            item->setProperty ("path", difference.file.toRawString());
            item->setProperty ("reason", stringOrNull (difference.reason));
            differences.add (juce::var (item));
        }

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("format", Formats::get (state.format).name);
        entry->setProperty ("bundle", state.bundle.toRawString());
        // Here state is the verdict word, the same one the text summary line shows.
        entry->setProperty ("state", ReportText::getVerdict (state, report));
        entry->setProperty ("setAsideBundle", pathOrNull (state.setAsideBundle));
        entry->setProperty ("error", stringOrNull (report.result.getErrorMessage()));
        entry->setProperty ("entries", report.numEntries);
        entry->setProperty ("differences", differences);
        // Null when the search for extra files ran to its end; otherwise it holds where the search
        // stopped, and the extra differences are a lower bound.
        entry->setProperty ("extraSearchStoppedAt", stringOrNull (report.extraSearchStoppedAt));
        formats.add (juce::var (entry));
        allIntact = allIntact && report.isIntact();
    }

    auto* document = makeDocument();
    document->setProperty ("intact", allIntact);
    document->setProperty ("formats", formats);
    write (out, document);
}
