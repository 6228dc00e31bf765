/*
 * Keeps a graph of directed links between points, each link stored at both ends: as an entry among
 * the destination's sources, and among the source's destinations or its one-sided list. A mirror
 * is a sub-point whose two lists copy the parent's entries that its filter accepts, in the
 * parent's order. Connecting, disconnecting and moving are carried out on the real points, reached
 * by climbing from mirrors to parents, and the changed point then updates its mirrors. Connecting
 * tests acceptance first, reserves room in the lists that will grow, and only then inserts. A
 * global count of changed filter answers tells a mirror whether its copied lists can still be
 * relied on when an entry is removed.
 */
#include "object/connection_point.h"

#include <atomic>
#include <cstring>

#include "core/alloc.h"
#include "object/property_page.h"

namespace orvan {

// The base filter accepts nothing. The two wider tests below fall back on this one, so a filter
// that overrides IsValid alone answers all three consistently.
bool FbxConnectionPointFilter::IsValid(FbxConnectionPoint*) const {
    return false;
}

bool FbxConnectionPointFilter::IsValidConnection(FbxConnectionPoint* point, uint32_t) const {
    return IsValid(point);
}

bool FbxConnectionPointFilter::IsValidEnd(FbxConnectionPoint* point, FbxPropertyPage*, int32_t,
                                          uint32_t connectionType) const {
    return IsValidConnection(point, connectionType);
}

// A filter that keeps this default matches no other, not even itself, so FindSubPoint cannot find
// a mirror made with it and GetOrCreateSubPoint builds a new one on each call.
bool FbxConnectionPointFilter::IsEqual(const FbxConnectionPointFilter*) const {
    return false;
}

namespace {

// Both are plain counters, constant-initialised; they only ever grow (and
// may wrap).
std::atomic<uint32_t> gChangedAnswers{0};
std::atomic<uint32_t> gMirrorSearches{0};

}  // namespace

// The count is shared by all filters: one change anywhere makes RefusesForGood answer false for
// mirrors filled earlier, which costs them a search but keeps removal correct. Relaxed order is
// enough because the number guards no other data.
void FbxConnectionPointFilter::NoteChangedAnswers() { gChangedAnswers.fetch_add(1, std::memory_order_relaxed); }

uint32_t FbxConnectionPointFilter::GetChangedAnswersCount() {
    return gChangedAnswers.load(std::memory_order_relaxed);
}

uint32_t FbxConnectionPoint::GetMirrorSearchCount() { return gMirrorSearches.load(std::memory_order_relaxed); }

// ---- List

template <typename T>
bool FbxConnectionPoint::List<T>::Reserve(int count) {
    if (count <= mCapacity) return true;
    // The room the front removals left is used before asking for more.
    Unskip();
    if (count <= mCapacity) return true;
    // Capacity doubles from its present value, or from 1 for an empty list: asking for 5 with room
    // for 4 gives 8, asking for 3 with none gives 4. After Unskip mData is again the start of the
    // allocated block, which reallocation requires. Entries are moved as raw bytes, so T must be a
    // type that allows this.
    int capacity = mCapacity > 0 ? mCapacity : 1;
    while (capacity < count) capacity *= 2;
    T* data = static_cast<T*>(FbxRealloc(mData, static_cast<size_t>(capacity) * sizeof(T)));
    if (!data) return false;
    // The members change only once the new block exists, so a failed Reserve leaves the list
    // usable with its old contents.
    mData = data;
    mCapacity = capacity;
    return true;
}

template <typename T>
void FbxConnectionPoint::List<T>::Unskip() {
    // Slides the entries back to the start of the block and gives the skipped slots back to the
    // capacity. With 3 slots skipped, 4 entries and a capacity of 5, the entries end in slots 0 to
    // 3 and the capacity becomes 8. The two ranges may overlap, hence memmove.
    if (mSkipped == 0) return;
    T* base = mData - mSkipped;
    std::memmove(base, mData, static_cast<size_t>(mCount) * sizeof(T));
    mData = base;
    mCapacity += mSkipped;
    mSkipped = 0;
}

template <typename T>
void FbxConnectionPoint::List<T>::InsertAt(int index, const T& value) {
    // A removal from the front took a slot off the capacity a caller may
    // count on still having (a move is a removal and an insertion).
    if (mCount >= mCapacity) Unskip();
    // An index outside 0..mCount means append. Nothing here allocates, so the caller must have
    // reserved the room, or have just removed an entry as MoveEntry does.
    if (index < 0 || index > mCount) index = mCount;
    std::memmove(mData + index + 1, mData + index, static_cast<size_t>(mCount - index) * sizeof(T));
    mData[index] = value;
    ++mCount;
}

template <typename T>
void FbxConnectionPoint::List<T>::RemoveAt(int index) {
    // The shorter side is moved, and the order of the remaining entries is kept either way. With
    // 10 entries, removing index 2 shifts the 2 entries before it; removing index 5 shifts the 4
    // behind it.
    if (index < mCount - index - 1) {
        // An object going away leaves its scene's and its parent's lists from
        // at or near the front (a skin's clusters, in the order they were
        // added, behind the skin's first sources): the entries before it move
        // up one and the list's start with them, rather than all the rest.
        std::memmove(mData + 1, mData, static_cast<size_t>(index) * sizeof(T));
        ++mData;
        ++mSkipped;
        // mCapacity counts the slots from mData to the end of the block, so it shrinks as mData
        // advances. The sum of mSkipped and mCapacity stays the size of the allocation, which
        // Unskip and Free rely on.
        --mCapacity;
    } else {
        std::memmove(mData + index, mData + index + 1, static_cast<size_t>(mCount - index - 1) * sizeof(T));
    }
    --mCount;
}

template <typename T>
void FbxConnectionPoint::List<T>::Free() {
    // The block begins mSkipped slots before mData, and that start is the address to hand back.
    // All fields are reset, so the list can be filled again afterwards.
    FbxFree(mData ? mData - mSkipped : nullptr);
    mData = nullptr;
    mCount = 0;
    mCapacity = 0;
    mSkipped = 0;
}

namespace {

template <typename List, typename Point>
int FindEntry(const List& list, const Point* point) {
    // A point may be listed more than once; the first entry for it is the answer, and -1 means
    // there is none.
    for (int i = 0; i < list.mCount; ++i)
        if (list.mData[i].mPoint == point) return i;
    return -1;
}

template <typename List, typename Point>
int FindPointer(const List& list, const Point* point) {
    for (int i = 0; i < list.mCount; ++i)
        if (list.mData[i] == point) return i;
    return -1;
}

// Moves entry `from` to just before entry `to` of the same list.
template <typename List>
void MoveEntry(List& list, int from, int to) {
    // `to` is counted before the removal, so it drops by one when the entry comes from in front of
    // it. Moving entry 1 to 4 in A B C D E removes B, turns 4 into 3 and gives A C D B E, with B
    // just before E. The two refused values would leave the order as it is. The removal frees the
    // slot that the insertion needs, so no Reserve is called.
    if (to == from || to == from + 1) return;
    const auto entry = list.mData[from];
    list.RemoveAt(from);
    if (to > from) --to;
    list.InsertAt(to, entry);
}

}  // namespace

// ---- Construction and destruction

FbxConnectionPoint::FbxConnectionPoint(FbxPropertyConnect* owner)
    : mOwner(owner),
      mFlags(kAcceptSources | kAcceptDestinations | kConstructed),
      mConnectedAt(0),
      mParent(nullptr),
      mFilter(nullptr),
      mFilledAt(0) {}

FbxConnectionPoint::~FbxConnectionPoint() {
    mFlags |= kDestroying;
    // A mirror's entries are copies that the other ends do not list, so there is nothing to
    // disconnect for it; its lists are simply freed below.
    if (!IsMirror()) {
        // Removal here skips the acceptance tests: a point that goes away
        // must leave no entry behind, whatever its flags and filters say now.
        while (mSources.mCount > 0) Disconnect(mSources.mData[mSources.mCount - 1].mPoint, this, false);
        while (mDestinations.mCount > 0)
            Disconnect(this, mDestinations.mData[mDestinations.mCount - 1].mPoint, false);
        // A one-sided link has its full entry at the destination, and Disconnect uses that to
        // clear both ends. If it finds no link at all, the leftover pointer is dropped here,
        // otherwise the loop would not end.
        while (mOneSidedDestinations.mCount > 0) {
            const int last = mOneSidedDestinations.mCount - 1;
            if (!Disconnect(this, mOneSidedDestinations.mData[last], false))
                mOneSidedDestinations.RemoveAt(last);
        }
    }
    // The sub-points go after the links, so that each removal above could still keep the mirrors
    // in step with this point's lists.
    DetachSubPoints();
    DetachFromParent();
    if (mFilter) mFilter->Unref();
    mSources.Free();
    mDestinations.Free();
    mOneSidedDestinations.Free();
}

FbxConnectionPoint* FbxConnectionPoint::Create() {
    return FbxConstructNew<FbxConnectionPoint>(nullptr);
}

void FbxConnectionPoint::Destroy() {
    mFlags |= kDestroying;
    FbxDestroyAndFree(this);
}

void FbxConnectionPoint::DetachSubPoints() {
    for (int i = 0; i < mSubPoints.mCount; ++i) {
        FbxConnectionPoint* subPoint = mSubPoints.mData[i];
        // The parent is cleared before the sub-point is destroyed. Its destructor would otherwise
        // take it out of mSubPoints while this loop is walking that list.
        subPoint->mParent = nullptr;
        // Sub-points flagged as caches were made by GetOrCreateSubPoint and belong to this point,
        // so they are destroyed with it. Other mirrors outlive the detachment and are only
        // emptied.
        if (subPoint->mFlags & kCache) {
            subPoint->Destroy();
        } else {
            // A mirror that no longer has a parent mirrors nothing.
            subPoint->mSources.Free();
            subPoint->mDestinations.Free();
        }
    }
    mSubPoints.Free();
}

void FbxConnectionPoint::DetachFromParent() {
    if (!mParent) return;
    // A point that is not a mirror may have a parent without being in its sub-point list, since
    // SetParent registers mirrors only; a missing entry is therefore normal.
    const int index = FindPointer(mParent->mSubPoints, this);
    if (index >= 0) mParent->mSubPoints.RemoveAt(index);
    mParent = nullptr;
}

bool FbxConnectionPoint::AttachToParent() {
    // Attaching twice leaves a single registration. A second one would make the parent insert
    // every accepted link twice into this mirror. mParent must be set before the call.
    if (FindPointer(mParent->mSubPoints, this) >= 0) return true;
    if (!mParent->mSubPoints.Reserve(mParent->mSubPoints.mCount + 1)) return false;
    mParent->mSubPoints.InsertAt(mParent->mSubPoints.mCount, this);
    return true;
}

void FbxConnectionPoint::ClearLists() {
    // The lists are dropped without visiting the points they name, unlike the DisconnectAll
    // methods, which take the link out of both ends.
    mSources.Free();
    mDestinations.Free();
    mOneSidedDestinations.Free();
    DetachSubPoints();
}

// ---- Filters and mirrors

FbxConnectionPoint::Entry FbxConnectionPoint::EntryFor(FbxConnectionPoint* point, uint32_t type) {
    // The owner's property id and page are copied into the entry when the link is made, so a
    // filter can be asked about the entry later. A point without an owner gets -1 and null.
    const FbxPropertyConnect* record = point ? point->GetOwner() : nullptr;
    return Entry{point, type, record ? record->GetPropertyId() : -1, record ? record->GetPage() : nullptr};
}

bool FbxConnectionPoint::AcceptsEntry(const Entry& entry) const {
    return !mFilter || Accepted(*mFilter, entry);
}

int FbxConnectionPoint::MappedIndex(const List<Entry>& list, int index, const FbxConnectionPoint* subPoint) {
    // Counts the accepted entries before `index`, which is both the mirror's position of an
    // accepted entry and the place where a new one belongs. For A B C D and a filter that accepts
    // B and D, index 3 maps to 1.
    int mapped = 0;
    for (int i = 0; i < index && i < list.mCount; ++i)
        if (subPoint->AcceptsEntry(list.mData[i])) ++mapped;
    return mapped;
}

int FbxConnectionPoint::MirrorIndex(const List<Entry>& list, int index, const List<Entry>& mirrored,
                                     const FbxConnectionPoint* subPoint) {
    // The last entry of a list is the last one of each mirror that holds it,
    // found without asking the filter about every entry before it (lists
    // are emptied from their end).
    if (index == list.mCount - 1 && mirrored.mCount > 0 &&
        mirrored.mData[mirrored.mCount - 1].mPoint == list.mData[index].mPoint)
        return mirrored.mCount - 1;
    return MappedIndex(list, index, subPoint);
}

int FbxConnectionPoint::ParentSourceIndex(int index) const {
    const List<Entry>& parentSources = mParent->mSources;
    // The reverse of MappedIndex: finds the parent's position of this mirror's entry `index`. With
    // parent sources A B C D and a mirror holding B and D, index 1 gives 3. The answer is -1 when
    // the filter accepts too few entries.
    int seen = 0;
    for (int i = 0; i < parentSources.mCount; ++i) {
        if (!AcceptsEntry(parentSources.mData[i])) continue;
        if (seen == index) return i;
        ++seen;
    }
    return -1;
}

bool FbxConnectionPoint::HasOwnConnections() const {
    return mSources.mCount > 0 || mDestinations.mCount > 0 || mOneSidedDestinations.mCount > 0;
}

bool FbxConnectionPoint::RefusesForGood() const {
    // If the filter's answers are fixed and no change has been noted since the mirror was filled,
    // an entry refused now was refused then too, so it cannot be in the mirror and need not be
    // looked for.
    return mFilter && mFilter->HasFixedAnswers() &&
           mFilledAt == FbxConnectionPointFilter::GetChangedAnswersCount();
}

int FbxConnectionPoint::SearchMirror(const List<Entry>& list, const FbxConnectionPoint* point) {
    gMirrorSearches.fetch_add(1, std::memory_order_relaxed);
    return FindEntry(list, point);
}

bool FbxConnectionPoint::RefillFromParent() {
    // Only the counts are reset; the memory stays for the refill that follows.
    mSources.mCount = 0;
    mDestinations.mCount = 0;
    // Counted before the entries are asked about, so that a change the
    // filling overlaps makes the mirror search again.
    mFilledAt = FbxConnectionPointFilter::GetChangedAnswersCount();
    if (!mParent) return true;
    auto fill = [this](const List<Entry>& from, List<Entry>& to) {
        for (int i = 0; i < from.mCount; ++i) {
            if (!AcceptsEntry(from.mData[i])) continue;
            if (!to.Reserve(to.mCount + 1)) return false;
            to.InsertAt(to.mCount, from.mData[i]);
        }
        return true;
    };
    // A mirror is either completely filled or empty. If memory runs out halfway, both lists are
    // emptied again so that no partial copy passes for the whole.
    if (fill(mParent->mSources, mSources) && fill(mParent->mDestinations, mDestinations)) return true;
    mSources.mCount = 0;
    mDestinations.mCount = 0;
    return false;
}

FbxConnectionPoint* FbxConnectionPoint::FindSubPoint(const FbxConnectionPointFilter* filter) {
    if (!filter) return this;
    // Searches the newest sub-points first. A null filter selects the point itself, and any mirror
    // with an equal filter will do, whether or not it is a cache.
    for (int i = mSubPoints.mCount - 1; i >= 0; --i) {
        FbxConnectionPoint* subPoint = mSubPoints.mData[i];
        if (subPoint->mFilter && subPoint->mFilter->IsEqual(filter)) return subPoint;
    }
    return nullptr;
}

FbxConnectionPoint* FbxConnectionPoint::GetOrCreateSubPoint(FbxConnectionPointFilter* filter) {
    if (!filter) return this;
    if (FbxConnectionPoint* found = FindSubPoint(filter)) return found;
    FbxConnectionPoint* subPoint = Create();
    if (!subPoint) return nullptr;
    // The parent is set before the filter because SetFilter attaches and fills a mirror only if it
    // has one. If that fails, Destroy also takes the sub-point out of the parent's list again.
    subPoint->mParent = this;
    if (!subPoint->SetFilter(filter, true)) {
        subPoint->Destroy();
        return nullptr;
    }
    subPoint->mFlags |= kCache;
    return subPoint;
}

FbxConnectionPoint* FbxConnectionPoint::FilteredEntry(const List<Entry>& list,
                                                      const FbxConnectionPointFilter& filter, int index,
                                                      int* count) {
    // Serves both counting and lookup without building a mirror. An index of -1 matches no
    // position, so the whole list is walked and `count` is written; when the wanted entry is
    // found, the walk stops and `count` is left untouched.
    int accepted = 0;
    for (int i = 0; i < list.mCount; ++i) {
        if (!Accepted(filter, list.mData[i])) continue;
        if (accepted == index) return list.mData[i].mPoint;
        ++accepted;
    }
    if (count) *count = accepted;
    return nullptr;
}

int FbxConnectionPoint::GetFilteredSrcCount(const FbxConnectionPointFilter& filter) const {
    int count = 0;
    (void)FilteredEntry(mSources, filter, -1, &count);
    return count;
}

FbxConnectionPoint* FbxConnectionPoint::GetFilteredSrc(const FbxConnectionPointFilter& filter,
                                                       int index) const {
    return index < 0 ? nullptr : FilteredEntry(mSources, filter, index, nullptr);
}

int FbxConnectionPoint::GetFilteredDstCount(const FbxConnectionPointFilter& filter) const {
    int count = 0;
    (void)FilteredEntry(mDestinations, filter, -1, &count);
    return count;
}

FbxConnectionPoint* FbxConnectionPoint::GetFilteredDst(const FbxConnectionPointFilter& filter,
                                                       int index) const {
    return index < 0 ? nullptr : FilteredEntry(mDestinations, filter, index, nullptr);
}

bool FbxConnectionPoint::SetFilter(FbxConnectionPointFilter* filter, bool mirror) {
    // A point that other ends know of cannot turn into a mirror: its own
    // entries would be dropped while the other ends still list it.
    if (mirror && !IsMirror() && HasOwnConnections()) return false;
    // The new filter is referenced before the old one is released, so setting the same filter
    // again cannot drop its last reference in between.
    FbxConnectionPointFilter* kept = filter ? filter->Ref() : nullptr;
    if (mFilter) mFilter->Unref();
    mFilter = kept;
    if (!mirror) {
        if (IsMirror()) {
            // Its copied lists are known to no other end; forget them.
            DetachFromParent();
            mSources.Free();
            mDestinations.Free();
        }
        mFlags &= ~kMirror;
        return true;
    }
    mFlags |= kMirror;
    // A mirror without a parent stays empty for now; SetParent attaches and fills it later.
    if (!mParent) return true;
    return AttachToParent() && RefillFromParent();
}

bool FbxConnectionPoint::SetParent(FbxConnectionPoint* parent) {
    if (parent == mParent) return false;
    for (const FbxConnectionPoint* p = parent; p; p = p->mParent)
        if (p == this) return false;  // would make a loop of parents
    // For an ordinary point the parent only receives what Query, ConnectNotify and CleanUp pass
    // upwards. No entries are copied, and the point is not registered with the parent.
    if (!IsMirror()) {
        mParent = parent;
        return true;
    }
    DetachFromParent();
    mParent = parent;
    if (!mParent) {
        mSources.mCount = 0;
        mDestinations.mCount = 0;
        return true;
    }
    // If it cannot be registered, the mirror is left without a parent, since later changes would
    // not reach it. If only the refill fails, it stays attached with empty lists.
    if (!AttachToParent()) {
        mParent = nullptr;
        return false;
    }
    return RefillFromParent();
}

// ---- Hooks

bool FbxConnectionPoint::Query() const { return mParent ? mParent->Query() : false; }

bool FbxConnectionPoint::ConnectNotify(NotifyKind kind, FbxConnectionPoint* point, int index,
                                       FbxConnectionPoint* other, uint32_t connectionType) {
    // Notifications climb the parents until one has none, and that end of the chain agrees. A
    // cache stops them, because the real point is notified for its own list anyway and would
    // otherwise hear of one link several times.
    if ((mFlags & kCache) || !mParent) return true;
    return mParent->ConnectNotify(kind, point, index, other, connectionType);
}

void FbxConnectionPoint::CleanUp() {
    if (mParent) mParent->CleanUp();
}

void FbxConnectionPoint::InsertNotified(FbxConnectionPoint* point, List<Entry>& list, int index, const Entry& entry,
                                        FbxConnectionPoint* other) {
    (void)point->ConnectNotify(eConnectBefore, point, index, other, entry.mType);
    // The first entry a point receives while both lists are empty records the current count of
    // changed answers. Further entries leave the mark alone, and one-sided destinations do not
    // count as connections here.
    if (point->mSources.mCount == 0 && point->mDestinations.mCount == 0)
        point->mConnectedAt = FbxConnectionPointFilter::GetChangedAnswersCount();
    // The answers of the notices before and after are ignored: a refusal is possible only at the
    // request stage in Accepts. Room for the entry must already be reserved.
    list.InsertAt(index, entry);
    (void)point->ConnectNotify(eConnectAfter, point, index, other, entry.mType);
}

// ---- Connect and disconnect

bool FbxConnectionPoint::Accepts(FbxConnectionPoint*& source, FbxConnectionPoint*& destination,
                                 uint32_t& connectionType) {
    // Tests both ends and then climbs one level for each end that is a mirror, so every level has
    // to agree. On success the references name the real points, and the type has gained the
    // one-sided flag if a destination demands it. A mirror without a parent turns its end into
    // null and is refused on the next round, as are two mirrors of the same point.
    for (;;) {
        if (!source || !destination || source == destination) return false;
        if (destination->mFlags & kOneSidedDestination) connectionType |= kOneSidedConnection;
        if (!(destination->mFlags & kAcceptSources)) return false;
        if (destination->mFilter && !destination->mFilter->IsValidConnection(source, connectionType))
            return false;
        // The index is -1 because the link's position has not been chosen yet.
        if (!destination->ConnectNotify(eConnectRequest, destination, -1, source, connectionType)) return false;
        // For a one-sided link the source is not consulted: its flags, filter and notification are
        // skipped.
        if (!(connectionType & kOneSidedConnection)) {
            if (!(source->mFlags & kAcceptDestinations)) return false;
            if (source->mFilter && !source->mFilter->IsValidConnection(destination, connectionType))
                return false;
            if (!source->ConnectNotify(eConnectRequest, source, -1, destination, connectionType)) return false;
        }
        if (!source->IsMirror() && !destination->IsMirror()) return true;
        if (source->IsMirror()) source = source->mParent;
        if (destination->IsMirror()) destination = destination->mParent;
    }
}

bool FbxConnectionPoint::Connect(FbxConnectionPoint* source, FbxConnectionPoint* sourceKey,
                                 FbxConnectionPoint* destination, FbxConnectionPoint* destinationKey,
                                 uint32_t connectionType) {
    if (!Accepts(source, destination, connectionType)) return false;
    const bool oneSided = (connectionType & kOneSidedConnection) != 0;
    // The entries are built after Accepts, which may have replaced both points and the type.
    const Entry sourceEntry = EntryFor(source, connectionType);
    const Entry destinationEntry = EntryFor(destination, connectionType);

    // A key names the entry before which the new one goes. Without a key, or if the key is not
    // listed, the link goes last. A one-sided link has no place among the source's destinations,
    // so its destination key is not looked up.
    int destinationIndex = sourceKey ? destination->FindSrc(sourceKey) : -1;
    if (destinationIndex < 0) destinationIndex = destination->mSources.mCount;
    int sourceIndex = destinationKey && !oneSided ? source->FindDst(destinationKey) : -1;
    if (sourceIndex < 0) sourceIndex = source->mDestinations.mCount;

    // Every list that will grow is made ready first, so that running out of
    // memory leaves the graph as it was.
    if (!destination->mSources.Reserve(destination->mSources.mCount + 1)) return false;
    if (oneSided ? !source->mOneSidedDestinations.Reserve(source->mOneSidedDestinations.mCount + 1)
                 : !source->mDestinations.Reserve(source->mDestinations.mCount + 1))
        return false;
    const List<FbxConnectionPoint*>& destinationSubs = destination->mSubPoints;
    for (int i = 0; i < destinationSubs.mCount; ++i) {
        FbxConnectionPoint* subPoint = destinationSubs.mData[i];
        if ((subPoint->mFlags & kAcceptSources) && subPoint->AcceptsEntry(sourceEntry) &&
            !subPoint->mSources.Reserve(subPoint->mSources.mCount + 1))
            return false;
    }
    const List<FbxConnectionPoint*>& sourceSubs = source->mSubPoints;
    if (!oneSided) {
        for (int i = 0; i < sourceSubs.mCount; ++i) {
            FbxConnectionPoint* subPoint = sourceSubs.mData[i];
            if ((subPoint->mFlags & kAcceptDestinations) && subPoint->AcceptsEntry(destinationEntry) &&
                !subPoint->mDestinations.Reserve(subPoint->mDestinations.mCount + 1))
                return false;
        }
    }

    // An entry that goes last in its list goes last in each mirror too, where
    // every entry the mirror holds precedes it: counting the accepted entries
    // before it would ask the filter about the whole list on every append.
    for (int i = 0; i < destinationSubs.mCount; ++i) {
        FbxConnectionPoint* subPoint = destinationSubs.mData[i];
        if ((subPoint->mFlags & kAcceptSources) && subPoint->AcceptsEntry(sourceEntry))
            InsertNotified(subPoint, subPoint->mSources,
                           destinationIndex == destination->mSources.mCount
                               ? subPoint->mSources.mCount
                               : MappedIndex(destination->mSources, destinationIndex, subPoint),
                           sourceEntry, source);
    }
    // The point's own list grows after its mirrors, because both the append test and MappedIndex
    // above need it as it was. With 3 sources, an append has index 3 equal to the count of 3;
    // after the insertion that test would fail.
    InsertNotified(destination, destination->mSources, destinationIndex, sourceEntry, source);
    if (oneSided) {
        // The source keeps a bare pointer so that its destructor can find the link. The
        // destinations list and its mirrors do not show it.
        source->mOneSidedDestinations.InsertAt(source->mOneSidedDestinations.mCount, destination);
        return true;
    }
    for (int i = 0; i < sourceSubs.mCount; ++i) {
        FbxConnectionPoint* subPoint = sourceSubs.mData[i];
        if ((subPoint->mFlags & kAcceptDestinations) && subPoint->AcceptsEntry(destinationEntry))
            InsertNotified(subPoint, subPoint->mDestinations,
                           sourceIndex == source->mDestinations.mCount
                               ? subPoint->mDestinations.mCount
                               : MappedIndex(source->mDestinations, sourceIndex, subPoint),
                           destinationEntry, destination);
    }
    InsertNotified(source, source->mDestinations, sourceIndex, destinationEntry, destination);
    return true;
}

int FbxConnectionPoint::FindSourceEntry(const FbxConnectionPoint* destination, const FbxConnectionPoint* source) {
    // Each entry of the source among the destination's sources has its
    // partner among the source's destinations, a short list. With one
    // partner the source is listed once, so the first entry is the only one
    // and may be looked for from both ends: a list emptied from its end
    // then costs no walk through all of it per entry.
    int partners = 0;
    for (int i = 0; i < source->mDestinations.mCount && partners < 2; ++i)
        if (source->mDestinations.mData[i].mPoint == destination) ++partners;
    for (int i = 0; i < source->mOneSidedDestinations.mCount && partners < 2; ++i)
        if (source->mOneSidedDestinations.mData[i] == destination) ++partners;
    const List<Entry>& list = destination->mSources;
    // With several partners the pair is linked more than once, and the scan from both ends could
    // return a later entry; a plain search keeps the answer at the first one.
    if (partners != 1) return FindEntry(list, source);
    for (int front = 0, back = list.mCount - 1; front <= back; ++front, --back) {
        if (list.mData[front].mPoint == source) return front;
        if (list.mData[back].mPoint == source) return back;
    }
    return -1;
}

// The mirrors lose the matching entry, found by position among the entries
// their filter accepts. A mirror whose filter refuses the entry holds it
// only if that filter's answer changed since the entry came in; such a
// mirror, and a position that does not match, fall back to the first entry
// for that end, so that none is left behind. A mirror that refuses for good
// is not searched: a save's lookups leave caches on the scene's objects,
// and a search of a large cache per removal made tearing the scene down
// quadratic.
void FbxConnectionPoint::RemoveSourceEntry(int index) {
    const Entry entry = mSources.mData[index];
    for (int i = 0; i < mSubPoints.mCount; ++i) {
        FbxConnectionPoint* subPoint = mSubPoints.mData[i];
        List<Entry>& mirrored = subPoint->mSources;
        int mapped = -1;
        if (subPoint->AcceptsEntry(entry)) {
            // Mapping by position removes the right one of several equal entries. With sources A B
            // A C and a mirror holding A A, removing index 2 maps to 1, the mirror's second A,
            // where a search by point would have taken the first.
            mapped = MirrorIndex(mSources, index, mirrored, subPoint);
            if (mapped >= mirrored.mCount || mirrored.mData[mapped].mPoint != entry.mPoint)
                mapped = SearchMirror(mirrored, entry.mPoint);
        } else if (!subPoint->RefusesForGood()) {
            mapped = SearchMirror(mirrored, entry.mPoint);
        }
        if (mapped >= 0) mirrored.RemoveAt(mapped);
    }
    // The point's own entry goes last, since the mapping above counts positions in the list as it
    // was before the removal.
    mSources.RemoveAt(index);
}

void FbxConnectionPoint::RemoveDestinationEntry(int index) {
    const Entry entry = mDestinations.mData[index];
    for (int i = 0; i < mSubPoints.mCount; ++i) {
        FbxConnectionPoint* subPoint = mSubPoints.mData[i];
        List<Entry>& mirrored = subPoint->mDestinations;
        int mapped = -1;
        if (subPoint->AcceptsEntry(entry)) {
            mapped = MirrorIndex(mDestinations, index, mirrored, subPoint);
            if (mapped >= mirrored.mCount || mirrored.mData[mapped].mPoint != entry.mPoint)
                mapped = SearchMirror(mirrored, entry.mPoint);
        } else if (!subPoint->RefusesForGood()) {
            mapped = SearchMirror(mirrored, entry.mPoint);
        }
        if (mapped >= 0) mirrored.RemoveAt(mapped);
    }
    // Removed after the mirrors for the same reason as in RemoveSourceEntry.
    mDestinations.RemoveAt(index);
}

bool FbxConnectionPoint::Disconnect(FbxConnectionPoint* source, FbxConnectionPoint* destination,
                                    bool checkAcceptance) {
    while (source && source->IsMirror()) source = source->mParent;
    while (destination && destination->IsMirror()) destination = destination->mParent;
    // A mirror without a parent ends the climb at null: it has no real link to remove.
    if (!source || !destination) return false;
    if (checkAcceptance) {
        if (!(destination->mFlags & kAcceptSources)) return false;
        if (destination->mFilter && !destination->mFilter->IsValid(source)) return false;
        if (!(source->mFlags & kAcceptDestinations)) return false;
        if (source->mFilter && !source->mFilter->IsValid(destination)) return false;
    }
    const int destinationIndex = FindSourceEntry(destination, source);
    const int sourceIndex = source->FindDst(destination);
    // An entry at either end is enough to go on, so a link that only one end still lists is
    // cleared as well. One call removes one link, even if the pair is connected twice.
    if (destinationIndex < 0 && sourceIndex < 0) return false;
    if (destinationIndex >= 0) {
        // The type is read before the entry is removed, because it decides whether the source's
        // one-sided list must be cleared too.
        const uint32_t type = destination->mSources.mData[destinationIndex].mType;
        destination->RemoveSourceEntry(destinationIndex);
        if (type & kOneSidedConnection) {
            const int hidden = FindPointer(source->mOneSidedDestinations, destination);
            if (hidden >= 0) source->mOneSidedDestinations.RemoveAt(hidden);
        }
    }
    if (sourceIndex >= 0) source->RemoveDestinationEntry(sourceIndex);
    return true;
}

bool FbxConnectionPoint::ConnectSrc(FbxConnectionPoint* source, uint32_t connectionType) {
    return Connect(source, nullptr, this, nullptr, connectionType);
}

bool FbxConnectionPoint::ConnectDst(FbxConnectionPoint* destination, uint32_t connectionType) {
    return Connect(this, nullptr, destination, nullptr, connectionType);
}

bool FbxConnectionPoint::ConnectAt(FbxConnectionPoint* source, FbxConnectionPoint* sourceKey,
                                   FbxConnectionPoint* destination, FbxConnectionPoint* destinationKey,
                                   uint32_t connectionType) {
    return Connect(source, sourceKey, destination, destinationKey, connectionType);
}

bool FbxConnectionPoint::DisconnectSrc(FbxConnectionPoint* source) {
    return Disconnect(source, this, true);
}

bool FbxConnectionPoint::DisconnectDst(FbxConnectionPoint* destination) {
    return Disconnect(this, destination, true);
}

bool FbxConnectionPoint::DisconnectSrcAt(int index) {
    FbxConnectionPoint* source = GetSrc(index);
    return source && Disconnect(source, this, true);
}

bool FbxConnectionPoint::DisconnectDstAt(int index) {
    FbxConnectionPoint* destination = GetDst(index);
    return destination && Disconnect(this, destination, true);
}

void FbxConnectionPoint::DisconnectAllSrc() {
    for (int i = mSources.mCount - 1; i >= 0;) {
        DisconnectSrcAt(i);
        // The next index is the smaller of i - 1 and the new last index. A refused entry is thus
        // stepped over, and if several entries vanished at once the walk resumes at the new end.
        // With 5 entries and i at 4, the next index is 3 whether or not the removal succeeded.
        i = (i - 1 < mSources.mCount - 1) ? i - 1 : mSources.mCount - 1;
    }
}

void FbxConnectionPoint::DisconnectAllDst() {
    for (int i = mDestinations.mCount - 1; i >= 0;) {
        DisconnectDstAt(i);
        i = (i - 1 < mDestinations.mCount - 1) ? i - 1 : mDestinations.mCount - 1;
    }
}

// ---- Queries

int FbxConnectionPoint::FindSrc(const FbxConnectionPoint* point) const {
    return FindEntry(mSources, point);
}

int FbxConnectionPoint::FindDst(const FbxConnectionPoint* point) const {
    return FindEntry(mDestinations, point);
}

FbxConnectionPoint* FbxConnectionPoint::GetSrc(int index) const {
    return index >= 0 && index < mSources.mCount ? mSources.mData[index].mPoint : nullptr;
}

uint32_t FbxConnectionPoint::GetSrcType(int index) const {
    // An index out of range gives 0, which is also a type that links can have; GetSrc tells the
    // two cases apart by answering null.
    return index >= 0 && index < mSources.mCount ? mSources.mData[index].mType : 0;
}

FbxConnectionPoint* FbxConnectionPoint::GetDst(int index) const {
    return index >= 0 && index < mDestinations.mCount ? mDestinations.mData[index].mPoint : nullptr;
}

uint32_t FbxConnectionPoint::GetDstType(int index) const {
    return index >= 0 && index < mDestinations.mCount ? mDestinations.mData[index].mType : 0;
}

// ---- Reordering and replacement

bool FbxConnectionPoint::MoveSrc(int from, int to) {
    const int count = mSources.mCount;
    // `to` is the position before which the entry goes, in the numbering before the move, and `to`
    // equal to the count means the end. In A B C, moving 0 to 2 gives B A C. Moves that would
    // change nothing answer false.
    if (from < 0 || from >= count || to < 0 || to > count || to == from || to == from + 1) return false;
    if (IsMirror()) {
        if (!mParent) return false;
        // A mirror translates both positions and lets its parent do the move, which then updates
        // this mirror as well. With parent sources A B C D and a mirror holding B and D, moving 1
        // to 0 becomes 3 to 1 and gives A D B C.
        const int parentFrom = ParentSourceIndex(from);
        const int parentTo = to == count ? mParent->mSources.mCount : ParentSourceIndex(to);
        if (parentFrom < 0 || parentTo < 0) return false;
        return mParent->MoveSrc(parentFrom, parentTo);
    }
    const Entry entry = mSources.mData[from];
    // Each list that changes tells its point before and after, with the
    // entry's place before and after the move.
    auto move = [&entry](FbxConnectionPoint* point, int subFrom, int subTo) {
        (void)point->ConnectNotify(eMoveBefore, point, subFrom, entry.mPoint, entry.mType);
        MoveEntry(point->mSources, subFrom, subTo);
        const int landed = subTo > subFrom ? subTo - 1 : subTo;
        (void)point->ConnectNotify(eMoveAfter, point, landed, entry.mPoint, entry.mType);
    };
    for (int i = 0; i < mSubPoints.mCount; ++i) {
        FbxConnectionPoint* subPoint = mSubPoints.mData[i];
        if (!subPoint->AcceptsEntry(entry)) continue;
        const int subFrom = MappedIndex(mSources, from, subPoint);
        if (subFrom >= subPoint->mSources.mCount || subPoint->mSources.mData[subFrom].mPoint != entry.mPoint)
            continue;
        const int subTo = MappedIndex(mSources, to, subPoint);
        // A move among entries the mirror does not hold may leave its order alone. With sources A
        // B C D and a mirror holding A and D, moving A before C maps to 0 and 1, so the mirror is
        // neither changed nor notified.
        if (subTo == subFrom || subTo == subFrom + 1) continue;
        move(subPoint, subFrom, subTo);
    }
    // The own list moves last, because the mirrors' positions were counted in the old order.
    move(this, from, to);
    return true;
}

bool FbxConnectionPoint::SwapSrc(int a, int b) {
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    if (a < 0 || b >= mSources.mCount || a == b) return false;
    // b goes before a, then a (now one further on) goes where b was.
    if (!MoveSrc(b, a)) return false;
    // Swapping 1 and 3 in A B C D first gives A D B C, then moving 2 to 4 gives A D C B. For
    // neighbours the first move already finishes the swap and this one is refused as having no
    // effect, so its answer is ignored.
    MoveSrc(a + 1, b + 1);
    return true;
}

bool FbxConnectionPoint::ReserveLink(FbxConnectionPoint* source, FbxConnectionPoint* destination) {
    while (source && source->IsMirror() && source->mParent) source = source->mParent;
    while (destination && destination->IsMirror() && destination->mParent) destination = destination->mParent;
    if (!source || !destination) return false;
    if (!destination->mSources.Reserve(destination->mSources.mCount + 1)) return false;
    // Room is made in every sub-point without asking its filter, and below for both kinds of
    // destination, so whichever lists Connect picks already have the slot. A failure partway has
    // added capacity but no entries.
    for (int i = 0; i < destination->mSubPoints.mCount; ++i) {
        List<Entry>& list = destination->mSubPoints.mData[i]->mSources;
        if (!list.Reserve(list.mCount + 1)) return false;
    }
    if (!source->mDestinations.Reserve(source->mDestinations.mCount + 1)) return false;
    if (!source->mOneSidedDestinations.Reserve(source->mOneSidedDestinations.mCount + 1)) return false;
    for (int i = 0; i < source->mSubPoints.mCount; ++i) {
        List<Entry>& list = source->mSubPoints.mData[i]->mDestinations;
        if (!list.Reserve(list.mCount + 1)) return false;
    }
    return true;
}

// The new link's room is taken before the old link goes, so that a
// replacement that runs out of memory changes nothing.
bool FbxConnectionPoint::ReplaceSrc(FbxConnectionPoint* oldSource, FbxConnectionPoint* newSource,
                                    int position) {
    if (!newSource || newSource == this) return false;
    // A new link its ends refuse leaves the old one in place.
    FbxConnectionPoint* source = newSource;
    // Accepts rewrites its arguments, so it works on copies and newSource still names the point
    // the caller passed.
    FbxConnectionPoint* destination = this;
    uint32_t type = 0;
    if (!Accepts(source, destination, type)) return false;
    if (!ReserveLink(newSource, this)) return false;
    if (!DisconnectSrc(oldSource)) return false;
    // The key is read after the old link is gone, when `position` holds the entry that followed
    // it. Replacing B at 1 in A B C leaves A C, the key is C, and the result is A X C. If the old
    // entry was last, the key is null and the new one is appended. The new link gets type 0,
    // whatever the old one had.
    return Connect(newSource, GetSrc(position), this, nullptr, 0);
}

bool FbxConnectionPoint::ReplaceDst(FbxConnectionPoint* oldDestination, FbxConnectionPoint* newDestination,
                                    int position) {
    if (!newDestination || newDestination == this) return false;
    FbxConnectionPoint* source = this;
    FbxConnectionPoint* destination = newDestination;
    uint32_t type = 0;
    if (!Accepts(source, destination, type)) return false;
    if (!ReserveLink(this, newDestination)) return false;
    if (!DisconnectDst(oldDestination)) return false;
    // The position is kept in this point's destinations; among the new destination's sources the
    // link goes last.
    return Connect(this, nullptr, newDestination, GetDst(position), 0);
}

bool FbxConnectionPoint::SetSrcAt(int index, FbxConnectionPoint* source) {
    if (index < 0) return false;
    // Any index at or beyond the end appends, so no gaps arise; a negative index is refused.
    if (index >= mSources.mCount) return ConnectSrc(source);
    return ReplaceSrc(mSources.mData[index].mPoint, source, index);
}

bool FbxConnectionPoint::SetDstAt(int index, FbxConnectionPoint* destination) {
    if (index < 0) return false;
    if (index >= mDestinations.mCount) return ConnectDst(destination);
    return ReplaceDst(mDestinations.mData[index].mPoint, destination, index);
}

}  // namespace orvan
