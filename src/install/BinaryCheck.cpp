#include "install/BinaryCheck.h"

#include "install/Formats.h"

#include <algorithm>
#include <set>

namespace
{
    // e_machine values (elf.h's EM_*).
    constexpr uint16_t machineX86 = 3, machineArm = 40, machineX86_64 = 62, machineAarch64 = 183,
                       machinePowerPc = 20, machinePowerPc64 = 21, machineS390 = 22, machineMips = 8,
                       machineRiscV = 243, machineLoongArch = 258;

    // This machine's ELF machine, the folder of its binaries in a VST3 bundle, and Debian's name
    // for its library folders.
   #if defined (__x86_64__)
    constexpr uint16_t thisMachine = machineX86_64;
    constexpr const char* vst3Folder = "x86_64-linux";
    constexpr const char* multiarch = "x86_64-linux-gnu";
   #elif defined (__aarch64__)
    constexpr uint16_t thisMachine = machineAarch64;
    constexpr const char* vst3Folder = "aarch64-linux";
    constexpr const char* multiarch = "aarch64-linux-gnu";
   #elif defined (__i386__)
    constexpr uint16_t thisMachine = machineX86;
    constexpr const char* vst3Folder = "i386-linux";
    constexpr const char* multiarch = "i386-linux-gnu";
   #elif defined (__arm__)
    constexpr uint16_t thisMachine = machineArm;
    constexpr const char* vst3Folder = "armv7l-linux";
    constexpr const char* multiarch = "arm-linux-gnueabihf";
   #elif defined (__riscv)
    constexpr uint16_t thisMachine = machineRiscV;
    constexpr const char* vst3Folder = "riscv64-linux";
    constexpr const char* multiarch = "riscv64-linux-gnu";
   #else
    #error "BinaryCheck: name this machine's ELF machine and VST3 folder"
   #endif

    // The C and C++ runtimes, and the loader itself: every system has them, so the maker's
    // summary leaves them out of the libraries and names only their versions.
    const std::set<std::string> runtimeLibraries { "libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2",
                                                   "librt.so.1", "libstdc++.so.6", "libgcc_s.so.1",
                                                   "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1",
                                                   "ld-linux.so.2", "ld-linux-armhf.so.3" };

    /** The numbers after the kind: "GLIBC_2.2.5" → 2, 2, 5. */
    std::vector<long> getVersionNumbers (const std::string& version)
    {
        const auto kind = BinaryCheck::getVersionKind (version);
        std::vector<long> numbers;

        if (kind.size() >= version.size())
            return numbers;

        for (const auto& part : juce::StringArray::fromTokens (juce::String (version.substr (kind.size() + 1)), ".", ""))
            numbers.push_back (part.getLargeIntValue() > 1000000 ? 1000000 : (long) part.getLargeIntValue());

        return numbers;
    }

    /** The newest of a library's version definitions of the same kind, or empty. */
    std::string findNewest (const std::vector<std::string>& definitions, const std::string& kind)
    {
        std::string newest;

        for (const auto& definition : definitions)
            if (BinaryCheck::getVersionKind (definition) == kind && (newest.empty() || BinaryCheck::isOlderVersion (newest, definition)))
                newest = definition;

        return newest;
    }

    bool contains (const std::vector<std::string>& list, const std::string& item)
    {
        return std::find (list.begin(), list.end(), item) != list.end();
    }

    /** $ORIGIN and ${ORIGIN} replaced by the object's folder; nothing for an entry the loader
        drops (empty, or another token such as $LIB, whose value is the loader's own). */
    std::optional<std::string> expandOrigin (const std::string& entry, const std::string& origin)
    {
        if (entry.empty())
            return {};

        std::string expanded;

        for (size_t i = 0; i < entry.size();)
        {
            if (entry[i] != '$')
            {
                expanded += entry[i++];
                continue;
            }

            if (entry.compare (i, 7, "$ORIGIN") == 0 && (i + 7 == entry.size() || ! (std::isalnum ((unsigned char) entry[i + 7]) || entry[i + 7] == '_')))
                i += 7;
            else if (entry.compare (i, 9, "${ORIGIN}") == 0)
                i += 9;
            else
                return {};

            expanded += origin;
        }

        return expanded;
    }

