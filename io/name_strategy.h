#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "core/object_name_record.h"
#include "core/string_map.h"
#include "object/class_id.h"

namespace orvan {

/// One name of a name list or map and how often it was met again. Entries
/// are made one by one with FbxConstructNew and owned by their holder.
struct FbxNameCountEntry {
    explicit FbxNameCountEntry(const char* text) : mName(text) {}
    FbxString mName;
    int32_t mCount = 0;
};

/// Memory handed out in blocks and given back all at once: the records of a
/// renaming pass, one or two for each name of the scene, then cost no
/// allocation and no release of their own.
class FbxNameBlocks {
public:
    FbxNameBlocks() = default;
    ~FbxNameBlocks() { Clear(); }
    FbxNameBlocks(const FbxNameBlocks&) = delete;
    FbxNameBlocks& operator=(const FbxNameBlocks&) = delete;

    /// Room for `bytes` (16-byte aligned); null without memory.
    void* Take(size_t bytes);
    /// Gives back every block.
    void Clear();
    /// Forgets what was taken but keeps the blocks for the takes to come:
    /// the second walk of a renaming pass then fills the pages the first
    /// one had, where new blocks would be pages the system must hand out
    /// and clear again.
    void Reuse();

private:
    struct Block {
        Block* next;
        size_t size;  // bytes after the header
        size_t used;
    };
    static constexpr size_t kBlockHeader = (sizeof(Block) + 15) & ~size_t{15};
    static void FreeList(Block*& list);
    Block* mBlocks = nullptr;
    Block* mSpare = nullptr;  // kept by Reuse, empty
};

/// A name a renaming pass has met and how often it was met again: the value
/// its name maps hold. Made in the pass's blocks, with the name's text
/// right behind the record.
struct FbxNameCount {
    int32_t mCount;
    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
    /// A record for `text` with a count of 0, or null without memory.
    static FbxNameCount* New(FbxNameBlocks& blocks, const char* text);
};

/// The names a renaming pass has met, each with a value (an entry pointer),
/// compared byte for byte or without ASCII letter case. Lookups and
/// additions answer as a sorted FbxStringMap of the same names would: a name
/// added again joins the names equal to it where that map's binary search
/// puts it, and a lookup gives the first of them. Equal names are kept
/// together under one key of a hash table, so a lookup or the addition of a
/// name compares a few names whatever the map holds. The order of the keys
/// is needed only to place a name met a third time among the others (the
/// place depends on how many names sort before it); the keys are put in a
/// sorted index the first time that happens, never for names met once or
/// twice. The index adds up the names under each of its nodes, so that
/// count takes a walk from the key's node to the top, not a walk of every
/// key sorted before it.
class FbxNameValueMap {
public:
    explicit FbxNameValueMap(bool caseSensitive) : mCaseSensitive(caseSensitive) {}
    ~FbxNameValueMap();
    FbxNameValueMap(const FbxNameValueMap&) = delete;
    FbxNameValueMap& operator=(const FbxNameValueMap&) = delete;

    /// For an empty map; one that holds names keeps its comparison.
    void SetCaseSensitive(bool caseSensitive) {
        if (mCount == 0) mCaseSensitive = caseSensitive;
    }
    /// The value of the first name equal to `key`; 0 when there is none.
    uintptr_t Find(const char* key) const;
    /// False, with the map unchanged, for a null key or without memory.
    [[nodiscard]] bool Add(const char* key, uintptr_t value);
    /// Makes room for `keys` names at once, so that a pass over a known
    /// number of them grows no table on the way; false without memory (the
    /// map then grows as it fills, as without the call).
    bool Reserve(int keys);
    /// Forgets every name; the values are the caller's. The map keeps its
    /// table and its blocks for the names to come.
    void Clear();
    int GetCount() const { return mCount; }
    /// The names this map's lookups and additions have compared a name
    /// with (the sorted index's own comparisons left out).
    uint64_t GetComparisonCount() const { return mComparisons; }
    /// The nodes of the sorted index that additions have visited.
    uint64_t GetIndexStepCount() const { return mIndexSteps; }

private:
    // One key and how many names equal it; the key's bytes (folded without
    // case) follow the record. Of the values of those names, only the one a
    // sorted map would hold first is ever asked for, so it is the only one
    // kept: a name added in front of its equals replaces it, one added
    // behind them leaves it, and a scene of thousands of objects of one name
    // (a skin's clusters) costs no memory or move per name.
    struct Entry {
        uint32_t hash;
        int count;        // names under the key
        uintptr_t first;  // the value a lookup finds
        uint32_t node;    // its node in the sorted index, once there is one
        const char* Key() const { return reinterpret_cast<const char*>(this + 1); }
    };
    // Keys as unsigned bytes; folded keys give the sorted map's order of
    // names compared without case.
    struct Order {
        int operator()(const char* a, const char* b) const;
    };
    // One key of the sorted index: a tree in the keys' order, kept shallow
    // by a heap order on fixed pseudo-random priorities. Links are places
    // in the node array; `total` is the names of the node's subtree.
    struct IndexNode {
        const Entry* entry;
        uint32_t left;
        uint32_t right;
        uint32_t parent;
        uint32_t priority;
        int total;
    };
    static constexpr uint32_t kNoNode = 0xffffffffu;

