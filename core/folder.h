#pragma once

#include "core/fbx_string.h"

namespace orvan {

namespace platform {
struct FolderScan;
}  // namespace platform

/// Lists the entries of one folder, one current entry at a time, "." and
/// ".." included, in the order the system gives them.
class FbxFolder {
public:
    FbxFolder();
    ~FbxFolder();
    FbxFolder(const FbxFolder&) = delete;
    FbxFolder& operator=(const FbxFolder&) = delete;

    /// Starts a listing of `path`, which may end with a name pattern ('*'
    /// and '?'; "/*.*" is added when the text holds no '*'). True when a
    /// first entry was found; it is then the current entry.
    [[nodiscard]] bool Open(const char* path);
    /// Moves to the next entry; false when there is none.
    bool Next();
    /// The current entry is a folder (a symbolic link to a folder counts).
    bool IsFolder() const;
    FbxString GetEntryName() const;
    /// The current entry's name behind its last '.', or the empty text; the
    /// text stays valid until the next call on this folder.
    const char* GetEntryExtension();
    void Close();
    bool IsOpen() const { return mOpen; }

private:
    bool ReadEntry();

    platform::FolderScan* mScan;
    FbxString mName;
    FbxString mExtension;
    bool mIsFolder;
    bool mOpen;
};

}  // namespace orvan
