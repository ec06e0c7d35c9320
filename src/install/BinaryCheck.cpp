#include "install/BinaryCheck.h"

#include "install/Formats.h"
#include "install/Lv2Manifest.h"
#include "install/PosixFiles.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>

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

    /** The value of a token ("ORIGIN") written at `i` as $NAME, not followed by a letter, digit or
        '_', or as ${NAME}: how many characters it takes, or 0. */
    size_t matchToken (const std::string& entry, size_t i, const std::string& name)
    {
        if (entry.compare (i + 1, name.size(), name) == 0)
        {
            const auto after = i + 1 + name.size();

            if (after == entry.size() || ! (std::isalnum ((unsigned char) entry[after]) || entry[after] == '_'))
                return name.size() + 1;
        }

        if (entry.compare (i + 1, name.size() + 2, "{" + name + "}") == 0)
            return name.size() + 3;

        return 0;
    }

    /** A search path entry as the loader reads it: $ORIGIN, $LIB and $PLATFORM (or ${...})
        replaced, any other '$' kept as it is; nothing for an entry the loader drops (empty, or
        with a token that has no value here). */
    std::optional<std::string> expandTokens (const std::string& entry, const std::string& origin, const BinaryCheck::System& system)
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

            const std::pair<const char*, const std::string*> tokens[] { { "ORIGIN", &origin }, { "LIB", &system.lib },
                                                                         { "PLATFORM", &system.platform } };
            auto replaced = false;

            for (const auto& [name, value] : tokens)
            {
                if (const auto length = matchToken (entry, i, name))
                {
                    if (value->empty())
                        return {};

                    expanded += *value;
                    i += length;
                    replaced = true;
                    break;
                }
            }

            if (! replaced)
                expanded += entry[i++];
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

            for (size_t i = 0; i < objects.size() && ! stopped; ++i)
            {
                for (const auto& name : objects[i].object.needed)
                {
                    if (stopped)
                        return;

                    if (names.count (name) == 0)
                        load (name, i);
                }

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

        bool isBundled (const Loaded& loaded) const
        {
            return loaded.path.rfind (bundleFolder, 0) == 0;
        }

        juce::String neededBy (size_t index) const
        {
            return index == 0 ? juce::String() : juce::String (objects[index].name);
        }

        /** Ends the walk: what is beyond a limit is not known, so the binary is not vouched for. */
        void stop (const juce::String& limit)
        {
            stopped = true;
            report.problems.push_back ({ BinaryCheck::Problem::Kind::limitReached, binary, limit, {}, {}, {} });
        }

        /** Calls `tryPath` with each file the loader would try for `name`, in its order, until
            it returns true or the paths tried reach their limit; false when none was taken. */
        template <typename TryPath>
        bool forEachCandidate (const std::string& name, size_t index, TryPath&& tryPath)
        {
            const auto tryOne = [&] (const std::string& path)
            {
                if (system.timeBudgetMs > 0 && juce::Time::getMillisecondCounter() - startedMs > system.timeBudgetMs)
                {
                    stop ("it gave up after " + juce::String (system.timeBudgetMs) + " ms");
                    return true;
                }

                if (++pathsTried > BinaryCheck::maxPathsTried)
                {
                    stop ("it gave up after trying " + juce::String ((juce::int64) BinaryCheck::maxPathsTried)
                            + " files for the libraries it needs");
                    return true;
                }

                return tryPath (path);
            };

            if (name.find ('/') != std::string::npos)
                return tryOne (name);

            const auto inFolders = [&] (const std::vector<std::string>& list, const std::string& path)
            {
                const auto slash = path.find_last_of ('/');
                const auto origin = slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);

                for (const auto& entry : list)
                    if (const auto folder = expandTokens (entry, origin, system))
                        if (tryOne (*folder + "/" + name))
                            return true;

                return false;
            };

            const auto& object = objects[index].object;

            // RPATH counts only without RUNPATH, from the object and each object that loaded it.
            if (object.runpath.empty())
                for (auto i = (long) index; i >= 0; i = objects[(size_t) i].loadedBy)
                    if (inFolders (objects[(size_t) i].object.rpath, objects[(size_t) i].path))
                        return true;

            if (inFolders (object.runpath, objects[index].path))
                return true;

            if (object.noDefaultLibraries)
                return false;

            for (const auto& path : system.cache.find (name))
                if (tryOne (path))
                    return true;

            for (const auto& folder : system.defaultFolders)
                if (tryOne (folder + "/" + name))
                    return true;

            return false;
        }

        void load (const std::string& name, size_t index)
        {
            if (names.size() >= BinaryCheck::maxNames)
                return stop ("it gave up after looking up " + juce::String ((juce::int64) BinaryCheck::maxNames) + " library names");

            // A name with a '/' that is not absolute is taken from the host's working folder,
            // which is not known here: it is left alone rather than called missing.
            if (name.find ('/') != std::string::npos && name.front() != '/')
            {
                names[name] = -1;
                return;
            }

            const auto found = forEachCandidate (name, index, [&] (const std::string& candidate)
            {
                auto object = ElfObject::readFile (juce::File (juce::String::fromUTF8 (candidate.c_str())));

                // The loader passes over files of another machine, class or byte order and tries the next.
                if (object.result.failed() || object.machine != system.machine || object.is64Bit != system.is64Bit
                    || object.isLittleEndian != system.isLittleEndian)
                    return false;

                if (objects.size() >= BinaryCheck::maxObjects)
                {
                    stop ("it gave up after following " + juce::String ((juce::int64) BinaryCheck::maxObjects) + " libraries");
                    return true;
                }

                const auto loaded = (long) objects.size();
                names[name] = loaded;

                if (! object.soname.empty())
                    names.emplace (object.soname, loaded);

                objects.push_back ({ candidate, std::move (object), name, (long) index });
                return true;
            });

            if (found || stopped)
                return;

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
            const auto isBundledName = [this] (const std::string& name)
            {
                const auto found = names.find (name);
                return found != names.end() && found->second > 0 && isBundled (objects[(size_t) found->second]);
            };

            BinaryCheck::addNeeds (report.needs, objects[index].object, isBundledName);
        }

        const BinaryCheck::System& system;
        const juce::File binary;
        BinaryCheck::Report& report;
        const std::string bundleFolder;   // the binary's folder, with a '/' after it
        std::vector<Loaded> objects;
        std::map<std::string, long> names;   // each library name met: its object, or -1 when not found
        size_t pathsTried = 0;
        const juce::uint32 startedMs = juce::Time::getMillisecondCounter();
        bool stopped = false;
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

        case Kind::limitReached:
            return "could not be checked to the end: " + what;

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

