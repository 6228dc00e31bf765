#pragma once

#include <cstdio>
#include <string>

#include "core/path.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace testing {

/// A scratch folder with files written and read by paths relative to it
/// ('/' separators).
class ScratchTree : public ScratchFolder {
public:
    /// Writes `content` to the file, making its folders; false when it cannot.
    bool Write(const std::string& relative, const std::string& content) const {
        const std::string path = At(relative);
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
    std::string Read(const std::string& relative) const { return ReadAbsolute(At(relative)); }
};

}  // namespace testing
}  // namespace orvan
