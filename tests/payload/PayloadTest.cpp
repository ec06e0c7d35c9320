// The demo plug-in the default payload carries, as a host meets it after an install: the LV2
// bundle is listed, described, validated and run by Debian's LV2 tools; the VST3 bundle is
// found by Ardour's VST3 scanner and the CLAP file by qtractor's plug-in scanner, each as a mono
// effect. These tests know the demo's contents, so they run only when the demo is the payload.

#include "PayloadTestSupport.h"
#include "ProjectInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace
{
    // The URI that lv2ls must print and that lv2info and lv2apply are given to pick the plug-in.
    const juce::String pluginUri ("urn:quenmoor:qm505");

    /** Runs an LV2 tool that sees only the given folder. */
    juce::String runLv2Tool (const juce::File& lv2Path, const juce::StringArray& arguments, int* exitCode = nullptr)
    {
        // With LV2_PATH set to the install folder only, the tools see no other bundles on the
        // system, so lv2ls prints exactly the demo.
        return runTool ({ "LV2_PATH=" + lv2Path.getFullPathName() }, arguments, exitCode);
    }

    //==============================================================================
    class Lv2Demo : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            QM_SKIP_UNLESS_DEMO_PAYLOAD();
            // The archive is installed here, after the payload check, rather than when the fixture
            // is built, hence the optional.
            installed.emplace (".lv2", BinaryData::payload_pack, BinaryData::payload_packSize);
        }

        std::optional<InstalledArchive> installed;
    };

    TEST_F (Lv2Demo, IsListedByLv2ls)
    {
        int exitCode = -1;
        const auto output = runLv2Tool (installed->getFolder(), { "lv2ls" }, &exitCode);

        EXPECT_EQ (exitCode, 0);
        // trim drops the trailing newline; equality then means the demo is the only plug-in
        // listed.
        EXPECT_EQ (output.trim(), pluginUri);
    }

    TEST_F (Lv2Demo, IsDescribedByLv2infoWithoutComplaints)
    {
        int exitCode = -1;
        const auto output = runLv2Tool (installed->getFolder(), { "lv2info", pluginUri }, &exitCode);
        const auto lines = juce::StringArray::fromLines (output);
        const auto bundle = installed->getBundle();

        EXPECT_EQ (exitCode, 0);
        // Case-insensitive, so "Error" or "WARNING" anywhere in the description fail the test too.
        EXPECT_FALSE (output.containsIgnoreCase ("error")) << output;
        EXPECT_FALSE (output.containsIgnoreCase ("warning")) << output;

        // Returns the trimmed text after the first colon of the first line that starts with the
        // name and a colon, e.g. "  Name: X" gives "X", or an empty string when no line matches.
        auto field = [&lines] (const juce::String& name)
        {
            for (const auto& line : lines)
                if (line.trim().startsWith (name + ":"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim();
            return juce::String();
        };

        EXPECT_EQ (field ("Name"), product());
        EXPECT_EQ (field ("Binary"), juce::URL (bundle.getChildFile ("lib" + product() + ".so")).toString (false));
        // lv2info prints the control's range with six decimals, so the strings are compared as
        // printed.
        EXPECT_EQ (field ("Minimum"), "-90.000000");
        EXPECT_EQ (field ("Maximum"), "24.000000");
        EXPECT_EQ (field ("Default"), "0.000000");

        for (const auto* ttl : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
            EXPECT_TRUE (output.contains (juce::URL (bundle.getChildFile (ttl)).toString (false))) << ttl;

        juce::StringArray symbols, presets;
        // Symbols are collected in the order lv2info prints the ports; preset names are the
        // non-empty lines after "Presets:", up to the first blank line.
        for (int i = 0; i < lines.size(); ++i)
        {
            if (lines[i].trim().startsWith ("Symbol:"))
                symbols.add (lines[i].fromFirstOccurrenceOf (":", false, false).trim());

            if (lines[i].trim().startsWith ("Presets:"))
                for (int j = i + 1; j < lines.size() && lines[j].trim().isNotEmpty(); ++j)
                    presets.add (lines[j].trim());
        }

        EXPECT_EQ (symbols, juce::StringArray ({ "gain", "in", "out" }));
        // Sorted so that the order in which lv2info lists presets does not matter.
        presets.sort (false);
        EXPECT_EQ (presets, juce::StringArray ({ "Quiet", "Unity" }));
        EXPECT_TRUE (output.contains ("0.0 = \"Unity\""));
        EXPECT_TRUE (output.contains ("-90.0 = \"Silent\""));
    }

    // Debian's validator checks the bundle's descriptions against the LV2 specifications.
    TEST_F (Lv2Demo, PassesLv2ValidateWithoutErrors)
    {
        juce::StringArray command { "lv2_validate" };
        for (const auto* ttl : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
            command.add (installed->getBundle().getChildFile (ttl).getFullPathName());

        int exitCode = -1;
        const auto output = runTool ({}, command, &exitCode);

        EXPECT_EQ (exitCode, 0) << output;
        // Both the exit code and the validator's own count are checked, and any warning fails the
        // test as well.
        EXPECT_TRUE (output.contains ("Found 0 errors")) << output;
        EXPECT_FALSE (output.contains ("warning")) << output;
    }

    //==============================================================================
    // Mono 16-bit PCM WAV files, as lv2apply reads and writes them.
    constexpr int sampleRate = 48000;

    void writeWav (const juce::File& file, const std::vector<std::int16_t>& samples)
    {
        // Two bytes per mono 16-bit sample; this size goes into both the RIFF and the data chunk
        // headers.
        const auto dataBytes = (int) (samples.size() * sizeof (std::int16_t));
        juce::FileOutputStream out (file);
        // A FileOutputStream on an existing file writes after its end, so the stream is rewound
        // and truncated before a fresh file is written.
        out.setPosition (0);
        out.truncate();

        out.write ("RIFF", 4);
        // The RIFF size excludes its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8
        // for the data header make the 36, plus the samples.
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

    std::vector<std::int16_t> readWav (const juce::File& file)
    {
        juce::FileInputStream in (file);
        std::vector<std::int16_t> samples;
        char id[5] = {};

        // A file that does not start with "RIFF", or a missing file, gives an empty vector, which
        // the caller's size assertion reports.
        if (in.read (id, 4) != 4 || juce::String (id) != "RIFF")
            return samples;

        // Skips the RIFF size and the "WAVE" tag without checking them.
        in.readInt();
        in.read (id, 4);

        while (! in.isExhausted())
        {
            if (in.read (id, 4) != 4)
                break;

            const auto size = in.readInt();
            // Chunks are padded to an even length, so a chunk of size 5 is followed by the next
            // one 6 bytes later.
            const auto next = in.getPosition() + size + (size & 1);

            if (juce::String (id) == "fmt ")
            {
                EXPECT_EQ (in.readShort(), 1) << "not PCM";
                // Skips the channel count (2), sample rate (4), byte rate (4) and block align (2)
                // to reach the bits per sample.
                in.skipNextBytes (12);
                EXPECT_EQ (in.readShort(), 16) << "not 16-bit";
            }
            else if (juce::String (id) == "data")
            {
                // Reads size / 2 samples; an odd trailing byte is left to the seek below.
                for (int i = 0; i < size / 2; ++i)
                    samples.push_back (in.readShort());
            }

            // Moves to the next chunk however much of this one was read, so unknown chunks are
            // skipped whole.
            in.setPosition (next);
        }

        return samples;
    }

    class Lv2DemoGain : public Lv2Demo, public ::testing::WithParamInterface<GainCase> {};

    TEST_P (Lv2DemoGain, ScalesTheSignalByTheGainInDecibels)
    {
        const auto& c = GetParam();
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
        // Read even when lv2apply failed; the result is then empty, and the size assertion prints
        // the tool's output.
        const auto result = readWav (audio.getChildFile ("out.wav"));

        EXPECT_EQ (exitCode, 0) << output;
        ASSERT_EQ (result.size(), input.size()) << output;

        // libsndfile reads 16-bit samples over 32768 and writes them over 32767: allow for that.
        for (size_t i = 0; i < input.size(); ++i)
            EXPECT_NEAR (result[i], input[i] * c.factor, 2.0) << "sample " << i;
    }

    // Each instance is named after its case's label.
    INSTANTIATE_TEST_SUITE_P (Payload, Lv2DemoGain, ::testing::ValuesIn (gainCases),
                              [] (const auto& param) { return std::string (param.param.label); });

    //==============================================================================
    // The VST3 and CLAP bundles as Debian's hosts scan them after an install.
    TEST (Payload, Vst3BundleIsFoundByArdoursScannerAsAMonoEffect)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledArchive installed (".vst3", BinaryData::payload_pack, BinaryData::payload_packSize);
        // The scanner writes its cache under HOME: keep it in the test's folder.
        const TemporaryFolder home { "qm_payload_home" };

        const auto ardour = findArdour();
        ASSERT_TRUE (ardour.isDirectory()) << "one Ardour under /usr/lib";

        int exitCode = -1;
        // LD_LIBRARY_PATH points the scanner at the libraries in Ardour's folder, and HOME at the
        // test's folder.
        const auto output = runTool ({ "LD_LIBRARY_PATH=" + ardour.getFullPathName(), "HOME=" + home.folder.getFullPathName() },
                                     { ardour.getChildFile ("ardour-vst3-scanner").getFullPathName(), "-f", "-v",
                                       installed.getBundle().getFullPathName() },
                                     &exitCode);

        EXPECT_EQ (exitCode, 0) << output;
        // These match substrings of the scanner's output: one class, the project's vendor and
        // version, and one audio input and one output.
        EXPECT_TRUE (output.contains ("Found Plugin: " + product())) << output;
        EXPECT_TRUE (output.contains ("Class count: 1")) << output;
        EXPECT_TRUE (output.contains ("vendor=\"" + juce::String (ProjectInfo::companyName) + "\"")) << output;
        EXPECT_TRUE (output.contains ("version=\"" + juce::String (ProductInfo::productVersion) + "\"")) << output;
        EXPECT_TRUE (output.contains ("n_inputs=\"1\" n_outputs=\"1\"")) << output;
    }

    TEST (Payload, ClapFileIsListedByQtractorsScannerAsAMonoEffect)
    {
        QM_SKIP_UNLESS_DEMO_PAYLOAD();
        const InstalledArchive installed (".clap", BinaryData::payload_pack, BinaryData::payload_packSize);
        const TemporaryFolder home { "qm_payload_home" };

        // The scanner reads "CLAP:<file>" lines on stdin and answers with one line per plug-in.
        const auto request = home.folder.getChildFile ("request.txt");
        // The request is a single "CLAP:" line ending in a newline.
        ASSERT_TRUE (request.replaceWithText ("CLAP:" + installed.getBundle().getFullPathName() + "\n"));

        int exitCode = -1;
        // sh receives the request path as $0 and redirects it into the scanner's stdin; exec
        // replaces the shell, so the exit code is the scanner's own.
        const auto output = runTool ({ "HOME=" + home.folder.getFullPathName() },
                                     { "sh", "-c", "exec /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan < \"$0\"",
                                       request.getFullPathName() },
                                     &exitCode);
        const auto fields = juce::StringArray::fromTokens (output.trim(), "|", "");

        EXPECT_EQ (exitCode, 0) << output;
        // Asserted first so that indexing up to fields[6] is valid; field 5 is not checked.
        ASSERT_GE (fields.size(), 7) << output;
        EXPECT_EQ (fields[0], "CLAP");
        EXPECT_EQ (fields[1], product());
        EXPECT_EQ (fields[2], "1:1") << "audio inputs:outputs";
        EXPECT_EQ (fields[3], "0:0") << "MIDI inputs:outputs";
        EXPECT_EQ (fields[4], "1:0") << "parameters in:out";
        EXPECT_EQ (fields[6], installed.getBundle().getFullPathName());
    }
}
