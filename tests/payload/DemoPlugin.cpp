/*
 * Sends each format to its own opener, names each format, and measures steady gain through
 * process.
 */
#include "DemoPlugin.h"

std::unique_ptr<DemoPlugin> DemoPlugin::open (Format format, const std::string& binary, std::string& error)
{
    switch (format)
    {
        case Format::lv2:  return openLv2DemoPlugin (binary, error);
        case Format::clap: return openClapDemoPlugin (binary, error);
        case Format::vst3: return openVst3DemoPlugin (binary, error);
    }

    // Reached only for a value outside the enumeration.
    return nullptr;
}

const char* DemoPlugin::name (Format format)
{
    switch (format)
    {
        case Format::lv2:  return "Lv2";
        case Format::clap: return "Clap";
        case Format::vst3: return "Vst3";
    }

    return "?";
}

// A 1024-sample block of 1.0 with no changes: the last output sample is the gain factor, and -1
// marks an error or an empty output.
double DemoPlugin::measureFactor()
{
    const std::vector<float> ones (1024, 1.0f);
    std::vector<float> out;
    return process (ones, out) && ! out.empty() ? out.back() : -1.0;
}