    //==============================================================================
    /** One run of the loader's search from one binary. */
    class Walk
    {
    public:
        Walk (const BinaryCheck::System& loader, const juce::File& root, BinaryCheck::Report& into)
            : system (loader), binary (root), report (into),
              bundleFolder (root.getParentDirectory().getFullPathName().toStdString() + "/") {}

        void run (ElfObject root)
        {
            objects.push_back ({ binary.getFullPathName().toStdString(), std::move (root), {}, -1 });

            for (size_t i = 0; i < objects.size(); ++i)
            {
                // Every name looked up costs a search of several folders: bounded, as the
                // objects are, against a file that names thousands.
                for (const auto& name : objects[i].object.needed)
                    if (names.count (name) == 0 && names.size() < maxNames && objects.size() < BinaryCheck::maxObjects)
                        load (name, i);

                checkVersions (i);

                // The maker's summary: what the binary and the libraries it brings along need.
                if (i == 0 || isBundled (objects[i]))
                    summarise (i);
            }
        }

    private:
        struct Loaded
        {
            std::string path;
            ElfObject object;
            std::string name;   // as the one that needed it named it
            long loadedBy;
        };

        static constexpr size_t maxNames = 4 * BinaryCheck::maxObjects;

        bool isBundled (const Loaded& loaded) const
        {
            return loaded.path.rfind (bundleFolder, 0) == 0;
        }

        juce::String neededBy (size_t index) const
        {
            return index == 0 ? juce::String() : juce::String (objects[index].name);
        }

        std::vector<std::string> getSearchFolders (size_t index) const
        {
            std::vector<std::string> folders;
            const auto add = [&folders] (const std::vector<std::string>& list, const std::string& path)
            {
                const auto origin = path.substr (0, path.find_last_of ('/'));

                for (const auto& entry : list)
                    if (const auto folder = expandOrigin (entry, origin.empty() ? "/" : origin))
                        folders.push_back (*folder);
            };

            const auto& object = objects[index].object;

            // RPATH counts only without RUNPATH, from the object and each object that loaded it.
            if (object.runpath.empty())
                for (auto i = (long) index; i >= 0; i = objects[(size_t) i].loadedBy)
                    add (objects[(size_t) i].object.rpath, objects[(size_t) i].path);

            add (object.runpath, objects[index].path);
            return folders;
        }

        std::vector<std::string> getCandidates (const std::string& name, size_t index) const
        {
            if (name.find ('/') != std::string::npos)
                return { name };

            std::vector<std::string> candidates;

            for (const auto& folder : getSearchFolders (index))
                candidates.push_back (folder + "/" + name);

            if (! objects[index].object.noDefaultLibraries)
            {
                for (const auto& path : system.cache.find (name))
                    candidates.push_back (path);

                for (const auto& folder : system.defaultFolders)
                    candidates.push_back (folder + "/" + name);
            }

            return candidates;
        }

        void load (const std::string& name, size_t index)
        {
            // A name with a '/' that is not absolute is taken from the host's working folder,
            // which is not known here: it is left alone rather than called missing.
            if (name.find ('/') != std::string::npos && name.front() != '/')
            {
                names[name] = -1;
                return;
            }

            for (const auto& candidate : getCandidates (name, index))
            {
                auto object = ElfObject::readFile (juce::File (juce::String::fromUTF8 (candidate.c_str())));

                // The loader passes over files of another machine or class and tries the next.
                if (object.result.failed() || object.machine != system.machine || object.is64Bit != system.is64Bit)
                    continue;

                const auto loaded = (long) objects.size();
                names[name] = loaded;

                if (! object.soname.empty())
                    names.emplace (object.soname, loaded);

                objects.push_back ({ candidate, std::move (object), name, (long) index });
                return;
            }

            names[name] = -1;
            report.problems.push_back ({ BinaryCheck::Problem::Kind::missingLibrary, binary, name, {}, {}, neededBy (index) });
        }

