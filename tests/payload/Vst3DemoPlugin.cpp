// The VST3 host, written against the format's interface headers that Debian's JUCE package
// carries (pluginterfaces). The plug-in is one object: component, processor and controller.

#include "DemoPlugin.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

using namespace Steinberg;

namespace
{
    // The gain is the only parameter this host touches, and its decibel range maps linearly onto
    // VST3's normalized 0..1.
    constexpr Vst::ParamID gainParamId = 0;
    constexpr double minDecibels = -90.0, maxDecibels = 24.0;

    // For example, -6 dB gives (-6 + 90) / 114 ≈ 0.737, -90 gives 0 and 24 gives 1; toDecibels is
    // the exact inverse.
    double toNormalized (double decibels) { return (decibels - minDecibels) / (maxDecibels - minDecibels); }
    double toDecibels (double normalized) { return minDecibels + normalized * (maxDecibels - minDecibels); }

    /** Host objects live on the host's stack: counting references would change nothing. */
    template <typename Interface>
    class HostObject : public Interface
    {
    public:
        // The id is kept by reference, so it must outlive the object; every use passes one of the
        // interface id constants.
        explicit HostObject (const TUID& id) : interfaceIid (id) {}

        // Answers only for FUnknown and the one interface this object was built for; any other id
        // gets a null object and kNoInterface.
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, interfaceIid))
            {
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // The object lives in a host scope, so the counts stay fixed and a release() never
        // destroys it.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

    private:
        const TUID& interfaceIid;
    };

    /** Bytes through a stream that moves at most `limit` of them per call. */
    class LimitedStream final : public HostObject<IBStream>
    {
    public:
        // The limit forces the plug-in to loop over partial reads and writes, as it must with any
        // stream; bytesPerCall 3 turns a 10-byte state into four calls.
        LimitedStream (std::string initial, std::size_t bytesPerCall) : HostObject (IBStream_iid), data (std::move (initial)), limit (bytesPerCall) {}

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Takes the smallest of the request (negative becomes 0), the limit and what is left.
            // With 10 bytes left, limit 3 and a request of 8, it copies 3; at the end it copies 0
            // and still returns kResultOk, so only numBytesRead tells the reader it is done.
            const auto count = std::min ({ (std::size_t) std::max (numBytes, 0), limit, data.size() - position });
            std::memcpy (buffer, data.data() + position, count);
            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = (int32) count;

            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            // Writes append whatever the position is, and the position only counts bytes read, so
            // a stream is used for one direction only.
            const auto count = std::min ((std::size_t) std::max (numBytes, 0), limit);
            data.append (static_cast<const char*> (buffer), count);

            if (numBytesWritten != nullptr)
                *numBytesWritten = (int32) count;

            return kResultOk;
        }

        // Without seek the plug-in can only move forward through the bytes.
        tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }

        // Reports how far reading has got; writes do not move it.
        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = (int64) position;
            return kResultOk;
        }

        // Public so that saveState can take the bytes the component wrote.
        std::string data;

    private:
        std::size_t position = 0;
        const std::size_t limit;
    };

    /** The gain parameter's points for one block. */
    class GainQueue final : public HostObject<Vst::IParamValueQueue>
    {
    public:
        // Holds the caller's vector by reference; processBuffers keeps it alive for the one
        // process call that reads it.
        explicit GainQueue (const std::vector<GainChange>& c) : HostObject (Vst::IParamValueQueue_iid), changes (c) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return gainParamId; }
        int32 PLUGIN_API getPointCount() override { return (int32) changes.size(); }

        // Turns each change into the plug-in's terms: its frame becomes the sample offset and its
        // decibels a normalized value.
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= getPointCount())
                return kInvalidArgument;

            sampleOffset = (int32) changes[(size_t) index].frame;
            value = toNormalized (changes[(size_t) index].decibels);
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kNotImplemented; }

    private:
        const std::vector<GainChange>& changes;
    };

    class Changes final : public HostObject<Vst::IParameterChanges>
    {
    public:
        // An empty change list is reported as no parameter at all rather than as a queue with zero
        // points.
        explicit Changes (const std::vector<GainChange>& c)
            : HostObject (Vst::IParameterChanges_iid), queue (c), empty (c.empty()) {}

        int32 PLUGIN_API getParameterCount() override { return empty ? 0 : 1; }
        // Index 0 is the gain queue when there are changes; any other index, or an empty list,
        // gives null.
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 0 && ! empty ? &queue : nullptr; }
        // Refuses to create queues, so nothing can be added to this list.
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    private:
        GainQueue queue;
        const bool empty;
    };

    class Vst3DemoPlugin final : public DemoPlugin
    {
    public:
        explicit Vst3DemoPlugin (void* library) : DemoPlugin (Format::vst3), handle (library) {}

        // Teardown runs in the reverse order of start: stop processing, release, then deactivate
        // and terminate the component. The library is closed last because the objects' code lives
        // in it. Each pointer is checked because start can stop partway.
        ~Vst3DemoPlugin() override
        {
            if (processor != nullptr)
            {
                processor->setProcessing (false);
                // Under the VST3 rules queryInterface hands out a counted reference, so the
                // processor and controller views are released apart from the component.
                processor->release();
            }

            if (controller != nullptr)
                controller->release();

            if (component != nullptr)
            {
                component->setActive (false);
                component->terminate();
                component->release();
            }

            dlclose (handle);
        }

        bool start (const std::string& path, std::string& error)
        {
            // The factory is the module's one exported entry point; if the symbol is missing,
            // factory stays null and the failure below reports it.
            const auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
            IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
            void* object = nullptr;

            // The class id moduleinfo.json lists ("514D3530354761696E44656D6F565354").
            const TUID classId = { 'Q', 'M', '5', '0', '5', 'G', 'a', 'i', 'n', 'D', 'e', 'm', 'o', 'V', 'S', 'T' };

            // Asks for the demo's class by id and gets its IComponent view first.
            if (factory == nullptr || factory->createInstance (classId, Vst::IComponent_iid, &object) != kResultOk)
            {
                error = "no VST3 component in " + path;
                return false;
            }

            component = static_cast<Vst::IComponent*> (object);

            // Initialized with no host context, since this host offers none; the processor view is
            // only asked for once initialization succeeded.
            if (component->initialize (nullptr) != kResultOk
                || component->queryInterface (Vst::IAudioProcessor_iid, &object) != kResultOk)
            {
                error = "the VST3 component has no audio processor";
                return false;
            }

            processor = static_cast<Vst::IAudioProcessor*> (object);

            // A plug-in whose controller were a separate class would fail here, because this host
            // never creates one.
            if (component->queryInterface (Vst::IEditController_iid, &object) != kResultOk)
            {
                error = "the VST3 component is not its own controller";
                return false;
            }

            controller = static_cast<Vst::IEditController*> (object);
            // 32-bit realtime processing, with block size and rate taken from the base class's
            // values, then the plug-in is switched on.
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
            return processor->setupProcessing (setup) == kResultOk && activate (true);
        }

        bool process (const std::vector<float>& in, std::vector<float>& out, const std::vector<GainChange>& changes) override
        {
            // The output starts at 99 so that any sample the plug-in leaves unwritten stands out
            // from real results.
            out.assign (in.size(), 99.0f);
            return processBuffers (1, in.data(), out.data(), (int32) in.size(), changes);
        }

        bool processChannels (int channels, std::uint32_t frames) override
        {
            // Planar buffers: channel c takes frames c * frames up to (c + 1) * frames, every
            // input sample is 0.5, and no gain changes are sent.
            std::vector<float> in ((size_t) channels * frames, 0.5f), out (in.size(), 99.0f);
            return processBuffers (channels, in.data(), out.data(), (int32) frames, {});
        }

        // A host sets its control on the controller, also while the plug-in is switched off.
        bool setControl (double decibels) override
        {
            // The result of setParamNormalized is kept so that reactivation always happens, even
            // when setting the value fails.
            activate (false);
            const auto result = controller->setParamNormalized (gainParamId, toNormalized (decibels));
            return activate (true) && result == kResultOk;
        }

        std::optional<double> readGain() override
        {
            // The controller's normalized value converted back, so -6 dB set through setControl
            // should read about -6.
            return toDecibels (controller->getParamNormalized (gainParamId));
        }

        std::optional<std::string> saveState (std::size_t bytesPerCall) override
        {
            // The stream starts empty and the component writes into it in chunks of at most
            // bytesPerCall.
            LimitedStream stream ({}, bytesPerCall);
            return component->getState (&stream) == kResultOk ? std::optional<std::string> (stream.data) : std::nullopt;
        }

        // As hosts restore a project: the component's state, then the same to the controller.
        bool loadState (const std::string& state, std::size_t bytesPerCall) override
        {
            // Two streams over the same bytes: a single one would already be at its end after the
            // component had read it.
            LimitedStream forComponent (state, bytesPerCall), forController (state, bytesPerCall);
            return component->setState (&forComponent) == kResultOk
                   && controller->setComponentState (&forController) == kResultOk;
        }

        std::optional<std::string> valueToText (double decibels) override
        {
            // A zero-filled buffer of 128 UTF-16 units, so the copy below stops at the plug-in's
            // terminator or after 128 units.
            Vst::String128 text {};

            if (controller->getParamStringByValue (gainParamId, toNormalized (decibels), text) != kResultOk)
                return std::nullopt;

            std::string ascii;
            // Each unit is narrowed to one char, which keeps ASCII text such as "-6.0 dB" intact.
            for (int i = 0; i < 128 && text[i] != 0; ++i)
                ascii += (char) text[i];

            return ascii;
        }

        std::optional<double> normalizedToPlain (double normalized) override
        {
            // Passed straight through, with no conversion here, unlike readGain and textToValue.
            return controller->normalizedParamToPlain (gainParamId, normalized);
        }

        std::optional<double> plainToNormalized (double plain) override
        {
            return controller->plainParamToNormalized (gainParamId, plain);
        }

        std::optional<double> textToValue (const std::string& text) override
        {
            Vst::String128 wide {};
            // Widens byte by byte and stops at 127 units, so the last unit stays zero and the
            // string stays terminated.
            for (size_t i = 0; i < text.size() && i < 127; ++i)
                wide[i] = (Vst::TChar) (unsigned char) text[i];

            Vst::ParamValue normalized = 0.0;
            // The plug-in answers in normalized form; it is converted back to decibels, and a
            // rejected string gives no value.
            return controller->getParamValueByString (gainParamId, wide, normalized) == kResultOk
                       ? std::optional<double> (toDecibels (normalized)) : std::nullopt;
        }

    private:
        // Switching on goes component first, then processing; switching off goes in the reverse
        // order. Only the component's result counts when switching off.
        bool activate (bool on)
        {
            if (on)
                return component->setActive (true) == kResultOk && processor->setProcessing (true) == kResultOk;

            processor->setProcessing (false);
            return component->setActive (false) == kResultOk;
        }

        bool processBuffers (int channels, const float* in, float* out, int32 frames, const std::vector<GainChange>& changes)
        {
            std::vector<float*> inChannels, outChannels;

            for (int c = 0; c < channels; ++c)
            {
                // The bus wants non-const channel pointers, but this host only reads the input.
                inChannels.push_back (const_cast<float*> (in) + c * frames);
                outChannels.push_back (out + c * frames);
            }

            // One bus each way, holding all the channels, to match the numInputs and numOutputs
            // below.
            Vst::AudioBusBuffers inBus, outBus;
            inBus.numChannels = outBus.numChannels = channels;
            inBus.channelBuffers32 = inChannels.data();
            outBus.channelBuffers32 = outChannels.data();

            // Lives only for this call, and so do the queue and the caller's change list it points
            // to.
            Changes parameterChanges (changes);
            // The fields not set here stay as ProcessData's constructor leaves them, so the
            // plug-in gets no transport context and no output change list.
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = frames;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = &parameterChanges;
            return processor->process (data) == kResultOk;
        }

        // Owned: closed in the destructor after every object from the library has been released.
        void* handle;
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        Vst::IEditController* controller = nullptr;
    };
}

std::unique_ptr<DemoPlugin> openVst3DemoPlugin (const std::string& binary, std::string& error)
{
    // RTLD_NOW resolves every symbol while loading, so a binary missing a symbol fails here with
    // dlerror's message. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    auto plugin = std::make_unique<Vst3DemoPlugin> (library);
    // On failure the partly started plugin is destroyed, and its destructor releases what start
    // obtained and closes the library.
    return plugin->start (binary, error) ? std::move (plugin) : nullptr;
}
