#pragma once

// Small shared objects built by the tests with the system's C compiler, each with one reason a
// host could not load it, so that no binary is checked in and each fixture is made for the
// machine the tests run on.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
}
