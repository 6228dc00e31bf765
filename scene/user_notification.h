#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/pointer_map.h"

namespace orvan {

class FbxManager;
class FbxObject;
class FbxMessageEmitter;
class FbxLogFileSink;
class FbxUserNotification;

/// One kind of problem to show the user: a level, a summary, a description
/// and the detail texts of the places where it occurred. An entry with no
/// detail added since it was made is "empty": never logged nor listed.
class FbxUserNotificationEntry {
public:
    /// Level bits.
    static constexpr int kError = 1;
    static constexpr int kWarning = 2;
    static constexpr int kInformation = 4;
    static constexpr int kAll = 7;

    /// A non-empty `detail` becomes the first detail text.
    FbxUserNotificationEntry(int level, const char* summary, const char* description, const char* detail = nullptr,
                             bool isEmpty = false);
    /// Copies flag, level and texts, and the details unless `leaveDetailsOut`.
    FbxUserNotificationEntry(const FbxUserNotificationEntry& other, bool leaveDetailsOut = false);
    ~FbxUserNotificationEntry();
    FbxUserNotificationEntry& operator=(const FbxUserNotificationEntry&) = delete;

    bool IsEmpty() const { return mIsEmpty; }
    void SetIsEmpty(bool isEmpty) { mIsEmpty = isEmpty; }
    int GetLevel() const { return mLevel; }
    const FbxString& GetSummary() const { return mSummary; }
    const FbxString& GetDescription() const { return mDescription; }
    int GetDetailsCount() const { return mDetails.GetCount(); }
    /// Null for an index outside 0 .. count - 1.
    const FbxString* GetDetail(int index) const;
    /// The index of the detail text equal to `text`, or -1.
    int FindDetail(const char* text) const;
    /// Appends a copy of `text`; its index, or -1 when no memory is left.
    int AddDetail(const char* text);

private:
    bool mIsEmpty;
    int mLevel;
    FbxString mSummary;
    FbxString mDescription;
    FbxArray<FbxString*> mDetails;
};

/// One occurrence: an entry and the index of its detail text, or -1 for the
/// entry as a whole.
struct FbxUserNotificationDetail {
    FbxUserNotificationEntry* mEntry;
    int mDetailIndex;
};

/// A snapshot of a notification for a user-interface layer: owned copies of
/// the entries (kind 0) or of the occurrences (kind 1) whose level shares a
/// bit with the mask, with an iteration position.
class FbxUserNotificationFilteredList {
public:
    FbxUserNotificationFilteredList(FbxUserNotification* notification, int levelMask, int kind,
                                    bool leaveDetailsOut);
    virtual ~FbxUserNotificationFilteredList();
    FbxUserNotificationFilteredList(const FbxUserNotificationFilteredList&) = delete;
    FbxUserNotificationFilteredList& operator=(const FbxUserNotificationFilteredList&) = delete;

    /// Replaces the copies with fresh ones; the number of entries or
    /// occurrences looked at.
    virtual int BuildFilteredList(FbxUserNotification* notification);

    /// The first copy (starting iteration), or null when there is none.
    FbxUserNotificationEntry* GetFirst();
    /// The next copy; null at the last one or when not iterating.
    FbxUserNotificationEntry* GetNext();
    /// The previous copy; from the first one, iteration ends and null comes back.
    FbxUserNotificationEntry* GetPrevious();
    int GetCount() const { return mEntries.GetCount(); }

private:
    friend class FbxUserNotification;

    void DestroyCopies();

    int mPosition;
    int mLevelMask;
    bool mLeaveDetailsOut;
    int mKind;
    FbxArray<FbxUserNotificationEntry*> mEntries;
};

/// What the notification needs of its manager: the manager's message emitter
/// (made on first request) and its one notification slot. The manager fills
/// these in at start-up; without them a notification cannot be kept for a
/// manager.
struct FbxUserNotificationManagerHooks {
    FbxMessageEmitter* (*mGetMessageEmitter)(FbxManager* manager);
    FbxUserNotification* (*mGetUserNotification)(FbxManager* manager);
    void (*mSetUserNotification)(FbxManager* manager, FbxUserNotification* notification);
};
/// Stores the hooks; a null argument empties them.
void FbxUserNotificationSetManagerHooks(const FbxUserNotificationManagerHooks* hooks);

/// Gathers, during one import or export, the problems the kit wants to show
/// the user. Each entry and occurrence can be written as a log line: into an
/// accumulated text, and as a log message through the manager's emitter, to
/// which the notification attaches a log file of its own in a folder only the
/// process user may enter. The presentation operations are hooks for a
/// user-interface layer; the base presents nothing and succeeds.
class FbxUserNotification {
public:
    /// Identifiers of the entries registered at every initialisation.
    static constexpr int kInvalidBindPose = 0;
    static constexpr int kInvalidBindPoseArgument = 1;
    static constexpr int kBindPoseMissingParents = 2;
    static constexpr int kBindPoseMissingLinks = 3;
    static constexpr int kBindPoseMissingLinkParents = 4;
    static constexpr int kBindPoseMismatchedMatrices = 5;
    static constexpr int kEmbedMedia = 6;
    static constexpr int kFileIO = 7;