    uint32_t HashOf(const char* name, size_t* length) const;
    Entry* FindEntry(const char* name, uint32_t hash) const;
    // Into the first free slot from `hash` on; the table has one.
    void Place(Entry* entry, uint32_t hash);
    bool SameKey(const Entry& entry, const char* name) const;
    bool Grow();
    bool IndexKeys();
    bool ReserveIndex(uint32_t nodes);
    // Into the index, whose array has room for it.
    void IndexInsert(Entry& entry);
    void RotateUp(uint32_t node);
    int TotalOf(uint32_t node) const { return node == kNoNode ? 0 : mIndex[node].total; }
    // `entry`'s names changed by `delta`: its node and those above it.
    void IndexAdd(const Entry& entry, int delta);
    // The names whose keys sort before `entry`'s.
    int NamesBefore(const Entry& entry) const;
    // The place among `entry`'s names where a sorted map of all `mCount`
    // names would add one more.
    int InsertionPlace(const Entry& entry) const;
    void FreeEntries();
    void FreeIndex();

    bool mCaseSensitive;
    // The entries, freed together.
    FbxNameBlocks mBlocks;
    // The keys, each in the first free slot from its hash on. A slot keeps
    // the key's hash beside it, so that a lookup reads no entry but the one
    // it finds (a new name, most of a renaming pass's lookups, reads none)
    // and growing the table reads no entry at all: at 100,000 names each
    // entry read is a miss of the cache. At least one slot is always free.
    struct Slot {
        Entry* entry;
        uint32_t hash;
    };
    Slot* mSlots = nullptr;
    uint32_t mSlotCount = 0;  // a power of two, or 0
    int mKeys = 0;
    int mCount = 0;
    // Every key once a name was met a third time.
    IndexNode* mIndex = nullptr;
    uint32_t mIndexCount = 0;
    uint32_t mIndexCapacity = 0;
    uint32_t mIndexRoot = kNoNode;
    bool mIndexed = false;
    mutable uint64_t mComparisons = 0;
    mutable uint64_t mIndexSteps = 0;
};


/// The part of `text` after its first "::", or the whole text when it holds
/// none. The copy lives in a 256-byte buffer of the calling thread, valid
/// until that thread's next call; longer results are cut to 255 bytes so
/// the buffer never overflows. Null gives the empty text.
const char* FbxNameStripDoubleColonPrefix(const char* text);
const char* FbxNameStripDoubleColonPrefix(const FbxString& text);

}  // namespace orvan

