// The demo plug-in the default payload carries, as a host meets it after an install: the LV2
// bundle is listed, described and run by Debian's LV2 tools (lilv-utils); the VST3 bundle is
// found by Ardour's VST3 scanner and the CLAP file by qtractor's plug-in scanner, each as a mono
// effect. These tests know the demo's contents, so they run only when the demo is the payload.

#include "BinaryData.h"
#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "install/BundleInstaller.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <vector>

// A maker's own bundles (QM_PAYLOAD_DIR) are not the demo these tests describe.
#define QM_SKIP_UNLESS_DEMO_PAYLOAD() \
    if (! QM_PAYLOAD_IS_DEMO) \
        GTEST_SKIP() << "the payload is a plug-in maker's own (QM_PAYLOAD_DIR), not the demo plug-in"

namespace
{
    // The same identifier is both the exact text lv2ls must print and the plug-in argument handed
    // to lv2info and lv2apply.
    const juce::String pluginUri ("urn:quenmoor:qm505");

    // Every bundle's file name and every name a host reports are checked against this one product
    // name.
    juce::String product() { return ProductInfo::productName; }

    /** Installs one embedded archive into a fresh folder that is removed afterwards. */
    class InstalledArchive
    {
    public:
        // The archive is unpacked straight away; a failed install is recorded as a non-fatal
        // failure, so later checks still run and report what they find.
        InstalledArchive (const juce::String& extension, const char* data, int size)
            : installer (temp.folder, product() + extension)
        {
            // The cast turns the archive size into an unsigned byte count; BinaryData sizes are
            // passed in as they are.
            const auto result = installer.install (data, (size_t) size);
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        }

        juce::File getFolder() const { return temp.folder; }
        juce::File getBundle() const { return installer.getBundle(); }

    private:
        // Declared before installer so that it is built first: the installer's initialiser reads
        // temp.folder. It is also destroyed last, after the installer.
        TemporaryFolder temp { "qm_payload_test" };
        BundleInstaller installer;
    };

    /** Runs a program with the given environment settings in front (through env); returns its
        stdout and stderr. */
    juce::String runTool (juce::StringArray environment, const juce::StringArray& arguments, int* exitCode = nullptr)
    {
        // With environment { "LV2_PATH=/x" } and arguments { "lv2ls" }, the command becomes "env
        // LV2_PATH=/x lv2ls", so the variables reach only the child process.
        environment.insert (0, "env");
        // Taken before the arguments are appended, so the failure message can name the program.
        const auto tool = arguments[0];
        environment.addArray (arguments);

        juce::ChildProcess process;
        // A start failure returns an empty string, so callers then fail on their own output checks
        // as well.
        if (! process.start (environment))
        {
            ADD_FAILURE() << "could not start " << tool << " (scripts/setup.sh installs it)";
            return {};
        }

        // Output is read until the child closes its streams; only then is the exit code awaited,
        // for at most ten seconds.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);

        if (exitCode != nullptr)
            *exitCode = (int) process.getExitCode();

        return output;
    }

    /** Runs an LV2 tool that sees only the given folder. */
    juce::String runLv2Tool (const juce::File& lv2Path, const juce::StringArray& arguments, int* exitCode = nullptr)
    {
        // LV2_PATH is replaced, not extended, so lilv finds the freshly installed bundle and
        // nothing else.
        return runTool ({ "LV2_PATH=" + lv2Path.getFullPathName() }, arguments, exitCode);
    }

