// The CLAP host, from the format's published ABI (version 1.1), declared here only as far as it
// drives the demo: entry, factory, plug-in, parameter events, audio buffers, and the params and
// state extensions. The host offers its params extension, to see the plug-in ask for a rescan.

#include "DemoPlugin.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace clap
{
    struct Version { std::uint32_t major, minor, revision; };

    // The plug-in reads this struct by offset, so field order and types must match the ABI; data
    // carries the owning ClapDemoPlugin so the rescan callback can find its counter.
    struct Host
    {
        Version version;
        void* data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* hostVersion;
        const void* (*getExtension) (const Host*, const char*);
        void (*requestRestart) (const Host*);
        void (*requestProcess) (const Host*);
        void (*requestCallback) (const Host*);
    };

    // Returned by the host for "clap.params"; only rescan does any work here, clear and
    // requestFlush do nothing.
    struct HostParams
    {
        void (*rescan) (const Host*, std::uint32_t flags);
        void (*clear) (const Host*, std::uint32_t id, std::uint32_t flags);
        void (*requestFlush) (const Host*);
    };

    // rescan counts only when this bit is set in its flags.
    constexpr std::uint32_t rescanValues = 1u << 0;

    struct EventHeader { std::uint32_t size, time; std::uint16_t spaceId, type; std::uint32_t flags; };
    struct ParamValue { EventHeader header; std::uint32_t paramId; void* cookie; std::int32_t noteId;
                        std::int16_t port, channel, key; double value; };
    struct InputEvents { void* context; std::uint32_t (*size) (const InputEvents*);
                         const EventHeader* (*get) (const InputEvents*, std::uint32_t); };
    struct OutputEvents { void* context; bool (*tryPush) (const OutputEvents*, const EventHeader*); };
    struct AudioBuffer { float** data32; double** data64; std::uint32_t channelCount, latency; std::uint64_t constantMask; };
    struct Process { std::int64_t steadyTime; std::uint32_t frameCount; const void* transport;
                     const AudioBuffer* in; AudioBuffer* out; std::uint32_t inCount, outCount;
                     const InputEvents* inEvents; const OutputEvents* outEvents; };

    struct Plugin
    {
        const void* descriptor;
        void* data;
        bool (*init) (const Plugin*);
        void (*destroy) (const Plugin*);
        bool (*activate) (const Plugin*, double, std::uint32_t, std::uint32_t);
        void (*deactivate) (const Plugin*);
        bool (*startProcessing) (const Plugin*);
        void (*stopProcessing) (const Plugin*);
        void (*reset) (const Plugin*);
        std::int32_t (*process) (const Plugin*, const Process*);
        const void* (*getExtension) (const Plugin*, const char*);
        void (*onMainThread) (const Plugin*);
    };

    // Any process result other than this counts as success in processBuffers.
    constexpr std::int32_t processError = 0;

    struct Factory { std::uint32_t (*count) (const Factory*); const void* (*descriptor) (const Factory*, std::uint32_t);
                     const Plugin* (*create) (const Factory*, const Host*, const char*); };
    // start calls init before getFactory, and the destructor calls deinit before the library is
    // closed.
    struct Entry { Version version; bool (*init) (const char*); void (*deinit)(); const void* (*getFactory) (const char*); };

    struct Params
    {
        std::uint32_t (*count) (const Plugin*);
        bool (*getInfo) (const Plugin*, std::uint32_t, void*);
        bool (*getValue) (const Plugin*, std::uint32_t, double*);
        bool (*valueToText) (const Plugin*, std::uint32_t, double, char*, std::uint32_t);
        bool (*textToValue) (const Plugin*, std::uint32_t, const char*, double*);
        void (*flush) (const Plugin*, const InputEvents*, const OutputEvents*);
    };

    struct OutputStream { void* context; std::int64_t (*write) (const OutputStream*, const void*, std::uint64_t); };
    struct InputStream { void* context; std::int64_t (*read) (const InputStream*, void*, std::uint64_t); };
    struct State
    {
        bool (*save) (const Plugin*, const OutputStream*);
        bool (*load) (const Plugin*, const InputStream*);
    };
}

namespace
{
    // Every event and every params call uses this id.
    constexpr std::uint32_t gainParamId = 0;

    /** A list of gain events, in frame order, as the host hands it to process or flush. */
    struct EventList
    {
        // Events keep the order of changes, so callers pass them already sorted by frame; each
        // header carries the event's size and its frame as the time.
        explicit EventList (const std::vector<GainChange>& changes)
        {
            for (const auto& change : changes)
                events.push_back ({ { sizeof (clap::ParamValue), change.frame, 0, 5, 0 }, gainParamId,
                                    nullptr, -1, -1, -1, -1, change.decibels });
        }

