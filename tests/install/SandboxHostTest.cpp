/*
 * Tests how Flatpak metadata is parsed, how installations and their apps are found on disk,
 * whether each sandboxed host can see and searches a plug-in folder, and whether a plug-in binary
 * can load against a host's runtime, app and extension libraries. The fixture class builds user,
 * system and configured installations inside one temporary folder, laid out with the same current
 * and active links Flatpak uses. The tests then run FlatpakInstallations, SandboxVisibility and
 * SandboxLoadCheck over that tree. Each problem is turned into a short text line, so every case
 * compares against a plain list of expected strings.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "install/FlatpakInstallations.h"
#include "install/FlatpakMetadata.h"
#include "install/SandboxLoadCheck.h"
#include "install/SandboxVisibility.h"
#include "ElfFixtures.h"
#include "TemporaryFolder.h"

namespace
{
    using Kind = HostVisibility::Problem::Kind;

    /** A link holding exactly `target`, relative or not. */
    void link (const std::string& target, const juce::File& at)
    {
        // Calls ::symlink rather than a juce helper so the link holds the target text exactly as
        // given, which relative targets such as "0123abcd" need in order to resolve against the
        // link's own folder. A failed ASSERT here returns only from this helper, not from the
        // calling test.
        ASSERT_EQ (::symlink (target.c_str(), at.getFullPathName().toRawUTF8()), 0) << target;
    }

    // Passes the string's bytes and length to the parser, so test text can be written as literals.
    FlatpakMetadata parse (const std::string& text)
    {
        return FlatpakMetadata::parse (text.data(), text.size());
    }

    //==============================================================================
    TEST (FlatpakMetadata, ReadsGroupsKeysEscapesAndListsAsFlatpakWritesThem)
    {
        // The input mixes lines the parser must skip: a comment, a key before any group, a
        // localised key, a line with no '=', a header missing its ']' and the key under it. It
        // also repeats [Application], and the checks below show that group merging into the first
        // one: name takes the later value while runtime keeps the earlier one.
        const auto metadata = parse ("# written by hand\n"
                                     "stray=before any group\n"
                                     "[Application]\r\n"
                                     "name = org.test.Daw\n"
                                     "runtime=org.test.Platform/x86_64/1\n"
                                     "Name[de]=localised, skipped\n"
                                     "no equals sign here\n"
                                     "[Context]\n"
                                     "filesystems=home;~/My\\sPlugins:ro;!host;semi\\;colon;;\n"
                                     "[Extension org.freedesktop.LinuxAudio.Plugins]\n"
                                     "directory=extensions/Plugins\n"
                                     "[broken\n"
                                     "orphan=after a broken header\n"
                                     "[Application]\n"
                                     "name=org.test.Second\n"
                                     "tabs=a\\tb\\\\c\\x\n");

        // Each group is listed once, in the order first seen; neither the repeated [Application]
        // nor the broken header adds an entry.
        EXPECT_EQ (metadata.getGroupNames(), (std::vector<std::string> { "Application", "Context", "Extension org.freedesktop.LinuxAudio.Plugins" }));
        EXPECT_EQ (metadata.getValue ("Application", "name"), "org.test.Second");
        EXPECT_EQ (metadata.getValue ("Application", "runtime"), "org.test.Platform/x86_64/1");
        // In the file the value reads a\tb\\c\x, and it comes back as a tab, one backslash and an
        // unknown escape \x kept as written.
        EXPECT_EQ (metadata.getValue ("Application", "tabs"), "a\tb\\c\\x");
        EXPECT_FALSE (metadata.getValue ("Application", "Name[de]").has_value());
        EXPECT_FALSE (metadata.getValue ("Application", "stray").has_value());
        // The key after the broken header must not be filed under the group that came before that
        // header.
        EXPECT_FALSE (metadata.getValue ("Extension org.freedesktop.LinuxAudio.Plugins", "orphan").has_value());
        // List splitting: "\s" becomes a space, "\;" stays a semicolon inside an item, a '!'
        // prefix is kept, and the empty item from ";;" plus the trailing ';' yield nothing.
        EXPECT_EQ (metadata.getList ("Context", "filesystems"),
                   (std::vector<std::string> { "home", "~/My Plugins:ro", "!host", "semi;colon" }));
        EXPECT_TRUE (metadata.getList ("Context", "missing").empty());
    }

    // Only a plain file is read. A link to a good file, a FIFO, a file one byte over maxBytes and
    // a missing path all give no value.
    TEST (FlatpakMetadata, ReadsOnlyARegularFileOfBoundedSizeWithoutWaiting)
    {
        const TemporaryFolder temp { "qm_flatpak_file" };
        const auto path = [&] (const char* name) { return temp.folder.getChildFile (name).getFullPathName().toStdString(); };

        ASSERT_TRUE (temp.folder.getChildFile ("metadata").replaceWithText ("[Application]\nname=org.test.Daw\n"));
        ASSERT_EQ (::symlink (path ("metadata").c_str(), path ("link").c_str()), 0);
        // Opening a FIFO for reading blocks until a writer appears, so the time bound below is
        // what shows that readFile does not simply open it.
        ASSERT_EQ (::mkfifo (path ("fifo").c_str(), 0644), 0);
        // maxBytes + 1 bytes is the smallest size that must be refused.
        ASSERT_TRUE (temp.folder.getChildFile ("big").replaceWithText (juce::String::repeatedString ("#", (int) FlatpakMetadata::maxBytes + 1)));

        EXPECT_EQ (FlatpakMetadata::readFile (FilePath (path ("metadata")))->getValue ("Application", "name"), "org.test.Daw");

        const auto started = std::chrono::steady_clock::now();

        for (const auto* name : { "link", "fifo", "big", "missing" })
            EXPECT_FALSE (FlatpakMetadata::readFile (FilePath (path (name))).has_value()) << name;

        // Two seconds is far more than four failed reads need, but far less than a hang on the
        // FIFO would take.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));
    }

    //==============================================================================
    /** Installations laid out as Flatpak lays them out, in a temporary home. */
    class SandboxHostTest : public ::testing::Test
    {
    protected:
        /** Deploys an app: app/ID/current → ARCH/BRANCH, ARCH/BRANCH/active → the commit. */
        void deploy (const juce::File& installation, const std::string& id, const std::string& metadata) const
        {
            const auto app = installation.getChildFile ("app").getChildFile (id);
            const auto commit = app.getChildFile ("x86_64/stable/0123abcd");
            ASSERT_TRUE (commit.getChildFile ("files").createDirectory().wasOk());
            ASSERT_TRUE (commit.getChildFile ("metadata").replaceWithText (metadata));
            // The active link is relative, so "0123abcd" names the commit folder beside it.
            link ("0123abcd", app.getChildFile ("x86_64/stable/active"));
            // current holds "x86_64/stable", and the arch and branch are read from this link: a
            // later test finds apps as "x86_64/stable".
            link ("x86_64/stable", app.getChildFile ("current"));
        }

        // The name is either "global" or an app id, as the override cases below use it.
        void writeOverride (const juce::File& installation, const std::string& name, const std::string& text) const
        {
            ASSERT_TRUE (installation.getChildFile ("overrides").createDirectory().wasOk());
            ASSERT_TRUE (installation.getChildFile ("overrides").getChildFile (name).replaceWithText (text));
        }

        // A new object is built on each call, after the test has laid out its files.
        FlatpakInstallations installations() const
        {
            return FlatpakInstallations { { user, system, config } };
        }

        /** Each problem as "kind app fix", the home shown as "~". */
        std::vector<std::string> check (int format, const juce::File& folder) const
        {
            // Each problem becomes its kind's prefix plus the app id, with " | fix" added only
            // when the fix is non-empty. Replacing the home path with "~" keeps the expected
            // strings free of the temporary folder's location, so a fix naming <home>/.clap reads
            // ~/.clap.
            std::vector<std::string> lines;

            for (const auto& p : SandboxVisibility::check (SandboxVisibility::findHosts (installations()), home, format, folder))
                lines.push_back ((juce::String (p.kind == Kind::sandboxCannotSee ? "cannot see " : p.kind == Kind::sandboxDoesNotSearch ? "does not search " : "out of reach ")
                                  + p.app + (p.fix.empty() ? "" : " | " + p.fix)).replace (home.getFullPathName(), "~").toStdString());

            return lines;
        }

        // Declared first because every other member is derived from it, and members are
        // initialised in declaration order.
        const TemporaryFolder temp { "qm_sandbox_test" };
        const juce::File home = temp.folder.getChildFile ("home");
        // The user installation sits under the home, as Flatpak puts it, so paths inside it are
        // also shortened to "~".
        const juce::File user = home.getChildFile (".local/share/flatpak");
        const juce::File system = temp.folder.getChildFile ("var/lib/flatpak");
        // Holds .conf files that name further installations, as the app-finding test writes them.
        const juce::File config = temp.folder.getChildFile ("etc/flatpak/installations.d");
    };

    // Declares the LinuxAudio.Plugins extension point, which makes the app a host. The case "no
    // extension point: not a host" shows that an app without it, and without a plug-in path
    // variable, is skipped.
    const std::string hostHeader = "[Application]\nname=org.test.Daw\nruntime=org.test.Platform/x86_64/1\n"
                                   "[Extension org.freedesktop.LinuxAudio.Plugins]\ndirectory=extensions/Plugins\n";

    TEST_F (SandboxHostTest, EachHostSeesAndSearchesWhatItsPermissionsAndVariablesSay)
    {
        struct Case
        {
            const char* label;
            std::string metadata;
            std::string systemGlobal, systemOwn, userGlobal, userOwn;   // override files; empty: none
            // Passed through to SandboxVisibility::check. The cases pair 0 with .vst3, 1 with
            // .clap and 2 with .lv2.
            int format;
            const char* folder;                                        // in the home, or absolute
            std::vector<std::string> expected;
        };

        // The expected line when ~/.clap is not visible: a read-only filesystem grant, written as
        // a user override.
        const auto clapFix = "cannot see org.test.Daw | flatpak override --user --filesystem=~/.clap:ro org.test.Daw";

        // Grants must cover the folder: xdg-data covers ~/.local/share/lv2, but neither xdg-music
        // nor ~/.clapx covers ~/.clap. A negation in any override removes a grant. A path variable
        // that lists no home folder hides ~/.lv2, and its fix appends ~/.lv2 to the existing
        // value. /usr/lib/clap stays out of reach even with a host grant, with no fix offered. A
        // folder holding a space and a quote is shown single-quoted, with the ' written as '\''.
        const std::vector<Case> cases {
            { "granted the home", hostHeader + "[Context]\nfilesystems=home;\n", "", "", "", "", 1, ".clap", {} },
            { "granted read-only", hostHeader + "[Context]\nfilesystems=~/.clap:ro;\n", "", "", "", "", 1, ".clap", {} },
            { "granted all of the host", hostHeader + "[Context]\nfilesystems=host;\n", "", "", "", "", 1, ".clap", {} },
            { "granted a folder above", hostHeader + "[Context]\nfilesystems=xdg-data;\n", "", "", "", "", 2, ".local/share/lv2", {} },
            { "not granted", hostHeader + "[Context]\nfilesystems=xdg-music;~/.clapx;\n", "", "", "", "", 1, ".clap", { clapFix } },
            { "nothing granted", hostHeader, "", "", "", "", 1, ".clap", { clapFix } },
            { "negated by the user's override", hostHeader + "[Context]\nfilesystems=home;\n", "", "", "", "[Context]\nfilesystems=!home;\n",
              1, ".clap", { clapFix } },
            { "negated globally", hostHeader + "[Context]\nfilesystems=home;\n", "", "", "[Context]\nfilesystems=!home\n", "", 1, ".clap", { clapFix } },
            // System first, then the user: the user's word on the same grant stands.
            { "granted back by the user", hostHeader, "", "[Context]\nfilesystems=!~/.clap;\n",
              "", "[Context]\nfilesystems=~/.clap:ro;\n", 1, ".clap", {} },
            { "taken back by the user", hostHeader, "", "[Context]\nfilesystems=~/.clap;\n",
              "", "[Context]\nfilesystems=!~/.clap;\n", 1, ".clap", { clapFix } },
            // Global first, then the app's own: its own grant stands.
            { "app's own over global", hostHeader, "[Context]\nfilesystems=!home;\n", "[Context]\nfilesystems=home;\n", "", "", 1, ".clap", {} },
            { "hidden by a path variable", hostHeader + "[Context]\nfilesystems=home;\n[Environment]\nLV2_PATH=/app/extensions/Plugins/lv2\n",
              "", "", "", "", 2, ".lv2",
              { "does not search org.test.Daw | flatpak override --user --env=LV2_PATH=/app/extensions/Plugins/lv2:~/.lv2 org.test.Daw" } },
            { "path variable put right by an override", hostHeader + "[Context]\nfilesystems=home;\n[Environment]\nLV2_PATH=/app/lv2\n",
              "", "", "", "[Environment]\nLV2_PATH=/app/lv2:" + home.getFullPathName().toStdString() + "/.lv2\n", 2, ".lv2", {} },
            // CLAP_PATH adds to the standard folders, so it hides none.
            { "CLAP_PATH set", hostHeader + "[Context]\nfilesystems=home;\n[Environment]\nCLAP_PATH=/app/extensions/Plugins/clap\n",
              "", "", "", "", 1, ".clap", {} },
            { "a system folder", hostHeader + "[Context]\nfilesystems=host;/usr/lib/clap;\n", "", "", "", "", 1, "/usr/lib/clap",
              { "out of reach org.test.Daw" } },
            { "a host by its variable alone", "[Application]\nname=org.test.Daw\n[Environment]\nVST3_PATH=/app/vst3\n", "", "", "", "",
              0, ".vst3", { "cannot see org.test.Daw | flatpak override --user --filesystem=~/.vst3:ro org.test.Daw" } },
            { "no extension point: not a host", "[Application]\nname=org.test.Daw\n", "", "", "", "", 1, ".clap", {} },
            { "a path to quote", hostHeader, "", "", "", "", 1, "My Plug-ins/it's",
              { "cannot see org.test.Daw | flatpak override --user '--filesystem=~/My Plug-ins/it'\\''s:ro' org.test.Daw" } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each case starts from an empty folder, so deployments and overrides from earlier
            // cases cannot leak into it.
            ASSERT_TRUE (temp.folder.deleteRecursively() && temp.folder.createDirectory().wasOk());
            deploy (user, "org.test.Daw", c.metadata);

            // The four override slots, system before user and global before the app's own; an
            // empty text means that file is not written.
            for (const auto& [installation, name, text] : { std::tuple { system, std::string ("global"), c.systemGlobal },
                                                            std::tuple { system, std::string ("org.test.Daw"), c.systemOwn },
                                                            std::tuple { user, std::string ("global"), c.userGlobal },
                                                            std::tuple { user, std::string ("org.test.Daw"), c.userOwn } })
                if (! text.empty())
                    writeOverride (installation, name, text);

            // An absolute folder is used as given; any other is taken inside the home.
            const auto folder = juce::String (c.folder).startsWithChar ('/') ? juce::File (c.folder) : home.getChildFile (c.folder);
            EXPECT_EQ (check (c.format, folder), c.expected);
        }
    }

    TEST_F (SandboxHostTest, FindsAppsInEveryInstallationAndNeverFollowsTheirLinksElsewhere)
    {
        const auto extra = temp.folder.getChildFile ("opt/flatpak");
        ASSERT_TRUE (config.createDirectory().wasOk());
        // "extra" has an absolute Path and "relative" has Path=opt. The count of three
        // installations below shows the relative one is not added.
        ASSERT_TRUE (config.getChildFile ("extra.conf").replaceWithText ("[Installation \"extra\"]\nPath=" + extra.getFullPathName()
                                                                         + "\nDisplayName=Extra\n[Installation \"relative\"]\nPath=opt\n"));
        // Not a .conf file, so its installation is not among the three expected.
        ASSERT_TRUE (config.getChildFile ("ignored.txt").replaceWithText ("[Installation \"x\"]\nPath=/nowhere\n"));

        // Pipes where files are read: nothing waits on them.
        ASSERT_EQ (::mkfifo (config.getChildFile ("pipe.conf").getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_TRUE (user.getChildFile ("overrides").createDirectory().wasOk());
        // The user's global override is a FIFO; the test finishing at all shows reading it does
        // not wait.
        ASSERT_EQ (::mkfifo (user.getChildFile ("overrides/global").getFullPathName().toRawUTF8(), 0644), 0);

        deploy (user, "org.test.User", hostHeader);
        deploy (system, "org.test.System", hostHeader);
        deploy (extra, "org.test.Extra", hostHeader);

        // Links that lead out of the app's own folder, or name no commit beside them.
        const auto outside = temp.folder.getChildFile ("outside");
        // A real app tree in an installation that no configuration lists, so it can only be
        // reached through the links made below.
        deploy (outside, "org.test.Elsewhere", hostHeader);
        const auto apps = user.getChildFile ("app");

        // Climbs has a relative current that leaves its app folder, Absolute has an absolute
        // current pointing outside, and ActiveOut has a good current but an active link that leads
        // into another app's commit. None of them may appear in the results.
        for (const auto& [id, current, active] : { std::tuple { "org.test.Climbs", "../../../outside/app/org.test.Elsewhere/x86_64/stable", "" },
                                                   std::tuple { "org.test.Absolute", "", "" },
                                                   std::tuple { "org.test.ActiveOut", "x86_64/stable", "../../../org.test.User/x86_64/stable/0123abcd" } })
        {
            ASSERT_TRUE (apps.getChildFile (id).getChildFile ("x86_64/stable").createDirectory().wasOk());
            // An empty current means the absolute path to the outside tree.
            const auto target = juce::String (current).isEmpty() ? outside.getChildFile ("app/org.test.Elsewhere/x86_64/stable").getFullPathName()
                                                                 : juce::String (current);
            link (target.toStdString(), apps.getChildFile (id).getChildFile ("current"));

            if (juce::String (active).isNotEmpty())
            {
                link (active, apps.getChildFile (id).getChildFile ("x86_64/stable/active"));
            }
        }

        // A metadata that is a link, and an app folder that is one.
        deploy (user, "org.test.LinkedMetadata", hostHeader);
        const auto linked = apps.getChildFile ("org.test.LinkedMetadata/x86_64/stable/0123abcd/metadata");
        ASSERT_TRUE (linked.deleteFile());
        // juce makes the link at the argument pointing at this file, so the app's metadata becomes
        // a link to the outside tree's metadata.
        ASSERT_TRUE (outside.getChildFile ("app/org.test.Elsewhere/x86_64/stable/0123abcd/metadata").createSymbolicLink (linked, true));
        // The app folder org.test.Elsewhere in the user installation is itself a link to the
        // outside tree.
        ASSERT_TRUE (outside.getChildFile ("app/org.test.Elsewhere").createSymbolicLink (apps.getChildFile ("org.test.Elsewhere"), true));

        std::vector<std::string> found;

        for (const auto& app : installations().findApps())
            found.push_back (app.id + " " + app.arch + "/" + app.branch);

        // Only the three real apps are found, in the order user, system, then the configured
        // installation.
        EXPECT_EQ (found, (std::vector<std::string> { "org.test.User x86_64/stable", "org.test.System x86_64/stable",
                                                      "org.test.Extra x86_64/stable" }));
        EXPECT_EQ (installations().getInstallations().size(), 3u);
        EXPECT_EQ (SandboxVisibility::findHosts (installations()).size(), 3u);
    }

    TEST_F (SandboxHostTest, FindsTheRuntimeAnAppNamesInItsOwnInstallationFirst)
    {
        // The same runtime branch is deployed in both installations, with active pointing to the
        // commit folder "feed".
        for (const auto& installation : { user, system })
        {
            const auto branch = installation.getChildFile ("runtime/org.test.Platform/x86_64/1");
            ASSERT_TRUE (branch.getChildFile ("feed/files/lib").createDirectory().wasOk());
            link ("feed", branch.getChildFile ("active"));
        }

        const auto runtime = "org.test.Platform/x86_64/1";
        // The result depends on the installation passed in: system gives the system copy, and user
        // gives the user copy.
        EXPECT_EQ (installations().findRuntimeFiles (runtime, system).toRawString(),
                   system.getChildFile ("runtime/org.test.Platform/x86_64/1/feed/files").getFullPathName());
        EXPECT_EQ (installations().findRuntimeFiles (runtime, user).toRawString(),
                   user.getChildFile ("runtime/org.test.Platform/x86_64/1/feed/files").getFullPathName());
        EXPECT_TRUE (installations().findRuntimeFiles ("org.test.Platform/x86_64/2", user).isEmpty());
        // A runtime reference containing ".." gives an empty path.
        EXPECT_TRUE (installations().findRuntimeFiles ("../x/x86_64/1", user).isEmpty());
    }

    //==============================================================================
    TEST_F (SandboxHostTest, ABinaryIsCheckedAgainstTheHostsRuntimeAppAndExtensionLibraries)
    {
        // Describes this machine. Its lib is the library folder relative to "/" and is used below
        // to find the C library to copy.
        const auto outside = BinaryCheck::System::current();
        const auto bundle = home.getChildFile (".clap/QM-505.clap");
        // The puts call makes the object need libc.so.6, which is the library the sandbox checks
        // look for.
        ASSERT_TRUE (elf_fixtures::compile (bundle, "#include <stdio.h>\nint qm_entry (void) { return puts (\"QM\"); }\n"));

        // The C library and the loader it needs, from this system, to copy into the sandbox's folders.
        ASSERT_TRUE (BinaryCheck (outside).checkBinary (bundle).problems.empty());
        auto libraries = juce::File ("/" + outside.lib).findChildFiles (juce::File::findFiles, false, "ld-linux*.so.*");
        libraries.add (juce::File ("/" + outside.lib).getChildFile ("libc.so.6"));
        // Exactly one loader plus libc.so.6 is expected; anything else means the library folder
        // was not found.
        ASSERT_EQ (libraries.size(), 2) << outside.lib;

        const auto runtimeBranch = user.getChildFile ("runtime/org.test.Platform/x86_64/1");
        const auto runtimeFiles = runtimeBranch.getChildFile ("feed/files");
        const auto appFiles = user.getChildFile ("app/org.test.Daw/x86_64/stable/0123abcd/files");
        // Formats each problem as "app cannot load path: reason" or "app not checked path:
        // reason".
        const auto check = [&]
        {
            std::vector<std::string> lines;
            const auto hosts = SandboxVisibility::findHosts (installations());

            for (const auto& p : SandboxLoadCheck (outside).check (hosts, installations(), 1, bundle))
                lines.push_back ((juce::String (p.app) + (p.kind == Kind::sandboxCannotLoad ? " cannot load " : " not checked ")
                                  + p.path.toRawString() + ": " + p.reason).toStdString());

            return lines;
        };

        // add-ld-path follows the extension group lines, so it belongs to that group. Its lib
        // folder under the app's files is one of the folders tried below.
        deploy (user, "org.test.Daw", hostHeader + "add-ld-path=lib\n");
        // The runtime is not installed yet, so the binary is reported as not checked, with the
        // runtime's reference as the reason.
        EXPECT_EQ (check(), std::vector<std::string> { "org.test.Daw not checked " + bundle.getFullPathName().toStdString()
                                                       + ": org.test.Platform/x86_64/1" });

        // Once the runtime exists but holds no libraries, the result changes to cannot load,
        // naming the missing libc.so.6.
        ASSERT_TRUE (runtimeFiles.createDirectory().wasOk());
        link ("feed", runtimeBranch.getChildFile ("active"));
        EXPECT_EQ (check(), std::vector<std::string> { "org.test.Daw cannot load " + bundle.getFullPathName().toStdString()
                                                       + ": needs libc.so.6, which its runtime org.test.Platform/x86_64/1 does not have" });

        // The library in any of the sandbox's folders: the runtime's, the app's or the extension's.
        for (const auto& folder : { runtimeFiles.getChildFile (outside.lib), runtimeFiles.getChildFile ("lib"),
                                    appFiles.getChildFile ("lib"), appFiles.getChildFile ("extensions/Plugins/lib") })
        {
            SCOPED_TRACE (folder.getFullPathName());
            ASSERT_TRUE (folder.createDirectory().wasOk());

            for (const auto& library : libraries)
                ASSERT_TRUE (library.copyFileTo (folder.getChildFile (library.getFileName())));

            EXPECT_EQ (check(), std::vector<std::string>());
            // Removing the folder keeps each iteration to one library location. After the loop a
            // single problem returns, showing that the host's own /lib is never consulted.
            ASSERT_TRUE (folder.deleteRecursively());
        }

        // This system's own folders are not the sandbox's.
        EXPECT_EQ (check().size(), 1u);
    }
}
