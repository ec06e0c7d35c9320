/*
 * Tests the check that decides whether a plug-in's binaries would load on this system, and the
 * readers it rests on: the ELF object reader, the loader's library cache parser, the LV2 manifest
 * reader, the table of releases and the plugin-needs tool that the build names as
 * QM_PLUGIN_NEEDS_PATH. Most tests write small shared objects with elf_fixtures into a temporary
 * folder, run a BinaryCheck made from BinaryCheck::System::current() on them, and compare the
 * kinds and words of the problems it returns. Some tests ask the real loader through dlopen in a
 * child process, and some read this host's own libc and library cache. The expected strings name
 * x86-64 and a fixed libc path, so the suite assumes an x86-64 glibc host. The limit tests build
 * closures large enough to reach the check's count and time caps.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "install/BinaryCheck.h"
#include "install/ElfObject.h"
#include "install/Formats.h"
#include "install/LibraryCache.h"
#include "install/LinuxReleases.h"
#include "ElfFixtures.h"
#include "TemporaryFolder.h"

#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <unistd.h>
#include <sys/wait.h>

namespace
{
    using Kind = BinaryCheck::Problem::Kind;

    // Reduces a problem list to its kinds, in order, so that one ASSERT_EQ checks both how many
    // problems came back and which ones; an empty result means the binary passed.
    std::vector<Kind> kindsOf (const std::vector<BinaryCheck::Problem>& problems)
    {
        std::vector<Kind> kinds;

        for (const auto& problem : problems)
            kinds.push_back (problem.kind);

        return kinds;
    }

    // gtest makes a fresh fixture for each test, so each test has its own TemporaryFolder object
    // and its own BinaryCheck for the running system.
    class BinaryCheckTest : public ::testing::Test
    {
    protected:
        const TemporaryFolder temp { "qm_binary_check" };
        // The check is const here, so every test relies on checkBinary and checkBundle being
        // callable on a const object.
        const BinaryCheck check { BinaryCheck::System::current() };
    };

    //==============================================================================
    TEST_F (BinaryCheckTest, EachFixtureGivesItsOneProblemAndAPlainOneNone)
    {
        // One binary-maker with the kinds it must produce; what, have and library are compared
        // only against the first problem, and they stay empty for the cases that expect none.
        struct Case
        {
            const char* name;
            std::function<bool (const juce::File&)> make;
            std::vector<Kind> kinds;
            juce::String what, have, library;
        };

        using namespace elf_fixtures;
        // For the version case, what is the newer version the binary asks for, have is the older
        // one the system gives, and library is the versioned library. For the foreign machines,
        // what is the binary's machine and have is this system's, which is why both cases expect
        // x86-64.
        const std::vector<Case> cases {
            { "plain",           makePlain,                 {},                      {}, {}, {} },
            { "bundled library", makeWithBundledLibrary,    {},                      {}, {}, {} },
            { "missing library", makeNeedingMissingLibrary, { Kind::missingLibrary }, "libqm_gone.so.1", {}, {} },
            { "newer version",   makeNeedingNewerVersion,   { Kind::missingVersion }, newVersion, oldVersion, versionedLibrary },
            { "aarch64",         [] (const juce::File& f) { return makeForeign (f, class64, machineAarch64); },
                                 { Kind::wrongMachine },   "aarch64 (ARM 64-bit)", "x86-64", {} },
            { "32-bit x86",      [] (const juce::File& f) { return makeForeign (f, class32, machineX86); },
                                 { Kind::wrongMachine },   "x86 (32-bit)", "x86-64", {} },
        };

        for (const auto& c : cases)
        {
            // The assertions below are shared by every case, so the trace puts the case's name
            // into any failure message.
            SCOPED_TRACE (c.name);
            // Each case writes into its own subfolder, named from the case with spaces turned into
            // underscores, so files that one maker puts beside its binary cannot be found by
            // another case's binary.
            const auto binary = temp.folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_')).getChildFile ("QM-505.so");
            // ASSERT stops the test when a maker fails, so a missing file is not checked as if it
            // were a real result.
            ASSERT_TRUE (c.make (binary));

            const auto report = check.checkBinary (binary);
            // ASSERT rather than EXPECT: front() below is reached only when the kinds match, so it
            // never reads an empty list.
            ASSERT_EQ (kindsOf (report.problems), c.kinds);

            // neededBy must stay empty because each of these problems belongs to the binary
            // itself, not to a library it pulls in.
            if (! c.kinds.empty())
            {
                const auto& problem = report.problems.front();
                EXPECT_EQ (problem.binary, binary);
                EXPECT_EQ (problem.what, c.what);
                EXPECT_EQ (problem.have, c.have);
                EXPECT_EQ (problem.library, c.library);
                EXPECT_EQ (problem.neededBy, juce::String());
            }
        }
    }

    // One bundle in two states. First the bundled helper is present but needs a library that is
    // gone, so the problem names the gone library, with the helper as neededBy. Then the helper is
    // deleted, and the problem names the helper itself.
    TEST_F (BinaryCheckTest, ABundledLibraryTakenAwayIsNamedAndOneThatNeedsMoreIsNamedThroughIt)
    {
        const auto binary = temp.folder.getChildFile ("QM-505.so");
        ASSERT_TRUE (elf_fixtures::makeWithBundledLibrary (binary));

        // The bundled library itself needs a library that is gone: named, with the one that needs it.
        const auto helper = temp.folder.getChildFile ("lib").getChildFile (elf_fixtures::bundledLibrary);
        // The faulty helper is written at the path where the binary looks for its bundled library,
        // beside it in lib.
        ASSERT_TRUE (elf_fixtures::makeNeedingMissingLibrary (helper));
        auto problems = check.checkBinary (binary).problems;
        ASSERT_EQ (kindsOf (problems), std::vector<Kind> { Kind::missingLibrary });
        EXPECT_EQ (problems[0].what, "libqm_gone.so.1");
        EXPECT_EQ (problems[0].neededBy, elf_fixtures::bundledLibrary);
        // describe() puts the library that brought in the need in parentheses right after the
        // missing name.
        EXPECT_EQ (problems[0].describe(), "needs libqm_gone.so.1 (through libqm_helper.so.1), which this system does not have");

        // With the helper gone the walk cannot reach the helper's own needs, so only one
        // missingLibrary is expected, naming the helper and not libqm_gone.so.1.
        ASSERT_TRUE (helper.deleteFile());
        problems = check.checkBinary (binary).problems;
        ASSERT_EQ (kindsOf (problems), std::vector<Kind> { Kind::missingLibrary });
        EXPECT_EQ (problems[0].what, elf_fixtures::bundledLibrary);
    }

    TEST_F (BinaryCheckTest, FilesThatAreNoSharedLibraryCannotBeLoaded)
    {
        // The literal is split in two because "\x7fELF" would be read as one hex escape running on
        // into the E, which is itself a hex digit.
        const auto elfHeaderOnly = juce::String ("\x7f" "ELF");
        const std::vector<std::pair<juce::String, juce::String>> cases {
            { "#!/bin/sh\n",  "it is not an ELF file" },
            { "",             "it is not an ELF file" },
            { elfHeaderOnly,  "it is not an ELF file" },   // shorter than a header
        };

        // Each case overwrites the same file, so nothing from the previous content is left in it.
        for (const auto& [content, reason] : cases)
        {
            const auto binary = temp.folder.getChildFile ("QM-505.clap");
            ASSERT_TRUE (binary.replaceWithText (content));
            const auto problems = check.checkBinary (binary).problems;
            // The streamed content shows which input failed, since the loop has no SCOPED_TRACE.
            ASSERT_EQ (kindsOf (problems), std::vector<Kind> { Kind::notLoadable }) << content;
            EXPECT_EQ (problems[0].what, reason);
        }

        // A truncated copy of a real plug-in: the header is there, the tables are not.
        const auto plain = temp.folder.getChildFile ("plain.so");
        ASSERT_TRUE (elf_fixtures::makePlain (plain));
        juce::MemoryBlock bytes;
        // The complete plain object is loaded so that its first 200 bytes can be written out
        // alone; only the kind is checked for this one, not the reason words.
        ASSERT_TRUE (plain.loadFileAsData (bytes));
        const auto truncated = temp.folder.getChildFile ("truncated.so");
        ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), 200));
        EXPECT_EQ (kindsOf (check.checkBinary (truncated).problems), std::vector<Kind> { Kind::notLoadable });
    }

    TEST_F (BinaryCheckTest, FindsEachFormatsBinariesAndSaysWhenABundleHasNone)
    {
        const auto vst3 = temp.folder.getChildFile ("QM-505.vst3");
        const auto lv2 = temp.folder.getChildFile ("QM-505.lv2");
        const auto clap = temp.folder.getChildFile ("QM-505.clap");
        // Only the binary under this machine's folder is expected from findBinaries; the aarch64
        // copy written next line must be left out.
        const auto vst3Binary = vst3.getChildFile ("Contents/x86_64-linux/QM-505.so");
        ASSERT_TRUE (elf_fixtures::makePlain (vst3Binary));
        ASSERT_TRUE (elf_fixtures::makePlain (vst3.getChildFile ("Contents/aarch64-linux/QM-505.so")));
        ASSERT_TRUE (elf_fixtures::makePlain (lv2.getChildFile ("libQM-505.so")));
        ASSERT_TRUE (elf_fixtures::makePlain (lv2.getChildFile ("gui/libQM-505_ui.so")));
        // The manifest declares a prefix but has no binary statement, so the expected LV2 list is
        // every .so of the bundle, in its subfolder too, with gui/ sorting before libQM-505.so.
        ASSERT_TRUE (lv2.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"));
        // For CLAP the bundle is the binary file itself, so findBinaries returns the bundle path.
        ASSERT_TRUE (elf_fixtures::makePlain (clap));

        EXPECT_EQ (BinaryCheck::findBinaries (Formats::vst3, vst3), juce::Array<juce::File> { vst3Binary });
        EXPECT_EQ (BinaryCheck::findBinaries (Formats::lv2, lv2),
                   (juce::Array<juce::File> { lv2.getChildFile ("gui/libQM-505_ui.so"), lv2.getChildFile ("libQM-505.so") }));
        EXPECT_EQ (BinaryCheck::findBinaries (Formats::clap, clap), juce::Array<juce::File> { clap });

        // Every plain fixture loads, so each format's bundle, looked up by that format's bundle
        // name, is expected to give no problems.
        for (const auto format : { Formats::vst3, Formats::clap, Formats::lv2 })
            EXPECT_TRUE (check.checkBundle (format, temp.folder.getChildFile (Formats::get (format).getBundleName())).empty());

        // Only another machine's binary: none for this one.
        ASSERT_TRUE (vst3Binary.getParentDirectory().deleteRecursively());
        // Deleting the x86_64-linux folder leaves only the aarch64 binary, which counts for
        // nothing on this machine.
        const auto problems = check.checkBundle (Formats::vst3, vst3);
        ASSERT_EQ (kindsOf (problems), std::vector<Kind> { Kind::noBinary });
        // The words quote the pattern that was searched, so a user sees where the binary was
        // expected.
        EXPECT_EQ (problems[0].describe(), "holds no binary for this system (Contents/x86_64-linux/*.so)");

        // A bundle that does not exist gives no problem at all, not a noBinary; telling an absent
        // bundle apart is left to the caller.
        EXPECT_TRUE (check.checkBundle (Formats::vst3, temp.folder.getChildFile ("absent.vst3")).empty());
    }

    TEST_F (BinaryCheckTest, TellsWhatTheBinaryNeedsBeyondTheRuntimes)
    {
        const auto binary = temp.folder.getChildFile ("QM-505.so");
        // printf and hypot pull versioned symbols from the C library and libm, so a GLIBC version
        // need is certain; zlibVersion is declared by hand so no zlib header is needed.
        ASSERT_TRUE (elf_fixtures::compile (binary, "#include <math.h>\n#include <stdio.h>\nconst char* zlibVersion (void);\n"
                                                    "double qm_entry (double x) { printf (\"%s\", zlibVersion()); return hypot (x, x); }\n",
                                            { "-lm", "-lz" }));
        const auto needs = check.checkBinary (binary).needs;

        // Of the libraries linked, only libz is listed; libm and the C library count as runtimes
        // and are left out.
        EXPECT_EQ (needs.libraries, std::vector<std::string> { "libz.so.1" });
        // The count is asserted before at() is called, so a missing key fails the test instead of
        // throwing.
        ASSERT_EQ (needs.newestVersions.count ("GLIBC"), 1u);
        // The newest version is checked only through its kind, since its number depends on the
        // host's toolchain.
        EXPECT_EQ (BinaryCheck::getVersionKind (needs.newestVersions.at ("GLIBC")), "GLIBC");
    }

    TEST (BinaryCheckVersions, ComparesVersionsOfOneKindByTheirNumbers)
    {
        // The kind is the name before the version number; a name with no number, such as
        // GLIBC_PRIVATE, is its own kind.
        EXPECT_EQ (BinaryCheck::getVersionKind ("GLIBC_2.2.5"), "GLIBC");
        EXPECT_EQ (BinaryCheck::getVersionKind ("GLIBCXX_3.4.32"), "GLIBCXX");
        EXPECT_EQ (BinaryCheck::getVersionKind ("GLIBC_PRIVATE"), "GLIBC_PRIVATE");
        // Numbers, not text: as strings 2.9 sorts after 2.38, but 9 < 38 makes it the older one.
        EXPECT_TRUE (BinaryCheck::isOlderVersion ("GLIBC_2.9", "GLIBC_2.38"));
        // Compared part by part: 2 < 3 in the second place decides, so the third part, 5, never
        // matters.
        EXPECT_TRUE (BinaryCheck::isOlderVersion ("GLIBC_2.2.5", "GLIBC_2.3"));
        // Equal versions are not older, so a system that has exactly the needed version satisfies
        // it.
        EXPECT_FALSE (BinaryCheck::isOlderVersion ("GLIBC_2.38", "GLIBC_2.38"));
        EXPECT_FALSE (BinaryCheck::isOlderVersion ("GLIBCXX_3.4.32", "GLIBCXX_3.4.30"));
    }

    TEST (BinaryCheckMessages, NameTheRuntimeThatIsTooOld)
    {
        const juce::File binary ("/p/QM-505.so");
        // Problems are built in the field order used throughout: kind, binary, what, have,
        // library, neededBy.
        const std::vector<std::pair<BinaryCheck::Problem, juce::String>> cases {
            { { Kind::missingVersion, binary, "GLIBC_2.38", "GLIBC_2.36", "libc.so.6", {} },
              "needs GLIBC_2.38; this system's C library provides up to GLIBC_2.36" },
            { { Kind::missingVersion, binary, "GLIBCXX_3.4.32", "GLIBCXX_3.4.30", "libstdc++.so.6", {} },
              "needs GLIBCXX_3.4.32; this system's C++ runtime provides up to GLIBCXX_3.4.30" },
            { { Kind::missingVersion, binary, "CURL_OPENSSL_4", {}, "libcurl.so.4", "libqm.so" },
              "needs CURL_OPENSSL_4 (through libqm.so); this system's libcurl.so.4 (libcurl.so.4) does not provide it" },
            { { Kind::wrongMachine, binary, "aarch64 (ARM 64-bit)", "x86-64", {}, {} },
              "is built for aarch64 (ARM 64-bit); this system runs x86-64" },
        };

        // The runtime is named by the library: libc.so.6 as the C library, libstdc++.so.6 as the
        // C++ runtime, and any other by its file name, with neededBy in parentheses after the
        // version.
        for (const auto& [problem, text] : cases)
            EXPECT_EQ (problem.describe(), text);
    }

    //==============================================================================
    TEST (ElfObject, ReadsTheCLibrarysVersionsAndSaysWhyACutCopyFails)
    {
        // Reads this host's real C library from its multiarch path, so this test needs an x86-64
        // glibc system laid out that way.
        const auto libc = ElfObject::readFile (juce::File ("/lib/x86_64-linux-gnu/libc.so.6"));
        ASSERT_TRUE (libc.result.wasOk()) << libc.result.getErrorMessage();
        EXPECT_EQ (libc.soname, "libc.so.6");
        EXPECT_NE (std::find (libc.versionDefinitions.begin(), libc.versionDefinitions.end(), "GLIBC_2.2.5"), libc.versionDefinitions.end());
        // In ELF the first version definition is the base entry, which carries the file's own
        // name; the reader must leave it out so that only real versions are listed.
        EXPECT_EQ (std::find (libc.versionDefinitions.begin(), libc.versionDefinitions.end(), "libc.so.6"), libc.versionDefinitions.end());

        // Cut at every length up to its headers and tables: an error each time, never a crash.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (juce::File ("/lib/x86_64-linux-gnu/libc.so.6").loadFileAsData (bytes));

        // 0 is empty, 4 is only the magic, 19 stops inside the identification bytes, 64 is exactly
        // a 64-bit header with nothing it points to, and the larger cuts still end before the
        // tables it needs.
        for (const size_t length : { (size_t) 0, (size_t) 4, (size_t) 19, (size_t) 64, (size_t) 400, (size_t) 4096, (size_t) 30000 })
        {
            // Each cut is a MemorySource over the first length bytes of the same block, so no file
            // is written per length.
            const auto cut = ElfObject::read (ElfObject::MemorySource (bytes.getData(), length));
            EXPECT_TRUE (cut.result.failed()) << length;
        }
    }

    //==============================================================================
    /** A cache file in the newer format with the given names and paths. */
    juce::MemoryBlock makeCache (const std::vector<std::pair<std::string, std::string>>& entries, bool withOldFormat)
    {
        // Header of 48 bytes: 20 of magic and version, 4 of count, 24 zero; each entry 24 bytes:
        // four 4-byte fields and one 8-byte field, as written below.
        constexpr size_t headerSize = 48, entrySize = 24;
        std::string strings;
        juce::MemoryOutputStream out;

        // The older format is a 12-byte magic with its NUL and a 4-byte count of zero, 16 bytes in
        // all, after which the newer header begins.
        if (withOldFormat)
        {
            out.write ("ld.so-1.7.0\0", 12);
            out.writeInt (0);   // no old entries: the newer header follows at 16
        }

        // String offsets count from the start of the newer header, so the same values serve with
        // or without the 16-byte old prefix. For three entries, stringsStart = 48 + 3 × 24 = 120.
        const auto stringsStart = headerSize + entries.size() * entrySize;
        out.write ("glibc-ld.so.cache1.1", 20);
        // MemoryOutputStream writes integers little-endian, which is the byte order a cache on
        // this x86-64 host uses.
        out.writeInt ((int) entries.size());
        out.writeRepeatedByte (0, 24);

        for (const auto& [name, path] : entries)
        {
            out.writeInt (0x0303);
            // The name's offset is taken before the name is appended, so each offset points just
            // past the previous string: for the first entry, "libqm.so.1" is at 120 and its path
            // at 131.
            out.writeInt ((int) (stringsStart + strings.size()));
            strings += name + '\0';
            out.writeInt ((int) (stringsStart + strings.size()));
            strings += path + '\0';
            // The remaining 4-byte and 8-byte fields are left at zero; the parser is expected to
            // find each name and path without them.
            out.writeInt (0);
            out.writeInt64 (0);
        }

        // The strings follow the last entry, which is where stringsStart said they would begin.
        out.write (strings.data(), strings.size());
        return out.getMemoryBlock();
    }

    TEST (LibraryCache, ListsEachNamesPathsInOrderAndReadsNothingFromADamagedFile)
    {
        // The same name twice, with paths in two folders: find must return both, in the order the
        // file lists them.
        const std::vector<std::pair<std::string, std::string>> entries {
            { "libqm.so.1", "/usr/lib/x86_64-linux-gnu/libqm.so.1" },
            { "libqm.so.1", "/usr/lib/i386-linux-gnu/libqm.so.1" },
            { "libz.so.1",  "/lib/x86_64-linux-gnu/libz.so.1" } };

        // Both layouts must give the same answers, which shows the parser skipping the old prefix.
        for (const auto old : { false, true })
        {
            const auto bytes = makeCache (entries, old);
            const auto cache = LibraryCache::parse (bytes.getData(), bytes.getSize());
            EXPECT_EQ (cache.find ("libqm.so.1"), (std::vector<std::string> { entries[0].second, entries[1].second }));
            EXPECT_EQ (cache.find ("libz.so.1"), std::vector<std::string> { entries[2].second });
            EXPECT_TRUE (cache.find ("libc.so.6").empty());

            // Cut inside the strings: the entries whose names lie beyond are dropped, not read past the end.
            const auto cut = LibraryCache::parse (bytes.getData(), bytes.getSize() - 5);
            EXPECT_EQ (cut.find ("libqm.so.1").size(), 2u);
            EXPECT_TRUE (cut.find ("libz.so.1").empty());
        }

        // Longer than any header, so the magic, whose version digits differ, must be the only
        // reason for the empty result.
        const char wrongMagic[] = "glibc-ld.so.cache1.0 and more bytes than a header has, to be sure";
        EXPECT_TRUE (LibraryCache::parse (wrongMagic, sizeof (wrongMagic)).isEmpty());
        // No data at all gives an empty cache rather than a read through the null pointer.
        EXPECT_TRUE (LibraryCache::parse (nullptr, 0).isEmpty());
        // Reads this host's own cache, in which the C library is always expected to be listed.
        EXPECT_FALSE (LibraryCache::readSystem().find ("libc.so.6").empty());
    }
}