        std::vector<clap::ParamValue> events;
        // context holds this object's address, so the lambdas reach events through it; an
        // EventList is used where it is built, since a copy would still point at the original. get
        // does no bounds check, so i must be below size.
        clap::InputEvents list { this,
                                 [] (const clap::InputEvents* l) { return (std::uint32_t) static_cast<EventList*> (l->context)->events.size(); },
                                 [] (const clap::InputEvents* l, std::uint32_t i) -> const clap::EventHeader*
                                 { return &static_cast<EventList*> (l->context)->events[i].header; } };
    };

    /** Bytes through a stream that moves at most `limit` of them per call. */
    struct Bytes
    {
        // Bytes written by save, or the saved bytes that load reads from.
        std::string data;
        // Next offset to read; only load moves it.
        std::size_t position = 0;
        std::size_t limit;
    };

    class ClapDemoPlugin final : public DemoPlugin
    {
    public:
        // Owns the library handle and the entry; the destructor releases both.
        ClapDemoPlugin (void* library, const clap::Entry* e) : DemoPlugin (Format::clap), handle (library), entry (e) {}

        // The plug-in is stopped, deactivated and destroyed before deinit and dlclose, because its
        // functions live in the library that dlclose unloads.
        ~ClapDemoPlugin() override
        {
            if (plugin != nullptr)
            {
                plugin->stopProcessing (plugin);
                plugin->deactivate (plugin);
                plugin->destroy (plugin);
            }

            entry->deinit();
            dlclose (handle);
        }

        // Runs entry init, factory, create, plug-in init, extension lookup and activation in that
        // order. error is set only when no plug-in could be created or initialised; missing
        // extensions or a failed activation return false with error untouched.
        bool start (const std::string& path, std::string& error)
        {
            // getFactory is asked only once init has succeeded.
            const auto* factory = entry->init (path.c_str())
                                      ? static_cast<const clap::Factory*> (entry->getFactory ("clap.plugin-factory"))
                                      : nullptr;
            plugin = factory != nullptr ? factory->create (factory, &host, "com.quenmoor.qm505") : nullptr;

            if (plugin == nullptr || ! plugin->init (plugin))
            {
                error = "no CLAP plug-in in " + path;
                return false;
            }

            // Both the params and the state extension are required, or start fails.
            params = static_cast<const clap::Params*> (plugin->getExtension (plugin, "clap.params"));
            state = static_cast<const clap::State*> (plugin->getExtension (plugin, "clap.state"));
            return params != nullptr && state != nullptr && activate();
        }

        bool process (const std::vector<float>& in, std::vector<float>& out, const std::vector<GainChange>& changes) override
        {
            // out is pre-filled with 99 so any sample the plug-in leaves unwritten shows in the
            // checks; the block is one channel of in.size() frames.
            out.assign (in.size(), 99.0f);
            return processBuffers (1, in.data(), out.data(), (std::uint32_t) in.size(), changes);
        }

        bool processChannels (int channels, std::uint32_t frames) override
        {
            // Planar buffers of 0.5: with 2 channels of 256 frames, in holds 512 floats and
            // channel 1 starts at 256. The output is dropped; only success is returned.
            std::vector<float> in ((size_t) channels * frames, 0.5f), out (in.size(), 99.0f);
            return processBuffers ((std::uint32_t) channels, in.data(), out.data(), frames, {});
        }

        // The host calls flush while the plug-in does not process: switched off.
        bool setControl (double decibels) override
        {
            // Stopping and deactivating first means flush runs with processing off; the single
            // event is at frame 0, there is no output event list, and the result reflects only the
            // reactivation.
            plugin->stopProcessing (plugin);
            plugin->deactivate (plugin);
            EventList events ({ { 0, decibels } });
            params->flush (plugin, &events.list, nullptr);
            return activate();
        }

        std::optional<double> readGain() override
        {
            double value = 0.0;
            return params->getValue (plugin, gainParamId, &value) ? std::optional<double> (value) : std::nullopt;
        }

        std::optional<std::string> saveState (std::size_t bytesPerCall) override
        {
            // Each write takes at most limit bytes and reports that count, so a longer state needs
            // several calls: 10 bytes at a limit of 4 arrive as 4, 4 and 2.
            Bytes bytes { {}, 0, bytesPerCall };
            const clap::OutputStream stream { &bytes, [] (const clap::OutputStream* s, const void* buffer, std::uint64_t size)
            {
                auto& b = *static_cast<Bytes*> (s->context);
                const auto count = std::min<std::uint64_t> (size, b.limit);
                b.data.append (static_cast<const char*> (buffer), (size_t) count);
                return (std::int64_t) count;
            } };

            return state->save (plugin, &stream) ? std::optional<std::string> (bytes.data) : std::nullopt;
        }

