#pragma once

#include <cstddef>

namespace orvan {
namespace platform {

/// A path as the operating system takes it: a copy of the kit's text with
/// every '\' turned into '/'. Short paths stay in the object; longer ones go
/// to a block from the allocation hooks. Get() is null for a null input or
/// when that block could not be had, and callers then fail.
class OsPath {
public:
    explicit OsPath(const char* path);
    ~OsPath();
    OsPath(const OsPath&) = delete;
    OsPath& operator=(const OsPath&) = delete;

    const char* Get() const { return mText; }

private:
    static constexpr size_t kInline = 256;
    char mInline[kInline];
    char* mText;
};

}  // namespace platform
}  // namespace orvan