namespace
{
    // A version no known release has gives "no release known here", while a kind the table does
    // not cover, such as CXXABI, gives an empty string; GLIBC_2.2.5 is older than everything
    // listed, so the oldest release of each family is named.
    TEST (LinuxReleases, NameTheOldestReleaseOfEachFamilyThatHasAVersion)
    {
        const std::vector<std::pair<const char*, const char*>> cases {
            { "GLIBC_2.38",     "Debian 13, Ubuntu 24.04, Fedora 39, RHEL 10 and newer" },
            { "GLIBC_2.28",     "Debian 10, Ubuntu 20.04, Fedora 29, RHEL 8 and newer" },
            { "GLIBC_2.2.5",    "Debian 10, Ubuntu 18.04, Fedora 29, RHEL 8 and newer" },
            { "GLIBCXX_3.4.32", "Debian 13, Ubuntu 24.04, Fedora 39, RHEL 10 and newer" },
            { "GLIBC_2.99",     "no release known here" },
            { "CXXABI_1.3.13",  "" },
        };

        for (const auto& [version, releases] : cases)
            EXPECT_EQ (LinuxReleases::describeWhoHas (version), juce::String (releases)) << version;
    }

    // someLackWhileHaving is true when a known release has at least the given C library version
    // but still lacks the given version, so a program could start there while the binary would not
    // load.
    TEST (LinuxReleases, KnowWhereAProgramStartsButTheBinaryWouldNotLoad)
    {
        const std::vector<std::tuple<const char*, const char*, bool>> cases {
            { "GLIBC_2.38",     "2.28", true },
            { "GLIBC_2.28",     "2.28", false },
            { "GLIBCXX_3.4.25", "2.28", false },
            { "GLIBCXX_3.4.30", "2.28", true },    // Debian 11 and RHEL 9 have the C library, not the runtime
            { "GLIBCXX_3.4.30", "2.36", false },
        };

        for (const auto& [version, glibc, lacking] : cases)
            EXPECT_EQ (LinuxReleases::someLackWhileHaving (version, glibc), lacking) << version << " with glibc " << glibc;
    }
}

