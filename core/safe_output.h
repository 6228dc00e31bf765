#pragma once

#include "core/fbx_array.h"
#include "core/fbx_string.h"

namespace orvan {

class FbxFile;

/// The way every writer creates its files on disk, so that a failed save
/// never costs the files that were there: the bytes of each file of a save go
/// to a temporary beside its target, and all of them take their targets'
/// names together, only when the caller commits, once the whole save is
/// known to be good (written, no error, closed). An output not committed is
/// abandoned, also by the destructor: every temporary goes, and so do the
/// folders the save made (only those), so the folder is then as it was.
///
/// A target keeps what it is: the new file gets the permission bits (and,
/// where the process may set them, the owner and group) of the regular file
/// it replaces. A target the process may not write, or one that exists and
/// is not a regular file (a folder, a device, a FIFO, a socket), is refused
/// before anything is made. A symbolic link at a target's name is replaced by
/// the new file, never written through; a hard-linked target becomes a new
/// file, the other names keeping the old bytes.
class FbxSafeOutput {
public:
    FbxSafeOutput() = default;
    /// Abandons what was never committed.
    ~FbxSafeOutput();
    FbxSafeOutput(const FbxSafeOutput&) = delete;
    FbxSafeOutput& operator=(const FbxSafeOutput&) = delete;

    /// Opens `file` (closed) on a new file in the folder of `target`, one
    /// more file of the pending save, under a name with random characters
    /// from the system's source, created exclusively, never through a link.
    /// A file of the same target still pending is abandoned first. False,
    /// with nothing created and `file` still closed, when the file cannot be
    /// made (a missing folder, a path under a regular file, no memory) or the
    /// target is refused (TargetRefused then tells).
    [[nodiscard]] bool Open(FbxFile& file, const char* target);
    /// Whether the last Open failed on its target: one the process may not
    /// write or that is not a regular file.
    bool TargetRefused() const { return mRefused; }
    /// Makes the missing folders of `folder`, each recorded as the save's
    /// own, so that an abandoned save removes them again (when they are
    /// empty by then). False when one could not be made; those made before
    /// stay recorded.
    bool CreateFolders(const char* folder);

    /// True from a good Open until Commit or Abandon.
    bool IsPending() const { return mFiles.GetCount() > 0; }
    /// Whether a file of `target` is pending.
    bool IsPendingTarget(const char* target) const;
    /// The target of the first pending file; empty when none is pending.
    const FbxString& GetTarget() const;
    /// Once every file is closed: each temporary replaces its target in one
    /// step, the old file never removed first. When one rename fails, those
    /// done before are taken back (the old file returns where the system
    /// keeps a second name for it, a new one goes), every temporary is
    /// removed, and false. The save's folders stay only on success.
    [[nodiscard]] bool Commit();
    /// Removes every temporary and the folders the save made; the targets
    /// are untouched.
    void Abandon();
    /// Removes the temporary of `target` alone; the other files of the save
    /// stay pending.
    void Abandon(const char* target);

private:
    struct Entry {
        FbxString target;
        FbxString temporary;
    };
    void Drop(int index);

    FbxArray<Entry*> mFiles;
    FbxArray<FbxString*> mFolders;
    bool mRefused = false;
};

}  // namespace orvan
