/*
 * Collects problem reports for a manager, passes them to overridable presentation methods and
 * writes them as log lines. An entry is a kind of problem; adding a detail marks its entry
 * non-empty and records an occurrence that points to it. Initialize sets up the log and the
 * standard entries, and output and logging are refused before it has first finished and again
 * after Close. The notification owns its entries, occurrences and log sink, while a filtered list
 * holds copies of its own. The manager is reached through one global hook table, which has to be
 * filled before CreateForManager can succeed.
 */
#include "scene/user_notification.h"

#include "core/alloc.h"
#include "core/path.h"
#include "core/platform/posix_log.h"
#include "core/text_conversion.h"
#include "object/object.h"
#include "scene/log_sinks.h"
#include "scene/message.h"

namespace orvan {
namespace {

// Shared by the whole process. It starts with null pointers, so CreateForManager returns null
// until hooks are stored.
FbxUserNotificationManagerHooks gManagerHooks{};

// A partly filled table counts as not set. Initialize tests mGetMessageEmitter by itself, because
// a notification can also be constructed directly.
bool HooksSet() {
    return gManagerHooks.mGetMessageEmitter && gManagerHooks.mGetUserNotification &&
           gManagerHooks.mSetUserNotification;
}

/// Log file names stay inside the log folder: no separator, no "." or "..".
bool IsBareFileName(const FbxString& name) {
    // An empty name is refused as well, so it gives a notification without a log file. Both kinds
    // of slash count on every platform: "scene.log" passes, "a/b.log" does not.
    if (name.IsEmpty() || name == "." || name == "..") return false;
    return name.FindOneOf("/\\") < 0;
}

/// The level tags of log lines, seven characters each.
const char* LevelTag(int level) {
    // The gravest bit wins when several are set: level 3 gives ERROR. A level with none of the
    // three bits, such as 0, is tagged ERROR too.
    if (level & FbxUserNotificationEntry::kError) return "ERROR  ";
    if (level & FbxUserNotificationEntry::kWarning) return "WARNING";
    if (level & FbxUserNotificationEntry::kInformation) return "INFO   ";
    return "ERROR  ";
}

// Registration follows table order, which differs from the identifiers at the end: GetEntryAt(6)
// gives identifier 7 and GetEntryAt(7) gives identifier 6. Use GetEntry when the identifier is
// what matters.
const struct {
    int mId;
    const char* mSummary;
    const char* mDescription;
    int mLevel;
} kStandardEntries[] = {
    {0, "BindPose - Invalid BindPose", "This object is not a BindPose.", 1},
    {1, "BindPose - Invalid Argument", "The pRoot pointer is NULL.", 1},
    {2, "BindPose - Incomplete BindPose [nodes parents]",
     "The following parent and/or ancestor node(s) is/are not part of the BindPose definition.", 2},
    {3, "BindPose - Incomplete BindPose [link nodes]",
     "The following Link node(s) is/are not part of the BindPose definition.", 2},
    {4, "BindPose - Incomplete BindPose [link nodes parents]",
     "The following parent and/or ancestor node of the Link(s) is/are not part of the BindPose definition.", 2},
    {5, "BindPose - Mismatched Matrices",
     "The relative matrix of the following link(s) do not match the one stored in the BindPose definition.", 2},
    {7, "Reading or writing file.", "While reading or writing a file the following notifications have been raised.",
     2},
    {6, "Embed Media:",
     "The following texture(s) will not be embedded in your scene, as the plug-in cannot locate them:", 2},
};

}  // namespace

void FbxUserNotificationSetManagerHooks(const FbxUserNotificationManagerHooks* hooks) {
    // Copied by value, so the caller's struct need not outlive the call.
    gManagerHooks = hooks ? *hooks : FbxUserNotificationManagerHooks{};
}

FbxUserNotificationEntry::FbxUserNotificationEntry(int level, const char* summary, const char* description,
                                                   const char* detail, bool isEmpty)
    : mIsEmpty(isEmpty), mLevel(level), mSummary(summary), mDescription(description) {
    if (detail && *detail) AddDetail(detail);
}

// Detail texts are duplicated, since each entry deletes its own strings. The empty flag is copied
// even when the details are left out, so such a copy of a non-empty entry can still be logged.
FbxUserNotificationEntry::FbxUserNotificationEntry(const FbxUserNotificationEntry& other, bool leaveDetailsOut)
    : mIsEmpty(other.mIsEmpty), mLevel(other.mLevel), mSummary(other.mSummary), mDescription(other.mDescription) {
    if (leaveDetailsOut) return;
    for (int i = 0; i < other.GetDetailsCount(); ++i) AddDetail(*other.mDetails[i]);
}

FbxUserNotificationEntry::~FbxUserNotificationEntry() { mDetails.DeleteAndClear(); }

const FbxString* FbxUserNotificationEntry::GetDetail(int index) const {
    return index >= 0 && index < mDetails.GetCount() ? mDetails[index] : nullptr;
}

int FbxUserNotificationEntry::FindDetail(const char* text) const {
    for (int i = 0; i < mDetails.GetCount(); ++i)
        if (*mDetails[i] == text) return i;
    return -1;
}

int FbxUserNotificationEntry::AddDetail(const char* text) {
    FbxString* copy = FbxConstructNew<FbxString>(text);
    if (!copy) return -1;
    const int index = mDetails.Add(copy);
    // The array owns the string only once Add has succeeded.
    if (index < 0) FbxDestroyAndFree(copy);
    return index;
}

FbxUserNotificationFilteredList::FbxUserNotificationFilteredList(FbxUserNotification* notification, int levelMask,
                                                                 int kind, bool leaveDetailsOut)
    : mPosition(-1), mLevelMask(levelMask), mLeaveDetailsOut(leaveDetailsOut), mKind(kind) {
    // Called here by name: the build belongs to this class even when a
    // derived list replaces it later.
    FbxUserNotificationFilteredList::BuildFilteredList(notification);
}

FbxUserNotificationFilteredList::~FbxUserNotificationFilteredList() { DestroyCopies(); }

void FbxUserNotificationFilteredList::DestroyCopies() {
    mEntries.DeleteAndClear();
    mPosition = -1;
}

// Returns how many items were examined, not copied: ten entries of which two match give 10, while
// GetCount gives 2. A notification that is not initialised reports -1 items, so the loops do not
// run and the list is empty. A kind other than 0 or 1 also gives an empty list.
int FbxUserNotificationFilteredList::BuildFilteredList(FbxUserNotification* notification) {
    DestroyCopies();
    if (!notification) return 0;
    int looked = 0;
    if (mKind == 0) {
        for (int i = 0; i < notification->GetNbEntries(); ++i, ++looked) {
            const FbxUserNotificationEntry* entry = notification->GetEntryAt(i);
            if (!entry || !(entry->GetLevel() & mLevelMask) || entry->IsEmpty()) continue;
            auto* copy = FbxConstructNew<FbxUserNotificationEntry>(*entry, mLeaveDetailsOut);
            if (copy && mEntries.Add(copy) < 0) FbxDestroyAndFree(copy);
        }
    } else if (mKind == 1) {
        for (int i = 0; i < notification->GetNbDetails(); ++i, ++looked) {
            FbxUserNotificationEntry* entry = nullptr;
            const int detailIndex = notification->GetDetail(i, entry);
            if (!entry || !(entry->GetLevel() & mLevelMask) || entry->IsEmpty()) continue;
            const FbxString* detail = entry->GetDetail(detailIndex);
            // Each occurrence becomes an entry of its own with at most one detail text, so an
            // entry with three occurrences appears three times. mLeaveDetailsOut plays no part in
            // this kind.
            auto* copy = FbxConstructNew<FbxUserNotificationEntry>(
                entry->GetLevel(), entry->GetSummary().Buffer(), entry->GetDescription().Buffer(),
                detail ? detail->Buffer() : nullptr, false);
            if (copy && mEntries.Add(copy) < 0) FbxDestroyAndFree(copy);
        }
    }
    return looked;
}

FbxUserNotificationEntry* FbxUserNotificationFilteredList::GetFirst() {
    if (mEntries.GetCount() == 0) {
        mPosition = -1;
        return nullptr;
    }
    mPosition = 0;
    return mEntries[0];
}

// At the last copy the position stays put. With three copies, GetNext at position 2 returns null,
// and a following GetPrevious returns the copy at position 1.
FbxUserNotificationEntry* FbxUserNotificationFilteredList::GetNext() {
    if (mPosition < 0 || mPosition + 1 >= mEntries.GetCount()) return nullptr;
    return mEntries[++mPosition];
}

FbxUserNotificationEntry* FbxUserNotificationFilteredList::GetPrevious() {
    if (mPosition < 0) return nullptr;
    // Stepping back from position 0 leaves -1, after which GetNext also returns null until
    // GetFirst is called.
    if (--mPosition < 0) return nullptr;
    return mEntries[mPosition];
}

FbxUserNotification* FbxUserNotification::CreateForManager(FbxManager* manager, const char* logFileName,
                                                           const char* openingText) {
    if (!manager || !HooksSet()) return nullptr;
    // An existing notification is returned as it is; the file name and opening text given here are
    // then ignored.
    if (FbxUserNotification* existing = gManagerHooks.mGetUserNotification(manager)) return existing;
    FbxUserNotification* notification = FbxConstructNew<FbxUserNotification>(manager, logFileName, openingText);
    if (!notification) return nullptr;
    // Virtual calls made in a constructor do not reach a derived class, so Initialize is a
    // separate call that has to follow construction.
    notification->Initialize();
    gManagerHooks.mSetUserNotification(manager, notification);
    return notification;
}

void FbxUserNotification::DestroyForManager(FbxManager* manager) {
    if (!manager || !HooksSet()) return;
    FbxUserNotification* notification = gManagerHooks.mGetUserNotification(manager);
    if (!notification) return;
    // Closing before destruction lets OnClose and OnCloseEnd reach a derived class; from the base
    // destructor the base versions would run.
    notification->Close();
    FbxDestroyAndFree(notification);
    gManagerHooks.mSetUserNotification(manager, nullptr);
}

FbxUserNotification::FbxUserNotification(FbxManager* manager, const char* logFileName, const char* openingText)
    : mLogFileName(logFileName),
      mLog(nullptr),
      mLogSink(nullptr),
      mEmitter(nullptr),
      mInitialized(false),
      mOpeningText(openingText),
      mClosed(false),
      mEntriesById(20),
      mManager(manager) {}

// Close does nothing on a notification that was never initialised, yet AddEntry may already have
// stored entries in it, so the members are released again here.
FbxUserNotification::~FbxUserNotification() {
    Close();
    ReleaseLog();
    DestroyDetails();
    DestroyEntries();
}

void FbxUserNotification::GetLogFileFolder(FbxString& folder) {
    // The shared folder for temporary files is open to every user: the log
    // goes into a folder of this user's own, created private or refused.
    char name[48];
    // User 1000 gets "orvan-fbx-1000". The prefix takes 10 characters and a 32-bit number at most
    // 10 digits, so 48 bytes leave room.
    FormatString(name, sizeof(name), "orvan-fbx-%u", static_cast<unsigned>(platform::CurrentUserId()));
    const FbxString path = FbxPathJoin(FbxPathGetTempFolder(), name, true);
    // The empty string tells Initialize to go without a log file.
    folder = platform::FolderCreatePrivate(path) ? path : FbxString();
}

void FbxUserNotification::ReleaseLog() {
    if (mLogSink) {
        // The sink has to leave the emitter before it is destroyed, or the emitter would be left
        // with a dangling pointer.
        if (mEmitter) mEmitter->RemoveSink(mLogSink);
        FbxDestroyAndFree(mLogSink);
        mLogSink = nullptr;
    }
    mEmitter = nullptr;
    FbxDestroyAndFree(mLog);
    mLog = nullptr;
}

// Occurrences come from FbxMalloc, hence FbxFree instead of deletion. They point to entries
// without owning them, and the detail texts stay with the entries.
void FbxUserNotification::DestroyDetails() {
    for (int i = 0; i < mDetails.GetCount(); ++i) FbxFree(mDetails[i]);
    mDetails.Clear();
}

void FbxUserNotification::DestroyEntries() {
    mEntries.DeleteAndClear();
    // The map holds the same pointers as the array without owning them, so both are emptied
    // together.
    mEntriesById.Clear();
}

void FbxUserNotification::Initialize() {
    // A second initialisation starts afresh rather than leaving the first
    // log text and file attached.
    ReleaseLog();
    mLog = FbxConstructNew<FbxString>();
    FbxString folder;
    GetLogFileFolder(folder);
    if (IsBareFileName(mLogFileName) && !folder.IsEmpty()) {
        mLogSink = FbxConstructNew<FbxLogFileSink>();
        if (mLogSink) {
            const FbxString path = FbxPathJoin(folder, mLogFileName, true);
            FbxPathCreateFolderTree(FbxPathGetDirectory(path));
            // A log file that cannot be opened leaves the messages to the emitter.
            (void)mLogSink->Open(path, false);
            FbxMessageEmitter* emitter =
                gManagerHooks.mGetMessageEmitter && mManager ? gManagerHooks.mGetMessageEmitter(mManager) : nullptr;
            // mEmitter is set only once the sink is attached. Otherwise it stays null, and log
            // lines gather in mLog alone unless SetEmitter supplies an emitter. A sink that was
            // not attached is kept for ReleaseLog to destroy.
            if (emitter && emitter->AddSink(mLogSink)) {
                mEmitter = emitter;
                // Emitted after the sink is attached, so that the opening text can reach the file
                // too.
                mEmitter->Emit(FbxLogMsg::CreateInfo(mOpeningText, ""));
            }
        }
    }
    DestroyDetails();
    DestroyEntries();
    for (const auto& entry : kStandardEntries) AddEntry(entry.mId, entry.mSummary, entry.mDescription, entry.mLevel);
    // On a first initialisation mInitialized is still false during these two calls: AddEntry works
    // in an override, but Output, Log and GetEntry refuse.
    OnOpen();
    OnOpenEnd();
    mInitialized = true;
}

void FbxUserNotification::Close() {
    if (!mInitialized) return;
    // Entries, occurrences and the log still exist here and mInitialized is still true, so an
    // override can output what was gathered.
    OnClose();
    OnCloseEnd();
    DestroyDetails();
    DestroyEntries();
    // The sink is destroyed even when it never reached an emitter, so its
    // file is always closed.
    ReleaseLog();
    mClosed = GetCloseFlag();
    mInitialized = false;
}

int FbxUserNotification::AddEntry(int id, const char* summary, const char* description, int level) {
    // The identifier is sign-extended to pointer width, and GetEntry converts it the same way, so
    // a negative one can be registered and found, although AddDetail refuses it.
    const uintptr_t key = static_cast<uintptr_t>(static_cast<intptr_t>(id));
    int index = -1;
    mEntriesById.Find(key, &index);
    if (index >= 0) return id;
    auto* entry = FbxConstructNew<FbxUserNotificationEntry>(level, summary, description, nullptr, true);
    if (!entry) return id;
    if (mEntries.Add(entry) < 0) {
        FbxDestroyAndFree(entry);
        return id;
    }
    // Array and map have to agree. If the map cannot take the key, the entry just appended, which
    // is the last one, is removed and destroyed.
    if (!mEntriesById.Add(key, reinterpret_cast<uintptr_t>(entry))) FbxDestroyAndFree(mEntries.RemoveLast());
    return id;
}

int FbxUserNotification::AddDetail(int id, const char* text) {
    if (id < 0) return -1;
    auto* entry = reinterpret_cast<FbxUserNotificationEntry*>(mEntriesById.Find(static_cast<uintptr_t>(id)));
    if (!entry) return -1;
    // Cleared even when there is no text, so AddDetail(id) alone is enough to make an entry
    // loggable.
    entry->SetIsEmpty(false);
    int detailIndex = -1;
    // A repeated text is not stored again, and its occurrence gets index -1. Adding "armA" twice
    // to a fresh entry records two occurrences, with detail indexes 0 and -1.
    if (text && *text && entry->FindDetail(text) < 0) detailIndex = entry->AddDetail(text);
    auto* detail = static_cast<FbxUserNotificationDetail*>(FbxMalloc(sizeof(FbxUserNotificationDetail)));
    if (!detail) return -1;
    detail->mEntry = entry;
    detail->mDetailIndex = detailIndex;
    const int position = mDetails.Add(detail);
    if (position < 0) FbxFree(detail);
    return position;
}

// A null object still counts as an occurrence, one without a detail text.
int FbxUserNotification::AddDetail(int id, const FbxObject* object) {
    return AddDetail(id, object ? object->GetName() : "");
}

int FbxUserNotification::GetNbEntries() const { return mInitialized ? mEntries.GetCount() : -1; }

FbxUserNotificationEntry* FbxUserNotification::GetEntry(int id) const {
    if (!mInitialized) return nullptr;
    auto& byId = const_cast<FbxPointerMap&>(mEntriesById);
    return reinterpret_cast<FbxUserNotificationEntry*>(byId.Find(static_cast<uintptr_t>(static_cast<intptr_t>(id))));
}

FbxUserNotificationEntry* FbxUserNotification::GetEntryAt(int index) const {
    if (!mInitialized || index < 0 || index >= mEntries.GetCount()) return nullptr;
    return mEntries[index];
}

int FbxUserNotification::GetNbDetails() const { return mInitialized ? mDetails.GetCount() : -1; }

int FbxUserNotification::GetDetail(int index, FbxUserNotificationEntry*& entry) const {
    entry = nullptr;
    if (!mInitialized) return 0;
    if (index < 0 || index >= mDetails.GetCount()) return -2;
    entry = mDetails[index]->mEntry;
    return mDetails[index]->mDetailIndex;
}

// Entries keep their detail texts and stay non-empty, so they can still be logged. A text they
// already hold gives index -1 when it is added again.
void FbxUserNotification::ClearDetails() { DestroyDetails(); }

bool FbxUserNotification::PresentEntry(bool, const FbxUserNotificationEntry*, int) { return true; }

bool FbxUserNotification::PresentDetails(bool enabled, FbxArray<FbxUserNotificationDetail*>& details) {
    if (!enabled) return true;
    bool result = true;
    // The call stands before && so that one failure does not keep later occurrences from being
    // presented; a single false still makes the whole result false. PresentEntries works the same
    // way.
    for (int i = 0; i < details.GetCount(); ++i)
        result = PresentEntry(enabled, details[i]->mEntry, details[i]->mDetailIndex) && result;
    return result;
}

bool FbxUserNotification::PresentEntries(bool enabled, FbxArray<FbxUserNotificationEntry*>& entries) {
    if (!enabled) return true;
    bool result = true;
    for (int i = 0; i < entries.GetCount(); ++i) result = PresentEntry(enabled, entries[i], -1) && result;
    return result;
}

bool FbxUserNotification::Output(int kind, int index, bool logSuppressed) {
    if (!mInitialized || (kind != 0 && kind != 1) || index < -1) return false;
    bool result;
    if (kind == 1) {
        if (index == -1) {
            result = PresentDetails(true, mDetails);
        } else {
            if (index >= mDetails.GetCount()) return false;
            const FbxUserNotificationDetail* detail = mDetails[index];
            // Index -1 passes this test even when the entry has no details, and presents the entry
            // as a whole.
            result = detail->mDetailIndex < detail->mEntry->GetDetailsCount() &&
                     PresentEntry(true, detail->mEntry, detail->mDetailIndex);
        }
    } else {
        if (index == -1) {
            result = PresentEntries(true, mEntries);
        } else {
            if (index >= mEntries.GetCount()) return false;
            result = PresentEntry(true, mEntries[index], -1);
        }
    }
    // Logging does not depend on whether presentation succeeded.
    if (!logSuppressed) Log(kind, index);
    return result;
}

bool FbxUserNotification::OutputById(int id, int kind, bool logSuppressed) {
    if (!mInitialized || (kind != 0 && kind != 1)) return false;
    const FbxUserNotificationEntry* entry = GetEntry(id);
    if (!entry) return false;
    bool result = false;
    if (kind == 0) {
        result = PresentEntry(true, entry, -1);
    } else {
        // Each matching occurrence is presented, but the result is the answer for the last one,
        // and false when none matches.
        for (int i = 0; i < mDetails.GetCount(); ++i) {
            const FbxUserNotificationDetail* detail = mDetails[i];
            if (detail->mEntry == entry && detail->mDetailIndex < entry->GetDetailsCount())
                result = PresentEntry(true, entry, detail->mDetailIndex);
        }
    }
    // Written once for either kind, with the entry's detail texts on one line.
    if (!logSuppressed) LogEntry(entry, -1);
    return result;
}

bool FbxUserNotification::OutputEntry(const char* summary, const char* description, int level, bool logSuppressed) {
    if (!mInitialized) return false;
    // Lives on the stack and is not registered. The final false marks it non-empty; otherwise
    // LogEntry would skip it.
    const FbxUserNotificationEntry entry(level, summary, description, nullptr, false);
    const bool result = PresentEntry(true, &entry, -1);
    if (!logSuppressed) LogEntry(&entry, -1);
    return result;
}

bool FbxUserNotification::OutputList(FbxUserNotificationFilteredList& list, bool logSuppressed) {
    bool result = false;
    for (const FbxUserNotificationEntry* entry = list.GetFirst(); entry; entry = list.GetNext()) {
        // One success is enough here, unlike in PresentEntries. The call stands before || so that
        // no copy is skipped after a success.
        result = PresentEntry(true, entry, -1) || result;
        if (!logSuppressed) LogEntry(entry, -1);
    }
    list.mPosition = -1;
    return result;
}

void FbxUserNotification::Log(int kind, int index) {
    if (!mInitialized || (kind != 0 && kind != 1) || index < -1) return;
    if (kind == 0) {
        if (index == -1) {
            for (int i = 0; i < mEntries.GetCount(); ++i) LogEntry(mEntries[i], -1);
        } else if (index < mEntries.GetCount()) {
            LogEntry(mEntries[index], -1);
        }
        return;
    }
    const int first = index == -1 ? 0 : index;
    // A single index gives the range index to index + 1, or an empty one when out of range: with 3
    // occurrences, index 1 gives 1 to 2 and index 5 gives 5 to 5.
    const int end = index == -1 ? mDetails.GetCount() : (index < mDetails.GetCount() ? index + 1 : index);
    for (int i = first; i < end; ++i) {
        const FbxUserNotificationDetail* detail = mDetails[i];
        if (detail->mDetailIndex < detail->mEntry->GetDetailsCount()) LogEntry(detail->mEntry, detail->mDetailIndex);
    }
}

int FbxUserNotification::LogEntry(const FbxUserNotificationEntry* entry, int detailIndex) {
    // Without mLog nothing is written, not even to the emitter.
    if (!mInitialized || !mLog || !entry || entry->IsEmpty()) return 0;
    FbxString line("[");
    line += LevelTag(entry->GetLevel());
    line += "] ";
    line += entry->GetSummary();
    line += " - ";
    line += entry->GetDescription();
    if (entry->GetDetailsCount() > 0) {
        // For an entry with details "armA" and "armB", -1 ends the line with " armA armB" and 1
        // ends it with " armB". Another index out of range adds nothing.
        if (detailIndex == -1) {
            for (int i = 0; i < entry->GetDetailsCount(); ++i) {
                line += " ";
                line += *entry->GetDetail(i);
            }
        } else if (const FbxString* detail = entry->GetDetail(detailIndex)) {
            line += " ";
            line += *detail;
        }
    }
    *mLog += line;
    if (mEmitter) {
        const int level = entry->GetLevel();
        // The whole level is compared, not single bits, so a value other than exactly 2 or 4 goes
        // out as an error message.
        FbxLogMsg* message = level == FbxUserNotificationEntry::kWarning       ? FbxLogMsg::CreateWarning(line, "")
                             : level == FbxUserNotificationEntry::kInformation ? FbxLogMsg::CreateInfo(line, "")
                                                                               : FbxLogMsg::CreateError(line, "");
        mEmitter->Emit(message);
    }
    return 0;
}

}  // namespace orvan
