// The LV2 host: the plug-in's descriptor, its three ports, one value of the control port per
// block, as hosts run it.

#include "DemoPlugin.h"

#include <lv2/core/lv2.h>

#include <dlfcn.h>

namespace
{
    // Indices passed to connect_port: the control port is connected once in the constructor, and
    // the two audio ports again before each run.
    enum { portGain = 0, portInput = 1, portOutput = 2 };

    class Lv2DemoPlugin final : public DemoPlugin
    {
    public:
        Lv2DemoPlugin (void* library, const LV2_Descriptor* d, LV2_Handle h)
            : DemoPlugin (Format::lv2), handle (library), descriptor (d), instance (h)
        {
            // The control port points at the member gain for the whole life of the instance, so
            // any later write to gain is the value the next run reads.
            descriptor->connect_port (instance, portGain, &gain);

            // activate and deactivate are optional members of an LV2 descriptor, so each is called
            // only when the plug-in provides it.
            if (descriptor->activate != nullptr)
                descriptor->activate (instance);
        }

        ~Lv2DemoPlugin() override
        {
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate (instance);

            // cleanup runs before dlclose because the descriptor and its functions live in the
            // library being closed.
            descriptor->cleanup (instance);
            dlclose (handle);
        }

        bool process (const std::vector<float>& in, std::vector<float>& out, const std::vector<GainChange>& changes) override
        {
            // A control port holds one value per block, so only changes at frame 0 take effect and
            // the rest are dropped; with several at frame 0, the last one wins.
            for (const auto& change : changes)
                if (change.frame == 0)
                    gain = (float) change.decibels;

            // The output is pre-filled with 99, so samples the plug-in leaves unwritten cannot
            // pass for a scaled input.
            out.assign (in.size(), 99.0f);
            // The audio buffers are reconnected on every call because each call may pass different
            // vectors; connect_port takes a plain float pointer for every port, hence the
            // const_cast.
            descriptor->connect_port (instance, portInput, const_cast<float*> (in.data()));
            descriptor->connect_port (instance, portOutput, out.data());
            descriptor->run (instance, (std::uint32_t) in.size());
            return true;
        }

        // An LV2 audio port is one channel by definition: there is no other configuration.
        bool processChannels (int channels, std::uint32_t frames) override
        {
            std::vector<float> in (frames, 0.5f), out;
            // Only one channel can be tried: it runs 0.5 through one block, and any other count
            // returns false without running.
            return channels == 1 && process (in, out, {});
        }

        bool setControl (double decibels) override
        {
            gain = (float) decibels;
            return true;
        }

        // The LV2 host has no state, gain read-back or text route, so each returns empty or false.
        std::optional<double> readGain() override { return std::nullopt; }
        std::optional<std::string> saveState (std::size_t) override { return std::nullopt; }
        bool loadState (const std::string&, std::size_t) override { return false; }
        std::optional<std::string> valueToText (double) override { return std::nullopt; }
        std::optional<double> textToValue (const std::string&) override { return std::nullopt; }

    private:
        void* handle;
        const LV2_Descriptor* descriptor;
        LV2_Handle instance;
        float gain = 0.0f;
    };
}

std::unique_ptr<DemoPlugin> openLv2DemoPlugin (const std::string& binary, std::string& error)
{
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
    // message rather than during a run.
    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    // Index 0 asks for the library's first plug-in; a missing entry point leaves descriptor null
    // and leads to the error below.
    const LV2_Descriptor* descriptor = entry != nullptr ? entry (0) : nullptr;
    const LV2_Feature* const features[] = { nullptr };
    // Keeps everything up to and including the last slash, e.g. "/a/b.lv2/libx.so" gives
    // "/a/b.lv2/"; a path without a slash gives an empty bundle.
    const auto bundle = binary.substr (0, binary.find_last_of ('/') + 1);
    LV2_Handle instance = descriptor != nullptr
                              ? descriptor->instantiate (descriptor, DemoPlugin::sampleRate, bundle.c_str(), features)
                              : nullptr;

    // One check covers a missing entry point, a missing descriptor and a failed instantiate; the
    // library is closed so nothing stays loaded.
    if (instance == nullptr)
    {
        error = "no LV2 descriptor or instance in " + binary;
        dlclose (library);
        return nullptr;
    }

    return std::make_unique<Lv2DemoPlugin> (library, descriptor, instance);
}
