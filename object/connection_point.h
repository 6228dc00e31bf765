#pragma once

#include <cstdint>

namespace orvan {

class FbxConnectionPoint;
class FbxPropertyConnect;
class FbxPropertyPage;

/// Decides which connected ends a filtered connection point accepts. The
/// base accepts nothing and equals nothing; criteria derive from it. A point
/// keeps one reference (Ref) on its filter and gives it back with Unref.
class FbxConnectionPointFilter {
public:
    virtual ~FbxConnectionPointFilter() = default;
    /// The filter to keep; the base does no counting and answers itself.
    virtual FbxConnectionPointFilter* Ref() { return this; }
    virtual void Unref() {}
    virtual uint32_t GetUniqueId() const { return 0; }
    virtual bool IsValid(FbxConnectionPoint* point) const;
    /// The base ignores the connection type and asks IsValid.
    virtual bool IsValidConnection(FbxConnectionPoint* point, uint32_t connectionType) const;
    /// The answer of IsValidConnection for a listed end, given what the list
    /// read of the end when the connection was made: the page and property
    /// id of the end's record (a null page when it has none). A filter that
    /// judges ends by their page and id answers without reaching the end's
    /// record, which a scan of a long list would otherwise fetch entry by
    /// entry. The base asks IsValidConnection.
    virtual bool IsValidEnd(FbxConnectionPoint* point, FbxPropertyPage* page, int32_t id,
                            uint32_t connectionType) const;
    virtual bool IsEqual(const FbxConnectionPointFilter* other) const;
    /// True when the answer for an end never changes while the end is
    /// connected, unless NoteChangedAnswers is called: a mirror of such a
    /// filter then holds no entry its filter refuses, and a removal need not
    /// look for one there. The base answers false.
    virtual bool HasFixedAnswers() const { return false; }
    /// Told that an answer a fixed-answer filter gave may have changed (an
    /// object took another run-time class): the mirrors filled before it look
    /// for refused entries again on removal.
    static void NoteChangedAnswers();
    static uint32_t GetChangedAnswersCount();
};

/// One end of the ordered, directed connections between properties: a list
/// of sources and a list of destinations, each entry a point and a
/// connection type. A point can also hold sub-points, filtered mirrors of its
/// lists kept in step with every connect, disconnect and move. Points never
/// own the points they are connected to; destroying a point disconnects it
/// from every other end.
class FbxConnectionPoint {
public:
    static constexpr uint32_t kAcceptSources = 0x01;
    static constexpr uint32_t kAcceptDestinations = 0x02;
    /// Connections to this point are made one-sided (type bit 0x80).
    static constexpr uint32_t kOneSidedDestination = 0x04;
    /// The lists are a filtered copy of the parent's; requests act on the parent.
    static constexpr uint32_t kMirror = 0x08;
    /// A criteria cache, owned and destroyed by its parent.
    static constexpr uint32_t kCache = 0x10;
    static constexpr uint32_t kConstructed = 0x20;
    static constexpr uint32_t kDestroying = 0x40;
    /// Connection type bit: recorded on the destination side only.
    static constexpr uint32_t kOneSidedConnection = 0x80;

    /// What ConnectNotify tells a point about.
    enum NotifyKind {
        /// A connection with `other` asks to be made; false refuses it.
        eConnectRequest,
        /// The point's list is about to gain, or has gained, `other` at `index`.
        eConnectBefore,
        eConnectAfter,
        /// An entry for `other` is about to move from `index`, or has moved
        /// to `index`, within the point's sources.
        eMoveBefore,
        eMoveAfter,
    };

    /// A point with flags 0x23 and empty lists, contained in `owner`.
    explicit FbxConnectionPoint(FbxPropertyConnect* owner = nullptr);
    /// Disconnects every other end (unless this is a mirror), destroys the
    /// cache sub-points and releases the filter.
    virtual ~FbxConnectionPoint();
    FbxConnectionPoint(const FbxConnectionPoint&) = delete;
    FbxConnectionPoint& operator=(const FbxConnectionPoint&) = delete;

    /// A free-standing point from FbxMalloc, null when memory runs out; end
    /// it with Destroy.
    [[nodiscard]] static FbxConnectionPoint* Create();
    /// Ends a point made by Create.
    void Destroy();

    FbxPropertyConnect* GetOwner() const { return mOwner; }
    FbxConnectionPoint* GetParent() const { return mParent; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t bits, bool on) { mFlags = on ? (mFlags | bits) : (mFlags & ~bits); }
    FbxConnectionPointFilter* GetFilter() const { return mFilter; }

    /// Connects `source` as the last source of this point. False for a null
    /// or identical point, a refusal by flags or filters, or no memory.
    [[nodiscard]] bool ConnectSrc(FbxConnectionPoint* source, uint32_t connectionType = 0);
    bool ConnectDst(FbxConnectionPoint* destination, uint32_t connectionType = 0);
    /// Connects with positions: the source entry goes before the
    /// destination's entry for `sourceKey`, the destination entry before the
    /// source's entry for `destinationKey`; a key not in the list (or null)
    /// appends.
    [[nodiscard]] static bool ConnectAt(FbxConnectionPoint* source, FbxConnectionPoint* sourceKey,
                          FbxConnectionPoint* destination, FbxConnectionPoint* destinationKey,
                          uint32_t connectionType);

