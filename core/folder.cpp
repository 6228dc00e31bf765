/*
 * Lists a folder through the platform scan in mScan, which Open starts and Close ends. Open splits
 * its text into folder and name pattern and reads the first entry at once, so an open object has a
 * current entry, which Next replaces. While mOpen is false the accessors give empty values.
 */
#include "core/folder.h"

#include "core/path.h"
#include "core/platform/posix_path.h"

namespace orvan {

FbxFolder::FbxFolder() : mScan(nullptr), mIsFolder(false), mOpen(false) {}

FbxFolder::~FbxFolder() { Close(); }

bool FbxFolder::Open(const char* path) {
    Close();
    if (!path) return false;
    FbxString text(path);
    if (text.FindChar('*') < 0) text += "/*.*";

    const FbxString folderText = FbxPathGetDirectory(text);
    const FbxString pattern = FbxPathGetFileName(text, true);
    FbxString folder;
    if (folderText.IsEmpty()) {
        // "/*.*" lists the root; a bare pattern lists the current folder.
        if (text[0] == '/' || text[0] == '\\') folder = "/";
    } else {
        folder = FbxPathClean(folderText);
        // An absolute folder that climbs above its root names nothing.
        if (folder.IsEmpty() && !FbxPathIsRelative(folderText)) return false;
    }
    mScan = platform::FolderScanOpen(folder, pattern);
    if (!mScan) return false;
    // ReadEntry is called directly because Next refuses while mOpen is still false.
    if (!ReadEntry()) {
        Close();
        return false;
    }
    mOpen = true;
    return true;
}

// The members change only after a successful read, so the last entry stays current when Next
// returns false.
bool FbxFolder::ReadEntry() {
    const char* name = nullptr;
    bool isFolder = false;
    if (!platform::FolderScanNext(mScan, &name, &isFolder)) return false;
    mName = name;
    mIsFolder = isFolder;
    return true;
}

bool FbxFolder::Next() { return mOpen && ReadEntry(); }

bool FbxFolder::IsFolder() const { return mOpen && mIsFolder; }

FbxString FbxFolder::GetEntryName() const { return mOpen ? mName : FbxString(); }

const char* FbxFolder::GetEntryExtension() {
    const int dot = mOpen ? mName.ReverseFindChar('.') : -1;
    // Kept in a member because the returned pointer must outlive this call; "a.tar.gz" gives "gz".
    mExtension = dot < 0 ? FbxString() : mName.MidToEnd(dot + 1);
    return mExtension.Buffer();
}

void FbxFolder::Close() {
    platform::FolderScanClose(mScan);
    mScan = nullptr;
    mName.Clear();
    mIsFolder = false;
    mOpen = false;
}

}  // namespace orvan
