// The zip reader and the install plan on any bytes. Besides memory errors, it fails on a
// broken promise: a plan that accepts a path able to leave the bundle, a name that is not
// plain text, or an entry read to the end that is not as long as the directory says.

#include "FuzzTarget.h"
#include "install/Formats.h"
#include "install/InstallPlan.h"
#include "install/Utf8Text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    [[noreturn]] void broken (const char* promise, const std::string& detail)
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

            juce::int64 numBytes = 0;
            const auto complete = plan.getArchive().read (*item.entry, [&numBytes] (const void*, size_t n)
            {
                numBytes += (juce::int64) n;
                return true;
            });

            if (complete && numBytes != item.entry->uncompressedSize)
                broken ("an entry read to the end has the size its directory gives:", item.path);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Each format's bundle name, so that archives of any of them get past the first check.
    for (const auto& format : Formats::all())
    {
        const InstallPlan plan { data, size, format.getBundleName() };

        if (plan.isValid())
            checkPlan (plan);
    }

    return 0;
}