namespace orvan {

/// The class groups whose objects name strategies rename, in their order
/// (nodes, node attributes, poses, global settings, materials, textures,
/// videos, deformers, sub-deformers, constraints); names clash only within
/// what a strategy compares. An index outside 0..kFbxNameClassGroupCount-1
/// gives an invalid class id.
constexpr int kFbxNameClassGroupCount = 10;
FbxClassId FbxNameClassGroup(int index);

class FbxObject;
class FbxScene;

/// The objects of a scene of each class group, in the order the scene lists
/// them, sorted into the groups in one pass over the scene: a query of the
/// scene by class for each group would read every object's class once per
/// group. When memory for the lists runs out, each group is answered by that
/// query instead. The scene's objects must stay connected to it meanwhile.
class FbxNameClassGroupLists {
public:
    explicit FbxNameClassGroupLists(FbxScene* scene);
    FbxNameClassGroupLists(const FbxNameClassGroupLists&) = delete;
    FbxNameClassGroupLists& operator=(const FbxNameClassGroupLists&) = delete;
    /// The count of objects of the group (0 for an index out of range).
    int GetCount(int group) const;
    /// The group's object `index`, or null past its end.
    FbxObject* ObjectAt(int group, int index) const;

private:
    FbxScene* mScene;
    bool mListed = false;
    FbxArray<FbxObject*> mLists[kFbxNameClassGroupCount];
};

/// Undoes a letter-case suffix: the "_ncl2_" part and what follows it go,
/// and its "ul" and "lu" bit masks turn the first 32 letters back. False,
/// with the name unchanged, when it has none.
bool FbxNameDecodeCaseSuffix(FbxString& name);

}  // namespace orvan

namespace orvan {

class FbxNode;
class FbxScene;

/// Told of each object a renaming is about to give another name or
/// namespace, before it does: a caller that keeps what it changes records
/// only what changes. Answering false (no memory to record it) leaves the
/// object as it is and stops the renaming.
class FbxRenameObserver {
public:
    virtual ~FbxRenameObserver() = default;
    virtual bool BeforeRename(FbxObject& object) = 0;
};

/// A rule that rewrites object names so that a format can carry them.
class FbxNameStrategy {
public:
    FbxNameStrategy() = default;
    FbxNameStrategy(const FbxNameStrategy&) = delete;
    FbxNameStrategy& operator=(const FbxNameStrategy&) = delete;
    virtual ~FbxNameStrategy() = default;
    /// Forgets every name seen.
    virtual void Clear() = 0;
    /// Rewrites the record's current name (and name space) when needed;
    /// true when it changed something. A null record answers false.
    virtual bool Rename(FbxObjectName* record) = 0;
    /// A new strategy of the same kind, or null.
    virtual FbxNameStrategy* Clone() = 0;
};

/// A name met again gets its repeat count appended: Mat, Mat1, Mat2. Names
/// made by renaming are not remembered.
class FbxUniqueNameStrategy : public FbxNameStrategy {
public:
    FbxUniqueNameStrategy() = default;
    ~FbxUniqueNameStrategy() override;
    void Clear() override;
    bool Rename(FbxObjectName* record) override;
    /// A new, empty strategy (null without memory).
    FbxNameStrategy* Clone() override;

private:
    FbxArray<FbxNameCountEntry*> mNames;
};

/// Resolves exact and letter-case clashes with "_ncl1_" and "_ncl2_"
/// suffixes, rewrites namespace separators, replaces characters, prefixes
/// leading digits and tags clashing namespaces of the node tree with
/// "_NSclash"; decoding undoes each of these.
class FbxNameClashStrategy : public FbxNameStrategy {
public:
    explicit FbxNameClashStrategy(bool decode);
    ~FbxNameClashStrategy() override;
    /// Names live by pass; nothing else to forget.
    void Clear() override {}
    bool Rename(FbxObjectName* record) override;
    FbxNameStrategy* Clone() override { return nullptr; }

    const FbxString& GetSplitNameSpace() const { return mSplitNameSpace; }
    void SetSourceSeparator(const FbxString& separator) { mSourceSeparator = separator; }
    void SetNameSpaceSeparator(const FbxString& separator) { mNameSpaceSeparator = separator; }
    void SetCaseClashDisabled(bool disabled) { mCaseClashDisabled = disabled; }
    void SetReplaceInvalidChars(bool replace) { mReplaceInvalidChars = replace; }
    void SetPrefixLeadingDigit(bool prefix) { mPrefixLeadingDigit = prefix; }
    /// Changing the pass forgets the names remembered.
    void SetPass(int pass);
    /// Makes room for `count` names in the pass about to start.
    void ExpectNames(int count);

