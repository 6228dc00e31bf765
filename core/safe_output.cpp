#include "core/safe_output.h"

#include <cstdio>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "core/platform/posix_file.h"

namespace orvan {
namespace {

constexpr int kNameAttempts = 8;
// Hidden on POSIX systems; the random part follows.
constexpr char kTemporaryPrefix[] = ".orvan-";

}  // namespace

FbxSafeOutput::~FbxSafeOutput() { Abandon(); }

bool FbxSafeOutput::Open(FbxFile& file, const char* target) {
    Abandon();
    if (!target || !*target || file.IsOpen() || FbxPathIsDirectory(target)) return false;
    // A name cut short by a failed allocation would name another file, in
    // another folder: nothing is created then.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxString wanted(target);
    const FbxString folder = FbxPathGetDirectory(target);
    // Without a folder the target is in the current one; the temporary must
    // be too, for the rename to stay on one volume.
    const char* where = folder.IsEmpty() ? "." : folder.Buffer();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const FbxString temporary = FbxPathGetTempFileName(where, kTemporaryPrefix);
        if (temporary.IsEmpty() || FbxAllocationFailureCount() != failures) return false;
        bool taken = false;
        std::FILE* created = platform::FileCreateExclusive(temporary, &taken, platform::NewFileAccess::eDefault);
        if (!created) {
            if (taken) continue;
            return false;
        }
        if (!file.OpenCreated(created, temporary)) {
            platform::FileRemove(temporary);
            return false;
        }
        mTarget = wanted;
        mTemporary = temporary;
        // Names lost to a failed allocation could not be committed or
        // removed again.
        if (FbxAllocationFailureCount() != failures) {
            file.Close();
            platform::FileRemove(temporary);
            mTarget.Clear();
            mTemporary.Clear();
            return false;
        }
        return true;
    }
    return false;
}

bool FbxSafeOutput::Commit() {
    if (!IsPending()) return false;
    const bool renamed = platform::FileRename(mTemporary, mTarget);
    if (!renamed) platform::FileRemove(mTemporary);
    mTarget.Clear();
    mTemporary.Clear();
    return renamed;
}

void FbxSafeOutput::Abandon() {
    if (IsPending()) platform::FileRemove(mTemporary);
    mTarget.Clear();
    mTemporary.Clear();
}

}  // namespace orvan