namespace
{
    using Kind = BinaryCheck::Problem::Kind;

    class BinaryCheckLimitsTest : public ::testing::Test
    {
    protected:
        const TemporaryFolder temp { "qm_binary_limits" };
        const BinaryCheck check { BinaryCheck::System::current() };
    };

    //==============================================================================
    TEST_F (BinaryCheckLimitsTest, WhatTheHeaderOrALinkLeavesInDoubtIsNotLoadable)
    {
        using namespace elf_fixtures;
        // Builds a change that writes one byte at a given offset and reports success, so patch
        // goes on to write the file.
        const auto setByte = [] (size_t at, uint8_t value)
        {
            return [at, value] (juce::MemoryBlock& bytes) { bytes[at] = (char) value; return true; };
        };

        // Where the loader looks for the dynamic section: the address of PT_DYNAMIC, moved
        // past every loaded segment while its file offset still holds the table.
        const auto dynamicOutsideLoad = [] (juce::MemoryBlock& bytes)
        {
            const auto dynamic = findProgramHeader (bytes, 2);

            if (dynamic == 0)
                return false;

            // In a 64-bit program header, offset 16 holds the segment's virtual address; its file
            // offset is left alone, so the table still reads but its address falls outside every
            // loaded segment.
            put64 (bytes, dynamic + 16, 0x7000000000);
            return true;
        };

        // Writes the plain fixture, then applies the change to its bytes; false if either step
        // fails, which the ASSERT below catches.
        const auto changed = [] (std::function<bool (juce::MemoryBlock&)> change)
        {
            return [change] (const juce::File& binary) { return makePlain (binary) && patch (binary, change); };
        };

        // Bytes 6, 7 and 54 of a 64-bit ELF header are its identification version, its ABI byte
        // and its program header entry size; the ABI reason quotes the raw value it found.
        const std::vector<std::tuple<const char*, std::function<bool (const juce::File&)>, const char*>> cases {
            { "big-endian",           [] (const juce::File& binary) { return writeCrafted (binary, { {}, {}, {}, {}, true }); },
                                      "it is big-endian, and this system little-endian" },
            { "dynamic outside load", changed (dynamicOutsideLoad),  "its dynamic section lies outside its loaded segments" },
            { "ELF version 0",        changed (setByte (6, 0)),      "its ELF header is damaged" },
            { "other system's ABI",   changed (setByte (7, 9)),      "it is built for another system's ABI (9)" },
            { "program header size",  changed (setByte (54, 64)),    "its program headers are damaged" },
        };

        // The same object in this machine's order: nothing wrong with it.
        ASSERT_TRUE (writeCrafted (temp.folder.getChildFile ("little.so"), {}));
        // A crafted object with default settings must pass, so the big-endian case fails because
        // of its byte order alone.
        EXPECT_TRUE (check.checkBinary (temp.folder.getChildFile ("little.so")).problems.empty());

        for (const auto& [name, make, reason] : cases)
        {
            SCOPED_TRACE (name);
            const auto binary = temp.folder.getChildFile (juce::String (name).replaceCharacter (' ', '_') + ".so");
            ASSERT_TRUE (make (binary));

            const auto problems = check.checkBinary (binary).problems;
            // Exactly one problem: a file the loader cannot take must not go on to produce library
            // problems as well.
            ASSERT_EQ (problems.size(), 1u);
            EXPECT_EQ (problems[0].kind, Kind::notLoadable);
            EXPECT_EQ (problems[0].what, juce::String (reason));
        }

        // A CLAP file that is a link to nothing, or to itself: the binary a host would open.
        const auto dangling = temp.folder.getChildFile ("dangling/QM-505.clap");
        const auto looping = temp.folder.getChildFile ("looping/QM-505.clap");
        ASSERT_TRUE (dangling.getParentDirectory().createDirectory().wasOk() && looping.getParentDirectory().createDirectory().wasOk());
        // Relative targets: one points to a file that was never made, the other points to itself,
        // each in its own folder so neither link sees the other.
        ASSERT_EQ (::symlink ("gone.clap", dangling.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink ("QM-505.clap", looping.getFullPathName().toRawUTF8()), 0);

        // The parenthesised text is the system's message for the failed open, so these words
        // assume the C library's English messages.
        for (const auto& [link, reason] : { std::pair { dangling, "it cannot be read (No such file or directory)" },
                                            std::pair { looping, "it cannot be read (Too many levels of symbolic links)" } })
        {
            // For CLAP the bundle is the file, so a link is checked as the binary a host would
            // open.
            const auto problems = check.checkBundle (Formats::clap, link);
            ASSERT_EQ (problems.size(), 1u) << link.getFullPathName();
            EXPECT_EQ (problems[0].kind, Kind::notLoadable);
            EXPECT_EQ (problems[0].what, reason);
        }
    }

    //==============================================================================
    /** The loader itself, asked to load what the check judged: in a child process, since a
        library once loaded stays (sanitizers never unload one) and would answer for the next. */
    bool loaderLoads (const juce::File& binary)
    {
        // The path is made before fork, so the child only calls dlopen and then _exit; _exit
        // leaves without running the copied process's atexit handlers or static destructors.
        const auto path = binary.getFullPathName().toStdString();
        const auto child = fork();

        if (child == 0)
            _exit (dlopen (path.c_str(), RTLD_LAZY | RTLD_LOCAL) != nullptr ? 0 : 1);

        int status = 0;
        // False when fork fails, when waitpid fails, or when the child dies by a signal, so a
        // crash inside the loader counts as not loading.
        return child > 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    TEST_F (BinaryCheckLimitsTest, SearchPathTokensAndDefaultFoldersAreTheLoadersOwn)
    {
        // lib and platform are the folders this system's loader puts for $LIB and $PLATFORM; the
        // cases below are meaningless if either is empty.
        const auto system = BinaryCheck::System::current();
        ASSERT_FALSE (system.lib.empty());
        ASSERT_FALSE (system.platform.empty());

        // A library that only $LIB or $PLATFORM leads to, as this system's loader expands them:
        // the check and the loader agree that it loads, and that it does not once moved away.
        const std::vector<std::pair<juce::String, std::string>> cases {
            { "$ORIGIN/$LIB",           system.lib },
            { "$ORIGIN/${LIB}/x",       system.lib + "/x" },
            { "$ORIGIN/$PLATFORM",      system.platform },
            { "$ORIGIN/${PLATFORM}lib", system.platform + "lib" },
        };

        // Each case gets its own bundle, so a library placed for one token cannot satisfy another.
        for (const auto& [runpath, folder] : cases)
        {
            SCOPED_TRACE (runpath);
            const TemporaryFolder bundle { "qm_tokens" };
            const auto library = bundle.folder.getChildFile ("build").getChildFile (elf_fixtures::bundledLibrary);
            const auto binary = bundle.folder.getChildFile ("QM-505.so");
            // The library is built under build/ and given the soname that the binary will record
            // as its need.
            ASSERT_TRUE (elf_fixtures::compile (library, "int qm_help (void) { return 3; }\n", { "-Wl,-soname," + elf_fixtures::bundledLibrary }));
            // Linking against the library's full path records only its soname; --enable-new-dtags
            // makes the -rpath a RUNPATH, holding the token unexpanded.
            ASSERT_TRUE (elf_fixtures::compile (binary, "int qm_help (void);\nint qm_entry (void) { return qm_help(); }\n",
                                                { library.getFullPathName(), "-Wl,--enable-new-dtags,-rpath," + runpath }));

            // For "$ORIGIN/${LIB}/x" the library goes to the bundle's <lib>/x folder; moving it
            // there leaves build/ empty, so only the token can lead to it.
            const auto placed = bundle.folder.getChildFile (juce::String (folder)).getChildFile (elf_fixtures::bundledLibrary);
            ASSERT_TRUE (placed.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (library.moveFileTo (placed));

            EXPECT_TRUE (loaderLoads (binary));
            EXPECT_TRUE (check.checkBinary (binary).problems.empty());

            // Moved to a name and place no search reaches, the library must be missing for both
            // the loader and the check.
            ASSERT_TRUE (placed.moveFileTo (bundle.folder.getChildFile ("elsewhere.so")));
            EXPECT_FALSE (loaderLoads (binary));
            EXPECT_EQ (kindsOf (check.checkBinary (binary).problems), std::vector<Kind> { Kind::missingLibrary });
        }

        // A folder the loader does not search is not searched here either, however usual it is elsewhere.
        auto without = system;
        without.defaultFolders = { "/nonexistent/qm" };
        const auto binary = temp.folder.getChildFile ("QM-505.so");
        ASSERT_TRUE (elf_fixtures::compile (binary, "#include <stdio.h>\nvoid qm_entry (void) { puts (\"QM\"); }\n"));
        // With the real system the C library that puts needs is found, so there is no problem.
        EXPECT_TRUE (check.checkBinary (binary).problems.empty());
        // The cache is emptied too; otherwise the C library would still be found through it, and
        // the missing default folders would go unseen.
        without.cache = LibraryCache();
        EXPECT_EQ (kindsOf (BinaryCheck (without).checkBinary (binary).problems), std::vector<Kind> { Kind::missingLibrary });
    }

    TEST (BinaryCheckSystem, TakesTheDefaultFoldersFromTheLoadersListWithoutThoseOfTheEnvironment)
    {
        const std::vector<std::string> system { "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib" };
        const auto with = [&system] (std::vector<std::string> first)
        {
            first.insert (first.end(), system.begin(), system.end());
            return first;
        };

        // Each case gives the variable's value and the list as the loader reports it, with that
        // variable's entries in front; getDefaultFolders must strip exactly those. An empty value
        // shows up as "./", both : and ; separate entries, a trailing slash is dropped and a
        // repeated entry appears once.
        const std::vector<std::tuple<const char*, std::vector<std::string>>> cases {
            { nullptr,                        system },
            { "",                             with ({ "./" }) },
            { "/opt/qm/lib",                  with ({ "/opt/qm/lib" }) },
            { "/opt/a/:/opt/b;/opt/a",        with ({ "/opt/a", "/opt/b" }) },
            { "/lib/x86_64-linux-gnu",        with ({ "/lib/x86_64-linux-gnu" }) },   // listed twice by the loader too
        };

        for (const auto& [variable, list] : cases)
            EXPECT_EQ (BinaryCheck::System::getDefaultFolders (list, variable), system) << (variable != nullptr ? variable : "(unset)");

        // In these cases the token is the first folder with its leading / or /usr/ taken off, and
        // empty when there is no folder.
        const std::vector<std::pair<std::vector<std::string>, std::string>> libs {
            { { "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu" }, "lib/x86_64-linux-gnu" },
            { { "/lib64", "/usr/lib64" },                               "lib64" },
            { { "/usr/lib" },                                           "lib" },
            { {},                                                       "" },
        };

        for (const auto& [folders, lib] : libs)
            EXPECT_EQ (BinaryCheck::System::getLibToken (folders), lib);
    }

    //==============================================================================
    TEST_F (BinaryCheckLimitsTest, CraftedClosuresStopAtALimitThatTheReasonNames)
    {
        using elf_fixtures::Crafted;

        // Search paths of many short entries, each tried for every library.
        juce::StringArray entries;

        // 1300 folders that hold nothing, each tried in turn for every library before $ORIGIN is
        // reached.
        for (int i = 0; i < 1300; ++i)
            entries.add ("/q");

        const auto longPath = entries.joinIntoString (":").toStdString();

        struct Case
        {
            const char* name;
            std::function<bool (const juce::File& folder, const juce::File& binary)> make;
            const char* reason;
        };

        // Numbered names, such as libqm0.so to libqm599.so, for the needs lists below.
        const auto names = [] (const char* prefix, int count, const char* suffix = "")
        {
            std::vector<std::string> list;

            for (int i = 0; i < count; ++i)
                list.push_back (prefix + std::to_string (i) + suffix);

            return list;
        };

        const std::vector<Case> cases {
            { "chain with long RPATHs", [&] (const juce::File& folder, const juce::File& binary)
              {
                  // Each library of the chain adds its RPATH to every search below it.
                  for (int i = 0; i < 120; ++i)
                      if (! elf_fixtures::writeCrafted (folder.getChildFile ("libqm" + juce::String (i) + ".so"),
                                                        { { "libqm" + std::to_string (i + 1) + ".so" }, {}, longPath + ":$ORIGIN", {} }))
                          return false;

                  return elf_fixtures::writeCrafted (binary, { { "libqm0.so" }, {}, longPath + ":$ORIGIN", {} });
              },
              "it gave up after trying 20000 files for the libraries it needs" },
            { "missing behind a long RUNPATH", [&] (const juce::File&, const juce::File& binary)
              {
                  // 3000 needs that exist nowhere, each tried in 1300 folders: 16 names already
                  // make 20800 tries, past the 20000 cap.
                  return elf_fixtures::writeCrafted (binary, { names ("m", 3000), {}, {}, longPath });
              },
              "it gave up after trying 20000 files for the libraries it needs" },
            { "sixty thousand needed", [&] (const juce::File&, const juce::File& binary)
              {
                  // No search path, so names are only looked up; 60000 of them is far beyond the
                  // 2048-name cap.
                  return elf_fixtures::writeCrafted (binary, { names ("n", 60000), {}, {}, {} });
              },
              "it gave up after looking up 2048 library names" },
            { "six hundred libraries", [&] (const juce::File& folder, const juce::File& binary)
              {
                  // Each of the 600 libraries exists in $ORIGIN and needs nothing, so only the cap
                  // of 512 followed libraries ends the walk.
                  for (int i = 0; i < 600; ++i)
                      if (! elf_fixtures::writeCrafted (folder.getChildFile ("libqm" + juce::String (i) + ".so"), { {}, {}, {}, {} }))
                          return false;

                  return elf_fixtures::writeCrafted (binary, { names ("libqm", 600, ".so"), {}, {}, "$ORIGIN" });
              },
              "it gave up after following 512 libraries" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const TemporaryFolder bundle { "qm_limits" };
            const auto binary = bundle.folder.getChildFile ("QM-505.so");
            ASSERT_TRUE (c.make (bundle.folder, binary));

            // The time is printed for information only; the test asserts the reason, not a
            // duration.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto problems = check.checkBinary (binary).problems;
            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
            std::cout << c.name << ": " << juce::roundToInt (elapsed) << " ms" << std::endl;

            ASSERT_FALSE (problems.empty());
            // The limit is the last problem; problems found before the walk stopped may come ahead
            // of it.
            EXPECT_EQ (problems.back().kind, Kind::limitReached);
            EXPECT_EQ (problems.back().describe(), juce::String ("could not be checked to the end: ") + c.reason);
        }
    }

    TEST_F (BinaryCheckLimitsTest, AWalkPastItsTimeBudgetStopsAndSaysSo)
    {
        // The chain above takes tens of milliseconds to reach its count limit; a budget of one
        // millisecond ends it first.
        juce::StringArray entries;

        for (int i = 0; i < 1300; ++i)
            entries.add ("/q");

        // The same chain as the RPATH case above, with $ORIGIN last in each path.
        const auto longPath = entries.joinIntoString (":").toStdString() + ":$ORIGIN";
        const TemporaryFolder bundle { "qm_budget" };
        const auto binary = bundle.folder.getChildFile ("QM-505.so");

        for (int i = 0; i < 120; ++i)
            ASSERT_TRUE (elf_fixtures::writeCrafted (bundle.folder.getChildFile ("libqm" + juce::String (i) + ".so"),
                                                     { { "libqm" + std::to_string (i + 1) + ".so" }, {}, longPath, {} }));

        ASSERT_TRUE (elf_fixtures::writeCrafted (binary, { { "libqm0.so" }, {}, longPath, {} }));

        auto system = BinaryCheck::System::current();
        // A one-millisecond budget ends the walk before any count limit, and the words quote that
        // budget.
        system.timeBudgetMs = 1;
        const auto problems = BinaryCheck { system }.checkBinary (binary).problems;

        ASSERT_FALSE (problems.empty());
        EXPECT_EQ (problems.back().kind, Kind::limitReached);
        EXPECT_EQ (problems.back().describe(), juce::String ("could not be checked to the end: it gave up after 1 ms"));
    }
}

#include "install/Lv2Manifest.h"

namespace
{
    using Kind = BinaryCheck::Problem::Kind;

    //==============================================================================
    TEST (Lv2Manifest, ReadsTheBinariesThatItsStatementsName)
    {
        struct Case
        {
            const char* name;
            const char* turtle;
            std::vector<std::string> plugins, interfaces;
        };

        const std::vector<Case> cases {
            { "prefixed names",
              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
              "<urn:p> a lv2:Plugin ; lv2:binary <p.so> ; ui:ui <urn:u> .\n<urn:u> a ui:X11UI ; ui:binary <u.so> .\n",
              { "p.so" }, { "u.so" } },
            { "full IRIs, another prefix and SPARQL's PREFIX",
              "PREFIX core: <http://lv2plug.in/ns/lv2core#>\n<urn:p> core:binary <a.so> , <b.so> ;\n"
              "  <http://lv2plug.in/ns/extensions/ui#binary> <u.so> .\n",
              { "a.so", "b.so" }, { "u.so" } },
            { "comments, literals and blank nodes name nothing",
              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n# lv2:binary <comment.so>\n"
              "<urn:p> lv2:port [ lv2:name \"lv2:binary <literal.so> .\" ; lv2:binary <inner.so> ] ;\n"
              "  rdfs:comment \"\"\"a long\n literal; lv2:binary <long.so> .\"\"\"@en ;\n  lv2:binary <p.so> .\n",
              { "inner.so", "p.so" }, {} },
            { "a name whose prefix is not declared",
              "<urn:p> lv2:binary <p.so> .\n", {}, {} },
            { "a literal where the binary should be",
              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:p> lv2:binary \"p.so\" .\n", {}, {} },
            { "cut inside an IRI",
              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:p> lv2:binary <p.s", { "p.s" }, {} },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Lv2Manifest::Binaries named;
            // The third argument says the text is the bundle's manifest; lv2:binary goes to
            // plugins and ui:binary to interfaces. The cases show that comments and literals name
            // nothing, statements inside a blank node do, an undeclared prefix or a literal object
            // gives no binary, and an IRI cut at the end still yields what was read.
            Lv2Manifest::parse (c.turtle, std::strlen (c.turtle), true, named);
            EXPECT_EQ (named.plugins, c.plugins);
            EXPECT_EQ (named.interfaces, c.interfaces);
        }

        // A file other than the manifest names no plug-in binary.
        const char* other = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:p> lv2:binary <p.so> .\n";
        Lv2Manifest::Binaries named;
        // Only the plug-in list is checked for a file that is not the manifest; interfaces are not
        // asserted here.
        Lv2Manifest::parse (other, std::strlen (other), false, named);
        EXPECT_TRUE (named.plugins.empty());
    }

    TEST (Lv2Manifest, ResolvesRelativeAndFileIrisOnly)
    {
        const juce::File bundle ("/b/QM-505.lv2");
        const std::vector<std::pair<std::string, std::optional<juce::File>>> cases {
            { "p.so",                  bundle.getChildFile ("p.so") },
            { "sub/p%20x.so",          bundle.getChildFile ("sub/p x.so") },
            { "file:///opt/p.so",      juce::File ("/opt/p.so") },
            { "http://example.com/p",  std::nullopt },
            { "p%2.so",                std::nullopt },
            { "p%00.so",               std::nullopt },
            { "",                      std::nullopt },
        };

        // Relative IRIs are percent-decoded and placed in the bundle and file: IRIs are taken as
        // absolute paths. Other schemes, a broken escape, an escape that gives a NUL byte and an
        // empty IRI all give nullopt.
        for (const auto& [iri, file] : cases)
            EXPECT_EQ (Lv2Manifest::resolve (bundle, iri), file) << iri;
    }

    //==============================================================================
    class Lv2BinariesTest : public ::testing::Test
    {
    protected:
        const TemporaryFolder temp { "qm_lv2_binaries" };
        const BinaryCheck check { BinaryCheck::System::current() };
        const juce::File bundle { temp.folder.getChildFile ("QM-505.lv2") };

        // The manifest names the plug-in binary only when asked, and reaches the interface binary
        // through rdfs:seeAlso, so the interface is found only by following ui.ttl.
        bool writeManifest (bool namesPlugin)
        {
            return bundle.createDirectory().wasOk()
                && bundle.getChildFile ("manifest.ttl").replaceWithText (
                       "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "<urn:qm> a lv2:Plugin ;\n" + juce::String (namesPlugin ? "  lv2:binary <QM-505_dsp.so> ;\n" : "")
                       + "  rdfs:seeAlso <ui.ttl> .\n")
                && bundle.getChildFile ("ui.ttl").replaceWithText (
                       "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n<urn:qm#ui> a ui:X11UI ; ui:binary <gui/QM-505_ui.so> .\n");
        }
    };

    TEST_F (Lv2BinariesTest, ThePluginsBinaryDecidesAndTheInterfacesGivesANote)
    {
        using namespace elf_fixtures;
        const auto dsp = bundle.getChildFile ("QM-505_dsp.so");
        const auto ui = bundle.getChildFile ("gui/QM-505_ui.so");
        const auto helper = bundle.getChildFile ("libqm_other.so");

        struct Case
        {
            const char* name;
            bool namesPlugin, dspLoads, uiLoads;
            // The bool is the Problem's interfaceOnly flag: true where a failing interface binary
            // becomes a note instead of deciding.
            std::vector<std::pair<juce::File, bool>> problems;   // each binary with a problem, and whether only as a note
        };

        // When the manifest names the plug-in binary, a failing interface is a note and a failing
        // plug-in decides. With no lv2:binary every binary decides, so the failing interface is a
        // full problem.
        const std::vector<Case> cases {
            { "both load",                    true,  true,  true,  {} },
            { "the interface does not",       true,  true,  false, { { ui, true } } },
            { "the plug-in does not",         true,  false, true,  { { dsp, false } } },
            { "no lv2:binary: each decides",  false, true,  false, { { ui, false } } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each case starts from no bundle, so binaries of an earlier case cannot linger.
            ASSERT_TRUE (bundle.deleteRecursively());
            ASSERT_TRUE (writeManifest (c.namesPlugin));
            ASSERT_TRUE (c.dspLoads ? makePlain (dsp) : makeNeedingMissingLibrary (dsp));
            ASSERT_TRUE (c.uiLoads ? makePlain (ui) : makeNeedingMissingLibrary (ui));

            // A library of the bundle that neither statement names counts only through what needs it.
            ASSERT_TRUE (c.namesPlugin ? makeNeedingMissingLibrary (helper) : makePlain (helper));

            std::vector<std::pair<juce::File, bool>> found;

            for (const auto& problem : check.checkBundle (Formats::lv2, bundle))
            {
                // Every fixture fails by a missing library, so any other kind points at the check.
                EXPECT_EQ (problem.kind, Kind::missingLibrary);
                found.push_back ({ problem.binary, problem.interfaceOnly });
            }

            EXPECT_EQ (found, c.problems);
        }

        // The words of a note, and of a problem that decides.
        BinaryCheck::Problem problem { Kind::missingLibrary, ui, "libGL.so.1", {}, {}, {} };
        EXPECT_EQ (problem.describeWithOutcome(), "needs libGL.so.1, which this system does not have: hosts will not load it");
        problem.interfaceOnly = true;
        EXPECT_EQ (problem.describeWithOutcome(),
                   "its own interface will not open: needs libGL.so.1, which this system does not have; hosts run the plug-in without it");
    }

    TEST_F (Lv2BinariesTest, APluginBinaryTheManifestNamesButTheBundleLacksIsNotLoadable)
    {
        ASSERT_TRUE (writeManifest (true));
        ASSERT_TRUE (elf_fixtures::makePlain (bundle.getChildFile ("gui/QM-505_ui.so")));

        // The interface binary exists and loads; the plug-in binary the manifest names does not
        // exist.
        const auto problems = check.checkBundle (Formats::lv2, bundle);
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].kind, Kind::notLoadable);
        EXPECT_EQ (problems[0].binary, bundle.getChildFile ("QM-505_dsp.so"));
        // A missing plug-in binary decides; it is never only a note.
        EXPECT_FALSE (problems[0].interfaceOnly);
    }
}

namespace
{
    //==============================================================================
    struct ToolRun
    {
        // The tool's exit code, or -1 when it could not be started, with its output and error
        // streams kept apart.
        int exitCode;
        juce::String out, err;
    };

    /** The maker's build's report on a folder of bundles, its error stream apart (the build
        shows it). */
    ToolRun runPluginNeeds (const juce::File& folder)
    {
        // The error file sits beside the scanned folder, not inside it, so the tool never sees it
        // as part of a bundle.
        const auto errFile = folder.getSiblingFile (folder.getFileName() + ".err");
        juce::ChildProcess tool;

        // The script gets the tool path, the folder and the error file as $0, $1 and $2, so no
        // path is quoted into the script text; stderr goes to the file, so the output read below
        // holds the tool's stdout.
        if (! tool.start (juce::StringArray { "sh", "-c", "exec \"$0\" \"$1\" QM-505 2.28 2>\"$2\"", QM_PLUGIN_NEEDS_PATH,
                                              folder.getFullPathName(), errFile.getFullPathName() }))
            return { -1, {}, "cannot start " QM_PLUGIN_NEEDS_PATH };

        const auto out = tool.readAllProcessOutput();
        // The output was read to its end above; the wait, with a 60-second cap, lets the exit code
        // be taken.
        tool.waitForProcessToFinish (60000);
        // A Debug build of the framework prints its version first; that is not the tool's word.
        auto err = errFile.loadFileAsString();

        // Only the first line is dropped, so the tool's own lines that follow are kept.
        if (err.startsWith ("JUCE v"))
            err = err.fromFirstOccurrenceOf ("\n", false, false);

        return { (int) tool.getExitCode(), out, err };
    }

    TEST (PluginNeeds, AnotherMachinesOrClassesBinaryStopsTheBuildAndStillCounts)
    {
        using namespace elf_fixtures;
        // Builds a real binary for this machine, then rewrites its class byte at 4 and its machine
        // field at 18 and 19, low byte first as the little-endian header stores it.
        const auto withMachine = [] (uint8_t elfClass, uint16_t machine)
        {
            return [elfClass, machine] (const juce::File& binary)
            {
                // The rest of the object is left as built, so only the header says which machine
                // and class it is for.
                return compile (binary, "#include <stdio.h>\nvoid qm_entry (void) { puts (\"QM\"); }\n")
                    && patch (binary, [&] (juce::MemoryBlock& bytes)
                              {
                                  bytes[4] = (char) elfClass;
                                  bytes[18] = (char) (machine & 0xff);
                                  bytes[19] = (char) (machine >> 8);
                                  return true;
                              });
            };
        };

        // A binary for this machine passes with exit code 0; any other machine or class stops the
        // build with 1 and the words describe() gives.
        const std::vector<std::tuple<const char*, std::function<bool (const juce::File&)>, int, const char*>> cases {
            { "this machine's", withMachine (class64, thisMachine),    0, "" },
            { "aarch64",        withMachine (class64, machineAarch64), 1, "is built for aarch64 (ARM 64-bit); this system runs x86-64" },
            { "32-bit x86",     withMachine (class32, machineX86),     1, "is built for x86 (32-bit); this system runs x86-64" },
        };

        for (const auto& [name, make, exitCode, words] : cases)
        {
            SCOPED_TRACE (name);
            const TemporaryFolder temp { "qm_plugin_needs" };
            // The binary sits in an LV2 bundle inside bundles/, and the tool is run on bundles/.
            const auto binary = temp.folder.getChildFile ("bundles/QM-505.lv2/libQM-505.so");
            ASSERT_TRUE (make (binary));

            const auto r = runPluginNeeds (binary.getParentDirectory().getParentDirectory());
            EXPECT_EQ (r.exitCode, exitCode) << r.out << r.err;
            // The binary is counted whether or not it can load.
            EXPECT_TRUE (r.out.contains ("The plug-in's binaries (1 in ")) << r.out;

            // What a 64-bit binary asks of the C library is read whatever machine it is for.
            if (juce::String (name) != "32-bit x86")
            {
                // A 64-bit binary for another machine still has its C library versions read; the
                // 32-bit case, whose body is still laid out for 64 bits, is not expected to give
                // them.
                EXPECT_TRUE (r.out.contains ("\n  GLIBC_2.")) << r.out;
            }

            // A passing run must leave the error stream empty.
            if (exitCode == 0)
            {
                EXPECT_EQ (r.err, "");
                continue;
            }

            // A failing binary gives one error line: the format, the binary's full path, the
            // problem's words and the closing clause.
            EXPECT_EQ (r.err, "error: LV2 " + binary.getFullPathName() + " " + words + ": no system this installer runs on would load it\n");
        }
    }
}
