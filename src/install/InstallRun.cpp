#include "install/InstallRun.h"

#include "install/FailureReasons.h"

InstallRun::InstallRun (std::array<juce::File, Formats::count> folders)
    : installFolders (std::move (folders))
{
    for (const auto& format : Formats::all())
        archives[(size_t) format.index] = { format.getArchiveData(), format.getArchiveSize() };
}

void InstallRun::setArchive (int format, Archive archive)
{
    archives[(size_t) format] = archive;
}

std::vector<InstallRun::Outcome> InstallRun::perform (const std::vector<int>& formats, Mode mode) const
{
    std::vector<Outcome> outcomes;

    for (const auto format : formats)
    {
        const auto installer = makeInstaller (format);
        const auto& archive = archives[(size_t) format];
        auto result = mode == Mode::uninstall ? installer.uninstall()
                                              : installer.install (archive.data, archive.size);

        // The user is told what failed; a failure without words would read as nothing at all.
        if (result.failed() && result.getErrorMessage().isEmpty())
            result = juce::Result::fail (FailureReasons::unknown());

        outcomes.push_back ({ format, result });
    }

    return outcomes;
}

void InstallRun::cleanUpInterruptedRuns() const
{
    for (const auto& format : Formats::all())
        makeInstaller (format.index).cleanUpInterruptedRun();
}

BundleInstaller InstallRun::makeInstaller (int format) const
{
    return { installFolders[(size_t) format], Formats::get (format).getBundleName() };
}

juce::File InstallRun::getBundle (int format) const
{
    return makeInstaller (format).getBundle();
}
