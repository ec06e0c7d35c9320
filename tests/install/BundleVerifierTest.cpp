/*
 * Tests that BundleVerifier compares an installed bundle with the payload archive it came from and
 * names each missing, changed or extra entry. The fixture builds a small archive with
 * PayloadPackWriter and installs it with BundleInstaller into a temporary plugins folder. Each
 * case then alters the installed files and calls verify with the same archive bytes. The describe
 * helper turns a report into "kind path (reason)" strings, so whole expected lists can be compared
 * in report order. Other tests cover the real embedded payloads, a single-file bundle, a bundle
 * not installed, a depth limit on the search for extra files and archives that cannot be read.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "install/BundleInstaller.h"
#include "install/BundleVerifier.h"
#include "install/Formats.h"
#include "payload/Payload.h"
#include "PayloadPackWriter.h"
#include "TemporaryFolder.h"

#include <functional>
#include <sys/stat.h>

namespace
{
    using Kind = BundleVerifier::Difference::Kind;

    // Shared by the archive's top-level entry, the fixture's verifier and inBundle, so every
    // expected path below starts with it.
    const juce::String bundleName { "QM-505.vst3" };

    /** A payload of a small bundle: folder entries for some folders but not for
        Contents/Resources (a tool may leave them out), three files and a link. */
    juce::MemoryBlock makeBundleArchive()
    {
        // Seven entries in all, which is why the tests expect numEntries to be 7 whatever happens
        // on disk.
        std::vector<PayloadPackWriter::Entry> entries;
        const auto add = [&entries] (const juce::String& path, const std::string& content,
                                     PayloadPackWriter::Kind kind = PayloadPackWriter::Kind::file)
        {
            // Every entry gets mode 0644; for a file the content is its bytes, for a link it is
            // the link's target text.
            entries.push_back ({ path.toStdString(), kind, 0644, 0, content });
        };

        add (bundleName, {}, PayloadPackWriter::Kind::folder);
        add (bundleName + "/Contents", {}, PayloadPackWriter::Kind::folder);
        add (bundleName + "/Contents/Resources/moduleinfo.json", "{ \"Version\": \"1.0.0\" }");
        add (bundleName + "/Contents/x86_64-linux", {}, PayloadPackWriter::Kind::folder);
        // 500 repeats of the 7-byte "binary " make 3500 bytes, so offset 1000, used by the
        // flipped-byte case, lies inside the file.
        add (bundleName + "/Contents/x86_64-linux/QM-505.so", juce::String::repeatedString ("binary ", 500).toStdString());
        // Left empty so that writing "x" changes its size from 0 to 1, which the verifier reports
        // as a size difference rather than a content difference.
        add (bundleName + "/Contents/empty.txt", {});
        // A relative target, read from the Contents folder, naming the library installed next to
        // it.
        add (bundleName + "/Contents/lib", "x86_64-linux/QM-505.so", PayloadPackWriter::Kind::link);

        PayloadPackWriter::Part part;
        part.entries = entries;
        const auto pack = PayloadPackWriter::write ({ part }, 3);
        // Copies the packed bytes into a MemoryBlock that the fixture keeps, so install and verify
        // read the very same archive.
        return { pack.data(), pack.size() };
    }

    // Changes one byte but not the size, so only a content comparison can notice it; an ASSERT
    // here returns from this helper only, not from the calling test.
    void flipOneByte (const juce::File& file, juce::int64 position)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        ASSERT_LT (position, (juce::int64) data.getSize());
        data[(size_t) position] ^= 0x01;
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    }

    /** One difference as "kind path (reason)", the path from the install folder. */
    std::vector<std::string> describe (const BundleVerifier::Report& report, const juce::File& installFolder)
    {
        std::vector<std::string> lines;

        for (const auto& d : report.differences)
        {
            // Anything that is neither missing nor changed is printed as extra.
            const juce::String kind = d.kind == Kind::missing ? "missing" : d.kind == Kind::changed ? "changed" : "extra";
            // The path is made relative to the install folder, giving "QM-505.vst3/..."; the
            // reason is appended in parentheses only when there is one, so missing and extra lines
            // end at the path.
            lines.push_back ((kind + " " + d.file.toFile().getRelativePathFrom (installFolder)
                               + (d.reason.isNotEmpty() ? " (" + d.reason + ")" : "")).toStdString());
        }

        return lines;
    }

    // Each test gets a fresh temporary folder; members are initialised in declaration order, so
    // folder exists as a path before the verifier is built from it.
    class BundleVerifierTest : public ::testing::Test
    {
    protected:
        const TemporaryFolder temp { "qm_verify_test" };
        const juce::File folder = temp.folder.getChildFile ("plugins");
        const juce::MemoryBlock archive = makeBundleArchive();
        // Built before anything is installed; ReportsABundleThatIsNotInstalled relies on neither
        // this nor verify creating the plugins folder.
        const BundleVerifier verifier { folder, bundleName };

        juce::File inBundle (const char* path) const    { return folder.getChildFile (bundleName).getChildFile (path); }

        void install() const
        {
            const auto result = BundleInstaller (folder, bundleName).install (archive.getData(), archive.getSize());
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        }

        // Checks against the same bytes install() used, so an untouched install has no
        // differences.
        BundleVerifier::Report verify() const    { return verifier.verify (archive.getData(), archive.getSize()); }
    };

    //==============================================================================
    TEST (BundleVerifier, FindsEveryEmbeddedBundleIntactRightAfterItsInstall)
    {
        const TemporaryFolder temp { "qm_verify_test" };

        // Each format's embedded archive goes into its own folder, named after the format's
        // extension, so the formats' bundles cannot meet.
        for (const auto& format : Formats::all())
        {
            SCOPED_TRACE (format.name);
            const auto target = temp.folder.getChildFile (format.extension);
            const auto archive = Payload::archives()[(size_t) format.index];
            ASSERT_TRUE (BundleInstaller (target, format.getBundleName()).install (archive.data, archive.size).wasOk());

            const auto report = BundleVerifier (target, format.getBundleName()).verify (archive.data, archive.size);

            EXPECT_TRUE (report.isIntact());
            // The streamed message is evaluated only when the expectation fails, so front() runs
            // only on a non-empty list.
            EXPECT_TRUE (report.differences.empty()) << describe (report, target).front();
            EXPECT_GT (report.numEntries, 0);
        }
    }

    TEST_F (BundleVerifierTest, NamesEachMissingChangedOrExtraFile)
    {
        struct Case
        {
            const char* name;
            std::function<void()> change;
            std::vector<std::string> expected;
        };

        const auto so = "Contents/x86_64-linux/QM-505.so";

        const std::vector<Case> cases {
            { "nothing changed", [] {}, {} },
            { "one flipped byte", [&] { flipOneByte (inBundle (so), 1000); },
              { "changed QM-505.vst3/Contents/x86_64-linux/QM-505.so (different content)" } },
            { "one missing file", [&] { inBundle ("Contents/Resources/moduleinfo.json").deleteFile(); },
              { "missing QM-505.vst3/Contents/Resources/moduleinfo.json" } },
            { "a file grown", [&] { inBundle ("Contents/empty.txt").replaceWithText ("x"); },
              { "changed QM-505.vst3/Contents/empty.txt (different size)" } },
            { "an extra file and folder", [&] { inBundle ("Contents/Resources/notes/a.txt").create(); },
              { "extra QM-505.vst3/Contents/Resources/notes", "extra QM-505.vst3/Contents/Resources/notes/a.txt" } },
            { "a folder without an entry of its own gone",
              [&] { inBundle ("Contents/Resources").deleteRecursively(); },
              { "missing QM-505.vst3/Contents/Resources/moduleinfo.json" } },
            { "a folder made a file", [&] { inBundle ("Contents/x86_64-linux").deleteRecursively();
                                            // The lib link still holds the same target text, so it
                                            // is not reported, although it no longer resolves.
                                            inBundle ("Contents/x86_64-linux").create(); },
              { "changed QM-505.vst3/Contents/x86_64-linux (not a folder)",
                "missing QM-505.vst3/Contents/x86_64-linux/QM-505.so" } },
            { "a file made a link to an identical copy",
              [&] { const auto copy = temp.folder.getChildFile ("copy.so");
                    inBundle (so).moveFileTo (copy);
                    // The link leads to identical bytes, yet it is still reported, so the entry's
                    // own type is compared and the link is not followed.
                    copy.createSymbolicLink (inBundle (so), true); },
              { "changed QM-505.vst3/Contents/x86_64-linux/QM-505.so (not a file)" } },
            { "a pipe in a file's place",
              [&] { inBundle (so).deleteFile();
                    ::mkfifo (inBundle (so).getFullPathName().toRawUTF8(), 0644); },
              { "changed QM-505.vst3/Contents/x86_64-linux/QM-505.so (not a file)" } },
            { "a link pointing elsewhere",
              [&] { juce::File ("/elsewhere/lib.so").createSymbolicLink (inBundle ("Contents/lib"), true); },
              { "changed QM-505.vst3/Contents/lib (different link target)" } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Every case starts from a fresh install, so the changes of earlier cases never add
            // up.
            folder.deleteRecursively();
            install();
            c.change();

            const auto report = verify();

            EXPECT_TRUE (report.result.wasOk());
            EXPECT_TRUE (report.installed);
            EXPECT_EQ (report.numEntries, 7);
            EXPECT_EQ (describe (report, folder), c.expected);
            EXPECT_EQ (report.isIntact(), c.expected.empty());
        }
    }

    TEST_F (BundleVerifierTest, SaysWhereTheSearchForExtraFilesGaveUp)
    {
        install();
        // An empty string means the search for extra files finished.
        EXPECT_EQ (verify().extraSearchStoppedAt, "");

        auto deep = inBundle ("Contents/deep");

        for (int i = 0; i < 100; ++i)
            deep = deep.getChildFile ("d");

        // With Contents at depth 1, deep sits at 2 and the d folders at 3 to 64 add 62 more,
        // giving the 63 differences expected below.
        ASSERT_TRUE (deep.createDirectory().wasOk());
        const auto report = verify();

        EXPECT_EQ (report.extraSearchStoppedAt, "64 nested folders");
        EXPECT_EQ (report.differences.size(), 63u);     // "deep" and the folders in it down to depth 64
    }

    TEST_F (BundleVerifierTest, ReportsABundleThatIsNotInstalled)
    {
        // Nothing was installed: the result is still ok and there are no differences, but
        // installed is false and the bundle does not count as intact.
        const auto report = verify();

        EXPECT_TRUE (report.result.wasOk());
        EXPECT_FALSE (report.installed);
        EXPECT_TRUE (report.differences.empty());
        EXPECT_FALSE (report.isIntact());
        EXPECT_FALSE (folder.exists());     // checking creates nothing
    }

    TEST_F (BundleVerifierTest, ChecksABundleThatIsASingleFile)
    {
        const auto& clap = Formats::get (Formats::clap);
        const BundleVerifier fileVerifier { folder, clap.getBundleName() };
        const auto bundle = fileVerifier.getBundle().toFile();
        // The CLAP bundle is one plain file, so the verifier compares the file itself rather than
        // walking a folder.
        const auto payload = Payload::archives()[Formats::clap];
        const auto check = [&] { return fileVerifier.verify (payload.data, payload.size); };
        ASSERT_TRUE (BundleInstaller (folder, clap.getBundleName()).install (payload.data, payload.size).wasOk());
        ASSERT_TRUE (check().isIntact());

        // The middle byte keeps the offset inside the file whatever size the embedded payload has.
        flipOneByte (bundle, bundle.getSize() / 2);
        EXPECT_EQ (describe (check(), folder), std::vector<std::string> { "changed QM-505.clap (different content)" });

        // A folder in its place is one difference, not a list of extra files.
        bundle.deleteFile();
        // File::create makes the missing parent folder, so a folder now stands where the file was.
        ASSERT_TRUE (bundle.getChildFile ("inside.txt").create().wasOk());
        EXPECT_EQ (describe (check(), folder), std::vector<std::string> { "changed QM-505.clap (not a file)" });
    }

    TEST_F (BundleVerifierTest, RefusesAnArchiveItCannotRead)
    {
        install();
        // Half the archive cannot be read to its end.
        const juce::MemoryBlock cutShort (archive.getData(), archive.getSize() / 2);
        // A complete archive that holds no entries for the named bundle gets the same error as a
        // damaged one.
        const auto otherBundle = BundleVerifier (folder, "Other.vst3").verify (archive.getData(), archive.getSize());

        for (const auto& report : { verifier.verify (cutShort.getData(), cutShort.getSize()), otherBundle })
        {
            EXPECT_EQ (report.result.getErrorMessage(), "the payload archive is damaged");
            EXPECT_FALSE (report.isIntact());
        }
    }
}