        void checkVersions (size_t index)
        {
            for (const auto& need : objects[index].object.versionNeeds)
            {
                const auto found = names.find (need.library);

                if (found == names.end() || found->second < 0)
                    continue;   // missing, and said so already

                // A library without version definitions satisfies any: the loader only warns.
                const auto& definitions = objects[(size_t) found->second].object.versionDefinitions;

                if (definitions.empty())
                    continue;

                for (const auto& version : need.versions)
                {
                    if (contains (definitions, version))
                        continue;

                    report.problems.push_back ({ BinaryCheck::Problem::Kind::missingVersion, binary, version,
                                                 findNewest (definitions, BinaryCheck::getVersionKind (version)),
                                                 need.library, neededBy (index) });
                }
            }
        }

        void summarise (size_t index)
        {
            const auto& object = objects[index].object;
            auto& needs = report.needs;

            for (const auto& need : object.versionNeeds)
            {
                for (const auto& version : need.versions)
                {
                    auto& newest = needs.newestVersions[BinaryCheck::getVersionKind (version)];

                    if (newest.empty() || BinaryCheck::isOlderVersion (newest, version))
                        newest = version;
                }
            }

            for (const auto& name : object.needed)
            {
                const auto found = names.find (name);
                const auto bundled = found != names.end() && found->second > 0 && isBundled (objects[(size_t) found->second]);

                if (runtimeLibraries.count (name) == 0 && ! bundled && ! contains (needs.libraries, name))
                    needs.libraries.push_back (name);
            }
        }

        const BinaryCheck::System& system;
        const juce::File binary;
        BinaryCheck::Report& report;
        const std::string bundleFolder;   // the binary's folder, with a '/' after it
        std::vector<Loaded> objects;
        std::map<std::string, long> names;   // each library name met: its object, or -1 when not found
    };
}

//==============================================================================
juce::String BinaryCheck::Problem::describe() const
{
    const auto through = neededBy.isNotEmpty() ? " (through " + neededBy + ")" : juce::String();

    switch (kind)
    {
        case Kind::noBinary:
            return "holds no binary for this system (" + what + ")";

        case Kind::notLoadable:
            return "cannot be loaded: " + what;

        case Kind::wrongMachine:
            return "is built for " + what + "; this system runs " + have;

        case Kind::missingLibrary:
            return "needs " + what + through + ", which this system does not have";

        case Kind::missingVersion:
            break;
    }

    const auto kindOf = getVersionKind (what.toStdString());
    const auto provider = kindOf == "GLIBC" ? juce::String ("this system's C library")
                        : kindOf == "GLIBCXX" || kindOf == "CXXABI" ? juce::String ("this system's C++ runtime")
                        : "this system's " + library;

    return "needs " + what + through + "; " + provider
             + (have.isNotEmpty() ? " provides up to " + have : " (" + library + ") does not provide it");
}

BinaryCheck::System BinaryCheck::System::current()
{
    // Debian's and Fedora's folders both: a library of the wrong class in one is passed over.
    const std::string debian = multiarch;
    return { thisMachine, sizeof (void*) == 8, LibraryCache::readSystem(),
             { "/lib/" + debian, "/usr/lib/" + debian, "/lib64", "/usr/lib64", "/lib", "/usr/lib" } };
}