    /// Removes the first connection with the point; false when there is none
    /// or the flags or filters refuse.
    bool DisconnectSrc(FbxConnectionPoint* source);
    bool DisconnectDst(FbxConnectionPoint* destination);
    bool DisconnectSrcAt(int index);
    bool DisconnectDstAt(int index);
    /// Disconnects every entry, from the last to the first.
    void DisconnectAllSrc();
    void DisconnectAllDst();

    bool IsConnectedSrc(const FbxConnectionPoint* point) const { return FindSrc(point) != -1; }
    bool IsConnectedDst(const FbxConnectionPoint* point) const { return FindDst(point) != -1; }
    /// Index of the first entry for the point; -1 when absent.
    int FindSrc(const FbxConnectionPoint* point) const;
    int FindDst(const FbxConnectionPoint* point) const;

    int GetSrcCount() const { return mSources.mCount; }
    /// Null outside the list.
    FbxConnectionPoint* GetSrc(int index) const;
    /// 0 outside the list.
    uint32_t GetSrcType(int index) const;
    int GetDstCount() const { return mDestinations.mCount; }
    FbxConnectionPoint* GetDst(int index) const;
    uint32_t GetDstType(int index) const;

    /// Moves the source at `from` to just before the entry now at `to`
    /// (`to` equal to the count moves it to the end). False, changing
    /// nothing, for indices out of range or a move onto its own place or
    /// directly behind it. On a mirror the move is made on the parent.
    bool MoveSrc(int from, int to);
    bool MoveSrcAt(int index, int beforeIndex) { return MoveSrc(index, beforeIndex); }
    /// Exchanges the sources at two indices.
    bool SwapSrc(int a, int b);

    /// Removes the connection with `oldSource` and connects `newSource`
    /// (type 0) at `position` of this point's sources. Running out of memory
    /// leaves the old connection in place.
    [[nodiscard]] bool ReplaceSrc(FbxConnectionPoint* oldSource, FbxConnectionPoint* newSource, int position);
    bool ReplaceDst(FbxConnectionPoint* oldDestination, FbxConnectionPoint* newDestination, int position);
    /// A plain connect when `index` is at or past the count, else a
    /// replacement of the entry at `index`.
    [[nodiscard]] bool SetSrcAt(int index, FbxConnectionPoint* source);
    bool SetDstAt(int index, FbxConnectionPoint* destination);

    /// The cached mirror of this point for `filter`, made and filled on first
    /// use; this point itself for a null filter; null when memory runs out.
    FbxConnectionPoint* GetOrCreateSubPoint(FbxConnectionPointFilter* filter);
    /// What that mirror would list, read through `filter` from this point's
    /// own lists, in their order, without a cache: the answer when memory for
    /// the cache cannot be found. Null outside the accepted entries.
    int GetFilteredSrcCount(const FbxConnectionPointFilter& filter) const;
    FbxConnectionPoint* GetFilteredSrc(const FbxConnectionPointFilter& filter, int index) const;
    int GetFilteredDstCount(const FbxConnectionPointFilter& filter) const;
    FbxConnectionPoint* GetFilteredDst(const FbxConnectionPointFilter& filter, int index) const;
    /// True when no fixed-answer filter's answer has changed since the first
    /// of this point's present entries was connected: reading them through
    /// such a filter then answers as its mirror does.
    bool AnswersAsWhenConnected() const {
        return mConnectedAt == FbxConnectionPointFilter::GetChangedAnswersCount();
    }
    /// This point for a null filter, else the last-attached sub-point whose
    /// filter equals `filter`, or null.
    FbxConnectionPoint* FindSubPoint(const FbxConnectionPointFilter* filter);
    /// Replaces the filter (keeping a reference) and sets or clears the
    /// mirror flag; a mirror with a parent is attached to it and refilled.
    /// False when memory runs out.
    bool SetFilter(FbxConnectionPointFilter* filter, bool mirror);
    /// A question a derived point may answer about itself; the base asks
    /// its parent, and answers false without one.
    virtual bool Query() const;
    /// Told of every connection made or moved at `point` (this point, or a
    /// sub-point that forwarded it): `index` in its list (-1 for a request),
    /// `other` the other end, `connectionType` the entry's type. The base
    /// passes it on to its parent, unless it is a criteria cache, and
    /// accepts (true) without one. Only the answer to eConnectRequest counts.
    virtual bool ConnectNotify(NotifyKind kind, FbxConnectionPoint* point, int index, FbxConnectionPoint* other,
                               uint32_t connectionType);
    /// A clean-up a derived point may do; the base passes it on to its parent.
    virtual void CleanUp();
    /// Moves a mirror from its former parent to `parent` and refills it;
    /// false when the parent does not change or memory runs out.
    virtual bool SetParent(FbxConnectionPoint* parent);
    /// Forgets both lists and the sub-points (destroying the caches) without
    /// touching the other ends: only for graphs torn down as a whole.
    void ClearLists();
    /// How many times, in this process, a removal searched the whole list of
    /// a mirror for its entry (one the mirror's filter refuses, or one not
    /// at the place its position maps to).
    static uint32_t GetMirrorSearchCount();

private:
    struct Entry {
        FbxConnectionPoint* mPoint;
        uint32_t mType;
        /// The property id and page of mPoint's record, fixed for the
        /// record's life (null page: no record).
        int32_t mEndId;
        FbxPropertyPage* mEndPage;
    };
    /// The entry of a connection of type `type` to `point`.
    static Entry EntryFor(FbxConnectionPoint* point, uint32_t type);
    /// Whether `filter` accepts the entry's end.
    static bool Accepted(const FbxConnectionPointFilter& filter, const Entry& entry) {
        return filter.IsValidEnd(entry.mPoint, entry.mEndPage, entry.mEndId, entry.mType);
    }
    /// A growable array from FbxRealloc; capacity doubles (at least 1).
    template <typename T>
    struct List {
        T* mData = nullptr;
        int mCount = 0;
        int mCapacity = 0;  // from mData on
        /// Slots before mData that removals from the front left free; the
        /// storage starts at mData - mSkipped.
        int mSkipped = 0;

