#pragma once

// The demo plug-in as a host drives it, in any of its three formats: small hosts written
// against each format's own interface, loading the plug-in's binary in-process. They use no
// JUCE, so that the same hosts also build under ThreadSanitizer (ThreadHost.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** A change of the gain at a frame of the block, in decibels (VST3: sent normalized). */
struct GainChange
{
    std::uint32_t frame;
    double decibels;
};

class DemoPlugin
{
public:
    enum class Format { lv2, clap, vst3 };

    static constexpr double sampleRate = 48000.0;
    static constexpr int maxBlock = 4096;

    /** Loads the plug-in binary and creates one activated instance; null with the reason in
        error where that fails. For LV2 the binary's folder is the bundle. */
    static std::unique_ptr<DemoPlugin> open (Format format, const std::string& binary, std::string& error);

    static const char* name (Format format);

    virtual ~DemoPlugin() = default;

    const Format format;

    /** One block through the plug-in's mono port; false where the plug-in reports an error.
        LV2 control ports hold one value per block: there only changes at frame 0 apply. */
    virtual bool process (const std::vector<float>& in, std::vector<float>& out,
                          const std::vector<GainChange>& changes = {}) = 0;

    /** The same block on a port with the given number of channels (the plug-in offers one). */
    virtual bool processChannels (int channels, std::uint32_t frames) = 0;

    /** The host's control moved while the plug-in is not processing (switched off). */
    virtual bool setControl (double decibels) = 0;

    /** The gain as the host reads it back; LV2 keeps no value of its own. */
    virtual std::optional<double> readGain() = 0;

    /** The state through a stream that moves at most bytesPerCall bytes per call; LV2 keeps
        none (the host saves the port values). */
    virtual std::optional<std::string> saveState (std::size_t bytesPerCall) = 0;
    virtual bool loadState (const std::string& state, std::size_t bytesPerCall) = 0;

    /** The parameter as text in the host's controls; LV2 hosts format ports themselves. */
    virtual std::optional<std::string> valueToText (double decibels) = 0;
    virtual std::optional<double> textToValue (const std::string& text) = 0;

    /** The host's conversions between the control's position (0 to 1) and decibels; VST3
        alone has them. */
    virtual std::optional<double> normalizedToPlain (double) { return std::nullopt; }
    virtual std::optional<double> plainToNormalized (double) { return std::nullopt; }

    /** How often the plug-in asked the host to re-read its parameters' values (CLAP). */
    virtual int valueRescans() const { return 0; }

    /** The gain a steady signal comes out with: one block longer than any ramp. */
    double measureFactor();

protected:
    explicit DemoPlugin (Format f) : format (f) {}
};

// One host per format, each in its own source file.
std::unique_ptr<DemoPlugin> openLv2DemoPlugin (const std::string& binary, std::string& error);
std::unique_ptr<DemoPlugin> openClapDemoPlugin (const std::string& binary, std::string& error);
std::unique_ptr<DemoPlugin> openVst3DemoPlugin (const std::string& binary, std::string& error);
