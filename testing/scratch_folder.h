#pragma once

#if defined(_WIN32)
#include <filesystem>
#include <random>
#include <system_error>
#else
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/path.h"

namespace orvan {
namespace testing {

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The names of the entries directly in `folder`, sorted: what a failed save
/// must leave as it found it (no temporary beside the target).
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A fresh folder under the system's folder for temporary files (mkdtemp
/// under $TMPDIR, or /tmp when it is not set, as the kit's own temporary
/// files go; on Windows a random name in the user's temporary folder, with
/// '/' separators as the kit's own paths there have), removed with
/// everything in it (links removed, never followed) when the object goes away.
class ScratchFolder {
public:
#if defined(_WIN32)
    ScratchFolder() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::random_device seed;
        for (int attempt = 0; attempt < 16 && mPath.empty(); ++attempt) {
            const std::filesystem::path candidate = base / ("orvan_test_" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate, error)) mPath = candidate.generic_string();
        }
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
    }
#else
    ScratchFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_test_XXXXXX";
        if (mkdtemp(&pattern[0])) mPath = pattern;
    }
    ~ScratchFolder() {
        if (!mPath.empty()) nftw(mPath.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
#endif
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Ok() const { return !mPath.empty(); }
    const std::string& Path() const { return mPath; }
    std::string At(const std::string& relative) const { return mPath + "/" + relative; }
    /// FolderNames of the folder.
    std::vector<std::string> Names() const { return FolderNames(mPath); }

private:
#if !defined(_WIN32)
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
#endif

    std::string mPath;
};

/// Points the kit's folder for temporary files at `folder` while it lives,
/// and back at the system's after: what the kit keeps there (the user
/// notification's log folder) goes with the caller's scratch folder.
class ScopedKitTempFolder {
public:
    explicit ScopedKitTempFolder(const std::string& folder) { FbxPathSetTempFolder((folder + "/").c_str()); }
    ~ScopedKitTempFolder() { FbxPathSetTempFolder(nullptr); }
    ScopedKitTempFolder(const ScopedKitTempFolder&) = delete;
    ScopedKitTempFolder& operator=(const ScopedKitTempFolder&) = delete;
};

}  // namespace testing
}  // namespace orvan
