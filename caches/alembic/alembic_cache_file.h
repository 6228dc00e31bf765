#pragma once

namespace orvan {

/// Reading Alembic archives needs an Alembic library, which this build does
/// not have: this stand-in opens nothing, so every Alembic branch of the
/// cache acts as a cache that is not open.
class FbxAlembicCacheFile {
public:
    /// What a cache reports when it is asked to open an archive.
    static constexpr const char* kUnavailableText = "Alembic support is not part of this build";

    explicit FbxAlembicCacheFile(bool keepTransforms) : mKeepTransforms(keepTransforms) {}
    virtual ~FbxAlembicCacheFile() = default;
    FbxAlembicCacheFile(const FbxAlembicCacheFile&) = delete;
    FbxAlembicCacheFile& operator=(const FbxAlembicCacheFile&) = delete;

    /// Always false: no archive can be read.
    bool Open(const char* path);
    bool IsOpen() const { return false; }
    bool KeepsTransforms() const { return mKeepTransforms; }

private:
    bool mKeepTransforms;
};

}  // namespace orvan
