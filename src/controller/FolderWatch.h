#pragma once

#include "install/FilePath.h"

#include <map>
#include <string>
#include <vector>

/** Tells when something changes in or around the install folders, through inotify: each
    folder, its parent (which sees the folder itself come and go), and every folder inside a
    bundle there, down to `maxBundleDepth` (which sees a binary or a bundle's version change).
    Reads nothing itself; its descriptor is for the owner's event loop to wait on. */
class FolderWatch final
{
public:
    FolderWatch();
    ~FolderWatch();

    /** The descriptor that becomes readable when something changed; -1 without inotify. */
    int getDescriptor() const noexcept      { return fd; }

    /** Watches these install folders and the bundles in them, and nothing else. Called again
        after each change, as folders and bundles come and go. */
    void watch (const std::vector<FilePath>& installFolders, const std::vector<FilePath>& bundles);

    /** Reads what is queued without waiting; true when anything was. */
    bool takeChanges();

    /** True when a change waits to be taken. */
    bool hasChanges() const;

    /** How deep into a bundle folders are watched, and how many folders in all. */
    static constexpr int maxBundleDepth = 3, maxWatches = 256;

private:
    /** Watches the folder, then the folders inside it: one made meanwhile is seen either way. */
    void addBundle (std::map<std::string, int>& now, const std::string& folder, int depth) const;
    static void add (int fd, std::map<std::string, int>& now, const std::string& path);

    int fd = -1;
    std::map<std::string, int> watches;   // path -> watch descriptor

    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;
};