    //==============================================================================
    class Lv2Demo : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A skip here returns from SetUp before anything is installed, and gtest then runs no
            // test body.
            QM_SKIP_UNLESS_DEMO_PAYLOAD();
            installed.emplace (".lv2", BinaryData::lv2_zip, BinaryData::lv2_zipSize);
        }

        // Optional because the archive can only be installed after the skip check; test bodies
        // dereference it, which is valid whenever they run.
        std::optional<InstalledArchive> installed;
    };

    TEST_F (Lv2Demo, IsListedByLv2ls)
    {
        int exitCode = -1;
        const auto output = runLv2Tool (installed->getFolder(), { "lv2ls" }, &exitCode);

        EXPECT_EQ (exitCode, 0);
        // Trimmed, so the output must be exactly one URI: any other installed plug-in visible on
        // LV2_PATH would fail this.
        EXPECT_EQ (output.trim(), pluginUri);
    }

    TEST_F (Lv2Demo, IsDescribedByLv2infoWithoutComplaints)
    {
        int exitCode = -1;
        const auto output = runLv2Tool (installed->getFolder(), { "lv2info", pluginUri }, &exitCode);
        const auto lines = juce::StringArray::fromLines (output);
        const auto bundle = installed->getBundle();

        EXPECT_EQ (exitCode, 0);
        // The check is case-insensitive and covers all of the output, so any lilv diagnostic about
        // the bundle's Turtle files fails the test.
        EXPECT_FALSE (output.containsIgnoreCase ("error")) << output;
        EXPECT_FALSE (output.containsIgnoreCase ("warning")) << output;

        // Returns the text after the first colon of the first line whose trimmed text starts with
        // "name:", or an empty string when no line does.
        auto field = [&lines] (const juce::String& name)
        {
            for (const auto& line : lines)
                if (line.trim().startsWith (name + ":"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim();
            return juce::String();
        };

        EXPECT_EQ (field ("Name"), product());
        // lilv reports the binary as a file URL, so the expected path is built the same way, with
        // the library named lib<product>.so inside the bundle.
        EXPECT_EQ (field ("Binary"), juce::URL (bundle.getChildFile ("lib" + product() + ".so")).toString (false));
        // lilv prints port ranges with six decimals, so these strings must match its formatting
        // exactly.
        EXPECT_EQ (field ("Minimum"), "-90.000000");
        EXPECT_EQ (field ("Maximum"), "24.000000");
        EXPECT_EQ (field ("Default"), "0.000000");

        // Each of the three Turtle files must appear by URL in the output, which shows that the
        // manifest references all of them.
        for (const auto* ttl : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
            EXPECT_TRUE (output.contains (juce::URL (bundle.getChildFile (ttl)).toString (false))) << ttl;

        juce::StringArray symbols, presets;
        // One pass collects every port symbol, and every non-blank line after a "Presets:" header
        // up to the next blank line.
        for (int i = 0; i < lines.size(); ++i)
        {
            if (lines[i].trim().startsWith ("Symbol:"))
                symbols.add (lines[i].fromFirstOccurrenceOf (":", false, false).trim());

            if (lines[i].trim().startsWith ("Presets:"))
                for (int j = i + 1; j < lines.size() && lines[j].trim().isNotEmpty(); ++j)
                    presets.add (lines[j].trim());
        }

        // Symbols are compared in the order lilv printed them, but presets only after sorting, so
        // the preset order doesn't matter.
        EXPECT_EQ (symbols, juce::StringArray ({ "gain", "in", "out" }));
        presets.sort (false);
        EXPECT_EQ (presets, juce::StringArray ({ "Quiet", "Unity" }));
        // These lines pin the exact values and labels the output must contain.
        EXPECT_TRUE (output.contains ("0.0 = \"Unity\""));
        EXPECT_TRUE (output.contains ("-90.0 = \"Silent\""));
    }

    //==============================================================================
    // Mono 16-bit PCM WAV files, as lv2apply reads and writes them.
    constexpr int sampleRate = 48000;

    void writeWav (const juce::File& file, const std::vector<std::int16_t>& samples)
    {
        // Each 16-bit sample takes two bytes: the six-sample input gives 12 data bytes.
        const auto dataBytes = (int) (samples.size() * sizeof (std::int16_t));
        juce::FileOutputStream out (file);
        // JUCE's FileOutputStream appends to an existing file, so the stream is rewound and cut
        // before the header is written.
        out.setPosition (0);
        out.truncate();

        out.write ("RIFF", 4);
        // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk and
        // 8 for the data header, so 36 plus the data, which is 48 for 12 bytes.
        out.writeInt (36 + dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);                 // PCM
        out.writeShort (1);                 // one channel
        out.writeInt (sampleRate);
        out.writeInt (sampleRate * 2);      // bytes per second
        out.writeShort (2);                 // bytes per frame
        out.writeShort (16);                // bits per sample
        out.write ("data", 4);
        out.writeInt (dataBytes);

        for (auto sample : samples)
            out.writeShort (sample);
    }

    // Walks the RIFF chunks in order, checks that fmt declares 16-bit PCM, and returns the samples
    // of the data chunk. It returns an empty vector when the file does not start with "RIFF", for
    // example when lv2apply wrote nothing.
    std::vector<std::int16_t> readWav (const juce::File& file)
    {
        juce::FileInputStream in (file);
        std::vector<std::int16_t> samples;
        // Five bytes with a zeroed last byte, so each four-byte id read into it forms a terminated
        // string.
        char id[5] = {};

        if (in.read (id, 4) != 4 || juce::String (id) != "RIFF")
            return samples;

        // These reads skip the RIFF size and the "WAVE" tag.
        in.readInt();
        in.read (id, 4);

        while (! in.isExhausted())
        {
            if (in.read (id, 4) != 4)
                break;

            const auto size = in.readInt();
            // RIFF pads odd-sized chunks to an even length: a 7-byte chunk is followed by its next
            // header 8 bytes on.
            const auto next = in.getPosition() + size + (size & 1);

            if (juce::String (id) == "fmt ")
            {
                EXPECT_EQ (in.readShort(), 1) << "not PCM";
                // This skips channels (2 bytes), sample rate (4), bytes per second (4) and bytes
                // per frame (2), which lands on bits per sample.
                in.skipNextBytes (12);
                EXPECT_EQ (in.readShort(), 16) << "not 16-bit";
            }
            else if (juce::String (id) == "data")
            {
                // Reads size/2 samples, so a trailing odd byte is ignored; unknown chunks are not
                // read at all.
                for (int i = 0; i < size / 2; ++i)
                    samples.push_back (in.readShort());
            }

            // Seeking to the computed end keeps the walk aligned however much of the chunk was
            // read.
            in.setPosition (next);
        }

        return samples;
    }

    // One gain setting: the decibel text is passed verbatim to lv2apply, the CLAP event and the
    // VST3 state, and factor is the linear scale expected from it.
    struct GainCase
    {
        const char* label;
        const char* decibels;
        double factor;
    };

    // gtest uses this to name a failing case by its label and decibels instead of dumping raw
    // bytes.
    void PrintTo (const GainCase& c, std::ostream* os) { *os << c.label << " (" << c.decibels << " dB)"; }

    // Reuses Lv2Demo's skip and install in SetUp, and adds the GainCase parameter.
    class Lv2DemoGain : public Lv2Demo, public ::testing::WithParamInterface<GainCase> {};

    TEST_P (Lv2DemoGain, ScalesTheSignalByTheGainInDecibels)
    {
        const auto& c = GetParam();
        // The largest sample times the boost factor, 20000 × 1.4142136 ≈ 28284, still fits in 16
        // bits, so no expected value would clip.
        const std::vector<std::int16_t> input { 16000, -16000, 8000, -1, 0, 20000 };

        // Outside the LV2 path, so that lilv does not take the audio files for bundles.
        const TemporaryFolder audioFolder { "qm_payload_audio" };
        const auto& audio = audioFolder.folder;
        writeWav (audio.getChildFile ("in.wav"), input);

        int exitCode = -1;
        const auto output = runLv2Tool (installed->getFolder(),
                                        { "lv2apply", "-i", audio.getChildFile ("in.wav").getFullPathName(),
                                          "-o", audio.getChildFile ("out.wav").getFullPathName(),
                                          "-c", "gain", c.decibels, pluginUri },
                                        &exitCode);
        // The output file is read even if lv2apply failed; a missing file yields no samples, and
        // the size assertion then stops the test.
        const auto result = readWav (audio.getChildFile ("out.wav"));

        EXPECT_EQ (exitCode, 0) << output;
        ASSERT_EQ (result.size(), input.size()) << output;

        // libsndfile reads 16-bit samples over 32768 and writes them over 32767: allow for that.
        for (size_t i = 0; i < input.size(); ++i)
            EXPECT_NEAR (result[i], input[i] * c.factor, 2.0) << "sample " << i;
    }

    // Each label becomes the test-name suffix, so labels must be unique and usable as gtest names.
    // In decibels, 20·log10 gives -6.0206 → 0.5 and 3.0103 → √2.
    INSTANTIATE_TEST_SUITE_P (Payload, Lv2DemoGain, ::testing::Values (
        GainCase { "Unity",    "0",        1.0 },
        GainCase { "Half",     "-6.0206",  0.5 },
        GainCase { "Silent",   "-90",      0.0 },
        GainCase { "Boost",    "3.0103",   1.4142136 }),
        [] (const auto& param) { return std::string (param.param.label); });

    //==============================================================================
    // No host tool in Debian runs audio through a VST3 or CLAP file, so these drive the installed
    // binaries through the formats' published ABI directly, as a host would: only the few
    // functions a host calls to set the gain and process one block are declared.
    struct LoadedLibrary
    {
        // RTLD_NOW resolves every symbol when the library loads, so a library with a missing
        // dependency fails here and dlerror explains why. RTLD_LOCAL keeps its symbols out of the
        // global namespace.
        explicit LoadedLibrary (const juce::File& file)
            : handle (dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) {}

        ~LoadedLibrary()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        // Returns null both when loading failed and when the symbol is absent, so callers need
        // only one null check.
        void* find (const char* symbol) const { return handle != nullptr ? dlsym (handle, symbol) : nullptr; }

        void* handle;
    };

    // The block is shared by both ABI tests. At -90 dB the linear factor is about 3.2e-5, so with
    // the 1e-5 tolerance below the Silent case passes only if the plug-in outputs (near) zero at
    // its minimum gain.
    const std::vector<float> blockIn { 1.0f, -0.5f, 0.25f, 0.0f, 0.75f };

    class AbiDemoGain : public ::testing::TestWithParam<GainCase>
    {
    protected:
        // These tests install their own archive inside each test body, so SetUp only checks the
        // payload.
        void SetUp() override { QM_SKIP_UNLESS_DEMO_PAYLOAD(); }

        // Each output sample must equal the input times the case's factor, within float rounding.
        void expectScaled (const std::vector<float>& out) const
        {
            ASSERT_EQ (out.size(), blockIn.size());

            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_NEAR (out[i], blockIn[i] * GetParam().factor, 1.0e-5) << "sample " << i;
        }
    };

    // CLAP, version 1.1: the entry, the factory, the plug-in and one gain event.
    namespace clap
    {
        // The layouts mirror the CLAP C structs field for field, so each member order and type
        // must stay as it is for the plug-in to read them correctly.
        struct EventHeader { std::uint32_t size, time; std::uint16_t spaceId, type; std::uint32_t flags; };
        struct ParamValue { EventHeader header; std::uint32_t paramId; void* cookie; std::int32_t noteId; std::int16_t port, channel, key; double value; };
        struct InputEvents { void* context; std::uint32_t (*size) (const InputEvents*); const EventHeader* (*get) (const InputEvents*, std::uint32_t); };
        struct AudioBuffer { float** data32; double** data64; std::uint32_t channelCount, latency; std::uint64_t constantMask; };
        struct Process { std::int64_t steadyTime; std::uint32_t frameCount; const void* transport; const AudioBuffer* in; AudioBuffer* out;
                         std::uint32_t inCount, outCount; const InputEvents* inEvents; const void* outEvents; };
        struct Plugin { const void* descriptor; void* data; bool (*init) (const Plugin*); void (*destroy) (const Plugin*);
                        bool (*activate) (const Plugin*, double, std::uint32_t, std::uint32_t); void (*deactivate) (const Plugin*);
                        bool (*startProcessing) (const Plugin*); void (*stopProcessing) (const Plugin*); void (*reset) (const Plugin*);
                        std::int32_t (*process) (const Plugin*, const Process*); };
        struct Factory { std::uint32_t (*count) (const Factory*); const void* (*descriptor) (const Factory*, std::uint32_t);
                         const Plugin* (*create) (const Factory*, const void*, const char*); };
        struct Entry { std::uint32_t version[3]; bool (*init) (const char*); void (*deinit)(); const void* (*getFactory) (const char*); };
    }

    // Follows the host sequence the CLAP standard requires: entry init, factory, create, plug-in
    // init, activate, start processing, process one block, then tear down in reverse.
    TEST_P (AbiDemoGain, ClapScalesTheBlockByTheGainEvent)
    {
        const InstalledArchive installed (".clap", BinaryData::clap_zip, BinaryData::clap_zipSize);
        const LoadedLibrary library (installed.getBundle());
        // On failure dlerror() gives the loader's reason, such as a missing file or an unresolved
        // symbol.
        ASSERT_NE (library.handle, nullptr) << dlerror();

        const auto* entry = static_cast<const clap::Entry*> (library.find ("clap_entry"));
        ASSERT_NE (entry, nullptr);
        // CLAP hands the entry the path of the plug-in file.
        ASSERT_TRUE (entry->init (installed.getBundle().getFullPathName().toRawUTF8()));
        const auto* factory = static_cast<const clap::Factory*> (entry->getFactory ("clap.plugin-factory"));
        ASSERT_NE (factory, nullptr);
        // A null host pointer is passed, so the demo must create itself without calling back into
        // a host.
        const auto* plugin = factory->create (factory, nullptr, "com.quenmoor.qm505");
        ASSERT_NE (plugin, nullptr);

        // The gain arrives as a parameter event (id 0, in dB) at the start of the block.
        static clap::ParamValue event;
        // Static, because the captureless lambdas below cannot capture it. Header: full event
        // size, time 0 (the first frame), core space 0, type 5 (a parameter value in CLAP), no
        // flags. The -1 note, port, channel and key fields match any; the value is the decibel
        // text as a double.
        event = { { sizeof (clap::ParamValue), 0, 0, 5, 0 }, 0, nullptr, -1, -1, -1, -1, std::atof (GetParam().decibels) };
        // Captureless lambdas convert to the plain function pointers CLAP expects. The list
        // reports one event and returns it for any index.
        const clap::InputEvents events { nullptr, [] (const clap::InputEvents*) { return 1u; },
                                         [] (const clap::InputEvents*, std::uint32_t) -> const clap::EventHeader* { return &event.header; } };

        // The input is copied because CLAP takes non-const channel pointers, and blockIn must stay
        // untouched for the comparison.
        auto in = blockIn;
        // The output is pre-filled with 99 so that a plug-in that writes nothing cannot pass by
        // accident.
        std::vector<float> out (blockIn.size(), 99.0f);
        float* inChannel = in.data();
        float* outChannel = out.data();
        const clap::AudioBuffer inBuffer { &inChannel, nullptr, 1, 0, 0 };
        clap::AudioBuffer outBuffer { &outChannel, nullptr, 1, 0, 0 };
        // The block starts at steady time 0 with no transport and no output event list: one mono
        // input bus and one mono output bus.
        const clap::Process process { 0, (std::uint32_t) in.size(), nullptr, &inBuffer, &outBuffer, 1, 1, &events, nullptr };

        ASSERT_TRUE (plugin->init (plugin));
        // Activated at the test's sample rate, with 1 as the minimum and the block length as the
        // maximum frame count.
        ASSERT_TRUE (plugin->activate (plugin, sampleRate, 1, (std::uint32_t) in.size()));
        ASSERT_TRUE (plugin->startProcessing (plugin));
        EXPECT_EQ (plugin->process (plugin, &process), 1) << "CLAP_PROCESS_CONTINUE";
        plugin->stopProcessing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
        entry->deinit();

        // The output is checked only after teardown, so every ABI call runs before the comparison.
        expectScaled (out);
    }

    // VST3: the factory creates the component; its state carries the gain; the audio
    // processor interface processes one 32-bit block.
    namespace vst3
    {
        using Result = std::int32_t;
        using Function = void*;
        // Each VST3 object begins with a pointer to its function table. call() fetches the entry
        // at a slot index and casts it to the given signature, so each slot must match the VST3
        // interface's method order exactly.
        struct Object { const Function* functions; };

        template <typename Signature>
        Signature* call (void* object, int slot) { return reinterpret_cast<Signature*> (static_cast<Object*> (object)->functions[slot]); }

        // In the byte order of non-Windows builds.
        const char componentIid[16] = { '\xE8', '\x31', '\xFF', '\x31', '\xF2', '\xD5', '\x43', '\x01', '\x92', '\x8E', '\xBB', '\xEE', '\x25', '\x69', '\x78', '\x02' };
        // Interface ids are compared byte for byte by the plug-in, so these arrays must keep their
        // order.
        const char processorIid[16] = { '\x42', '\x04', '\x3F', '\x99', '\xB7', '\xDA', '\x45', '\x3C', '\xA5', '\x69', '\xE7', '\x9D', '\x9A', '\xAE', '\xC3', '\x3D' };

        // A read-only stream over a C string, as a host hands a saved state back.
        struct Stream
        {
            // First member, so the plug-in sees the struct as a VST3 object; the table gives it
            // read() at slot 3.
            const Function* functions;
            // The saved state is the decibel text itself, including its terminating zero.
            const char* text;
            std::int32_t position;
        };

        // Copies at most the bytes still left and advances the position. For "-6.0206", 8 bytes
        // are available at first; once they are used up, each read returns 0 bytes and still
        // reports success.
        Result streamRead (Stream* s, void* buffer, std::int32_t bytes, std::int32_t* read)
        {
            const auto left = (std::int32_t) std::strlen (s->text) + 1 - s->position;
            const auto count = std::min (bytes, left);
            std::memcpy (buffer, s->text + s->position, (size_t) count);
            s->position += count;
            *read = count;
            return 0;
        }

        // These mirror the VST3 process structures; pointer fields left null mean no parameter
        // changes, events or context are given.
        struct AudioBusBuffers { std::int32_t channels; std::uint64_t silence; void** buffers; };
        struct ProcessData { std::int32_t mode, sampleSize, samples, inputs, outputs; AudioBusBuffers* in; AudioBusBuffers* out;
                             void* inChanges; void* outChanges; void* inEvents; void* outEvents; void* context; };
        // Mode 0 and sample size 0 select real-time processing with 32-bit samples.
        struct ProcessSetup { std::int32_t mode, sampleSize, maxSamples; double sampleRate; };
    }

    TEST_P (AbiDemoGain, Vst3ScalesTheBlockByTheGainOfItsState)
    {
        using namespace vst3;
        const InstalledArchive installed (".vst3", BinaryData::vst3_zip, BinaryData::vst3_zipSize);
        // The shared library sits at the VST3 bundle's x86_64-linux path, so this test loads it
        // only from that path.
        const LoadedLibrary library (installed.getBundle().getChildFile ("Contents/x86_64-linux/" + product() + ".so"));
        ASSERT_NE (library.handle, nullptr) << dlerror();

        auto* getFactory = reinterpret_cast<void* (*)()> (library.find ("GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        // The factory is the first object; slot 6 of its table is used to create the component.
        void* factory = getFactory();

        // The class id moduleinfo.json lists ("514D3530354761696E44656D6F565354").
        const char classId[16] = { 'Q', 'M', '5', '0', '5', 'G', 'a', 'i', 'n', 'D', 'e', 'm', 'o', 'V', 'S', 'T' };
        void* component = nullptr;
        // Asks the factory for the class above through the component interface; 0 is the success
        // result.
        ASSERT_EQ ((call<Result (void*, const char*, const char*, void**)> (factory, 6)) (factory, classId, componentIid, &component), 0);
        ASSERT_NE (component, nullptr);
        // A null host context is passed to initialize.
        EXPECT_EQ ((call<Result (void*, void*)> (component, 3)) (component, nullptr), 0) << "initialize";

        // Only slot 3, read, is filled, so any other stream call from the plug-in would go through
        // a null pointer.
        const Function streamFunctions[] = { nullptr, nullptr, nullptr, reinterpret_cast<Function> (&streamRead), nullptr };
        Stream state { streamFunctions, GetParam().decibels, 0 };
        // The gain reaches the plug-in only through this state, since the process data below
        // carries no parameter changes.
        EXPECT_EQ ((call<Result (void*, Stream*)> (component, 12)) (component, &state), 0) << "setState";

        void* processor = nullptr;
        // Slot 0 asks the component for its audio-processor interface, which shares the
        // component's lifetime.
        ASSERT_EQ ((call<Result (void*, const char*, void**)> (component, 0)) (component, processorIid, &processor), 0);
        // maxSamples equals the one block processed below.
        ProcessSetup setup { 0, 0, (std::int32_t) blockIn.size(), sampleRate };
        EXPECT_EQ ((call<Result (void*, ProcessSetup*)> (processor, 7)) (processor, &setup), 0) << "setupProcessing";

        auto in = blockIn;
        std::vector<float> out (blockIn.size(), 99.0f);
        void* inChannel = in.data();
        void* outChannel = out.data();
        AudioBusBuffers inBus { 1, 0, &inChannel }, outBus { 1, 0, &outChannel };
        // One mono bus in each direction; the silence flags are 0, so no channel is marked silent.
        ProcessData data { 0, 0, (std::int32_t) in.size(), 1, 1, &inBus, &outBus, nullptr, nullptr, nullptr, nullptr, nullptr };
        EXPECT_EQ ((call<Result (void*, ProcessData*)> (processor, 9)) (processor, &data), 0) << "process";

        (call<std::uint32_t (void*)> (processor, 2)) (processor);
        (call<Result (void*)> (component, 4)) (component);
        // Slot 2 releases: the processor's reference from the interface query is dropped first,
        // then slot 4 terminates the component, so this last release must bring the count to zero.
        EXPECT_EQ ((call<std::uint32_t (void*)> (component, 2)) (component), 0u) << "the last release frees the object";

        expectScaled (out);
    }

    // The same four cases as the LV2 suite, so every format is checked against the same gains.
    INSTANTIATE_TEST_SUITE_P (Payload, AbiDemoGain, ::testing::Values (
        GainCase { "Unity",    "0",        1.0 },
        GainCase { "Half",     "-6.0206",  0.5 },
        GainCase { "Silent",   "-90",      0.0 },
        GainCase { "Boost",    "3.0103",   1.4142136 }),
        [] (const auto& param) { return std::string (param.param.label); });

    //==============================================================================
    // The VST3 and CLAP bundles as Debian's hosts scan them after an install.
    TEST (Payload, Vst3BundleIsFoundByArdoursScannerAsAMonoEffect)
    {
        // The skip comes before the install, so a maker's own payload never reaches the scanner.
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledArchive installed (".vst3", BinaryData::vst3_zip, BinaryData::vst3_zipSize);
        // The scanner writes its cache under HOME: keep it in the test's folder.
        const TemporaryFolder home { "qm_payload_home" };

        // Debian 12 ships Ardour 7, Debian 13 Ardour 8, each in a folder named after its version.
        const auto ardourFolders = juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false, "ardour*");
        // Exactly one matching folder is required, so the scanner path is never ambiguous.
        ASSERT_EQ (ardourFolders.size(), 1) << "one Ardour under /usr/lib";
        const auto ardour = ardourFolders.getFirst();

        int exitCode = -1;
        // LD_LIBRARY_PATH points at the chosen folder so the scanner can load the shared libraries
        // it keeps there.
        const auto output = runTool ({ "LD_LIBRARY_PATH=" + ardour.getFullPathName(), "HOME=" + home.folder.getFullPathName() },
                                     { ardour.getChildFile ("ardour-vst3-scanner").getFullPathName(), "-f", "-v",
                                       installed.getBundle().getFullPathName() },
                                     &exitCode);

        EXPECT_EQ (exitCode, 0) << output;
        // Vendor and version are compared with the build's own product information, so changing
        // either changes what the scanner must report.
        EXPECT_TRUE (output.contains ("Found Plugin: " + product())) << output;
        EXPECT_TRUE (output.contains ("Class count: 1")) << output;
        EXPECT_TRUE (output.contains ("vendor=\"" + juce::String (ProjectInfo::companyName) + "\"")) << output;
        EXPECT_TRUE (output.contains ("version=\"" + juce::String (ProductInfo::productVersion) + "\"")) << output;
        EXPECT_TRUE (output.contains ("n_inputs=\"1\" n_outputs=\"1\"")) << output;
    }

    TEST (Payload, ClapFileIsListedByQtractorsScannerAsAMonoEffect)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledArchive installed (".clap", BinaryData::clap_zip, BinaryData::clap_zipSize);
        // Used as HOME and to hold the request file; the folder is removed with this object.
        const TemporaryFolder home { "qm_payload_home" };

        // The scanner reads "CLAP:<file>" lines on stdin and answers with one line per plug-in.
        const auto request = home.folder.getChildFile ("request.txt");
        // The request is written to a file because runTool gives the child process no standard
        // input.
        ASSERT_TRUE (request.replaceWithText ("CLAP:" + installed.getBundle().getFullPathName() + "\n"));

        int exitCode = -1;
        // The shell passes the request path as $0 and execs the scanner with its stdin redirected
        // from that file; exec makes the exit code the scanner's own.
        const auto output = runTool ({ "HOME=" + home.folder.getFullPathName() },
                                     { "sh", "-c", "exec /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan < \"$0\"",
                                       request.getFullPathName() },
                                     &exitCode);
        // The reply is split on "|" with no quote characters, so every field is literal text;
        // empty fields are dropped, so the indexes below assume all of them are filled.
        const auto fields = juce::StringArray::fromTokens (output.trim(), "|", "");

        EXPECT_EQ (exitCode, 0) << output;
        // At least seven fields are required before indexing; field 5 is not checked.
        ASSERT_GE (fields.size(), 7) << output;
        EXPECT_EQ (fields[0], "CLAP");
        EXPECT_EQ (fields[1], product());
        EXPECT_EQ (fields[2], "1:1") << "audio inputs:outputs";
        EXPECT_EQ (fields[3], "0:0") << "MIDI inputs:outputs";
        EXPECT_EQ (fields[4], "1:0") << "parameters in:out";
        // The scanner must echo back the exact path it was given.
        EXPECT_EQ (fields[6], installed.getBundle().getFullPathName());
    }
}
