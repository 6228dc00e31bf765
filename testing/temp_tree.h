#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/path.h"

namespace orvan {
namespace testing {

/// A fresh folder under the temporary folder for one test, removed with
/// everything in it when the object goes. Paths given to it are relative
/// to the folder and use '/'.
class TempTree {
public:
    TempTree() : mRoot(FbxPathCreateUniqueFolder(nullptr, "orvantest.").Buffer()) {}
    ~TempTree() {
        if (!mRoot.empty()) FbxPathRemoveFolderTree(mRoot.c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    bool Ok() const { return !mRoot.empty(); }
    const std::string& Root() const { return mRoot; }
    std::string Path(const std::string& relative) const { return mRoot + "/" + relative; }

    /// Writes `content` to the file, making its folders; false when it cannot.
    bool Write(const std::string& relative, const std::string& content) const {
        const std::string path = Path(relative);
        FbxPathCreateFolderTree(FbxPathGetDirectory(path.c_str()));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
        return std::fclose(file) == 0 && ok;
    }

    /// The file's bytes; "<missing>" when it cannot be read. The path may use
    /// '\\' as the kit's relative paths do.
    static std::string ReadAbsolute(std::string path) {
        for (char& c : path)
            if (c == '\\') c = '/';
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return "<missing>";
        std::string content;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) content.append(buffer, got);
        std::fclose(file);
        return content;
    }
    std::string Read(const std::string& relative) const { return ReadAbsolute(Path(relative)); }

private:
    std::string mRoot;
};

}  // namespace testing
}  // namespace orvan