        [[nodiscard]] bool Reserve(int count);
        void InsertAt(int index, const T& value);  // capacity already reserved
        void RemoveAt(int index);
        void Free();
        void Unskip();  // the entries moved back to the storage's start
    };

    [[nodiscard]] static bool Connect(FbxConnectionPoint* source, FbxConnectionPoint* sourceKey,
                        FbxConnectionPoint* destination, FbxConnectionPoint* destinationKey,
                        uint32_t connectionType);
    static bool Disconnect(FbxConnectionPoint* source, FbxConnectionPoint* destination, bool checkAcceptance);
    /// The flag, filter and request checks of a connection, from mirrors down
    /// to the points they mirror; false when one refuses. The points and the
    /// type come back as the connection would be made.
    static bool Accepts(FbxConnectionPoint*& source, FbxConnectionPoint*& destination, uint32_t& connectionType);
    /// Inserts `entry` at `index` of `list` (room already reserved), telling
    /// `point` before and after.
    static void InsertNotified(FbxConnectionPoint* point, List<Entry>& list, int index, const Entry& entry,
                               FbxConnectionPoint* other);
    /// Room for one more link between the two points (and their caches) in
    /// every list a connection could grow; false when memory runs out.
    static bool ReserveLink(FbxConnectionPoint* source, FbxConnectionPoint* destination);
    bool IsMirror() const { return (mFlags & kMirror) != 0; }
    bool AcceptsEntry(const Entry& entry) const;
    /// Whether this mirror holds no entry its filter refuses: its filter's
    /// answers are fixed and none may have changed since it was filled
    /// (every entry it holds was accepted when it came in).
    bool RefusesForGood() const;
    /// The first entry for `point` in a mirror's list, looked for through
    /// all of it (and counted).
    static int SearchMirror(const List<Entry>& list, const FbxConnectionPoint* point);
    /// The index-th entry of `list` that `filter` accepts (null past them),
    /// and with a negative index the number of them in `count`.
    static FbxConnectionPoint* FilteredEntry(const List<Entry>& list, const FbxConnectionPointFilter& filter,
                                             int index, int* count);
    static int MappedIndex(const List<Entry>& list, int index, const FbxConnectionPoint* subPoint);
    /// destination->FindSrc(source), both points other than mirrors.
    static int FindSourceEntry(const FbxConnectionPoint* destination, const FbxConnectionPoint* source);
    /// MappedIndex for removing entry `index` of `list` from `mirrored`.
    static int MirrorIndex(const List<Entry>& list, int index, const List<Entry>& mirrored,
                           const FbxConnectionPoint* subPoint);
    int ParentSourceIndex(int index) const;
    bool HasOwnConnections() const;
    bool AttachToParent();
    bool RefillFromParent();
    void DetachSubPoints();
    void DetachFromParent();
    void RemoveSourceEntry(int index);
    void RemoveDestinationEntry(int index);

    FbxPropertyConnect* mOwner;
    uint32_t mFlags;
    /// GetChangedAnswersCount when an entry was last added to empty lists.
    uint32_t mConnectedAt;
    FbxConnectionPoint* mParent;
    List<Entry> mSources;
    List<Entry> mDestinations;
    List<FbxConnectionPoint*> mSubPoints;
    FbxConnectionPointFilter* mFilter;
    /// GetChangedAnswersCount when the lists were last filled from the parent.
    uint32_t mFilledAt;
    // Destinations this point reaches through one-sided connections. They are
    // not listed as destinations; the list only lets a dying source leave no
    // entry behind in them.
    List<FbxConnectionPoint*> mOneSidedDestinations;
};

}  // namespace orvan
