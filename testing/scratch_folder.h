#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace orvan {
namespace testing {

/// A fresh folder from mkdtemp under /tmp, removed with everything in it
/// (links removed, never followed) when the object goes away.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/orvan_test_XXXXXX";
        if (mkdtemp(pattern)) mPath = pattern;
    }
    ~ScratchFolder() {
        if (!mPath.empty()) nftw(mPath.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Ok() const { return !mPath.empty(); }
    const std::string& Path() const { return mPath; }
    std::string At(const std::string& relative) const { return mPath + "/" + relative; }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    std::string mPath;
};

}  // namespace testing
}  // namespace orvan
