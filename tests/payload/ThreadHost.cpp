// The demo plug-in's CLAP and VST3 binaries, built with ThreadSanitizer, driven as hosts drive
// them: the audio thread processes blocks with gain changes while the main thread reads the
// value, formats it, and saves and loads states. Any data race between the two makes
// ThreadSanitizer fail the run.
//
//   qm_demo_thread_host <clap binary> <vst3 binary>

#include "DemoPlugin.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    bool driveFromTwoThreads (DemoPlugin::Format format, const char* binary)
    {
        std::string error;
        const auto plugin = DemoPlugin::open (format, binary, error);

        if (plugin == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", DemoPlugin::name (format), error.c_str());
            return false;
        }

        std::atomic<bool> done { false };
        std::atomic<bool> processed { true };

        std::thread audio ([&]
        {
            const std::vector<float> in (256, 0.5f);
            std::vector<float> out;

            for (std::uint32_t block = 0; block < 2000; ++block)
                if (! plugin->process (in, out, { { block % 256, -(double) (block % 60) } }))
                    processed = false;

            done = true;
        });

        bool mainThreadOk = true;
        for (int round = 0; ! done; ++round)
        {
            mainThreadOk = plugin->readGain().has_value() && mainThreadOk;
            mainThreadOk = plugin->saveState (3).has_value() && mainThreadOk;
            mainThreadOk = plugin->loadState (round % 2 == 0 ? "-12.5" : "-3", 2) && mainThreadOk;
            mainThreadOk = plugin->valueToText (-6.0).has_value() && mainThreadOk;
        }

        audio.join();

        if (! processed || ! mainThreadOk)
            std::fprintf (stderr, "%s: a call failed\n", DemoPlugin::name (format));

        return processed && mainThreadOk;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <clap binary> <vst3 binary>\n", argv[0]);
        return 2;
    }

    const bool clap = driveFromTwoThreads (DemoPlugin::Format::clap, argv[1]);
    const bool vst3 = driveFromTwoThreads (DemoPlugin::Format::vst3, argv[2]);
    return clap && vst3 ? 0 : 1;
}
