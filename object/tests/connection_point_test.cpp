/*
 * Tests FbxConnectionPoint, whose links are ordered, typed entries normally kept at both ends, and
 * its mirrors, which hold those entries of a parent that a filter accepts. Sources and
 * Destinations copy a point's lists so that order and types are compared in one step. Most filters
 * here look up a point's kind in a shared table that Make fills and End empties, so the order of
 * erasing and destroying decides what a filter says about a dying point. The last test runs random
 * operations on points and on plain lists side by side and compares the two after each step.
 */
#include "object/connection_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Points are given kinds ("mesh", "camera") through this table; the filter
// accepts the points of one kind, and counts the references points keep.
std::map<const FbxConnectionPoint*, int>& Kinds() {
    // One table serves all the tests, keyed by address. TearDown clears it, so a later point that
    // happens to get the same address does not inherit a kind.
    static std::map<const FbxConnectionPoint*, int> kinds;
    return kinds;
}

// The tests own their filters as locals, so Ref and Unref only count and never delete. An mRefs of
// 0 at the end of a test shows that each reference taken was given back.
class KindFilter : public FbxConnectionPointFilter {
public:
    explicit KindFilter(int kind) : mKind(kind) {}
    FbxConnectionPointFilter* Ref() override {
        ++mRefs;
        return this;
    }
    void Unref() override { --mRefs; }
    uint32_t GetUniqueId() const override { return 7; }
    // A point that is missing from the table is refused whatever the filter's kind. This is how a
    // point can turn from accepted to refused while it is still connected.
    bool IsValid(FbxConnectionPoint* point) const override {
        const auto found = Kinds().find(point);
        return found != Kinds().end() && found->second == mKind;
    }
    // The id has to be compared before the cast, which is valid only for a KindFilter or a class
    // derived from it. FixedKindFilter inherits the id, so it equals a KindFilter of the same
    // kind.
    bool IsEqual(const FbxConnectionPointFilter* other) const override {
        return other->GetUniqueId() == 7 && static_cast<const KindFilter*>(other)->mKind == mKind;
    }
    int mKind;
    int mRefs = 0;
};

// The same test, promising that a point's kind stays as it is while the
// point is connected (the tests then give kinds back only after a point is
// gone).
class FixedKindFilter : public KindFilter {
public:
    using KindFilter::KindFilter;
    // With this promise a mirror can take a refusal to mean that it never held the point, and need
    // not search its list for it.
    bool HasFixedAnswers() const override { return true; }
};

// The default kind of Make is 0, which is neither of these, so such a point passes no filter for
// meshes or cameras.
enum { kMesh = 1, kCamera = 2 };

using Entries = std::vector<std::pair<FbxConnectionPoint*, uint32_t>>;

// Copies the entries in list order, each with its type. A pair that is connected twice appears
// twice.
Entries Sources(const FbxConnectionPoint* p) {
    Entries out;
    for (int i = 0; i < p->GetSrcCount(); ++i) out.emplace_back(p->GetSrc(i), p->GetSrcType(i));
    return out;
}

Entries Destinations(const FbxConnectionPoint* p) {
    Entries out;
    for (int i = 0; i < p->GetDstCount(); ++i) out.emplace_back(p->GetDst(i), p->GetDstType(i));
    return out;
}

// Works out what a mirror should hold: the accepted entries of its parent, in the parent's order
// and with their types unchanged.
Entries Filtered(const Entries& entries, const FbxConnectionPointFilter& filter) {
    Entries out;
    for (const auto& e : entries)
        if (filter.IsValid(e.first)) out.push_back(e);
    return out;
}

class FbxConnectionPointTest : public ::testing::Test {
protected:
    FbxConnectionPoint* Make(int kind = 0) {
        FbxConnectionPoint* p = FbxConnectionPoint::Create();
        Kinds()[p] = kind;
        return p;
    }
    // A point's kind is given back before it goes (so a filter that asks
    // during the destruction refuses it), or, for the filters whose answers
    // are fixed, after.
    void End(FbxConnectionPoint* p, bool kindKept = false) {
        if (!kindKept) Kinds().erase(p);
        p->Destroy();
        // Matters only when the kind was kept; otherwise the entry is gone already and this does
        // nothing. The pointer serves as a key here and is not followed.
        Kinds().erase(p);
    }
    void TearDown() override { Kinds().clear(); }
    void RunModel(bool fixed);
};

