// Packs the product's bundles into the payload the installer embeds:
//   qm_pack_bundles <output> <folder> <base bundle> [<bundle>...]
// The first bundle is compressed on its own, every other one against it where that saves a
// tenth: the formats' binaries are mostly the same code. Modes are normalised (folders and ELF files 0755,
// everything else 0644), so that a maker's umask or file system does not leak into the payload;
// entries are sorted, folders before what they hold, so the same bundles give the same pack.

#include "PayloadPackWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool fail (const std::string& what)
    {
        std::cerr << "qm_pack_bundles: " << what << "\n";
        return false;
    }

    /** Whether the file starts as an ELF object does: its first bytes only. */
    bool isElf (const std::string& path)
    {
        char start[4] = {};
        std::ifstream in (path, std::ios::binary);
        return in.read (start, sizeof (start)) && std::memcmp (start, "\x7f" "ELF", 4) == 0;
    }

    bool addTree (const std::string& folder, const std::string& name, PayloadPackWriter::Part& part)
    {
        const auto path = folder + "/" + name;
        struct stat info;

        if (::lstat (path.c_str(), &info) != 0)
            return fail (path + ": " + std::strerror (errno));

        PayloadPackWriter::Entry entry;
        entry.name = name;
        entry.modificationTime = (std::int64_t) info.st_mtime;

        if (S_ISLNK (info.st_mode))
        {
            std::string target (4096, '\0');
            const auto length = ::readlink (path.c_str(), target.data(), target.size());

            if (length <= 0)
                return fail (path + ": cannot read the link");

            target.resize ((size_t) length);
            entry.kind = PayloadPackWriter::Kind::link;
            entry.mode = 0;
            entry.content = target;
            part.entries.push_back (entry);
            part.sources.push_back ({});
            return true;
        }

        // A file's bytes are read only when its part is put together, straight into place.
        if (S_ISREG (info.st_mode))
        {
            entry.mode = isElf (path) ? 0755 : 0644;
            part.entries.push_back (entry);
            part.sources.push_back ({ path, (std::uint64_t) info.st_size });
            return true;
        }

        if (! S_ISDIR (info.st_mode))
            return fail (path + ": neither a file, a folder nor a link");

        entry.kind = PayloadPackWriter::Kind::folder;
        entry.mode = 0755;
        part.entries.push_back (entry);
        part.sources.push_back ({});

        std::vector<std::string> names;
        const auto dir = ::opendir (path.c_str());

        if (dir == nullptr)
            return fail (path + ": " + std::strerror (errno));

        while (const auto* d = ::readdir (dir))
            if (std::strcmp (d->d_name, ".") != 0 && std::strcmp (d->d_name, "..") != 0)
                names.emplace_back (d->d_name);

        ::closedir (dir);
        std::sort (names.begin(), names.end());

        for (const auto& child : names)
            if (! addTree (folder, name + "/" + child, part))
                return false;

        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: qm_pack_bundles <output> <folder> <base bundle> [<bundle>...]\n";
        return 2;
    }

    const std::string output = argv[1], folder = argv[2];
    std::vector<PayloadPackWriter::Part> parts;
    std::uint64_t total = 0;

    for (int i = 3; i < argc; ++i)
    {
        PayloadPackWriter::Part part;
        part.base = i == 3 ? -1 : 0;

        if (! addTree (folder, argv[i], part))
            return 1;

        for (const auto& source : part.sources)
            total += source.size;

        parts.push_back (std::move (part));
    }

    // Written beside the output and renamed, so that an interrupted build leaves no half pack.
    const auto temporary = output + ".part";
    std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
    std::string error;
    const auto written = PayloadPackWriter::write (std::move (parts), PayloadPackWriter::levelFor (total),
                                                   [&] (const char* data, std::size_t numBytes)
                                                   {
                                                       out.write (data, (std::streamsize) numBytes);
                                                       return out.good();
                                                   },
                                                   error);
    out.close();

    if (! written || out.fail())
    {
        std::remove (temporary.c_str());
        return fail (written ? temporary + ": cannot be written" : error) ? 0 : 1;
    }

    if (std::rename (temporary.c_str(), output.c_str()) != 0)
        return fail (output + ": " + std::strerror (errno)) ? 0 : 1;

    return 0;
}
