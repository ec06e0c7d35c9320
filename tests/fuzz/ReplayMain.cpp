// Runs a fuzz target once over each input named on the command line, or over every file of a
// named folder: the normal build's regression test for a target's seeds and past crashes.
// An input that makes the target fail crashes this program as it crashed the fuzzer.

#include "FuzzTarget.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    std::vector<std::filesystem::path> inputsIn (const std::filesystem::path& path)
    {
        if (! std::filesystem::is_directory (path))
            return { path };

        std::vector<std::filesystem::path> files;

        for (const auto& entry : std::filesystem::directory_iterator (path))
            if (entry.is_regular_file())
                files.push_back (entry.path());

        std::sort (files.begin(), files.end());
        return files;
    }

    bool run (const std::filesystem::path& file)
    {
        std::ifstream in (file, std::ios::binary);

        if (! in)
            return false;

        const std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        std::printf ("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        return true;
    }
}

int main (int argc, char** argv)
{
    size_t numRun = 0;

    for (int i = 1; i < argc; ++i)
    {
        for (const auto& file : inputsIn (argv[i]))
        {
            if (! run (file))
            {
                std::fprintf (stderr, "cannot read %s\n", file.c_str());
                return 1;
            }

            ++numRun;
        }
    }

    // No inputs would make a test that cannot fail.
    if (numRun == 0)
    {
        std::fprintf (stderr, "no inputs: usage: %s <file or folder>...\n", argv[0]);
        return 1;
    }

    std::printf ("%zu inputs, no failure\n", numRun);
    return 0;
}