TEST_F(FbxConnectionPointTest, BasicConnections) {
    testing::CountingAllocator counter;
    FbxConnectionPoint* a = Make();
    FbxConnectionPoint* b = Make();
    EXPECT_FALSE(a->ConnectSrc(a));
    EXPECT_FALSE(a->ConnectSrc(nullptr));
    EXPECT_EQ(a->GetSrcCount(), 0);

    EXPECT_TRUE(b->ConnectSrc(a, 1));
    EXPECT_TRUE(a->ConnectDst(b, 2));  // the same pair a second time
    EXPECT_EQ(Sources(b), (Entries{{a, 1}, {a, 2}}));
    EXPECT_EQ(Destinations(a), (Entries{{b, 1}, {b, 2}}));
    // Each call takes away one entry, the first for that point. The entry of type 1 goes and the
    // one of type 2 stays, at both ends, so a third call finds nothing and returns false.
    EXPECT_TRUE(b->DisconnectSrc(a));
    EXPECT_EQ(Sources(b), (Entries{{a, 2}}));
    EXPECT_EQ(Destinations(a), (Entries{{b, 2}}));
    EXPECT_TRUE(b->DisconnectSrc(a));
    EXPECT_FALSE(b->DisconnectSrc(a));
    // Asking beyond the list is allowed: the answers are a null point, type 0 and, for a point
    // that is not connected, index -1.
    EXPECT_EQ(b->GetSrc(0), nullptr);
    EXPECT_EQ(b->GetSrcType(-1), 0u);
    EXPECT_EQ(b->FindSrc(a), -1);

    b->SetFlags(FbxConnectionPoint::kAcceptSources, false);
    EXPECT_FALSE(b->ConnectSrc(a));
    // The refusal by b must not leave half a link behind in a.
    EXPECT_EQ(a->GetDstCount(), 0);
    End(a);
    End(b);
    EXPECT_EQ(counter.Live(), 0);
}

TEST_F(FbxConnectionPointTest, DisconnectAllAndMoves) {
    FbxConnectionPoint* d = Make();
    FbxConnectionPoint* s[5];
    for (auto& p : s) {
        p = Make();
        ASSERT_TRUE(d->ConnectSrc(p));
    }
    // The second argument names the gap to insert before, counted while the entry is still in
    // place. Gaps 0 and 1 both leave entry 0 where it is, so they are refused, as are an entry 5
    // and a gap 6 in a list of five.
    EXPECT_FALSE(d->MoveSrc(0, 1));
    EXPECT_FALSE(d->MoveSrc(0, 0));
    EXPECT_FALSE(d->MoveSrc(5, 0));
    EXPECT_FALSE(d->MoveSrc(0, 6));
    // Traced from s0 s1 s2 s3 s4: this move gives s1 s0 s2 s3 s4, the move of 4 to 0 gives s4 s1
    // s0 s2 s3, the move of 1 to 5 gives s4 s0 s2 s3 s1, and the swap of 0 and 3 gives the order
    // listed below.
    EXPECT_TRUE(d->MoveSrc(0, 2));
    EXPECT_EQ(d->GetSrc(0), s[1]);
    EXPECT_EQ(d->GetSrc(1), s[0]);
    EXPECT_TRUE(d->MoveSrc(4, 0));
    EXPECT_TRUE(d->MoveSrc(1, 5));
    EXPECT_TRUE(d->SwapSrc(0, 3));
    const FbxConnectionPoint* order[] = {s[3], s[0], s[2], s[4], s[1]};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d->GetSrc(i), order[i]) << i;

    d->DisconnectAllSrc();
    EXPECT_EQ(d->GetSrcCount(), 0);
    for (auto* p : s) {
        EXPECT_EQ(p->GetDstCount(), 0);
        End(p);
    }
    End(d);
}