    /// Renames a namespace part declared by two nodes of which neither is
    /// the other's ancestor, in that node and its descendants. Answers false.
    bool EncodeNameSpaceClashes(FbxNode* node, bool top);
    /// Removes the "_NSclash" tags from the node tree. Answers false.
    bool DecodeNameSpaceClashes(FbxNode* node);
    /// Appends the namespace parts of the node's ancestors that `list` does
    /// not hold yet, as new strings the caller frees.
    void CollectAncestorNameSpaces(FbxNode* node, FbxArray<FbxString*>& list);
    /// Replaces `oldText` by `newText` in the names of the node and its
    /// descendants. Answers false.
    bool ReplaceInNameTree(FbxNode* node, const char* oldText, const char* newText);
    bool EncodeName(FbxObjectName* record);
    bool DecodeName(FbxObjectName* record);
    /// Replaces every byte other than ASCII letters, digits and the separator
    /// character by the first character of `replacement`; unless `whole`,
    /// the namespace part is first split off into the split namespace.
    FbxString& ReplaceInvalidChars(FbxString& name, const char* replacement, bool whole);

    /// The observer told of each change (none by default); once it refuses
    /// one, no name changes any more.
    void SetObserver(FbxRenameObserver* observer) { mObserver = observer; }
    bool Stopped() const { return mStopped; }
    /// Gives `object` the name and namespace unless they are its own
    /// already; false, with the object unchanged, when the observer refused
    /// or refused before.
    bool Apply(FbxObject& object, const char* name, const char* nameSpace);

private:
    char Separator() const { return mNameSpaceSeparator.IsEmpty() ? ':' : mNameSpaceSeparator[0]; }
    void FreeNames();
    void SetNodeName(FbxNode* node, const FbxString& name);

    bool mDecode;
    int32_t mPass = 0;
    // The names of the pass, owned here and compared byte for byte, and the
    // same entries again compared without letter case: one map for both
    // would be re-sorted at every switch.
    FbxNameValueMap mNames{true};
    FbxNameValueMap mNamesNoCase{false};
    FbxNameBlocks mCounts;  // the FbxNameCount values of both maps
    FbxArray<FbxNameCountEntry*> mNameSpacesSeen;
    bool mCaseClashDisabled = false;
    bool mReplaceInvalidChars = true;
    bool mPrefixLeadingDigit = false;
    FbxString mSplitNameSpace;
    FbxString mSourceSeparator;
    FbxString mNameSpaceSeparator;
    // The name EncodeName works on, kept from call to call: a scene's names
    // are mostly of a length, and a text of the same length keeps its block.
    FbxString mEncoded;
    FbxRenameObserver* mObserver = nullptr;
    bool mStopped = false;
};

/// What one renaming run does.
struct FbxRenamingOptions {
    bool decode = false;
    bool caseClashDisabled = false;
    bool replaceInvalidChars = true;
    bool prefixLeadingDigit = false;
    FbxString sourceSeparator;
    FbxString nameSpaceSeparator;
    bool encodeNameSpaceClashes = false;
    bool decodeNameSpaceClashes = false;
};

/// Renames the objects of a scene in one run chosen by a renaming mode.
class FbxSceneRenamer {
public:
    explicit FbxSceneRenamer(FbxScene* scene) : mScene(scene) {}
    FbxSceneRenamer(const FbxSceneRenamer&) = delete;
    FbxSceneRenamer& operator=(const FbxSceneRenamer&) = delete;
    virtual ~FbxSceneRenamer();
    /// Runs mode 1 to 17 (`FbxRenamingMode`); unknown modes, and a null
    /// scene, do nothing.
    void ConfigureForMode(int mode);
    void Run(const FbxRenamingOptions& options);
    /// Told of every object before a run renames it; see FbxRenameObserver.
    void SetObserver(FbxRenameObserver* observer) { mObserver = observer; }
    /// Whether the last run stopped because the observer refused a change.
    bool Stopped() const { return mStopped; }

private:
    FbxScene* mScene;
    FbxNameClashStrategy* mStrategy = nullptr;
    FbxRenameObserver* mObserver = nullptr;
    bool mStopped = false;
};

}  // namespace orvan
