/*
 * Tests HostSearchPaths, which lists for each plug-in format the folders hosts search given a home
 * folder and environment variables, and HostVisibility, which turns an install's folders into
 * problems: folders hosts do not search, and other copies of the bundle that hosts could load. The
 * fixture places home and elsewhere under a temporary folder, and check() renders each problem as
 * "FORMAT kind path" with the temporary folder shown as $T. The tests cover the default and
 * variable-driven folder lists, whether a folder counts as searched, the value suggested for a
 * variable, the rules of the search for copies, its time budget and stop report, skipping /proc
 * and /sys, never opening FIFOs, and names that are not UTF-8.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <sys/stat.h>

#include "install/HostVisibility.h"
#include "install/PosixFiles.h"
#include "TemporaryFolder.h"

namespace
{
    using Variables = HostSearchPaths::Variables;
    using Kind = HostVisibility::Problem::Kind;

    // Folders below home print as "~/relative"; with the default empty home nothing is shortened
    // and each folder prints as its full path.
    std::vector<std::string> paths (const std::vector<FilePath>& folders, const juce::File& home = {})
    {
        std::vector<std::string> result;

        for (const auto& folder : folders)
        {
            const auto f = folder.toFile();
            // isAChildOf needs a real home, so the empty default is ruled out first.
            result.push_back ((home != juce::File() && f.isAChildOf (home) ? "~/" + f.getRelativePathFrom (home)
                                                                            : f.getFullPathName()).toStdString());
        }

        return result;
    }

    class HostVisibilityTest : public ::testing::Test
    {
    protected:
        const TemporaryFolder temp { "qm_hosts_test" };
        // Neither folder is created here; each test makes only the folders and bundles it needs.
        const juce::File home = temp.folder.getChildFile ("home");
        const juce::File elsewhere = temp.folder.getChildFile ("elsewhere");

        /** A bundle folder (or, for CLAP, file) at the path, with its folders. */
        static void makeBundle (const juce::File& bundle)
        {
            // A CLAP bundle is a single file; any other bundle becomes a folder by creating
            // manifest.ttl inside it, since File::create makes the missing parent folders.
            ASSERT_TRUE (bundle.getFileName().endsWith (".clap") ? bundle.create().wasOk()
                                                                  : bundle.getChildFile ("manifest.ttl").create().wasOk());
        }

        // The order must follow the format indices, because callers index this array with
        // format.index and with Formats::vst3 and Formats::clap.
        std::array<juce::File, Formats::count> defaults() const
        {
            return { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
        }

        /** Each problem as "FORMAT kind path", home shown as ~ and the temporary folder as $T. */
        std::vector<std::string> check (const std::array<juce::File, Formats::count>& folders, Variables variables = {}) const
        {
            std::vector<std::string> lines;

            // Home and the variables form the search context; the install folders are passed one
            // per format, in index order.
            for (const auto& p : HostVisibility::check ({ home, std::move (variables) }, { folders[0], folders[1], folders[2] }))
                lines.push_back ((juce::String (Formats::get (p.format).name)
                                    + (p.kind == Kind::folderNotSearched ? " not searched " : p.kind == Kind::otherCopy ? " other copy " : " stopped ")
                                    + p.path.toDisplayString().replace (temp.folder.getFullPathName(), "$T")).toStdString());

            return lines;
        }
    };

    //==============================================================================
    TEST (HostSearchPaths, FollowsEachFormatsConventions)
    {
        // A fixed, unreal home: only the paths are compared, and nothing is read from disk.
        const juce::File home ("/home/me");

        struct Case
        {
            const char* name;
            Variables variables;
            std::vector<std::string> vst3, clap, lv2;
        };

        const std::vector<std::string> vst3 { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" };
        const std::vector<std::string> clap { "~/.clap", "/usr/lib/clap" };
        const std::vector<std::string> lv2 { "~/.lv2", "/usr/local/lib/lv2", "/usr/lib/lv2" };

        const std::vector<Case> cases {
            { "no variables", {}, vst3, clap, lv2 },
            { "CLAP_PATH adds; ~ is home, empty and relative parts name nothing",
              { { "CLAP_PATH", "/opt/clap:~/my-clap::relative/clap" } },
              vst3, { "~/.clap", "/usr/lib/clap", "/opt/clap", "~/my-clap" }, lv2 },
            { "LV2_PATH replaces the defaults", { { "LV2_PATH", "/opt/lv2:~/.lv2" } }, vst3, clap, { "/opt/lv2", "~/.lv2" } },
            { "an empty LV2_PATH names no folder", { { "LV2_PATH", "" } }, vst3, clap, {} },
            { "names are case-sensitive", { { "lv2_path", "/opt/lv2" }, { "VST3_PATH", "/opt/vst3" } }, vst3, clap, lv2 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const HostSearchPaths searchPaths { home, c.variables };

            EXPECT_EQ (paths (searchPaths.getFolders (Formats::vst3), home), c.vst3);
            EXPECT_EQ (paths (searchPaths.getFolders (Formats::clap), home), c.clap);
            EXPECT_EQ (paths (searchPaths.getFolders (Formats::lv2), home), c.lv2);
        }
    }

    TEST_F (HostVisibilityTest, KnowsWhichFoldersHostsSearch)
    {
        ASSERT_TRUE (home.getChildFile (".vst3").createDirectory().wasOk());
        // Makes vst3-link a link to .vst3, so a folder reached through it counts as searched.
        ASSERT_TRUE (home.getChildFile (".vst3").createSymbolicLink (home.getChildFile ("vst3-link"), true));

        struct Case
        {
            int format;
            juce::String folder;    // below home, or absolute
            Variables variables;
            bool searched;
        };

        const std::vector<Case> cases {
            { Formats::vst3, ".vst3",                 {}, true },
            { Formats::vst3, ".vst3/Quenmoor",        {}, true },     // VST3 hosts search sub-folders
            { Formats::vst3, "/usr/local/lib/vst3",   {}, true },
            { Formats::vst3, "vst3-link",             {}, true },     // a link to a searched folder
            { Formats::vst3, "vst3-link/Quenmoor",    {}, true },
            { Formats::vst3, ".vst3-old",             {}, false },    // a name that only starts alike
            { Formats::vst3, "plugins",               {}, false },
            { Formats::clap, ".clap/Quenmoor",        {}, true },
            { Formats::clap, "/opt/clap",             {}, false },
            { Formats::clap, "/opt/clap/Quenmoor",    { { "CLAP_PATH", "/srv/x:/opt/clap" } }, true },
            { Formats::lv2,  ".lv2",                  {}, true },
            { Formats::lv2,  ".lv2/Quenmoor",         {}, false },    // LV2 hosts look one level deep only
            { Formats::lv2,  ".lv2",                  { { "LV2_PATH", "/opt/lv2" } }, false },
            { Formats::lv2,  "/opt/lv2",              { { "LV2_PATH", "/srv/x:/opt/lv2" } }, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (Formats::get (c.format).name) + " " + c.folder);
            const HostSearchPaths searchPaths { home, c.variables };
            EXPECT_EQ (searchPaths.isSearched (c.format, home.getChildFile (c.folder)), c.searched);
        }
    }

    TEST (HostSearchPaths, SuggestsTheVariableThatAddsAFolderAndKeepsTheRest)
    {
        const juce::File home ("/home/me");
        const juce::File folder ("/opt/plugins");

        struct Case
        {
            int format;
            Variables variables;
            const char* variable;
            const char* value;
        };

        const std::vector<Case> cases {
            { Formats::vst3, {},                            "",          "" },
            { Formats::clap, {},                            "CLAP_PATH", "/opt/plugins" },
            { Formats::clap, { { "CLAP_PATH", "/a:/b" } },  "CLAP_PATH", "/a:/b:/opt/plugins" },
            // Setting LV2_PATH drops the defaults, so they go into the value too.
            { Formats::lv2,  {},                            "LV2_PATH",  "/home/me/.lv2:/usr/local/lib/lv2:/usr/lib/lv2:/opt/plugins" },
            { Formats::lv2,  { { "LV2_PATH", "/a" } },      "LV2_PATH",  "/a:/opt/plugins" },
            { Formats::lv2,  { { "LV2_PATH", "" } },        "LV2_PATH",  "/opt/plugins" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (Formats::get (c.format).name);
            EXPECT_EQ (HostSearchPaths::getVariable (c.format), c.variable);
            EXPECT_EQ (HostSearchPaths (home, c.variables).getValueAdding (c.format, folder), c.value);
        }
    }

    TEST_F (HostVisibilityTest, WarnsOfNothingForTheDefaultFolders)
    {
        // Every bundle sits in its format's default folder, so no folder goes unsearched, and the
        // installed copies are never reported as other copies.
        for (const auto& format : Formats::all())
            makeBundle (defaults()[(size_t) format.index].getChildFile (format.getBundleName()));

        EXPECT_EQ (check (defaults()), std::vector<std::string> {});
    }

    TEST_F (HostVisibilityTest, WarnsOfEachInstallFolderHostsDoNotSearch)
    {
        // These folders are never created; an unsearched folder is reported whether or not it
        // exists.
        const std::array<juce::File, Formats::count> custom {
            elsewhere.getChildFile ("vst3"), elsewhere.getChildFile ("clap"), elsewhere.getChildFile ("lv2") };

        EXPECT_EQ (check (custom), (std::vector<std::string> { "VST3 not searched $T/elsewhere/vst3",
                                                                "CLAP not searched $T/elsewhere/clap",
                                                                "LV2 not searched $T/elsewhere/lv2" }));

        // Once the variables name them, only VST3, which has no variable, is left.
        const Variables variables { { "CLAP_PATH", custom[1].getFullPathName().toStdString() },
                                    { "LV2_PATH", custom[2].getFullPathName().toStdString() } };
        EXPECT_EQ (check (custom, variables), std::vector<std::string> { "VST3 not searched $T/elsewhere/vst3" });
    }

    TEST_F (HostVisibilityTest, FindsOtherCopiesWhereHostsWouldLoadThem)
    {
        auto folders = defaults();
        // Moves the VST3 install into a sub-folder of ~/.vst3, which still counts as searched.
        folders[Formats::vst3] = home.getChildFile (".vst3/Quenmoor");   // searched, as a sub-folder

        // Installed ones: not other copies.
        makeBundle (folders[Formats::vst3].getChildFile ("QM-505.vst3"));
        makeBundle (folders[Formats::clap].getChildFile ("QM-505.clap"));

        // Found: in a vendor folder of a searched folder, and directly in a searched LV2 folder.
        makeBundle (home.getChildFile (".vst3/Old/Vendor/QM-505.vst3"));
        makeBundle (elsewhere.getChildFile ("lv2/QM-505.lv2"));

        // Not found: inside another bundle, below an LV2 folder, and a link that leads nowhere.
        makeBundle (home.getChildFile (".vst3/Other.vst3/QM-505.vst3"));
        makeBundle (home.getChildFile (".lv2/old/QM-505.lv2"));
        ASSERT_TRUE (elsewhere.getChildFile ("clap").createDirectory().wasOk());
        // gone.clap does not exist, so this link in a searched CLAP folder leads nowhere and must
        // not be reported.
        ASSERT_TRUE (elsewhere.getChildFile ("gone.clap").createSymbolicLink (elsewhere.getChildFile ("clap/QM-505.clap"), true));

        // Not found twice: a folder of CLAP_PATH that is a link to the install folder.
        ASSERT_TRUE (folders[Formats::clap].createSymbolicLink (elsewhere.getChildFile ("clap-link"), true));

        const Variables variables {
            { "CLAP_PATH", (elsewhere.getChildFile ("clap").getFullPathName() + ":" + elsewhere.getChildFile ("clap-link").getFullPathName()).toStdString() },
            { "LV2_PATH", (home.getChildFile (".lv2").getFullPathName() + ":" + elsewhere.getChildFile ("lv2").getFullPathName()).toStdString() } };

        // Exactly two copies, in this order; neither installed copy, nor any of the not-found
        // cases above, appears.
        EXPECT_EQ (check (folders, variables), (std::vector<std::string> {
            "VST3 other copy $T/home/.vst3/Old/Vendor/QM-505.vst3",
            "LV2 other copy $T/elsewhere/lv2/QM-505.lv2" }));
    }
}

namespace
{
    /** The search for other copies in CLAP_PATH's folders, timed. */
    struct TimedSearch
    {
        HostSearchPaths::Found found;
        std::int64_t ms;

        explicit TimedSearch (const std::string& clapPath)
        {
            const HostSearchPaths searchPaths { FilePath ("/nonexistent-home"), { { "CLAP_PATH", clapPath } } };
            const auto start = std::chrono::steady_clock::now();
            // The third argument is the installed copy, which the search does not count as found.
            found = searchPaths.findBundles (Formats::clap, "QM-505.clap", FilePath ("/nonexistent-home/.clap/QM-505.clap"));
            ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        }
    };

    TEST (HostSearchPaths, SkipsTheKernelsPseudoFileSystems)
    {
        // Tens of thousands of entries, none of them a plug-in: left out, not walked until a
        // limit stops the walk.
        for (const auto* folder : { "/proc", "/sys", "/proc:/sys:/proc/self" })
        {
            SCOPED_TRACE (folder);
            const TimedSearch search { folder };
            // An empty reason means the walk was not cut short, so these folders were left out
            // rather than walked until a limit stopped it.
            EXPECT_EQ (search.found.stoppedBecause, juce::String());
            EXPECT_TRUE (search.found.bundles.empty());
        }
    }

    TEST (HostSearchPaths, StopsASearchThatWouldNotEndSoonAndSaysWhere)
    {
        // The whole file system, /usr alone holding far more than a walk may read.
        const TimedSearch search { "/" };

        // A search cut short says why, starting with "after ", and where it stopped, in stoppedIn.
        EXPECT_TRUE (search.found.stoppedBecause.startsWith ("after ")) << search.found.stoppedBecause;
        EXPECT_FALSE (search.found.stoppedIn.isEmpty());
        // The budget with room for a loaded machine; an unbounded walk takes many seconds.
        EXPECT_LT (search.ms, HostSearchPaths::searchBudgetMs + 1500);
    }

    TEST_F (HostVisibilityTest, NeverOpensWhatIsNeitherAFolderNorABundle)
    {
        // A FIFO opened for reading would wait for a writer forever.
        const auto folder = elsewhere.getChildFile ("clap");
        ASSERT_TRUE (folder.getChildFile ("Vendor").createDirectory().wasOk());
        ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
        // A FIFO under the bundle's name plus ".clap.d" must be neither opened nor reported, while
        // the real bundle next to it is.
        ASSERT_EQ (::mkfifo (folder.getChildFile ("Vendor/QM-505.clap.d").getFullPathName().toRawUTF8(), 0600), 0);
        makeBundle (folder.getChildFile ("Vendor/QM-505.clap"));

        const Variables variables { { "CLAP_PATH", folder.getFullPathName().toStdString() } };
        auto folders = defaults();

        EXPECT_EQ (check (folders, variables), std::vector<std::string> { "CLAP other copy $T/elsewhere/clap/Vendor/QM-505.clap" });
    }

    TEST_F (HostVisibilityTest, FindsCopiesInFoldersWhoseNamesAreNotUtf8)
    {
        // A lone continuation byte, a 5-byte form and Latin-1, as names of the searched folders.
        const std::string base = temp.folder.getFullPathName().toStdString();
        // Home itself has an odd name, so every default folder below it does too.
        const FilePath odd { base + "/\x80" };
        const auto vendor = odd.getChild (".vst3/a\xf8\x88\x80\x80\x80" "b/caf\xe9");
        // createFolders returns 0 on success and makes every folder on the way down.
        ASSERT_EQ (PosixFiles::createFolders (vendor.getChild ("QM-505.vst3")), 0);

        const HostSearchPaths searchPaths { odd, {} };
        // The copy given as installed lies elsewhere, so the copy in the vendor folder is reported
        // as found.
        const auto found = searchPaths.findBundles (Formats::vst3, "QM-505.vst3", odd.getChild ("elsewhere/QM-505.vst3"));

        ASSERT_EQ (found.bundles.size(), 1u);
        EXPECT_EQ (found.bundles[0], vendor.getChild ("QM-505.vst3"));
        EXPECT_TRUE (searchPaths.isSearched (Formats::vst3, odd.getChild (".vst3/x")));
        // A folder that differs from home's .vst3 only by the odd path component is not searched,
        // so paths are compared byte for byte.
        EXPECT_FALSE (searchPaths.isSearched (Formats::vst3, FilePath (base + "/.vst3")));
    }
}
