/*
 * Tests two things. The first is how HostSearchPaths builds, for each plug-in format, the folders
 * hosts search from a home folder and a set of environment variables, whether a folder counts as
 * searched, and what variable value would add one. The second is how HostVisibility::check turns
 * install folders into problems: a folder no host searches, or another copy of the bundle where a
 * host would load it. The fixture puts a home and an unrelated folder under a temporary folder and
 * builds bundles there. Every result is reduced to short strings, so each expected list reads as
 * plain text.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "install/HostVisibility.h"
#include "TemporaryFolder.h"

namespace
{
    using Variables = HostSearchPaths::Variables;
    using Kind = HostVisibility::Problem::Kind;

    // Writes a file below `home` as "~/" plus its path relative to home, and any other file in
    // full. For example, with home /home/me, /home/me/.clap gives "~/.clap" and /usr/lib/clap
    // stays as it is. With the default empty home, no file is shortened.
    std::vector<std::string> paths (const juce::Array<juce::File>& files, const juce::File& home = {})
    {
        std::vector<std::string> result;

        for (const auto& f : files)
            result.push_back ((home != juce::File() && f.isAChildOf (home) ? "~/" + f.getRelativePathFrom (home)
                                                                            : f.getFullPathName()).toStdString());

        return result;
    }

    // Runs each test in its own temporary folder. Only the temporary folder is created here; home
    // and elsewhere are plain paths that each test fills as it needs.
    class HostVisibilityTest : public ::testing::Test
    {
    protected:
        // Declared before home and elsewhere, so temp.folder is already set when their
        // initialisers run; moving it below them would build both from an uninitialised member.
        const TemporaryFolder temp { "qm_hosts_test" };
        const juce::File home = temp.folder.getChildFile ("home");
        const juce::File elsewhere = temp.folder.getChildFile ("elsewhere");

        /** A bundle folder (or, for CLAP, file) at the path, with its folders. */
        static void makeBundle (const juce::File& bundle)
        {
            // A CLAP bundle is a single file. Any other bundle is made as a folder holding
            // manifest.ttl, the file an LV2 host looks for; File::create also creates the folders
            // above it.
            ASSERT_TRUE (bundle.getFileName().endsWith (".clap") ? bundle.create().wasOk()
                                                                  : bundle.getChildFile ("manifest.ttl").create().wasOk());
        }

        // The per-user default folders, in the order of the format indices, since callers index
        // the array with Formats::vst3, Formats::clap and Formats::lv2.
        std::array<juce::File, Formats::count> defaults() const
        {
            return { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
        }

        /** Each problem as "FORMAT kind path", home shown as ~ and the temporary folder as $T. */
        std::vector<std::string> check (const std::array<juce::File, Formats::count>& folders, Variables variables = {}) const
        {
            // Each problem becomes "NAME not searched PATH" or "NAME other copy PATH". Any kind
            // other than folderNotSearched prints as "other copy", and the temporary folder
            // becomes $T so the expected strings do not depend on where it was made.
            std::vector<std::string> lines;

            for (const auto& p : HostVisibility::check ({ home, std::move (variables) }, folders))
                lines.push_back ((juce::String (Formats::get (p.format).name)
                                    + (p.kind == Kind::folderNotSearched ? " not searched " : " other copy ")
                                    + p.path.getFullPathName().replace (temp.folder.getFullPathName(), "$T")).toStdString());

            return lines;
        }
    };

    //==============================================================================
    TEST (HostSearchPaths, FollowsEachFormatsConventions)
    {
        // A fixed home path that paths() shortens to ~, so the expected lists can be written out
        // by hand.
        const juce::File home ("/home/me");

        struct Case
        {
            const char* name;
            Variables variables;
            std::vector<std::string> vst3, clap, lv2;
        };

        // The defaults when no variable is set. LV2 puts /usr/local before /usr, unlike VST3, and
        // the lists are compared in order.
        const std::vector<std::string> vst3 { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" };
        const std::vector<std::string> clap { "~/.clap", "/usr/lib/clap" };
        const std::vector<std::string> lv2 { "~/.lv2", "/usr/local/lib/lv2", "/usr/lib/lv2" };

        // CLAP_PATH appends after the defaults, expanding a leading ~ and dropping the empty and
        // relative parts. LV2_PATH replaces the defaults, and an empty LV2_PATH leaves no folder
        // at all. A lower-case name is ignored, and VST3_PATH changes nothing because VST3 has no
        // variable.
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
            // A fresh HostSearchPaths for each case, so one case's variables never carry into the
            // next.
            const HostSearchPaths searchPaths { home, c.variables };

            EXPECT_EQ (paths (searchPaths.getFolders (Formats::vst3), home), c.vst3);
            EXPECT_EQ (paths (searchPaths.getFolders (Formats::clap), home), c.clap);
            EXPECT_EQ (paths (searchPaths.getFolders (Formats::lv2), home), c.lv2);
        }
    }

    TEST_F (HostVisibilityTest, KnowsWhichFoldersHostsSearch)
    {
        // vst3-link is made as a link to ~/.vst3, so the cases can check that a searched folder
        // reached through a link still counts.
        ASSERT_TRUE (home.getChildFile (".vst3").createDirectory().wasOk());
        ASSERT_TRUE (home.getChildFile (".vst3").createSymbolicLink (home.getChildFile ("vst3-link"), true));

        struct Case
        {
            int format;
            // getChildFile returns an absolute string as that path, so one field holds both kinds.
            juce::String folder;    // below home, or absolute
            Variables variables;
            bool searched;
        };

        // The ".vst3-old" case shows that matching goes by whole path components, not by a string
        // prefix. CLAP_PATH makes its second part, and the folders below it, searched. Setting
        // LV2_PATH takes ~/.lv2 out even though it is the default.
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

    // VST3 has no variable, so both getVariable and getValueAdding give "". Otherwise the folder
    // is appended after the existing value with ':'. With no LV2_PATH set, the value starts with
    // the LV2 defaults written in full, because setting the variable would drop them. For example,
    // LV2_PATH "/a" gives "/a:/opt/plugins".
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

    // The bundle in each default folder is the install itself: the folder is searched, and the
    // installed bundle must not count as another copy.
    TEST_F (HostVisibilityTest, WarnsOfNothingForTheDefaultFolders)
    {
        for (const auto& format : Formats::all())
            makeBundle (defaults()[(size_t) format.index].getChildFile (format.getBundleName()));

        EXPECT_EQ (check (defaults()), std::vector<std::string> {});
    }

    // Folders outside home and every default are each reported once, in format order.
    TEST_F (HostVisibilityTest, WarnsOfEachInstallFolderHostsDoNotSearch)
    {
        const std::array<juce::File, Formats::count> custom {
            elsewhere.getChildFile ("vst3"), elsewhere.getChildFile ("clap"), elsewhere.getChildFile ("lv2") };

        EXPECT_EQ (check (custom), (std::vector<std::string> { "VST3 not searched $T/elsewhere/vst3",
                                                                "CLAP not searched $T/elsewhere/clap",
                                                                "LV2 not searched $T/elsewhere/lv2" }));

        // Once the variables name them, only VST3, which has no variable, is left.
        const Variables variables { { "CLAP_PATH", custom[1].getFullPathName() }, { "LV2_PATH", custom[2].getFullPathName() } };
        EXPECT_EQ (check (custom, variables), std::vector<std::string> { "VST3 not searched $T/elsewhere/vst3" });
    }

    // VST3 is installed into a sub-folder of ~/.vst3, which VST3 hosts search, so the copy
    // installed there must not count as another one.
    TEST_F (HostVisibilityTest, FindsOtherCopiesWhereHostsWouldLoadThem)
    {
        auto folders = defaults();
        folders[Formats::vst3] = home.getChildFile (".vst3/Quenmoor");   // searched, as a sub-folder

        // Installed ones: not other copies.
        makeBundle (folders[Formats::vst3].getChildFile ("QM-505.vst3"));
        makeBundle (folders[Formats::clap].getChildFile ("QM-505.clap"));

        // Found: in a vendor folder of a searched folder, and directly in a searched LV2 folder.
        makeBundle (home.getChildFile (".vst3/Old/Vendor/QM-505.vst3"));
        // elsewhere/lv2 is on LV2_PATH below, so a bundle directly inside it is one an LV2 host
        // would load.
        makeBundle (elsewhere.getChildFile ("lv2/QM-505.lv2"));

        // Not found: inside another bundle, below an LV2 folder, and a link that leads nowhere.
        makeBundle (home.getChildFile (".vst3/Other.vst3/QM-505.vst3"));
        // Two levels below ~/.lv2, deeper than LV2 hosts look.
        makeBundle (home.getChildFile (".lv2/old/QM-505.lv2"));
        ASSERT_TRUE (elsewhere.getChildFile ("clap").createDirectory().wasOk());
        // The link elsewhere/clap/QM-505.clap points to gone.clap, which does not exist, so no
        // host could load it.
        ASSERT_TRUE (elsewhere.getChildFile ("gone.clap").createSymbolicLink (elsewhere.getChildFile ("clap/QM-505.clap"), true));

        // Not found twice: a folder of CLAP_PATH that is a link to the install folder.
        ASSERT_TRUE (folders[Formats::clap].createSymbolicLink (elsewhere.getChildFile ("clap-link"), true));

        // CLAP_PATH also names clap-link, a link to ~/.clap, so the installed CLAP bundle is
        // reachable a second way and still must not be reported.
        const Variables variables {
            { "CLAP_PATH", elsewhere.getChildFile ("clap").getFullPathName() + ":" + elsewhere.getChildFile ("clap-link").getFullPathName() },
            { "LV2_PATH", home.getChildFile (".lv2").getFullPathName() + ":" + elsewhere.getChildFile ("lv2").getFullPathName() } };

        // Only the copy in the vendor folder below ~/.vst3 and the one directly in the LV2_PATH
        // folder are reported.
        EXPECT_EQ (check (folders, variables), (std::vector<std::string> {
            "VST3 other copy $T/home/.vst3/Old/Vendor/QM-505.vst3",
            "LV2 other copy $T/elsewhere/lv2/QM-505.lv2" }));
    }
}
