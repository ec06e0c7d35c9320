// The demo plug-in's binaries as installed, driven in-process by small hosts of each format
// (tests/payload): the gain, changes inside a block, values out of range, states and their
// streams, text under a comma locale, channel configurations and the shipped ELF files; then a
// session round trip in Ardour. Each behaviour is one table across the formats that have it.

#include "PayloadTestSupport.h"
#include "DemoPlugin.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    using Format = DemoPlugin::Format;

    const auto allFormats = ::testing::Values (Format::lv2, Format::clap, Format::vst3);
    const auto formatsWithState = ::testing::Values (Format::clap, Format::vst3);

    double factorOf (double decibels) { return decibels <= -90.0 ? 0.0 : std::pow (10.0, decibels / 20.0); }

    /** One installed format of the demo and a plug-in instance of it. */
    class InstalledDemo
    {
    public:
        explicit InstalledDemo (Format f) : format (f), archive (archiveOf (f)) {}

        std::unique_ptr<DemoPlugin> open() const
        {
            std::string error;
            auto plugin = DemoPlugin::open (format, binary().getFullPathName().toStdString(), error);
            EXPECT_NE (plugin, nullptr) << error;
            return plugin;
        }

        juce::File binary() const
        {
            const auto bundle = archive.getBundle();

            switch (format)
            {
                case Format::lv2:  return bundle.getChildFile ("lib" + product() + ".so");
                case Format::clap: return bundle;
                case Format::vst3: return bundle.getChildFile ("Contents/x86_64-linux/" + product() + ".so");
            }

            return {};
        }

        const InstalledArchive& installed() const { return archive; }

        const Format format;

    private:
        static InstalledArchive archiveOf (Format f)
        {
            switch (f)
            {
                case Format::lv2:  return { ".lv2", BinaryData::payload_pack, BinaryData::payload_packSize };
                case Format::clap: return { ".clap", BinaryData::payload_pack, BinaryData::payload_packSize };
                case Format::vst3: break;
            }

            return { ".vst3", BinaryData::payload_pack, BinaryData::payload_packSize };
        }

        InstalledArchive archive;
    };

    template <typename Param>
    class DemoTest : public ::testing::TestWithParam<Param>
    {
    protected:
        void SetUp() override
        {
            QM_SKIP_UNLESS_DEMO_PAYLOAD();
            demo = std::make_unique<InstalledDemo> (format());
            plugin = demo->open();
            ASSERT_NE (plugin, nullptr);
        }

        Format format() const
        {
            if constexpr (std::is_same_v<Param, Format>)
                return this->GetParam();
            else
                return std::get<0> (this->GetParam());
        }

        std::unique_ptr<InstalledDemo> demo;
        std::unique_ptr<DemoPlugin> plugin;
    };

    std::string formatName (const ::testing::TestParamInfo<Format>& info) { return DemoPlugin::name (info.param); }

    //==============================================================================
    // The gain as each format's host sets it before the first block: LV2 its control port,
    // CLAP an event at frame 0, VST3 a saved state (the value as text).
    class DemoGain : public DemoTest<std::tuple<Format, GainCase>> {};

    TEST_P (DemoGain, ScalesTheBlockByTheGainInDecibels)
    {
        const auto& c = std::get<1> (GetParam());
        const std::vector<float> in { 1.0f, -0.5f, 0.25f, 0.0f, 0.75f };
        std::vector<GainChange> changes;

        if (format() == Format::vst3)
            ASSERT_TRUE (plugin->loadState (std::string (c.decibels), 4096));
        else
            changes.push_back ({ 0, std::atof (c.decibels) });

        std::vector<float> out;
        ASSERT_TRUE (plugin->process (in, out, changes));
        ASSERT_EQ (out.size(), in.size());

        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], in[i] * c.factor, 1.0e-5) << "sample " << i;
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoGain, ::testing::Combine (allFormats, ::testing::ValuesIn (gainCases)),
                              [] (const auto& param)
                              { return std::string (DemoPlugin::name (std::get<0> (param.param))) + std::get<1> (param.param).label; });

    //==============================================================================
    // Changes inside a block apply from their own frame, over a ramp of 1 ms (48 frames at
    // 48 kHz) that reaches the new gain exactly. LV2 control ports have one value per block.
    struct AccuracyCase
    {
        const char* label;
        std::vector<GainChange> changes;
    };

    class DemoSampleAccuracy : public DemoTest<std::tuple<Format, AccuracyCase>> {};

    TEST_P (DemoSampleAccuracy, ChangesApplyFromTheirFrameWithAShortRamp)
    {
        constexpr std::uint32_t frames = 256, rampFrames = 48;
        const double start = -20.0;
        const auto& changes = std::get<1> (GetParam()).changes;

        const std::vector<float> ones (frames, 1.0f);
        std::vector<float> out;
        ASSERT_TRUE (plugin->process (ones, out, { { 0, start } }));
        ASSERT_TRUE (plugin->process (ones, out, changes));

        double before = factorOf (start);
        std::uint32_t from = 0;

        for (size_t c = 0; c <= changes.size(); ++c)
        {
            const auto until = c < changes.size() ? changes[c].frame : frames;
            const auto target = c == 0 ? before : factorOf (changes[c - 1].decibels);

            for (auto i = from; i < until; ++i)
            {
                if (c > 0 && i < from + rampFrames)
                {
                    // On the ramp: between the two gains, never a jump bigger than one step.
                    const double step = std::abs (target - before) / rampFrames + 1.0e-6;
                    const double previous = i > 0 ? out[i - 1] : before;
                    EXPECT_LE (std::abs (out[i] - previous), step) << "frame " << i;
                    EXPECT_GE (out[i], std::min (before, target) - 1.0e-6) << "frame " << i;
                    EXPECT_LE (out[i], std::max (before, target) + 1.0e-6) << "frame " << i;
                }
                else
                {
                    EXPECT_NEAR (out[i], target, 1.0e-6) << "frame " << i;
                }
            }

            before = c > 0 ? target : before;
            from = until;
        }

        EXPECT_NEAR (plugin->readGain().value_or (0.0), changes.back().decibels, 1.0e-4) << "the value the host reads";
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoSampleAccuracy,
                              ::testing::Combine (formatsWithState, ::testing::Values (
                                  AccuracyCase { "OneChangeMidBlock", { { 128, -6.0 } } },
                                  AccuracyCase { "TwoChangesInOneBlock", { { 64, -6.0 }, { 192, -40.0 } } })),
                              [] (const auto& param)
                              { return std::string (DemoPlugin::name (std::get<0> (param.param))) + std::get<1> (param.param).label; });

    //==============================================================================
    // Values a host or an old project may hand over: NaN and +infinity are refused (the gain
    // stays as it was), values beyond the range are clamped to it, -infinity to silence. Each route a value
    // comes in by is tried where the format has it.
    enum class Route { event, control, state, text };

    const char* routeName (Route r)
    {
        switch (r)
        {
            case Route::event:   return "Event";
            case Route::control: return "Control";
            case Route::state:   return "State";
            case Route::text:    return "Text";
        }

        return "?";
    }

    class DemoValueLimits : public DemoTest<std::tuple<Format, Route>>
    {
    protected:
        /** Hands the value over by the route under test; false where the plug-in refuses it. */
        bool send (double decibels, const char* text)
        {
            switch (std::get<1> (GetParam()))
            {
                case Route::event:
                {
                    std::vector<float> out;
                    return plugin->process (std::vector<float> (64, 1.0f), out, { { 0, decibels } });
                }
                case Route::control: return plugin->setControl (decibels);
                case Route::state:   return plugin->loadState (text, 4096);
                case Route::text:
                {
                    const auto value = plugin->textToValue (text);
                    return value.has_value() && plugin->setControl (*value);
                }
            }

            return false;
        }

        /** The gain in effect: as the host's controls read it where the value came in through
            them (a VST3 processor hears of it through the host's changes only), otherwise
            measured on the signal. */
        double gainNow()
        {
            const auto route = std::get<1> (GetParam());

            if ((route == Route::text || route == Route::control) && format() != Format::lv2)
                return plugin->readGain().value_or (std::nan (""));

            const double factor = plugin->measureFactor();
            return factor > 0.0 ? 20.0 * std::log10 (factor) : -90.0;
        }
    };

    TEST_P (DemoValueLimits, RefusesNonFiniteValuesAndClampsToTheRange)
    {
        const auto route = std::get<1> (GetParam());
        if (route != Route::event && format() == Format::lv2)
            GTEST_SKIP() << "LV2 has only its control port (the event route): hosts keep and format its values";

        constexpr double inf = std::numeric_limits<double>::infinity();
        struct Case { const char* text; double decibels; bool refused; double expected; };
        const Case cases[] = {
            { "nan",   std::nan (""), true,  -6.0 },
            { "inf",   inf,           true,  -6.0 },
            { "-inf",  -inf,          false, -90.0 },
            { "1e999", inf,           true,  -6.0 },
            { "30",    30.0,          false, 24.0 },
            { "-200",  -200.0,        false, -90.0 },
            { "-12.5", -12.5,         false, -12.5 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            ASSERT_TRUE (send (-6.0, "-6"));
            const bool accepted = send (c.decibels, c.text);

            // Events and CLAP's flush have no answer: only the outcome tells.
            if (route != Route::event && ! (route == Route::control && format() == Format::clap))
            {
                EXPECT_EQ (accepted, ! c.refused);
            }

            EXPECT_NEAR (gainNow(), c.expected, 1.0e-3);
        }
    }

    // The text in the host's controls says what is played: a value beyond the range reads as
    // the end it is clamped to.
    class DemoValueText : public DemoTest<Format> {};

    TEST_P (DemoValueText, ShowsTheValueAsItIsPlayed)
    {
        const std::string unit = format() == Format::clap ? " dB" : "";
        const struct { double decibels; const char* shown; } cases[] = {
            { 1.0e9,                                       "24.0" },
            { 24.5,                                        "24.0" },
            { -12.5,                                       "-12.5" },
            { -200.0,                                      "-90.0" },
            { -std::numeric_limits<double>::infinity(),   "-90.0" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (plugin->valueToText (c.decibels).value_or ("(refused)"), c.shown + unit) << c.decibels;

        EXPECT_FALSE (plugin->valueToText (std::nan ("")).has_value());
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoValueText, formatsWithState, formatName);

    // VST3's conversions between the control's position and decibels have no way to refuse:
    // what they cannot take converts as the default (0 dB) does, never to NaN.
    TEST (DemoVst3, ConversionsNeverReturnNaN)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledDemo demo { Format::vst3 };
        const auto plugin = demo.open();
        ASSERT_NE (plugin, nullptr);

        constexpr double inf = std::numeric_limits<double>::infinity();
        const auto defaultPosition = 90.0 / 114.0;

        EXPECT_NEAR (plugin->normalizedToPlain (std::nan ("")).value_or (-1.0), 0.0, 1.0e-6);
        EXPECT_NEAR (plugin->plainToNormalized (std::nan ("")).value_or (-1.0), defaultPosition, 1.0e-6);
        EXPECT_NEAR (plugin->plainToNormalized (-inf).value_or (-1.0), 0.0, 1.0e-6);
        EXPECT_NEAR (plugin->plainToNormalized (1.0e9).value_or (-1.0), 1.0, 1.0e-6);
        EXPECT_NEAR (plugin->normalizedToPlain (-inf).value_or (0.0), -90.0, 1.0e-4);
        EXPECT_NEAR (plugin->normalizedToPlain (0.5).value_or (0.0), -33.0, 1.0e-4);
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoValueLimits,
                              ::testing::Combine (allFormats, ::testing::Values (Route::event, Route::control, Route::state, Route::text)),
                              [] (const auto& param)
                              { return std::string (DemoPlugin::name (std::get<0> (param.param))) + routeName (std::get<1> (param.param)); });

    //==============================================================================
    // A state goes through host streams that move fewer bytes per call than asked; a gain set
    // with the plug-in switched off (no block processed since) is in the state saved right
    // after, and a new instance loading it plays at that gain.
    class DemoState : public DemoTest<std::tuple<Format, std::size_t>> {};

    TEST_P (DemoState, ControlSetWhileSwitchedOffIsSavedAndReopened)
    {
        const auto bytesPerCall = std::get<1> (GetParam());

        for (const double decibels : { -30.0, -0.000123456, 17.25 })
        {
            SCOPED_TRACE (decibels);
            ASSERT_TRUE (plugin->setControl (decibels));

            const auto saved = plugin->saveState (bytesPerCall);
            ASSERT_TRUE (saved.has_value());

            const auto reopened = demo->open();
            ASSERT_NE (reopened, nullptr);
            ASSERT_TRUE (reopened->loadState (*saved, bytesPerCall)) << *saved;
            EXPECT_NEAR (reopened->readGain().value_or (0.0), decibels, 1.0e-4) << *saved;
            EXPECT_NEAR (reopened->measureFactor(), factorOf (decibels), 1.0e-5 * factorOf (decibels)) << *saved;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoState,
                              ::testing::Combine (formatsWithState, ::testing::Values<std::size_t> (1, 3, 4096)),
                              [] (const auto& param)
                              { return std::string (DemoPlugin::name (std::get<0> (param.param))) + "Bytes"
                                       + std::to_string (std::get<1> (param.param)); });

    // The host cannot know the state changed the value: the plug-in asks it to re-read.
    TEST (DemoClap, LoadingAStateAsksTheHostToRereadTheValues)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledDemo demo (Format::clap);
        const auto plugin = demo.open();
        ASSERT_NE (plugin, nullptr);

        ASSERT_TRUE (plugin->loadState ("-12.5", 4096));
        EXPECT_EQ (plugin->valueRescans(), 1);
        EXPECT_FALSE (plugin->loadState ("nan", 4096));
        EXPECT_EQ (plugin->valueRescans(), 1) << "a refused state changes nothing";
    }

    //==============================================================================
    // States and text under a locale that writes numbers with a comma, built here with
    // localedef: both read and write with a point, and read a comma too (old states hold one).
    class DemoLocale : public DemoTest<Format>
    {
    public:
        static void SetUpTestSuite()
        {
            locales = std::make_unique<TemporaryFolder> ("qm_locales");
            int exitCode = -1;
            const auto output = runTool ({}, { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                               locales->folder.getChildFile (commaLocale).getFullPathName() },
                                         &exitCode, 120000);
            built = exitCode == 0;

            if (! built)
                ADD_FAILURE() << "localedef failed (scripts/setup.sh installs locales): " << output;
        }

        static void TearDownTestSuite() { locales.reset(); }

    protected:
        void SetUp() override
        {
            DemoTest<Format>::SetUp();

            if (! IsSkipped())
            {
                ASSERT_TRUE (built);
            }
        }

        void TearDown() override { std::setlocale (LC_ALL, "C"); }

        static void useCommaLocale()
        {
            ::setenv ("LOCPATH", locales->folder.getFullPathName().toRawUTF8(), 1);
            ASSERT_NE (std::setlocale (LC_ALL, commaLocale), nullptr);

            char text[16];
            std::snprintf (text, sizeof (text), "%.1f", -12.5);
            ASSERT_STREQ (text, "-12,5") << "the locale does not write a comma: the test would show nothing";
        }

        static constexpr const char* commaLocale = "de_DE.UTF-8";
        static inline std::unique_ptr<TemporaryFolder> locales;
        static inline bool built = false;
    };

    TEST_P (DemoLocale, StateAndTextAreTheSameUnderACommaLocale)
    {
        const std::string unit = format() == Format::clap ? " dB" : "";

        for (const bool comma : { false, true })
        {
            SCOPED_TRACE (comma ? "comma locale" : "C locale");
            if (comma)
            {
                useCommaLocale();
            }

            for (const auto* saved : { "-12.5", "-12,5" })
            {
                SCOPED_TRACE (saved);
                ASSERT_TRUE (plugin->loadState (saved, 4096));
                EXPECT_NEAR (plugin->readGain().value_or (0.0), -12.5, 1.0e-4);
                EXPECT_EQ (plugin->saveState (4096).value_or (""), std::string ("-12.5") + '\0');
            }

            EXPECT_EQ (plugin->valueToText (-12.5).value_or (""), "-12.5" + unit);

            for (const auto* typed : { "-12.5", "-12,5", "-12.5 dB" })
                EXPECT_NEAR (plugin->textToValue (typed).value_or (0.0), -12.5, 1.0e-4) << typed;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoLocale, formatsWithState, formatName);

    //==============================================================================
    // The ports are mono: another channel count is refused, not half processed.
    class DemoChannels : public DemoTest<Format> {};

    TEST_P (DemoChannels, ProcessesOneChannelAndRefusesTwo)
    {
        EXPECT_TRUE (plugin->processChannels (1, 64));

        if (format() != Format::lv2)
        {
            EXPECT_FALSE (plugin->processChannels (2, 64));
        }
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoChannels, allFormats, formatName);

    //==============================================================================
    // The shipped binaries as readelf sees them: stripped, bound at load (-z now), no
    // executable stack, libc and libm only, and nothing exported beyond the formats' entry points.
    class DemoElf : public ::testing::TestWithParam<Format> {};

    TEST_P (DemoElf, IsStrippedBoundNowAndExportsOnlyItsEntryPoints)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledDemo demo (GetParam());
        int exitCode = -1;
        const auto output = runTool ({ "LC_ALL=C" }, { "readelf", "-W", "-S", "-l", "-d", "--dyn-syms",
                                                       demo.binary().getFullPathName() }, &exitCode);
        ASSERT_EQ (exitCode, 0) << output;
        const auto lines = juce::StringArray::fromLines (output);

        EXPECT_FALSE (output.contains (" .symtab ")) << "not stripped";
        EXPECT_FALSE (output.contains (" .debug_")) << "carries debug information";
        EXPECT_TRUE (output.contains ("(FLAGS_1)") && output.contains ("Flags: NOW")) << output;
        EXPECT_TRUE (output.contains ("BIND_NOW")) << output;

        juce::StringArray needed, exported;
        for (const auto& line : lines)
        {
            auto tokens = juce::StringArray::fromTokens (line.trim(), " ", "");
            tokens.removeEmptyStrings();

            if (line.contains ("(NEEDED)"))
                needed.add (line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));

            if (tokens.size() >= 3 && tokens[0] == "GNU_STACK")
            {
                EXPECT_FALSE (line.contains ("RWE")) << "executable stack";
            }

            // "<num>: <value> <size> <type> <bind> <vis> <ndx> <name>"
            if (tokens.size() >= 8 && tokens[0].endsWith (":") && tokens[4] == "GLOBAL" && tokens[6] != "UND")
                exported.add (tokens[7]);
        }

        needed.sort (false);
        exported.sort (false);
        EXPECT_EQ (needed.joinIntoString (" "), "libc.so.6 libm.so.6");

        // One binary serves all three formats: each host looks up only its own entry points.
        EXPECT_EQ (exported.joinIntoString (" "), "GetPluginFactory ModuleEntry ModuleExit clap_entry lv2_descriptor");
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoElf, allFormats, formatName);

    //==============================================================================
    // Ardour, headless on its dummy back end (tests/payload/ardour_round_trip.lua): a gain set
    // with the plug-in switched off survives saving and reopening the session, and a preset
    // brings its gain back. The dummy inputs play a sine at -18 dBFS.
    class DemoArdour : public ::testing::TestWithParam<Format> {};

    TEST_P (DemoArdour, KeepsAGainSetWhileSwitchedOffThroughSaveReopenAndPresets)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const auto ardour = findArdour();
        const auto ardourLua = juce::File ("/usr/bin").getChildFile (ardour.getFileName() + "-lua");

        if (! ardour.isDirectory() || ! ardourLua.existsAsFile())
            GTEST_SKIP() << "no Ardour Lua host (ardour7-lua, ardour8-lua: Debian's ardour package)";

        const InstalledDemo demo (GetParam());
        const TemporaryFolder home { "qm_ardour_home" };
        const auto script = juce::File (QM_TEST_SOURCE_DIR).getChildFile ("payload/ardour_round_trip.lua");
        juce::StringArray environment { "HOME=" + home.folder.getFullPathName(),
                                        "QM_SESSION_DIR=" + home.folder.getChildFile ("session").getFullPathName() };

        if (GetParam() == Format::vst3)
        {
            // Where Ardour looks for VST3 bundles; it takes a new one in once it has listed it
            // and its scanner has described it, as after a rescan in its window.
            const auto bundle = home.folder.getChildFile (".vst3").getChildFile (demo.installed().getBundle().getFileName());
            ASSERT_TRUE (bundle.createDirectory());
            ASSERT_TRUE (demo.installed().getBundle().copyDirectoryTo (bundle));

            runTool ({ environment[0], "QM_SESSION_DIR=" + home.folder.getChildFile ("discover").getFullPathName(),
                       "QM_DISCOVER_ONLY=1" }, { ardourLua.getFullPathName(), script.getFullPathName() }, nullptr, 120000);
            runTool ({ environment[0], "LD_LIBRARY_PATH=" + ardour.getFullPathName() },
                     { ardour.getChildFile ("ardour-vst3-scanner").getFullPathName(), "-f", bundle.getFullPathName() }, nullptr, 60000);
            environment.addArray ({ "QM_PLUGIN_TYPE=VST3", "QM_PLUGIN_ID=" + product() });
        }
        else
        {
            environment.addArray ({ "LV2_PATH=" + demo.installed().getFolder().getFullPathName(),
                                    "QM_PLUGIN_TYPE=LV2", "QM_PLUGIN_ID=urn:quenmoor:qm505" });
        }

        int exitCode = -1;
        const auto output = runTool (environment, { ardourLua.getFullPathName(), script.getFullPathName() }, &exitCode, 120000);
        ASSERT_EQ (exitCode, 0) << output;

        std::map<juce::String, double> levels;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith ("level "))
                levels[line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false)]
                    = line.fromLastOccurrenceOf (" ", false, false).getDoubleValue();

        const std::map<juce::String, double> expected {
            { "unity", -18.0 }, { "reopened", -48.0 }, { "stored", -30.0 }, { "moved", -18.0 }, { "preset", -30.0 } };

        for (const auto& [label, dbfs] : expected)
        {
            ASSERT_EQ (levels.count (label), 1u) << label << "\n" << output;
            EXPECT_NEAR (levels[label], dbfs, 0.1) << label << "\n" << output;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Payload, DemoArdour, ::testing::Values (Format::lv2, Format::vst3), formatName);
}