juce::String BinaryCheck::Problem::describeWithOutcome() const
{
    if (interfaceOnly)
        return "its own interface will not open: " + describe() + "; hosts run the plug-in without it";

    return describe() + ": hosts will not load it";
}

namespace
{
    /** The loader's search list for the C library, which names no folders of its own: the
        entries of LD_LIBRARY_PATH, then the loader's default folders. Empty when it cannot
        tell (a static program). */
    std::vector<std::string> askLoaderForSearchList()
    {
        std::vector<std::string> folders;
        auto* handle = dlopen ("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (handle == nullptr)
            return folders;

        Dl_serinfo size {};

        if (dlinfo (handle, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof (Dl_serinfo))
        {
            std::vector<std::max_align_t> storage (size.dls_size / sizeof (std::max_align_t) + 1);
            auto* info = reinterpret_cast<Dl_serinfo*> (storage.data());
            info->dls_size = size.dls_size;
            info->dls_cnt = size.dls_cnt;

            if (dlinfo (handle, RTLD_DI_SERINFO, info) == 0)
                for (unsigned i = 0; i < info->dls_cnt; ++i)
                    if (info->dls_serpath[i].dls_name != nullptr)
                        folders.emplace_back (info->dls_serpath[i].dls_name);
        }

        dlclose (handle);
        return folders;
    }
}

std::vector<std::string> BinaryCheck::System::getDefaultFolders (const std::vector<std::string>& searchList, const char* libraryPath)
{
    // The loader's own reading of LD_LIBRARY_PATH: entries split at ':' or ';', an empty one
    // meaning the working folder ("./"), trailing slashes dropped, each entry listed once.
    std::vector<std::string> fromVariable;

    if (libraryPath != nullptr)
    {
        const std::string value { libraryPath };
        size_t start = 0;

        while (start <= value.size())
        {
            auto end = value.find_first_of (":;", start);
            end = end == std::string::npos ? value.size() : end;
            auto entry = value.substr (start, end - start);

            while (entry.size() > 1 && entry.back() == '/')
                entry.pop_back();

            if (entry.empty())
                entry = "./";

            if (! contains (fromVariable, entry))
                fromVariable.push_back (entry);

            start = end + 1;
        }
    }

    size_t skipped = 0;

    while (skipped < searchList.size() && skipped < fromVariable.size() && contains (fromVariable, searchList[skipped]))
        ++skipped;

    return { searchList.begin() + (long) skipped, searchList.end() };
}

std::string BinaryCheck::System::getLibToken (const std::vector<std::string>& defaultFolders)
{
    if (defaultFolders.empty())
        return {};

    auto folder = defaultFolders.front();

    if (folder.rfind ("/usr/", 0) == 0)
        folder = folder.substr (4);

    return folder.size() > 1 && folder.front() == '/' ? folder.substr (1) : std::string();
}

BinaryCheck::System BinaryCheck::System::current()
{
    auto folders = getDefaultFolders (askLoaderForSearchList(), std::getenv ("LD_LIBRARY_PATH"));

    // A loader that cannot be asked: the folders every glibc build for this machine searches.
    if (folders.empty())
        folders = { std::string ("/lib/") + multiarch, std::string ("/usr/lib/") + multiarch, "/lib", "/usr/lib" };

    const auto* platform = reinterpret_cast<const char*> (getauxval (AT_PLATFORM));
    const auto lib = getLibToken (folders);

    return { thisMachine, sizeof (void*) == 8, __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, LibraryCache::readSystem(),
             std::move (folders), lib, platform != nullptr ? std::string (platform) : std::string() };
}

juce::Array<juce::File> BinaryCheck::findBinaries (int format, const juce::File& bundle)
{
    // Read through the calls that are made again when a signal interrupts them: an interrupted
    // look at the folder must not read as a bundle without binaries.
    juce::Array<juce::File> binaries;
    const FilePath bundlePath { bundle.getFullPathName().toStdString() };
    struct stat info {};

    if (format == Formats::clap)
    {
        // A link that leads nowhere or loops is the binary a host would try, and fails on.
        if (PosixFiles::lstat (bundlePath, info) == 0 && ! S_ISDIR (info.st_mode))
            binaries.add (bundle);

        return binaries;
    }

    const auto folder = format == Formats::vst3 ? bundlePath.getChild ("Contents/" + getVst3BinaryFolder().toStdString()) : bundlePath;
    const auto depth = format == Formats::vst3 ? 1 : maxLv2Depth;

    // Breadth first, bounded in depth and number; links are not followed into folders.
    std::vector<FilePath> level { folder };

    for (int d = 0; d < depth && ! level.empty(); ++d)
    {
        std::vector<FilePath> next;

        for (const auto& dir : level)
        {
            for (const auto& name : PosixFiles::list (dir).names)
            {
                const auto file = dir.getChild (name);

                if (PosixFiles::lstat (file, info) != 0)
                    continue;

                if (S_ISDIR (info.st_mode))
                    next.push_back (file);
                else if (! (S_ISLNK (info.st_mode) && PosixFiles::isDirectory (file))
                         && juce::String (name).endsWith (".so") && binaries.size() < maxBinaries)
                    binaries.add (file.toFile());
            }
        }

        level = std::move (next);
    }

    binaries.sort();
    return binaries;
}

std::vector<BinaryCheck::Problem> BinaryCheck::checkBundle (int format, const juce::File& bundle) const
{
    std::vector<Problem> problems;

    if (! PosixFiles::exists (FilePath (bundle)))
        return problems;

    auto binaries = findBinaries (format, bundle);

    if (binaries.isEmpty())
    {
        const auto where = format == Formats::vst3 ? "Contents/" + getVst3BinaryFolder() + "/*.so" : juce::String ("*.so");
        problems.push_back ({ Problem::Kind::noBinary, bundle, where, {}, {}, {} });
    }

    // An LV2 host loads the binary its plug-in names, and the interface's only to open it.
    Lv2Manifest::Files named;

    if (format == Formats::lv2)
    {
        named = Lv2Manifest::readBundle (bundle);

        if (! named.plugins.isEmpty())
        {
            auto decide = named.plugins;

            for (const auto& file : named.interfaces)
                if (! decide.contains (file))
                    decide.add (file);

            binaries = decide;
        }
    }

    for (const auto& binary : binaries)
    {
        const auto interfaceOnly = ! named.plugins.isEmpty() && ! named.plugins.contains (binary);

        for (auto& problem : checkBinary (binary).problems)
        {
            problem.interfaceOnly = interfaceOnly;
            problems.push_back (std::move (problem));
        }
    }

    return problems;
}

BinaryCheck::Report BinaryCheck::checkBinary (const juce::File& binary) const
{
    Report report;
    auto root = ElfObject::readFile (binary);

    if (root.headerRead && (root.machine != system.machine || root.is64Bit != system.is64Bit))
    {
        // What it asks of the systems it is meant for still counts for the maker's summary.
        if (root.result.wasOk())
            addNeeds (report.needs, root, [] (const std::string&) { return false; });

        report.problems.push_back ({ Problem::Kind::wrongMachine, binary, getMachineName (root.machine, root.is64Bit),
                                     getMachineName (system.machine, system.is64Bit), {}, {} });
        return report;
    }

    if (root.headerRead && root.isLittleEndian != system.isLittleEndian)
    {
        report.problems.push_back ({ Problem::Kind::notLoadable, binary, root.isLittleEndian ? "it is little-endian, and this system big-endian"
                                                                                          : "it is big-endian, and this system little-endian",
                                     {}, {}, {} });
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

void BinaryCheck::addNeeds (Needs& needs, const ElfObject& object, const std::function<bool (const std::string&)>& isBundled)
{
    for (const auto& need : object.versionNeeds)
    {
        for (const auto& version : need.versions)
        {
            auto& newest = needs.newestVersions[getVersionKind (version)];

            if (newest.empty() || isOlderVersion (newest, version))
                newest = version;
        }
    }

    // A set beside the list, as an object may name tens of thousands.
    std::unordered_set<std::string> listed (needs.libraries.begin(), needs.libraries.end());

    for (const auto& name : object.needed)
        if (runtimeLibraries.count (name) == 0 && ! isBundled (name) && listed.insert (name).second)
            needs.libraries.push_back (name);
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
