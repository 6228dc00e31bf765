#pragma once

#include "core/fbx_string.h"

namespace orvan {

class FbxFile;

/// The way every writer creates a file on disk, so that a failed save never
/// costs the previous file: the bytes go to a temporary file beside the
/// target, which takes the target's name in one step only when the caller
/// commits, once the whole output is known to be good (written, no error,
/// closed). An output not committed is abandoned, also by the destructor, and
/// the target is then as it was. One output serves one target at a time.
class FbxSafeOutput {
public:
    FbxSafeOutput() = default;
    /// Abandons a temporary that was never committed.
    ~FbxSafeOutput();
    FbxSafeOutput(const FbxSafeOutput&) = delete;
    FbxSafeOutput& operator=(const FbxSafeOutput&) = delete;

    /// Opens `file` (closed) on a new file in the folder of `target`, under a
    /// name with random characters from the system's source, created
    /// exclusively, never through a link, with the access any new file gets
    /// (0666 less the umask). An earlier temporary still pending is abandoned
    /// first. False, with nothing created and `file` still closed, when the
    /// file cannot be made (a missing folder, a path under a regular file,
    /// a target that is a folder, no memory).
    [[nodiscard]] bool Open(FbxFile& file, const char* target);
    /// True from a good Open until Commit or Abandon.
    bool IsPending() const { return !mTemporary.IsEmpty(); }
    /// The target of the pending output; empty when none is pending.
    const FbxString& GetTarget() const { return mTarget; }
    /// Once the file is closed: the temporary replaces the target in one
    /// step, the old file never removed first. False when nothing is pending
    /// or the rename fails; the temporary is removed then and the target is
    /// as it was.
    [[nodiscard]] bool Commit();
    /// Removes the temporary; the target is untouched.
    void Abandon();

private:
    FbxString mTarget;
    FbxString mTemporary;
};

}  // namespace orvan
