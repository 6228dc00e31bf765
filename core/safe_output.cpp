#include "core/safe_output.h"

#include <cstdio>

#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_fs.h"
#include "core/process_static.h"

namespace orvan {
namespace {

constexpr int kNameAttempts = 8;
// Hidden on POSIX systems; the random part follows.
constexpr char kTemporaryPrefix[] = ".orvan-";

// The folder a temporary beside `target` goes in: without a folder the
// target is in the current one, and the rename must stay on one volume.
FbxString TemporaryFolderFor(const char* target) {
    const FbxString folder = FbxPathGetDirectory(target);
    return folder.IsEmpty() ? FbxString(".") : folder;
}

const FbxString& SafeOutputNoTarget() {
    static FbxProcessStatic<FbxString> empty;
    return empty.Get();
}

}  // namespace

FbxSafeOutput::~FbxSafeOutput() { Abandon(); }

bool FbxSafeOutput::IsPendingTarget(const char* target) const {
    if (!target) return false;
    for (int i = 0; i < mFiles.GetCount(); ++i)
        if (mFiles[i]->target == target) return true;
    return false;
}

const FbxString& FbxSafeOutput::GetTarget() const {
    return IsPending() ? mFiles[0]->target : SafeOutputNoTarget();
}

void FbxSafeOutput::Drop(int index) {
    FbxDestroyAndFree(mFiles.RemoveAt(index));
}

bool FbxSafeOutput::Open(FbxFile& file, const char* target) {
    mRefused = false;
    if (!target || !*target || file.IsOpen()) return false;
    Abandon(target);
    // What is at the name now decides: nothing, or a link, is replaced by a
    // new file; a regular file too, which lends it its access; anything else,
    // or a file the process may not write, is not the save's to replace.
    FbxFileStatus existing;
    bool replacesFile = false;
    if (platform::FileQueryNoFollow(target, &existing) && existing.kind != FbxFileKind::kLink) {
        if (existing.kind != FbxFileKind::kRegular || !platform::FileProbeAccess(target).writable) {
            mRefused = true;
            return false;
        }
        replacesFile = true;
    }
    // A name cut short by a failed allocation would name another file, in
    // another folder: nothing is created then. The record is made first, so
    // that a file once created is always known.
    const uint64_t failures = FbxAllocationFailureCount();
    Entry* entry = mFiles.Reserve(mFiles.GetCount() + 1) ? FbxConstructNew<Entry>() : nullptr;
    if (entry) entry->target = target;
    const FbxString folder = TemporaryFolderFor(target);
    if (!entry || FbxAllocationFailureCount() != failures) {
        FbxDestroyAndFree(entry);
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        entry->temporary = FbxPathGetTempFileName(folder, kTemporaryPrefix);
        if (entry->temporary.IsEmpty() || FbxAllocationFailureCount() != failures) break;
        bool taken = false;
        std::FILE* created =
            platform::FileCreateExclusive(entry->temporary, &taken, platform::NewFileAccess::eDefault);
        if (!created) {
            if (taken) continue;
            break;
        }
        if (replacesFile && !platform::FileAdoptAccess(created, target)) {
            std::fclose(created);
            platform::FileRemove(entry->temporary);
            break;
        }
        // OpenCreated closes the file when it fails.
        if (!file.OpenCreated(created, entry->temporary)) {
            platform::FileRemove(entry->temporary);
            break;
        }
        // Names lost to a failed allocation could not be committed or
        // removed again.
        if (FbxAllocationFailureCount() != failures) {
            file.Close();
            platform::FileRemove(entry->temporary);
            break;
        }
        (void)mFiles.Add(entry);  // room was reserved
        return true;
    }
    FbxDestroyAndFree(entry);
    return false;
}

bool FbxSafeOutput::CreateFolders(const char* folder) {
    if (!folder || !*folder) return true;
    const uint64_t failures = FbxAllocationFailureCount();
    // The missing folders, deepest first, found by walking up to one that is
    // there; each is made with an absolute path, never by changing the
    // current folder, which the host's other threads share.
    FbxArray<FbxString*> missing;
    FbxString current = FbxPathGetFullPath(folder);
    bool ok = !current.IsEmpty();
    while (ok && !platform::FileQuery(current, nullptr)) {
        FbxString* copy = missing.Reserve(missing.GetCount() + 1) ? FbxConstructNew<FbxString>(current) : nullptr;
        if (!copy) {
            ok = false;
            break;
        }
        (void)missing.Add(copy);
        const FbxString parent = FbxPathGetDirectory(current);
        if (parent.IsEmpty() || parent.GetLen() >= current.GetLen()) break;
        current = parent;
    }
    ok = ok && FbxAllocationFailureCount() == failures && mFolders.Reserve(mFolders.GetCount() + missing.GetCount());
    for (int k = missing.GetCount() - 1; k >= 0; --k) {
        FbxString* path = missing[k];
        missing[k] = nullptr;
        const platform::FbxFsOutcome made = ok ? platform::FolderMake(*path) : platform::FbxFsOutcome::kFailed;
        if (made == platform::FbxFsOutcome::kDone) {
            (void)mFolders.Add(path);  // room was reserved
            continue;
        }
        // A folder that another hand made meanwhile is there all the same,
        // and not the save's.
        if (made != platform::FbxFsOutcome::kExists) ok = false;
        FbxDestroyAndFree(path);
    }
    return ok && FbxPathIsDirectory(folder);
}

bool FbxSafeOutput::Commit() {
    if (!IsPending()) return false;
    const int count = mFiles.GetCount();
    // Every file but the last replaced keeps a second name for the old file
    // it replaces, so that a later failed rename can give it back; names are
    // made before anything is renamed, and a save that cannot make them
    // changes nothing.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxArray<FbxString*> backups;
    FbxArray<bool> existed;
    bool ready = backups.Reserve(count) && existed.Reserve(count);
    for (int i = 0; ready && i < count; ++i) {
        const Entry& entry = *mFiles[i];
        FbxFileStatus status;
        const bool there = platform::FileQueryNoFollow(entry.target, &status);
        (void)existed.Add(there);
        FbxString* backup = nullptr;
        if (there && status.kind == FbxFileKind::kRegular && i + 1 < count) {
            const FbxString folder = TemporaryFolderFor(entry.target);
            for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
                const FbxString name = FbxPathGetTempFileName(folder, kTemporaryPrefix);
                if (name.IsEmpty() || FbxAllocationFailureCount() != failures) break;
                if (platform::FileLink(entry.target, name)) {
                    backup = FbxConstructNew<FbxString>(name);
                    // A copy of the name cut short could not remove it again.
                    if (!backup || FbxAllocationFailureCount() != failures) {
                        platform::FileRemove(name);
                        FbxDestroyAndFree(backup);
                        backup = nullptr;
                    }
                    break;
                }
                // Without a second name the old file cannot come back; the
                // save goes on, as it would on a system without such names.
                if (!platform::FileQueryNoFollow(name, nullptr)) break;
            }
        }
        (void)backups.Add(backup);
        ready = FbxAllocationFailureCount() == failures;
    }
    int renamed = 0;
    while (ready && renamed < count && platform::FileRename(mFiles[renamed]->temporary, mFiles[renamed]->target))
        ++renamed;
    const bool committed = ready && renamed == count;
    if (!committed) {
        for (int i = 0; i < renamed; ++i) {
            if (backups[i])
                (void)platform::FileRename(*backups[i], mFiles[i]->target);
            else if (!existed[i])
                platform::FileRemove(mFiles[i]->target);
        }
        for (int i = renamed; i < count; ++i) platform::FileRemove(mFiles[i]->temporary);
    }
    for (int i = 0; i < backups.GetCount(); ++i) {
        if (backups[i] && (committed || i >= renamed)) platform::FileRemove(*backups[i]);
        FbxDestroyAndFree(backups[i]);
    }
    while (IsPending()) Drop(mFiles.GetCount() - 1);
    if (committed) {
        // The folders now hold the save's files: they are the host's.
        for (int i = 0; i < mFolders.GetCount(); ++i) FbxDestroyAndFree(mFolders[i]);
        mFolders.Clear();
    } else {
        Abandon();
    }
    return committed;
}

void FbxSafeOutput::Abandon(const char* target) {
    for (int i = mFiles.GetCount() - 1; i >= 0; --i) {
        if (!target || mFiles[i]->target != target) continue;
        platform::FileRemove(mFiles[i]->temporary);
        Drop(i);
    }
}

void FbxSafeOutput::Abandon() {
    for (int i = mFiles.GetCount() - 1; i >= 0; --i) {
        platform::FileRemove(mFiles[i]->temporary);
        Drop(i);
    }
    // Deepest first; a folder something else has put a file in meanwhile
    // stays with it.
    for (int i = mFolders.GetCount() - 1; i >= 0; --i) {
        (void)platform::FolderRemove(*mFolders[i]);
        FbxDestroyAndFree(mFolders[i]);
    }
    mFolders.Clear();
}

}  // namespace orvan