    /// The manager's notification when it has one, else a new one that is
    /// initialised and stored in the manager; null when storage is lacking or
    /// the manager hooks are not set.
    [[nodiscard]] static FbxUserNotification* CreateForManager(FbxManager* manager, const char* logFileName,
                                                 const char* openingText);
    /// Closes and destroys the manager's notification, if any.
    static void DestroyForManager(FbxManager* manager);

    /// `logFileName` is a bare file name: one holding a separator, or "." or
    /// "..", gives no log file.
    FbxUserNotification(FbxManager* manager, const char* logFileName, const char* openingText);
    /// Closes the notification first.
    virtual ~FbxUserNotification();
    FbxUserNotification(const FbxUserNotification&) = delete;
    FbxUserNotification& operator=(const FbxUserNotification&) = delete;

    void Initialize();
    /// Drops every entry and occurrence and the log file; nothing when not
    /// initialised.
    void Close();

    /// Registers an entry kind unless the identifier is registered; returns
    /// the identifier.
    int AddEntry(int id, const char* summary, const char* description, int level);
    /// Adds an occurrence of entry `id` with a detail text (kept once per
    /// entry); its position in the occurrence list, or -1 for a negative or
    /// unregistered identifier.
    int AddDetail(int id, const char* text);
    int AddDetail(int id) { return AddDetail(id, ""); }
    /// The object's name is the detail text.
    int AddDetail(int id, const FbxObject* object);

    /// -1 when not initialised.
    int GetNbEntries() const;
    FbxUserNotificationEntry* GetEntry(int id) const;
    /// By registration order; null out of range or when not initialised.
    FbxUserNotificationEntry* GetEntryAt(int index) const;
    /// -1 when not initialised.
    int GetNbDetails() const;
    /// The detail index of occurrence `index`, with its entry; -2 for an
    /// index out of range; 0 and a null entry when not initialised.
    int GetDetail(int index, FbxUserNotificationEntry*& entry) const;
    void ClearDetails();

    /// Kind 0 is entries, kind 1 occurrences; index -1 means all. Each
    /// presents, then logs unless `logSuppressed`; false for a bad kind or
    /// index or when not initialised.
    bool Output(int kind = 0, int index = -1, bool logSuppressed = false);
    bool OutputById(int id, int kind = 0, bool logSuppressed = false);
    bool OutputEntry(const char* summary, const char* description, int level, bool logSuppressed = false);
    /// True when any copy of the list was presented; the list is left not
    /// iterating.
    bool OutputList(FbxUserNotificationFilteredList& list, bool logSuppressed = false);
    void Log(int kind = 0, int index = -1);
    /// Writes "[<level tag>] <summary> - <description>" and the detail texts
    /// (all for -1) as one log line; always 0.
    int LogEntry(const FbxUserNotificationEntry* entry, int detailIndex);
    /// Called by the manager when its emitter is replaced.
    void SetEmitter(FbxMessageEmitter* emitter) { mEmitter = emitter; }

protected:
    /// The folder for the log file; the base gives a folder of the process
    /// user's own inside the folder for temporary files, made on demand
    /// (empty when it cannot be had safely).
    virtual void GetLogFileFolder(FbxString& folder);
    virtual bool GetCloseFlag() { return true; }
    virtual void OnOpen() {}
    virtual void OnCloseEnd() {}
    virtual void OnOpenEnd() {}
    virtual bool PresentEntry(bool enabled, const FbxUserNotificationEntry* entry, int detailIndex);
    virtual bool PresentDetails(bool enabled, FbxArray<FbxUserNotificationDetail*>& details);
    virtual bool PresentEntries(bool enabled, FbxArray<FbxUserNotificationEntry*>& entries);
    virtual void OnClose() {}

private:
    void DestroyDetails();
    void DestroyEntries();
    void ReleaseLog();

    FbxString mLogFileName;
    FbxString* mLog;
    FbxLogFileSink* mLogSink;
    FbxMessageEmitter* mEmitter;
    bool mInitialized;
    FbxString mOpeningText;
    bool mClosed;
    FbxPointerMap mEntriesById;
    FbxArray<FbxUserNotificationEntry*> mEntries;
    FbxArray<FbxUserNotificationDetail*> mDetails;
    FbxManager* mManager;
};

}  // namespace orvan