TEST_F(FbxConnectionPointTest, SubPointsMirrorInOrder) {
    KindFilter meshes(kMesh);
    FbxConnectionPoint* d = Make();
    FbxConnectionPoint* mesh1 = Make(kMesh);
    FbxConnectionPoint* camera = Make(kCamera);
    FbxConnectionPoint* mesh2 = Make(kMesh);
    FbxConnectionPoint* mesh3 = Make(kMesh);
    EXPECT_TRUE(d->ConnectSrc(mesh1));
    EXPECT_TRUE(d->ConnectSrc(camera));
    EXPECT_TRUE(d->ConnectSrc(mesh2));
    FbxConnectionPoint* sub = d->GetOrCreateSubPoint(&meshes);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(d->GetOrCreateSubPoint(&meshes), sub);
    EXPECT_EQ(d->FindSubPoint(&meshes), sub);
    EXPECT_EQ(d->FindSubPoint(nullptr), d);
    // The filter is referenced once, however often the sub-point is asked for, because the second
    // request returns the one that exists.
    EXPECT_EQ(meshes.mRefs, 1);
    EXPECT_EQ(Sources(sub), (Entries{{mesh1, 0}, {mesh2, 0}}));

    // In d the new entry goes before camera. The mirror has no camera, so the place has to be
    // translated: after mesh1 and before mesh2, the next accepted entry.
    EXPECT_TRUE(FbxConnectionPoint::ConnectAt(mesh3, camera, d, nullptr, 0));
    EXPECT_EQ(Sources(d), (Entries{{mesh1, 0}, {mesh3, 0}, {camera, 0}, {mesh2, 0}}));
    EXPECT_EQ(Sources(sub), (Entries{{mesh1, 0}, {mesh3, 0}, {mesh2, 0}}));

    // Requests on the mirror act on its parent, its filter first.
    EXPECT_FALSE(sub->ConnectSrc(camera));
    EXPECT_TRUE(sub->MoveSrc(2, 0));  // mesh2 to the front, in the parent too
    EXPECT_EQ(Sources(d), (Entries{{mesh2, 0}, {mesh1, 0}, {mesh3, 0}, {camera, 0}}));
    EXPECT_EQ(Sources(sub), (Entries{{mesh2, 0}, {mesh1, 0}, {mesh3, 0}}));
    // The index counts the mirror's own entries, here mesh1. The link is cut in the parent and in
    // mesh1 as well, not just hidden from the mirror.
    EXPECT_TRUE(sub->DisconnectSrcAt(1));
    EXPECT_EQ(Sources(d), (Entries{{mesh2, 0}, {mesh3, 0}, {camera, 0}}));
    EXPECT_EQ(mesh1->GetDstCount(), 0);
    // Moves the camera to the front of d. The mirror does not hold it, and the meshes keep their
    // order among themselves, so the mirror stays the same.
    EXPECT_TRUE(d->MoveSrc(2, 0));
    EXPECT_EQ(Sources(sub), (Entries{{mesh2, 0}, {mesh3, 0}}));

    End(d);  // destroys the cache and gives the filter back
    EXPECT_EQ(meshes.mRefs, 0);
    for (auto* p : {mesh1, camera, mesh2, mesh3}) {
        EXPECT_EQ(p->GetDstCount(), 0);
        End(p);
    }
}

TEST_F(FbxConnectionPointTest, DestroyingAnEndLeavesNoEntryBehind) {
    testing::CountingAllocator counter;
    KindFilter meshes(kMesh);
    FbxConnectionPoint* source = Make(kMesh);
    FbxConnectionPoint* plain = Make();
    FbxConnectionPoint* oneSided = Make();
    FbxConnectionPoint* refusing = Make();
    oneSided->SetFlags(FbxConnectionPoint::kOneSidedDestination, true);
    // Made while plain has no sources, so the mirror gets its entry from the later connection and
    // not from its first filling.
    FbxConnectionPoint* sub = plain->GetOrCreateSubPoint(&meshes);
    ASSERT_TRUE(plain->ConnectSrc(source));
    ASSERT_TRUE(oneSided->ConnectSrc(source));
    ASSERT_TRUE(refusing->ConnectSrc(source));
    // On a one-sided destination the entry carries this type, and the source does not list the
    // destination among its own.
    EXPECT_EQ(oneSided->GetSrcType(0), FbxConnectionPoint::kOneSidedConnection);
    EXPECT_EQ(Destinations(source), (Entries{{plain, 0}, {refusing, 0}}));
    EXPECT_EQ(sub->GetSrcCount(), 1);
    refusing->SetFlags(FbxConnectionPoint::kAcceptSources, false);
    // Without kAcceptSources a point refuses disconnection requests too. Destroying the source
    // must still remove the entry, as the counts below check.
    EXPECT_FALSE(refusing->DisconnectSrc(source));

    End(source);
    for (auto* p : {plain, oneSided, refusing}) EXPECT_EQ(p->GetSrcCount(), 0);
    // End took the kind out of the table first, so the filter already refuses the source when the
    // mirror has to drop it.
    EXPECT_EQ(sub->GetSrcCount(), 0);

    // The other way round: the destinations go first.
    source = Make(kMesh);
    ASSERT_TRUE(plain->ConnectSrc(source));
    ASSERT_TRUE(oneSided->ConnectSrc(source));
    End(plain);
    End(oneSided);
    // The one-sided link was never listed here, so this count alone would not show whether it was
    // cut. Destroying the source afterwards puts that to the test.
    EXPECT_EQ(source->GetDstCount(), 0);
    End(source);  // would touch the one-sided destination if it still knew it
    End(refusing);
    EXPECT_EQ(meshes.mRefs, 0);
    EXPECT_EQ(counter.Live(), 0);
}