juce::Array<juce::File> BinaryCheck::findBinaries (int format, const juce::File& bundle)
{
    juce::Array<juce::File> binaries;

    if (format == Formats::clap)
    {
        if (bundle.existsAsFile())
            binaries.add (bundle);

        return binaries;
    }

    const auto folder = format == Formats::vst3 ? bundle.getChildFile ("Contents").getChildFile (getVst3BinaryFolder()) : bundle;
    const auto depth = format == Formats::vst3 ? 1 : maxLv2Depth;

    // Breadth first, bounded in depth and number; links are not followed into folders.
    juce::Array<juce::File> level { folder };

    for (int d = 0; d < depth && ! level.isEmpty(); ++d)
    {
        juce::Array<juce::File> next;

        for (const auto& dir : level)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto& file = entry.getFile();

                if (entry.isDirectory() && ! file.isSymbolicLink())
                    next.add (file);
                else if (! entry.isDirectory() && file.getFileName().endsWith (".so") && binaries.size() < maxBinaries)
                    binaries.add (file);
            }
        }

        level = next;
    }

    binaries.sort();
    return binaries;
}

std::vector<BinaryCheck::Problem> BinaryCheck::checkBundle (int format, const juce::File& bundle) const
{
    std::vector<Problem> problems;

    if (! bundle.exists())
        return problems;

    const auto binaries = findBinaries (format, bundle);

    if (binaries.isEmpty())
    {
        const auto where = format == Formats::vst3 ? "Contents/" + getVst3BinaryFolder() + "/*.so" : juce::String ("*.so");
        problems.push_back ({ Problem::Kind::noBinary, bundle, where, {}, {}, {} });
    }

    for (const auto& binary : binaries)
        for (auto& problem : checkBinary (binary).problems)
            problems.push_back (std::move (problem));

    return problems;
}

BinaryCheck::Report BinaryCheck::checkBinary (const juce::File& binary) const
{
    Report report;
    auto root = ElfObject::readFile (binary);

    if (root.headerRead && (root.machine != system.machine || root.is64Bit != system.is64Bit))
    {
        report.problems.push_back ({ Problem::Kind::wrongMachine, binary, getMachineName (root.machine, root.is64Bit),
                                     getMachineName (system.machine, system.is64Bit), {}, {} });
        return report;
    }

    if (root.result.failed())
    {
        report.problems.push_back ({ Problem::Kind::notLoadable, binary, root.result.getErrorMessage(), {}, {}, {} });
        return report;
    }

    Walk (system, binary, report).run (std::move (root));
    return report;
}

juce::String BinaryCheck::getMachineName (uint16_t machine, bool is64Bit)
{
    const auto bits = juce::String (is64Bit ? " (64-bit)" : " (32-bit)");

    switch (machine)
    {
        case machineX86_64:     return is64Bit ? "x86-64" : "x86-64 (32-bit x32)";
        case machineX86:        return "x86" + bits;
        case machineAarch64:    return is64Bit ? "aarch64 (ARM 64-bit)" : "aarch64" + bits;
        case machineArm:        return "ARM" + bits;
        case machinePowerPc:    return "PowerPC" + bits;
        case machinePowerPc64:  return "PowerPC 64" + bits;
        case machineS390:       return "IBM Z" + bits;
        case machineMips:       return "MIPS" + bits;
        case machineRiscV:      return "RISC-V" + bits;
        case machineLoongArch:  return "LoongArch" + bits;
        default: break;
    }

    return "machine " + juce::String (machine) + bits;
}

juce::String BinaryCheck::getVst3BinaryFolder()
{
    return vst3Folder;
}

std::string BinaryCheck::getVersionKind (const std::string& version)
{
    for (auto i = version.size(); i-- > 1;)
        if (version[i - 1] == '_' && std::isdigit ((unsigned char) version[i]))
            return version.substr (0, i - 1);

    return version;
}

bool BinaryCheck::isOlderVersion (const std::string& a, const std::string& b)
{
    return getVersionNumbers (a) < getVersionNumbers (b);
}
