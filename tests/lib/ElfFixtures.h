#pragma once

// Small shared objects built by the tests with the system's C compiler, each with one reason a
// host could not load it, so that no binary is checked in and each fixture is made for the
// machine the tests run on.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace elf_fixtures
{
    /** Compiles `source` into `output` as a shared object with the further arguments; fails the
        test with the compiler's words when it cannot. */
    inline bool compile (const juce::File& output, const juce::String& source, const juce::StringArray& arguments = {})
    {
        const auto sourceFile = output.getSiblingFile (output.getFileName() + ".c");

        if (! output.getParentDirectory().createDirectory().wasOk() || ! sourceFile.replaceWithText (source))
        {
            ADD_FAILURE() << "cannot write " << sourceFile.getFullPathName();
            return false;
        }

        juce::StringArray command { "cc", "-shared", "-fPIC", "-o", output.getFullPathName(), sourceFile.getFullPathName() };
        command.addArray (arguments);

        juce::ChildProcess compiler;

        if (! compiler.start (command))
        {
            ADD_FAILURE() << "cannot start the C compiler (cc)";
            return false;
        }

        const auto words = compiler.readAllProcessOutput();
        sourceFile.deleteFile();

        if (compiler.getExitCode() != 0)
        {
            ADD_FAILURE() << command.joinIntoString (" ") << ":\n" << words;
            return false;
        }

        return true;
    }

    /** A plug-in that needs nothing beyond the C library. */
    inline bool makePlain (const juce::File& output)
    {
        return compile (output, "int qm_entry (void) { return 1; }\n");
    }

    /** A plug-in that needs libqm_gone.so.1, which is removed once it is linked. */
    inline bool makeNeedingMissingLibrary (const juce::File& output)
    {
        const auto scratch = output.getSiblingFile (output.getFileName() + ".scratch");
        const auto library = scratch.getChildFile ("libqm_gone.so.1");
        const auto ok = compile (library, "int qm_gone (void) { return 2; }\n", { "-Wl,-soname,libqm_gone.so.1" })
                     && compile (output, "int qm_gone (void);\nint qm_entry (void) { return qm_gone(); }\n",
                                 { library.getFullPathName() });
        scratch.deleteRecursively();
        return ok;
    }

    /** The library name of the version fixture, and the version its plug-in needs. */
    inline const juce::String versionedLibrary { "libqm_versioned.so.1" }, newVersion { "QMV_2.0" }, oldVersion { "QMV_1.0" };

    /** A plug-in that finds libqm_versioned.so.1 beside itself through RUNPATH $ORIGIN and needs
        its version QMV_2.0; the library is then replaced with an older one that defines only
        QMV_1.0, as a system with an older library would have it. */
    inline bool makeNeedingNewerVersion (const juce::File& output)
    {
        const auto library = output.getSiblingFile (versionedLibrary);
        const auto script = output.getSiblingFile ("qm_versions.map");
        const auto build = [&] (const juce::String& versions, const juce::String& functions)
        {
            return script.replaceWithText (versions)
                && compile (library, functions, { "-Wl,-soname," + versionedLibrary, "-Wl,--version-script=" + script.getFullPathName() });
        };

        const auto ok = output.getParentDirectory().createDirectory().wasOk()
                     && build ("QMV_1.0 { global: qm_old; local: *; };\nQMV_2.0 { global: qm_new; } QMV_1.0;\n",
                               "int qm_old (void) { return 1; }\nint qm_new (void) { return 2; }\n")
                     && compile (output, "int qm_new (void);\nint qm_entry (void) { return qm_new(); }\n",
                                 { library.getFullPathName(), "-Wl,--enable-new-dtags,-rpath,$ORIGIN" })
                     && build ("QMV_1.0 { global: qm_old; local: *; };\n", "int qm_old (void) { return 1; }\n");
        script.deleteFile();
        return ok;
    }

    /** The library name of the $ORIGIN fixture, which sits in "lib" beside the plug-in. */
    inline const juce::String bundledLibrary { "libqm_helper.so.1" };

    /** A plug-in that finds libqm_helper.so.1 in the folder "lib" beside itself through
        RUNPATH $ORIGIN/lib, as a plug-in that brings its own libraries does. */
    inline bool makeWithBundledLibrary (const juce::File& output)
    {
        const auto library = output.getSiblingFile ("lib").getChildFile (bundledLibrary);

        return compile (library, "int qm_help (void) { return 3; }\n", { "-Wl,-soname," + bundledLibrary })
            && compile (output, "int qm_help (void);\nint qm_entry (void) { return qm_help(); }\n",
                        { library.getFullPathName(), "-Wl,--enable-new-dtags,-rpath,$ORIGIN/lib" });
    }

    /** A copy of a plain plug-in whose header names another machine (ELF class byte 4, machine
        half-word 18, little-endian as x86-64 and aarch64 both are). */
    inline bool makeForeign (const juce::File& output, uint8_t elfClass, uint16_t machine)
    {
        juce::MemoryBlock bytes;

        if (! makePlain (output) || ! output.loadFileAsData (bytes) || bytes.getSize() < 20)
            return false;

        bytes[4] = (char) elfClass;
        bytes[18] = (char) (machine & 0xff);
        bytes[19] = (char) (machine >> 8);
        return output.replaceWithData (bytes.getData(), bytes.getSize());
    }

    constexpr uint8_t class32 = 1, class64 = 2;
    constexpr uint16_t machineX86 = 3, machineAarch64 = 183;

    /** Rewrites a fixture's bytes in place. */
    inline bool patch (const juce::File& file, const std::function<bool (juce::MemoryBlock&)>& change)
    {
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) && change (bytes) && file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** A 64-bit little-endian value at an offset of a fixture's bytes. */
    inline uint64_t get64 (const juce::MemoryBlock& bytes, size_t at)
    {
        uint64_t value = 0;

        for (size_t i = 0; i < 8; ++i)
            value |= (uint64_t) (uint8_t) bytes[at + i] << (8 * i);

        return value;
    }

    inline void put64 (juce::MemoryBlock& bytes, size_t at, uint64_t value)
    {
        for (size_t i = 0; i < 8; ++i)
            bytes[at + i] = (char) (uint8_t) (value >> (8 * i));
    }

    /** The offset of the first program header of a type in a 64-bit fixture, or 0. */
    inline size_t findProgramHeader (const juce::MemoryBlock& bytes, uint32_t type)
    {
        const auto table = (size_t) get64 (bytes, 32);
        const auto count = (size_t) (uint8_t) bytes[56] | (size_t) (uint8_t) bytes[57] << 8;

        for (size_t i = 0; i < count; ++i)
            if ((uint8_t) bytes[table + i * 56] == type && bytes[table + i * 56 + 1] == 0)
                return table + i * 56;

        return 0;
    }

    /** This machine's ELF machine, for the objects made below. */
   #if defined (__x86_64__)
    constexpr uint16_t thisMachine = 62;
   #elif defined (__aarch64__)
    constexpr uint16_t thisMachine = machineAarch64;
   #else
    #error "name this machine's ELF machine"
   #endif

    /** What a crafted shared object says in its dynamic section. */
    struct Crafted
    {
        std::vector<std::string> needed;
        std::string soname, rpath, runpath;
        bool bigEndian = false;   // every field in that order, as a big-endian machine's would be
    };

    /** A 64-bit shared object of this machine made byte by byte, with no code:
        one loaded segment holding everything, and a dynamic section with the libraries it needs,
        its name and its search paths. For shapes the compiler would take long to make (thousands
        of libraries, long search paths) or would not make at all. */
    inline juce::MemoryBlock craft (const Crafted& object)
    {
        constexpr uint64_t headerSize = 64, programHeaderSize = 56, dynamicAt = headerSize + 2 * programHeaderSize;
        constexpr uint64_t tagNeeded = 1, tagStrings = 5, tagStringsSize = 10, tagSoname = 14, tagRpath = 15, tagRunpath = 29;

        std::string strings (1, '\0');
        std::vector<std::pair<uint64_t, uint64_t>> dynamic;
        const auto addString = [&strings] (const std::string& text)
        {
            const auto offset = strings.size();
            strings += text;
            strings += '\0';
            return (uint64_t) offset;
        };

        for (const auto& name : object.needed)
            dynamic.push_back ({ tagNeeded, addString (name) });

        if (! object.soname.empty())   dynamic.push_back ({ tagSoname, addString (object.soname) });
        if (! object.rpath.empty())    dynamic.push_back ({ tagRpath, addString (object.rpath) });
        if (! object.runpath.empty())  dynamic.push_back ({ tagRunpath, addString (object.runpath) });

        const auto dynamicSize = (dynamic.size() + 3) * 16;
        const auto stringsAt = dynamicAt + dynamicSize;
        dynamic.push_back ({ tagStrings, stringsAt });
        dynamic.push_back ({ tagStringsSize, strings.size() });
        dynamic.push_back ({ 0, 0 });

        const auto total = stringsAt + strings.size();
        juce::MemoryBlock bytes (total, true);
        const auto put = [&bytes, &object] (size_t at, uint64_t value, size_t size)
        {
            for (size_t i = 0; i < size; ++i)
                bytes[at + (object.bigEndian ? size - 1 - i : i)] = (char) (uint8_t) (value >> (8 * i));
        };
        const auto put16 = [&put] (size_t at, uint64_t value) { put (at, value, 2); };
        const auto put32 = [&put] (size_t at, uint64_t value) { put (at, value, 4); };
        const auto put64 = [&put] (juce::MemoryBlock&, size_t at, uint64_t value) { put (at, value, 8); };

        std::memcpy (bytes.getData(), object.bigEndian ? "\x7f" "ELF\x02\x02\x01" : "\x7f" "ELF\x02\x01\x01", 7);
        put16 (16, 3);                 // ET_DYN
        put16 (18, thisMachine);
        put32 (20, 1);                 // EV_CURRENT
        put64 (bytes, 32, headerSize); // the program headers
        put16 (52, headerSize);
        put16 (54, programHeaderSize);
        put16 (56, 2);

        // PT_LOAD over the whole file, then PT_DYNAMIC.
        const std::array<std::array<uint64_t, 3>, 2> segments { { { 1, 0, total }, { 2, dynamicAt, dynamicSize } } };

        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto at = (size_t) (headerSize + i * programHeaderSize);
            put32 (at, segments[i][0]);
            put32 (at + 4, 4);                      // readable
            put64 (bytes, at + 8, segments[i][1]);  // offset
            put64 (bytes, at + 16, segments[i][1]); // address
            put64 (bytes, at + 24, segments[i][1]);
            put64 (bytes, at + 32, segments[i][2]); // size in the file
            put64 (bytes, at + 40, segments[i][2]); // size in memory
            put64 (bytes, at + 48, i == 0 ? 0x1000 : 8);
        }

        for (size_t i = 0; i < dynamic.size(); ++i)
        {
            put64 (bytes, (size_t) (dynamicAt + i * 16), dynamic[i].first);
            put64 (bytes, (size_t) (dynamicAt + i * 16 + 8), dynamic[i].second);
        }

        std::memcpy (static_cast<char*> (bytes.getData()) + stringsAt, strings.data(), strings.size());
        return bytes;
    }

    inline bool writeCrafted (const juce::File& output, const Crafted& object)
    {
        const auto bytes = craft (object);
        return output.getParentDirectory().createDirectory().wasOk() && output.replaceWithData (bytes.getData(), bytes.getSize());
    }
}