// A cache of meshes on a point with many cameras among its sources: each
// camera that goes is looked for in the cache only when the cache's filter
// may have changed its answer since the cache was filled, the search that
// made tearing a scene down quadratic. The mirror is right either way.
TEST_F(FbxConnectionPointTest, ARefusingMirrorIsSearchedOnlyWhenItsAnswersMayHaveChanged) {
    testing::CountingAllocator counter;
    FixedKindFilter fixedMeshes(kMesh);
    KindFilter meshes(kMesh);
    const struct {
        const char* what;
        KindFilter* filter;
        bool changeBetween;  // answers may have changed after the cache was filled
        int searches;        // per camera that goes
    } kCases[] = {
        {"fixed answers", &fixedMeshes, false, 0},
        {"answers that may change", &meshes, false, 1},
        {"fixed answers, changed after the filling", &fixedMeshes, true, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxConnectionPoint* d = Make();
        std::vector<FbxConnectionPoint*> cameras, meshPoints;
        // Every fourth point is a mesh, which puts 10 meshes among 30 cameras. The expected number
        // of searches is therefore 0 or 30.
        for (int i = 0; i < 40; ++i) {
            (i % 4 == 0 ? meshPoints : cameras).push_back(Make(i % 4 == 0 ? kMesh : kCamera));
            ASSERT_TRUE(d->ConnectSrc(i % 4 == 0 ? meshPoints.back() : cameras.back()));
        }
        FbxConnectionPoint* sub = d->GetOrCreateSubPoint(c.filter);
        ASSERT_NE(sub, nullptr);
        // The mirror is filled by now, so its contents may rest on answers that no longer hold,
        // and it has to search even though the filter calls its answers fixed.
        if (c.changeBetween) FbxConnectionPointFilter::NoteChangedAnswers();
        // The count is a running total shared by all points, so only the difference from this
        // value says anything about the cameras below.
        const uint32_t before = FbxConnectionPoint::GetMirrorSearchCount();
        // From the front, where no shortcut of the last entry helps.
        for (FbxConnectionPoint* camera : cameras) End(camera, true);
        EXPECT_EQ(FbxConnectionPoint::GetMirrorSearchCount() - before,
                  static_cast<uint32_t>(c.searches) * cameras.size());
        // d has only its meshes left at this point, so the mirror and its parent must hold the
        // same entries.
        EXPECT_EQ(Sources(sub), Sources(d));
        EXPECT_EQ(sub->GetSrcCount(), 10);
        for (FbxConnectionPoint* mesh : meshPoints) End(mesh, true);
        EXPECT_EQ(sub->GetSrcCount(), 0);
        // A mirror filled after a change trusts its filter again.
        if (c.changeBetween) {
            FbxConnectionPoint* camera = Make(kCamera);
            ASSERT_TRUE(d->ConnectSrc(camera));
            // Setting the same filter again fills the mirror anew, after the noted change. The
            // camera that goes next then costs no search.
            ASSERT_TRUE(sub->SetFilter(c.filter, true));
            const uint32_t refilled = FbxConnectionPoint::GetMirrorSearchCount();
            End(camera, true);
            EXPECT_EQ(FbxConnectionPoint::GetMirrorSearchCount(), refilled);
        }
        End(d);
    }
    EXPECT_EQ(fixedMeshes.mRefs, 0);
    EXPECT_EQ(meshes.mRefs, 0);
    EXPECT_EQ(counter.Live(), 0);
}

// A point that changed kind while connected, with the change told, leaves
// the fixed-answer mirrors that took it in (as a source and as a
// destination), though their filter now refuses it.
TEST_F(FbxConnectionPointTest, AToldChangeOfAnswerLeavesNoEntryBehind) {
    testing::CountingAllocator counter;
    FixedKindFilter meshes(kMesh);
    FbxConnectionPoint* d = Make();
    FbxConnectionPoint* hub = Make();
    FbxConnectionPoint* other = Make(kMesh);
    FbxConnectionPoint* changing = Make(kMesh);
    FbxConnectionPoint* sources = d->GetOrCreateSubPoint(&meshes);
    FbxConnectionPoint* destinations = hub->GetOrCreateSubPoint(&meshes);
    ASSERT_TRUE(d->ConnectSrc(changing));
    ASSERT_TRUE(d->ConnectSrc(other));
    // This link runs the other way, so the same point sits in a mirror of destinations as well as
    // in one of sources.
    ASSERT_TRUE(hub->ConnectDst(changing));
    ASSERT_TRUE(hub->ConnectDst(other));
    // The kind changes under a filter that calls its answers fixed. Such a change has to be told
    // through NoteChangedAnswers, or the mirrors would go on relying on the promise.
    Kinds()[changing] = kCamera;
    FbxConnectionPointFilter::NoteChangedAnswers();
    // The caches are what they were until the point goes.
    EXPECT_EQ(Sources(sources), (Entries{{changing, 0}, {other, 0}}));
    EXPECT_EQ(Destinations(destinations), (Entries{{changing, 0}, {other, 0}}));
    // The kind is kept, as a camera, so the filter refuses the point while it is being destroyed,
    // although both mirrors hold it.
    End(changing, true);
    EXPECT_EQ(Sources(sources), (Entries{{other, 0}}));
    EXPECT_EQ(Destinations(destinations), (Entries{{other, 0}}));
    End(other, true);
    End(hub);
    End(d);
    EXPECT_EQ(meshes.mRefs, 0);
    EXPECT_EQ(counter.Live(), 0);
}

TEST_F(FbxConnectionPointTest, ReplaceAndSetAt) {
    FbxConnectionPoint* d = Make();
    FbxConnectionPoint* a = Make();
    FbxConnectionPoint* b = Make();
    FbxConnectionPoint* c = Make();
    EXPECT_TRUE(d->ConnectSrc(a, 5));
    EXPECT_TRUE(d->ConnectSrc(b, 5));
    // The new entry takes over the place but not the type: a had type 5, while c comes in with
    // type 0.
    EXPECT_TRUE(d->SetSrcAt(0, c));
    EXPECT_EQ(Sources(d), (Entries{{c, 0}, {b, 5}}));
    EXPECT_EQ(a->GetDstCount(), 0);
    // An index equal to the count appends; d has two sources here, so index 2 is the end.
    EXPECT_TRUE(d->SetSrcAt(2, a));
    EXPECT_EQ(Sources(d), (Entries{{c, 0}, {b, 5}, {a, 0}}));
    EXPECT_FALSE(d->ReplaceSrc(a, nullptr, 0));
    // The new link goes to the front and not to the place b had: from c, b, a the list becomes a,
    // c, a. That a is a source already does not stop the replacement.
    EXPECT_TRUE(d->ReplaceSrc(b, a, 0));
    EXPECT_EQ(Sources(d), (Entries{{a, 0}, {c, 0}, {a, 0}}));
    for (auto* p : {d, a, b, c}) End(p);
}

/// A point that records what it is told, may refuse requests, and answers
/// the query and clean-up itself.
class RecordingPoint : public FbxConnectionPoint {
public:
    // One call of ConnectNotify as it was received. A point also hears the events of a mirror
    // below it, so the point stored here may be the mirror.
    struct Event {
        NotifyKind kind;
        const FbxConnectionPoint* point;
        int index;
        const FbxConnectionPoint* other;
        uint32_t type;
        bool operator==(const Event& e) const {
            return kind == e.kind && point == e.point && index == e.index && other == e.other && type == e.type;
        }
    };
    // Records before deciding, so a refused request is seen too. Only a request can be answered
    // with false; the before and after events get true even while mRefuse is set.
    bool ConnectNotify(NotifyKind kind, FbxConnectionPoint* point, int index, FbxConnectionPoint* other,
                       uint32_t type) override {
        mEvents.push_back({kind, point, index, other, type});
        return kind != eConnectRequest || !mRefuse;
    }
    bool Query() const override { return true; }
    void CleanUp() override { ++mCleanUps; }
    std::vector<Event> mEvents;
    bool mRefuse = false;
    int mCleanUps = 0;
};

TEST_F(FbxConnectionPointTest, HooksHearRequestsConnectionsAndMoves) {
    using E = RecordingPoint::Event;
    RecordingPoint d;
    RecordingPoint s;
    FbxConnectionPoint* a = Make();
    FbxConnectionPoint* b = Make();

    d.mRefuse = true;
    EXPECT_FALSE(d.ConnectSrc(&s, 3));
    EXPECT_EQ(d.GetSrcCount(), 0);
    EXPECT_EQ(s.GetDstCount(), 0);
    // A request comes before any place in the list is settled, so its index is -1.
    EXPECT_EQ(d.mEvents, (std::vector<E>{{FbxConnectionPoint::eConnectRequest, &d, -1, &s, 3}}));
    EXPECT_TRUE(s.mEvents.empty());  // the destination is asked first
    d.mRefuse = false;
    d.mEvents.clear();

    // A mirror that is no cache passes its own events on to its parent.
    KindFilter meshes(kMesh);
    Kinds()[&s] = kMesh;
    FbxConnectionPoint* mirror = Make();
    // A mirror built by hand from a plain point, a parent and a filter, in place of
    // GetOrCreateSubPoint. Its events reach d, which the test relies on below.
    ASSERT_TRUE(mirror->SetParent(&d));
    ASSERT_TRUE(mirror->SetFilter(&meshes, true));
    ASSERT_TRUE(d.ConnectSrc(a, 0));
    d.mEvents.clear();
    ASSERT_TRUE(d.ConnectAt(&s, a, &d, nullptr, 3));  // before a
    EXPECT_EQ(Sources(&d), (Entries{{&s, 3}, {a, 0}}));
    // The request is asked of d alone. Then the mirror reports its new entry, before and after,
    // and d follows with its own pair. The index 0 is right for both, since s goes before a in d
    // and is the only mesh in the mirror.
    EXPECT_EQ(d.mEvents, (std::vector<E>{{FbxConnectionPoint::eConnectRequest, &d, -1, &s, 3},
                                         {FbxConnectionPoint::eConnectBefore, mirror, 0, &s, 3},
                                         {FbxConnectionPoint::eConnectAfter, mirror, 0, &s, 3},
                                         {FbxConnectionPoint::eConnectBefore, &d, 0, &s, 3},
                                         {FbxConnectionPoint::eConnectAfter, &d, 0, &s, 3}}));
    EXPECT_EQ(s.mEvents, (std::vector<E>{{FbxConnectionPoint::eConnectRequest, &s, -1, &d, 3},
                                         {FbxConnectionPoint::eConnectBefore, &s, 0, &d, 3},
                                         {FbxConnectionPoint::eConnectAfter, &s, 0, &d, 3}}));

    ASSERT_TRUE(d.ConnectSrc(b, 1));
    d.mEvents.clear();
    // Gap 3 is the end of the list of three. The event after the move gives the final index 2 and
    // not the gap. The mirror holds only s, so its order does not change and it adds no events.
    ASSERT_TRUE(d.MoveSrc(0, 3));  // s goes last
    EXPECT_EQ(Sources(&d), (Entries{{a, 0}, {b, 1}, {&s, 3}}));
    EXPECT_EQ(d.mEvents, (std::vector<E>{{FbxConnectionPoint::eMoveBefore, &d, 0, &s, 3},
                                         {FbxConnectionPoint::eMoveAfter, &d, 2, &s, 3}}));

    // Query and clean-up go from the mirror to its parent; a point without
    // a parent answers false.
    EXPECT_TRUE(mirror->Query());
    mirror->CleanUp();
    EXPECT_EQ(d.mCleanUps, 1);
    EXPECT_FALSE(a->Query());
    a->CleanUp();

    // The mirror has d as its parent and uses the local filter, so it is destroyed here while both
    // still exist.
    End(mirror);
    for (auto* p : {a, b}) End(p);
    // s was entered in the table by hand and is not passed to End, so its entry is taken out by
    // hand as well.
    Kinds().erase(&s);
}

/// Refuses one point as a source; every other point is welcome.
class AllButOne : public FbxConnectionPointFilter {
public:
    explicit AllButOne(const FbxConnectionPoint* refused) : mRefused(refused) {}
    // Needs no table, since the refused point is fixed when the filter is made. Points without a
    // kind are accepted too.
    bool IsValid(FbxConnectionPoint* point) const override { return point != mRefused; }
    const FbxConnectionPoint* mRefused;
};

TEST_F(FbxConnectionPointTest, ARefusedReplacementKeepsTheOldLink) {
    FbxConnectionPoint* d = Make();
    FbxConnectionPoint* a = Make();
    FbxConnectionPoint* b = Make();
    AllButOne filter(b);
    ASSERT_TRUE(d->SetFilter(&filter, false));
    ASSERT_TRUE(d->ConnectSrc(a, 4));
    EXPECT_FALSE(d->ReplaceSrc(a, b, 0));
    EXPECT_FALSE(d->SetSrcAt(0, b));
    // The old entry must keep its type 4 as well; a link that was cut and made again with the type
    // of the request would show 0.
    EXPECT_EQ(Sources(d), (Entries{{a, 4}}));
    EXPECT_EQ(Destinations(a), (Entries{{d, 4}}));
    AllButOne refusesA(a);
    // Now the refusal comes from the far end: b would become the destination of a, and its own
    // filter turns a away as a source.
    ASSERT_TRUE(b->SetFilter(&refusesA, false));
    EXPECT_FALSE(a->ReplaceDst(d, b, 0));
    EXPECT_EQ(Destinations(a), (Entries{{d, 4}}));
    // The points end before the two filters they use, which are locals of this test.
    for (auto* p : {d, a, b}) End(p);
}

TEST_F(FbxConnectionPointTest, OutOfMemoryLeavesTheGraphAsItWas) {
    testing::CountingAllocator counter;
    FbxConnectionPoint* a = Make();
    FbxConnectionPoint* b = Make();
    // Round n fails the n-th request, until a round needs fewer than n and connects. The same two
    // points serve all the rounds, which works only because a failed attempt leaves no entry at
    // either end.
    for (long n = 1;; ++n) {
        counter.FailAt(n);
        const bool ok = b->ConnectSrc(a);
        if (!counter.Injected()) {
            EXPECT_TRUE(ok);
            break;
        }
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(b->GetSrcCount(), 0);
        EXPECT_EQ(a->GetDstCount(), 0);
    }
    counter.FailAt(0);
    End(a);
    End(b);
    EXPECT_EQ(counter.Live(), 0);
}

// A replacement that runs out of memory keeps the old link: it never cuts
// the old source and then fails to connect the new one.
TEST_F(FbxConnectionPointTest, AReplacementThatRunsOutOfMemoryKeepsTheOldLink) {
    testing::CountingAllocator counter;
    for (const bool sources : {true, false}) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << (sources ? "ReplaceSrc " : "ReplaceDst ") << n);
            // New points are made each round, so that each replacement starts from the same single
            // link.
            FbxConnectionPoint* d = Make();
            FbxConnectionPoint* a = Make();
            FbxConnectionPoint* b = Make();
            ASSERT_TRUE(sources ? d->ConnectSrc(a) : d->ConnectDst(a));
            counter.FailAt(n);
            const bool ok = sources ? d->ReplaceSrc(a, b, 0) : d->ReplaceDst(a, b, 0);
            const bool injected = counter.Injected();
            // Injection is switched off before the checks and the destruction, so that only the
            // replacement itself can run out of memory.
            counter.FailAt(0);
            // Success and failure share the same checks: exactly one of a and b is linked, at both
            // ends, and the other has no entry left.
            FbxConnectionPoint* const kept = ok ? b : a;
            FbxConnectionPoint* const gone = ok ? a : b;
            if (sources) {
                EXPECT_EQ(Sources(d), (Entries{{kept, 0}}));
                EXPECT_EQ(Destinations(kept), (Entries{{d, 0}}));
                EXPECT_EQ(gone->GetDstCount(), 0);
            } else {
                EXPECT_EQ(Destinations(d), (Entries{{kept, 0}}));
                EXPECT_EQ(Sources(kept), (Entries{{d, 0}}));
                EXPECT_EQ(gone->GetSrcCount(), 0);
            }
            // Done before the loop can break, so the last round leaves nothing alive for the final
            // count either.
            for (auto* p : {d, a, b}) End(p);
            if (!injected) {
                EXPECT_TRUE(ok);
                break;
            }
            EXPECT_FALSE(ok);
        }
    }
    EXPECT_EQ(counter.Live(), 0);
}

