// The payload reader, the install plan and what an install does with a pack, on any bytes.
// Besides memory errors, it fails on a broken promise: a plan that accepts a path able to leave
// the bundle or a name that is not plain text; the two ways of decoding a part disagreeing; an
// install that leaves anything but the bundle, a failed one that leaves anything at all, or an
// uninstall that leaves the folder not empty.

#include "FuzzTarget.h"
#include "install/BundleInstaller.h"
#include "install/Formats.h"
#include "install/InstallPlan.h"
#include "install/Utf8Text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    // Parts larger than this are not decoded here: the fuzzer would spend its time in memset.
    constexpr size_t maxDecoded = 16 << 20;

    [[noreturn]] void broken (const char* promise, const std::string& detail = {})
    {
        std::fprintf (stderr, "broken: %s %s\n", promise, detail.c_str());
        std::abort();
    }

    bool staysInside (const std::string& path)
    {
        if (path.empty())
            return true;

        if (path.front() == '/' || path.back() == '/')
            return false;

        for (size_t start = 0; start <= path.size();)
        {
            const auto end = std::min (path.find ('/', start), path.size());
            const auto part = path.substr (start, end - start);

            if (part.empty() || part == "." || part == "..")
                return false;

            start = end + 1;
        }

        return true;
    }

    void checkPlan (const InstallPlan& plan)
    {
        for (const auto& item : plan.getItems())
        {
            if (! staysInside (item.path))
                broken ("a planned path stays inside the bundle:", item.path);

            if (! Utf8Text::isPlainName (item.entry->name.toStdString()))
                broken ("a planned name is plain text:", item.path);
        }
    }

    /** Decodes a part whole and in pieces: both must succeed with the same bytes, or both fail. */
    void checkDecoding (const PayloadPack& pack, const PayloadPack::Part& part)
    {
        std::vector<char> base;

        if (part.base >= 0)
        {
            const auto& basePart = pack.getParts()[(size_t) part.base];

            if (basePart.contentSize > maxDecoded)
                return;

            base.resize (std::max<size_t> (basePart.contentSize, 1));

            if (! pack.decode (basePart, nullptr, base.data()))
                return;
        }

        if (part.contentSize > maxDecoded)
            return;

        std::vector<char> whole (std::max<size_t> (part.contentSize, 1)), pieces;
        const auto* baseContent = base.empty() ? nullptr : base.data();
        const auto wholeOk = pack.decode (part, baseContent, whole.data());
        const auto piecesOk = pack.decodeByPieces (part, baseContent, [&pieces] (const void* data, size_t n)
        {
            pieces.insert (pieces.end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
            return true;
        });

        if (wholeOk != piecesOk)
            broken ("decoding whole and in pieces agree on success");

        if (wholeOk && (pieces.size() != part.contentSize || std::memcmp (pieces.data(), whole.data(), pieces.size()) != 0))
            broken ("decoding whole and in pieces give the same bytes");
    }

    /** An empty folder of this process, removed at exit. */
    struct InstallFolder
    {
        InstallFolder()     { folder.createDirectory(); }
        ~InstallFolder()    { folder.deleteRecursively(); }

        juce::Array<juce::File> contents() const
        {
            // Hidden files too: the staging folders are hidden.
            return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        }

        void empty() const
        {
            for (const auto& child : contents())
                child.deleteRecursively();
        }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("qm_fuzz_pack", {}, false);
    };

    void installAndUninstall (const InstallFolder& target, const juce::String& bundleName,
                              const uint8_t* data, size_t size)
    {
        const BundleInstaller installer { target.folder, bundleName };
        const auto installed = installer.install (data, size);
        const auto left = target.contents();

        if (installed.failed() && ! left.isEmpty())
            broken ("a failed install leaves the folder as it was; left:", left[0].getFileName().toStdString());

        if (installed.wasOk() && (left.size() != 1 || left[0].getFileName() != bundleName))
            broken ("an install leaves the bundle and nothing else");

        if (installed.wasOk() && (installer.uninstall().failed() || ! target.contents().isEmpty()))
            broken ("an uninstall removes the bundle");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const InstallFolder target;
    const PayloadPack pack { data, size };

    for (const auto& part : pack.getParts())
        checkDecoding (pack, part);

    // Each format's bundle name, so that packs of any of them get past the first check; a
    // pack that holds none is still installed once, to fail.
    auto installedAny = false;

    for (const auto& format : Formats::all())
    {
        const InstallPlan plan { data, size, format.getBundleName() };

        if (! plan.isValid())
            continue;

        checkPlan (plan);
        const auto& part = plan.getPart();
        const auto baseSize = part.base >= 0 ? pack.getParts()[(size_t) part.base].contentSize : 0;

        if (part.contentSize <= maxDecoded && baseSize <= maxDecoded)
        {
            installAndUninstall (target, format.getBundleName(), data, size);
            target.empty();
            installedAny = true;
        }
    }

    if (! installedAny)
    {
        installAndUninstall (target, Formats::get (Formats::vst3).getBundleName(), data, size);
        target.empty();
    }

    return 0;
}