        bool loadState (const std::string& saved, std::size_t bytesPerCall) override
        {
            Bytes bytes { saved, 0, bytesPerCall };
            const clap::InputStream stream { &bytes, [] (const clap::InputStream* s, void* buffer, std::uint64_t size)
            {
                auto& b = *static_cast<Bytes*> (s->context);
                // A read moves the smallest of request, limit and what is left, then advances
                // position: 10 bytes at a limit of 4 read as 4, 4, 2, then 0 at the end.
                const auto count = std::min<std::uint64_t> ({ size, b.limit, b.data.size() - b.position });
                std::memcpy (buffer, b.data.data() + b.position, (size_t) count);
                b.position += (size_t) count;
                return (std::int64_t) count;
            } };

            return state->load (plugin, &stream);
        }

        std::optional<std::string> valueToText (double decibels) override
        {
            // Zeroed, so a successful call that writes nothing gives an empty string; the plug-in
            // is given the buffer's size.
            char text[256] = {};
            return params->valueToText (plugin, gainParamId, decibels, text, sizeof (text))
                       ? std::optional<std::string> (text) : std::nullopt;
        }

        std::optional<double> textToValue (const std::string& text) override
        {
            double value = 0.0;
            return params->textToValue (plugin, gainParamId, text.c_str(), &value) ? std::optional<double> (value) : std::nullopt;
        }

        int valueRescans() const override { return rescans; }

    private:
        bool activate()
        {
            // Activates at 48000 Hz for blocks of 1 to 4096 frames; startProcessing runs only if
            // activation succeeded.
            return plugin->activate (plugin, sampleRate, 1, maxBlock) && plugin->startProcessing (plugin);
        }

        // Splits the planar in and out arrays into per-channel pointers, channel c starting at c *
        // frames, and sends the changes as one block.
        bool processBuffers (std::uint32_t channels, const float* in, float* out, std::uint32_t frames,
                             const std::vector<GainChange>& changes)
        {
            std::vector<float*> inChannels, outChannels;

            for (std::uint32_t c = 0; c < channels; ++c)
            {
                // The ABI's buffer type takes non-const channel pointers, hence the cast on the
                // input.
                inChannels.push_back (const_cast<float*> (in) + c * frames);
                outChannels.push_back (out + c * frames);
            }

            EventList events (changes);
            const clap::AudioBuffer inBuffer { inChannels.data(), nullptr, channels, 0, 0 };
            clap::AudioBuffer outBuffer { outChannels.data(), nullptr, channels, 0, 0 };
            // Steady time 0, no transport, one input and one output buffer, and no output event
            // list.
            const clap::Process block { 0, frames, nullptr, &inBuffer, &outBuffer, 1, 1, &events.list, nullptr };
            return plugin->process (plugin, &block) != clap::processError;
        }

        // Shared by every instance through a static table; rescan finds its instance through
        // self->data. Any id other than "clap.params" gets null.
        static const void* hostExtension (const clap::Host*, const char* id)
        {
            static const clap::HostParams hostParams {
                [] (const clap::Host* self, std::uint32_t flags)
                {
                    if ((flags & clap::rescanValues) != 0)
                        ++static_cast<ClapDemoPlugin*> (self->data)->rescans;
                },
                [] (const clap::Host*, std::uint32_t, std::uint32_t) {},
                [] (const clap::Host*) {} };

            return std::strcmp (id, "clap.params") == 0 ? &hostParams : nullptr;
        }

        void* handle;
        const clap::Entry* entry;
        const clap::Plugin* plugin = nullptr;
        const clap::Params* params = nullptr;
        const clap::State* state = nullptr;
        std::atomic<int> rescans { 0 };
        // The plug-in keeps this host's address from create, and the destructor destroys the
        // plug-in before members go, so the host outlives it; the last three callbacks do nothing.
        const clap::Host host { { 1, 1, 0 }, this, "qm test host", "quenmoor", "", "1",
                                &hostExtension, [] (const clap::Host*) {}, [] (const clap::Host*) {},
                                [] (const clap::Host*) {} };
    };
}

// RTLD_NOW resolves every symbol at load, so a missing one fails here with dlerror's text, and
// RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
std::unique_ptr<DemoPlugin> openClapDemoPlugin (const std::string& binary, std::string& error)
{
    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    // The clap_entry symbol is the entry struct itself, not a function returning it.
    const auto* entry = static_cast<const clap::Entry*> (dlsym (library, "clap_entry"));

    if (entry == nullptr)
    {
        error = "no clap_entry in " + binary;
        dlclose (library);
        return nullptr;
    }

    auto plugin = std::make_unique<ClapDemoPlugin> (library, entry);
    // Once built, the object owns the library, so a failed start frees it through the destructor
    // when the unique_ptr is dropped.
    return plugin->start (binary, error) ? std::move (plugin) : nullptr;
}