// Random connects, disconnects and moves on a few points, each checked
// against plain lists; every point has a mesh-filter mirror, checked too.
// Twice: with a filter whose answers may change (a dying point's kind is gone
// before it is destroyed) and with one whose answers are fixed, whose mirrors
// must then map every removal to its entry without searching for it.
TEST_F(FbxConnectionPointTest, RandomSequenceMatchesAModel) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed answers" : "answers that change");
        RunModel(fixed);
        if (HasFatalFailure()) return;
    }
}

// Keeps two lists per point as the model, one of sources and one of destinations, and applies each
// random operation to the points and to the lists. After each step check compares each point with
// its lists and each mirror with the filtered lists. The points are then destroyed in random order
// under the same checks.
void FbxConnectionPointTest::RunModel(bool fixed) {
    testing::CountingAllocator counter;
    KindFilter loose(kMesh);
    FixedKindFilter steady(kMesh);
    // Both filters share the base type, so the reference binds to the chosen object itself. No
    // copy is made, and the override in FixedKindFilter and the count in mRefs stay in effect.
    KindFilter& meshes = fixed ? steady : loose;
    const uint32_t searches = FbxConnectionPoint::GetMirrorSearchCount();
    constexpr int kPoints = 6;
    std::vector<FbxConnectionPoint*> points;
    std::map<FbxConnectionPoint*, Entries> sources, destinations;
    // subs[i] is the mirror of points[i], so the two vectors have to grow and shrink together.
    std::vector<FbxConnectionPoint*> subs;
    for (int i = 0; i < kPoints; ++i) {
        points.push_back(Make(i % 2 ? kMesh : kCamera));
        subs.push_back(points.back()->GetOrCreateSubPoint(&meshes));
    }
    // The seed is constant, so a failing step number can be reached again in another run.
    std::mt19937 random(20240607);
    // Gives 0 to n - 1. n must not be 0, which is why the cases below leave early on empty lists.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // A null key, or a key that is not in the list, means the end of the list. With duplicates the
    // first match counts.
    auto insertBefore = [](Entries& list, FbxConnectionPoint* key,
                           std::pair<FbxConnectionPoint*, uint32_t> e) {
        auto at = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.first == key; });
        list.insert(key ? at : list.end(), e);
    };
    // Matches by point and not by type, so of several links between the same pair the first in
    // this list goes.
    auto removeFirst = [](Entries& list, FbxConnectionPoint* p) {
        auto at = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.first == p; });
        if (at == list.end()) return false;
        list.erase(at);
        return true;
    };
    // A failed ASSERT leaves only this lambda, so each caller has to ask HasFatalFailure before it
    // goes on.
    auto check = [&](int step) {
        for (int i = 0; i < static_cast<int>(points.size()); ++i) {
            FbxConnectionPoint* p = points[i];
            ASSERT_EQ(Sources(p), sources[p]) << "step " << step << " point " << i;
            ASSERT_EQ(Destinations(p), destinations[p]) << "step " << step << " point " << i;
            ASSERT_EQ(Sources(subs[i]), Filtered(sources[p], meshes)) << "step " << step << " point " << i;
            ASSERT_EQ(Destinations(subs[i]), Filtered(destinations[p], meshes)) << "step " << step;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        FbxConnectionPoint* s = points[pick(kPoints)];
        FbxConnectionPoint* d = points[pick(kPoints)];
        switch (pick(6)) {
            case 0:
            case 1: {  // connect, sometimes at a position
                const uint32_t type = static_cast<uint32_t>(pick(3));
                FbxConnectionPoint* sourceKey = pick(2) ? points[pick(kPoints)] : nullptr;
                FbxConnectionPoint* destinationKey = pick(2) ? points[pick(kPoints)] : nullptr;
                const bool ok = FbxConnectionPoint::ConnectAt(s, sourceKey, d, destinationKey, type);
                // Only a link from a point to itself is refused. Repeated pairs are accepted, so
                // duplicates build up during the run.
                ASSERT_EQ(ok, s != d) << step;
                if (ok) {
                    insertBefore(sources[d], sourceKey, {s, type});
                    insertBefore(destinations[s], destinationKey, {d, type});
                }
                break;
            }
            case 2: {
                // Each end drops its own first entry for the pair. Both removals run before the
                // comparison, because a short-circuit would skip the second one.
                const bool inD = removeFirst(sources[d], s);
                const bool inS = removeFirst(destinations[s], d);
                ASSERT_EQ(d->DisconnectSrc(s), inD || inS) << step;
                break;
            }
            case 3: {  // move within d's sources
                const int n = static_cast<int>(sources[d].size());
                // Both range from -1 to n, so values just outside the list are tried as well.
                const int from = pick(n + 2) - 1, to = pick(n + 2) - 1;
                const bool valid =
                    from >= 0 && from < n && to >= 0 && to <= n && to != from && to != from + 1;
                ASSERT_EQ(d->MoveSrc(from, to), valid) << step;
                if (valid) {
                    auto e = sources[d][from];
                    sources[d].erase(sources[d].begin() + from);
                    // Erasing the entry shifts later places down by one. With three sources,
                    // moving 0 to gap 3 inserts at 2, which is then the end.
                    sources[d].insert(sources[d].begin() + (to > from ? to - 1 : to), e);
                }
                break;
            }
            case 4: {  // swap two of d's sources
                const int n = static_cast<int>(sources[d].size());
                if (n < 2) break;
                const int a = pick(n), b = pick(n);
                // Swapping an entry with itself reports false, and the swap in the model then
                // changes nothing.
                ASSERT_EQ(d->SwapSrc(a, b), a != b) << step;
                std::swap(sources[d][a], sources[d][b]);
                break;
            }
            default: {  // disconnect by index on the source side
                const int n = static_cast<int>(destinations[s].size());
                if (n == 0) break;
                const int index = pick(n);
                FbxConnectionPoint* to = destinations[s][index].first;
                ASSERT_TRUE(s->DisconnectDstAt(index));
                // The index serves only to choose the point; its first entry goes, even if the
                // index named a later duplicate. From x, y, x, index 2 leaves y, x.
                removeFirst(destinations[s], to);
                removeFirst(sources[to], s);
                break;
            }
        }
        check(step);
        if (HasFatalFailure()) return;
    }
    if (fixed) {
        ASSERT_EQ(FbxConnectionPoint::GetMirrorSearchCount(), searches);
    }
    // Points go one by one; the others forget them.
    while (!points.empty()) {
        const int i = pick(static_cast<int>(points.size()));
        FbxConnectionPoint* gone = points[i];
        // With fixed answers the kind outlives the point, as the filter promised. Otherwise it
        // goes first, and the mirrors must drop a point that their filter now refuses.
        End(gone, fixed);
        points.erase(points.begin() + i);
        // The mirror went with its parent, so this pointer must not be used in the next check.
        subs.erase(subs.begin() + i);
        sources.erase(gone);
        destinations.erase(gone);
        // All entries for the point go, duplicates included, where a disconnect would take just
        // one.
        for (auto& kv : sources)
            kv.second.erase(std::remove_if(kv.second.begin(), kv.second.end(),
                                           [&](const auto& e) { return e.first == gone; }),
                            kv.second.end());
        for (auto& kv : destinations)
            kv.second.erase(std::remove_if(kv.second.begin(), kv.second.end(),
                                           [&](const auto& e) { return e.first == gone; }),
                            kv.second.end());
        // Step -1 marks a failure found while the points are being destroyed.
        check(-1);
        if (HasFatalFailure()) return;
    }
    if (fixed) {
        // Destroying the points must not cause a search either, so the total is still what it was
        // before the first point was made.
        EXPECT_EQ(FbxConnectionPoint::GetMirrorSearchCount(), searches);
    }
    EXPECT_EQ(meshes.mRefs, 0);
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
