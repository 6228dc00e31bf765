/*
 * Checks a progress record that turns accumulated advances into a percentage, and a thread wrapper
 * that can hold its routine at a gate before it runs. The progress tests feed amounts to Update
 * and compare what the callback recorded, or what GetPercent returns, with hand-computed values.
 * The thread tests steer a routine through atomics in a struct passed as its data pointer and read
 * back state numbers. One test joins the two halves by polling a record while a worker updates it.
 * The last test asks for event ids in a child process, because the numbers depend on the order of
 * requests within a process.
 */
#include "io/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/sync.h"
#include "io/event_ids.h"
#include "io/thread.h"

namespace orvan {
namespace {

struct Calls {
    std::vector<float> percents;
    std::vector<std::string> texts;
    bool answer = true;
};

// The data pointer must be the Calls object given to SetCallback. A null status is replaced before
// it is stored, since building a std::string from null is undefined. The returned answer steers
// the progress: false cancels it.
bool Record(void* data, float percent, const char* status) {
    Calls* calls = static_cast<Calls*>(data);
    calls->percents.push_back(percent);
    calls->texts.push_back(status ? status : "");
    return calls->answer;
}

TEST(FbxProgress, CallbackOnlyAfterAnAdvancePastTheThreshold) {
    FbxProgress progress;
    Calls calls;
    progress.SetCallback(&Record, &calls);
    progress.SetTotal(8.0f);
    // The advance is measured from the last report. Three of 8 is 37.5 %, the first step past 25;
    // six of 8 is 75 %, again 37.5 further. Updates 7 and 8 bring the advance to 12.5 and then
    // exactly 25, so the loop ends without a report of 100 %.
    progress.SetThreshold(25.0f);
    std::vector<int> calledAt;
    for (int update = 1; update <= 8; ++update) {
        // The callback runs inside Update, so a vector that has grown right after the call
        // identifies the update that reported.
        const size_t before = calls.percents.size();
        progress.Update(1.0f, ("object " + std::to_string(update)).c_str());
        if (calls.percents.size() != before) calledAt.push_back(update);
    }
    // An advance of exactly 2 of 8 is not enough: the third and sixth updates report.
    EXPECT_EQ(calledAt, (std::vector<int>{3, 6}));
    EXPECT_EQ(calls.percents, (std::vector<float>{37.5f, 75.0f}));
    EXPECT_EQ(calls.texts, (std::vector<std::string>{"object 3", "object 6"}));

    progress.Complete("done");  // once, although the threshold is not passed
    ASSERT_EQ(calls.percents.size(), 3u);
    EXPECT_EQ(calls.percents.back(), 100.0f);
    EXPECT_EQ(calls.texts.back(), "done");
}

TEST(FbxProgress, CancelStopsUpdatesUntilReset) {
    FbxProgress progress;
    Calls calls;
    calls.answer = false;
    progress.SetCallback(&Record, &calls);
    progress.SetTotal(10.0f);
    progress.Update(5.0f, "first");
    EXPECT_TRUE(progress.IsCanceled());
    // A cancelled record drops the whole update: the percentage stays at 5 of 10 instead of rising
    // to 80, the text stays, and the callback is not called again.
    progress.Update(3.0f, "ignored");
    FbxString text;
    EXPECT_EQ(progress.GetPercent(&text), 50.0f);
    EXPECT_STREQ(text, "first");
    EXPECT_EQ(calls.percents.size(), 1u);

    progress.Reset();
    EXPECT_FALSE(progress.IsCanceled());
    EXPECT_EQ(progress.GetPercent(&text), 0.0f);
    EXPECT_STREQ(text, "");
    // The answer has to change before the next Update, or its report would cancel the record
    // again. The total of 10 survives Reset, which is why 2 gives 20 % below.
    calls.answer = true;
    progress.Update(2.0f, "again");
    EXPECT_EQ(progress.GetPercent(&text), 20.0f);
    EXPECT_STREQ(text, "again");
}

TEST(FbxProgress, ClampsWithoutCallback) {
    FbxProgress progress;
    EXPECT_EQ(progress.GetPercent(), 0.0f);
    progress.SetTotal(4.0f);
    progress.Update(9.0f, "past the end");
    EXPECT_EQ(progress.GetPercent(), 100.0f);
    // The result is below zero whether the sum starts from the 9 given or from a value limited to
    // the total of 4, so the lower clamp applies either way.
    progress.Update(-20.0f, "below zero");
    EXPECT_EQ(progress.GetPercent(), 0.0f);
    progress.SetTotal(-3.0f);  // a negative total is 0, which is 100 %
    EXPECT_EQ(progress.GetPercent(), 100.0f);
    progress.SetTotal(0.0f);
    // With a total of 0 there is nothing to divide by, and the percentage stays at 100 whatever is
    // added. A null status is accepted here.
    progress.Update(1.0f, nullptr);
    EXPECT_EQ(progress.GetPercent(), 100.0f);
}

TEST(FbxProgress, PolledFromAnotherThread) {
    // Without a callback the record is shared under its lock.
    struct Shared {
        FbxProgress progress;
        std::atomic<bool> done{false};
    } shared;
    // Steps of 1 add up exactly in a float at this size, so the final percentage can be compared
    // with 100 without a tolerance.
    shared.progress.SetTotal(20000.0f);
    // A lambda without captures converts to a plain function pointer, so the shared struct travels
    // through the data pointer. The worker is declared after the struct and is therefore destroyed
    // before it.
    FbxThread worker(
        [](void* data) {
            Shared* s = static_cast<Shared*>(data);
            for (int i = 0; i < 20000; ++i) s->progress.Update(1.0f, i % 2 ? "odd step" : "even");
            s->done.store(true);
        },
        &shared, false);
    float last = 0.0f;
    FbxString text;
    while (!shared.done.load()) {
        const float percent = shared.progress.GetPercent(&text);
        EXPECT_GE(percent, last);
        // The two texts differ in length and letters, so a string read halfway through a change
        // would match none of the allowed values.
        EXPECT_TRUE(text == FbxString("") || text == FbxString("odd step") || text == FbxString("even"));
        last = percent;
    }
    // The done flag is set inside the routine, so the thread may still be finishing when the loop
    // ends; Join waits for it.
    EXPECT_TRUE(worker.Join());
    EXPECT_EQ(shared.progress.GetPercent(), 100.0f);
}

struct Gate {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
};

void RunGate(void* data) {
    Gate* gate = static_cast<Gate*>(data);
    // Counted before the wait, so a test can tell that the routine has started while it is still
    // kept in the loop.
    gate->runs.fetch_add(1);
    while (!gate->release.load()) FbxYield(1);
}

TEST(FbxThread, SuspendedStartResumeAndEnd) {
    Gate gate;
    FbxThread thread(&RunGate, &gate, true);
    // State 1 stands for a held routine as well as a running one. It becomes 0 when the routine
    // has returned, and 2 once Kill has released the ended thread; from then on Join and Resume
    // are refused.
    EXPECT_EQ(thread.GetState(), 1);
    EXPECT_TRUE(thread.Suspend());  // still held at the gate
    // Gives a routine that slipped past the gate time to count itself before the check.
    FbxYield(20);
    EXPECT_EQ(gate.runs.load(), 0);
    EXPECT_TRUE(thread.Resume());
    while (gate.runs.load() == 0) FbxYield(1);
    EXPECT_FALSE(thread.Suspend());  // a running routine is not stopped
    EXPECT_FALSE(thread.Kill());     // nor ended
    EXPECT_EQ(thread.GetState(), 1);
    gate.release.store(true);
    while (thread.GetState() != 0) FbxYield(1);
    EXPECT_TRUE(thread.Kill());  // ended: released
    EXPECT_EQ(thread.GetState(), 2);
    EXPECT_FALSE(thread.Join());
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(gate.runs.load(), 1);
}

TEST(FbxThread, PrioritiesAndHeldRoutines) {
    Gate gate;
    // Opened in advance, so that a routine which does run returns at once and Join below cannot
    // wait forever.
    gate.release.store(true);
    {
        FbxThread thread(&RunGate, &gate, eFbxThreadPriorityHighest, true);
        EXPECT_EQ(thread.GetPriority(), eFbxThreadPriorityHighest);
        for (int bad : {0, 8, -1}) {
            SCOPED_TRACE(bad);
            EXPECT_FALSE(thread.SetPriority(bad));
        }
        EXPECT_EQ(thread.GetPriority(), eFbxThreadPriorityHighest);
        EXPECT_TRUE(thread.SetPriority(eFbxThreadPriorityIdle));
        EXPECT_EQ(thread.GetPriority(), eFbxThreadPriorityIdle);
        // Destroyed while held at the gate: the routine never runs.
    }
    EXPECT_EQ(gate.runs.load(), 0);
    {
        FbxThread thread(&RunGate, &gate, true);
        // Kill succeeds on a held routine, in contrast to a running one, and the thread then has
        // no priority to read or set.
        EXPECT_TRUE(thread.Kill());  // a held routine is cancelled
        EXPECT_EQ(thread.GetPriority(), eFbxThreadPriorityNone);
        EXPECT_FALSE(thread.SetPriority(eFbxThreadPriorityNormal));
    }
    EXPECT_EQ(gate.runs.load(), 0);
    FbxThread joined(&RunGate, &gate, eFbxThreadPriorityNormal, false);
    EXPECT_TRUE(joined.Join());
    EXPECT_EQ(gate.runs.load(), 1);
    // Without a routine the thread is in state 2 from the start, the same as one already released.
    FbxThread none(nullptr, nullptr, false);
    EXPECT_EQ(none.GetState(), 2);
    EXPECT_FALSE(none.Resume());
    EXPECT_FALSE(none.Kill());
}

TEST(FbxThread, JoinFromItselfIsRefused) {
    struct Self {
        FbxThread* thread = nullptr;
        std::atomic<int> answer{-1};
    } self;
    FbxThread thread(
        [](void* data) {
            Self* s = static_cast<Self*>(data);
            s->answer.store(s->thread->Join() ? 1 : 0);
        },
        &self, true);
    // The thread starts held so that this pointer is set before the routine reads it; started at
    // once, the routine could call Join through null.
    self.thread = &thread;
    thread.Resume();
    EXPECT_TRUE(thread.Join());
    // The initial -1 would mean that the routine did not run, and 1 that the join was accepted.
    EXPECT_EQ(self.answer.load(), 0);
}

void AskEventIdsAndExit() {
    // Elements of a braced list are evaluated from left to right, which fixes the order of the
    // requests. The first name gets 2, the second 3, the repeated one 2 again, the lower-case
    // spelling 4 as a new name, and null -1.
    const int ids[] = {FbxEventTypeIdFromName("FbxEventTestFirst"), FbxEventTypeIdFromName("FbxEventTestSecond"),
                       FbxEventTypeIdFromName("FbxEventTestFirst"), FbxEventTypeIdFromName("fbxeventtestfirst"),
                       FbxEventTypeIdFromName(nullptr)};
    const bool expected = ids[0] == 2 && ids[1] == 3 && ids[2] == 2 && ids[3] == 4 && ids[4] == -1;
    // The exit code carries the verdict, since a failed expectation in the child process would not
    // count in the parent.
    std::exit(expected ? 0 : 1);
}

TEST(FbxEventTypeIds, HandedOutFromTwoInFirstAskedOrder) {
    // In a fresh process of its own, so that no other test asked first;
    // names keep their case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AskEventIdsAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvan
