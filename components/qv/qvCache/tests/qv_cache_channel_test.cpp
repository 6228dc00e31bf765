/*
 * Checks how a cache channel keeps sample times, either as a grid of start, end and rate or as a
 * list, and how it holds sample data in memory. The first test adds times and reads them back
 * through Times. The second looks up neighbouring times, including in a channel whose description
 * contradicts itself. The last stores, replaces, copies and evicts samples in one channel, so its
 * steps depend on their order.
 */
#include "components/qv/qvCache/qv_cache_channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace qv_cache_channel_tests {

// A time that cannot be read marks the test as failed but does not stop the loop.
std::vector<int32_t> Times(const qvCacheChannel& channel) {
    std::vector<int32_t> times;
    for (uint32_t k = 0; k < channel.GetSampleCount(); ++k) {
        int32_t t = 0;
        EXPECT_TRUE(channel.GetSampleTime(k, &t));
        times.push_back(t);
    }
    return times;
}

// Times added in order stay a grid; one off the grid turns the channel
// irregular with every grid time listed.
TEST(QvCacheChannel, AddTimeKeepsAGridOrAList) {
    // The first two different times set the rate. After 0 and 500 it is 500, so 250 falls off the
    // grid, and the channel turns irregular but keeps 500 as its rate. Adding downwards extends
    // the grid at its start, repeated times change nothing, and a single time leaves the rate at
    // 0.
    const struct {
        std::vector<int32_t> added;
        bool irregular;
        int32_t rate, start, end;
        std::vector<int32_t> times;
    } kCases[] = {
        {{0, 250, 500}, false, 250, 0, 500, {0, 250, 500}},
        {{0, 250, 500, 600}, true, 250, 0, 600, {0, 250, 500, 600}},
        {{0, 500}, false, 500, 0, 500, {0, 500}},
        {{0, 500, 250}, true, 500, 0, 500, {0, 250, 500}},
        {{500, 250, 0, -250}, false, 250, -250, 500, {-250, 0, 250, 500}},
        {{0, 250, 250, 0}, false, 250, 0, 250, {0, 250}},
        {{0, 250, -100}, true, 250, -100, 250, {-100, 0, 250}},
        {{7}, false, 0, 7, 7, {7}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.added));
        qvCacheChannel channel(u"Points", u"", qvCacheDoubleVectorArray);
        for (int32_t t : c.added) ASSERT_TRUE(channel.AddTime(t));
        EXPECT_EQ(channel.IsIrregular(), c.irregular);
        EXPECT_EQ(channel.GetRate(), c.rate);
        EXPECT_EQ(channel.GetStart(), c.start);
        EXPECT_EQ(channel.GetEnd(), c.end);
        EXPECT_EQ(Times(channel), c.times);
        for (int32_t t : c.times) EXPECT_TRUE(channel.HasTime(t)) << t;
        EXPECT_FALSE(channel.HasTime(c.end + 1));
    }
}

TEST(QvCacheChannel, PreviousAndNextTimes) {
    qvCacheChannel regular(u"a", u"", qvCacheDoubleArray);
    regular.SetRate(250);
    regular.SetStart(0);
    regular.SetEnd(1000);
    qvCacheChannel irregular(u"b", u"", qvCacheDoubleArray);
    irregular.SetSamplingType(true);
    for (int32_t t : {0, 250, 750, 1000}) ASSERT_TRUE(irregular.AddTime(t));
    // A damaged description: rate 0 with end past start has no sample
    // between them, and nothing divides by the rate.
    qvCacheChannel damaged(u"c", u"", qvCacheDoubleArray);
    damaged.SetRate(0);
    damaged.SetStart(0);
    damaged.SetEnd(1000);
    // The asked time need not be a sample: on the grid of 250, 260 lies between 250 and 500, and a
    // time outside the range has a neighbour on one side only. In the damaged channel just start
    // and end serve as neighbours.
    const struct {
        const qvCacheChannel* channel;
        int32_t t;
        bool hasPrevious;
        int32_t previous;
        bool hasNext;
        int32_t next;
    } kCases[] = {
        {&regular, 500, true, 250, true, 750},   {&regular, 1000, true, 750, false, 0},
        {&regular, -10, false, 0, true, 0},      {&regular, 0, false, 0, true, 250},
        {&regular, 1200, true, 1000, false, 0},  {&regular, 260, true, 250, true, 500},
        {&irregular, 500, true, 250, true, 750}, {&irregular, 250, true, 0, true, 750},
        {&damaged, 500, true, 0, true, 1000},    {&damaged, 1000, true, 0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        // No case expects -99, so a call that answers true without setting out is caught.
        int32_t out = -99;
        EXPECT_EQ(c.channel->GetPreviousTime(c.t, &out), c.hasPrevious);
        if (c.hasPrevious) {
            EXPECT_EQ(out, c.previous);
        }
        out = -99;
        EXPECT_EQ(c.channel->GetNextTime(c.t, &out), c.hasNext);
        if (c.hasNext) {
            EXPECT_EQ(out, c.next);
        }
    }
    EXPECT_EQ(damaged.GetSampleCount(), 0u);
    EXPECT_FALSE(damaged.HasTime(500));
    EXPECT_TRUE(damaged.AddTime(500));
    EXPECT_TRUE(damaged.IsIrregular());

    qvCacheChannel fresh(u"d", u"", qvCacheInt32Array);
    EXPECT_TRUE(fresh.IsEmpty());
    EXPECT_EQ(fresh.GetSampleCount(), 0u);
    EXPECT_FALSE(fresh.HasTime(0));
    // The starting interpolation follows the data type: linear for a float array, previous for an
    // int32 array and for the type value 9.
    EXPECT_EQ(fresh.GetInterpolation(), qvInterpPrevious);
    EXPECT_EQ(qvCacheChannel(u"e", u"", qvCacheFloatArray).GetInterpolation(), qvInterpLinear);
    EXPECT_EQ(qvCacheChannel(u"f", u"", 9).GetInterpolation(), qvInterpPrevious);
}

// The kept samples stay sorted with one per time; copies and borrowed
// blocks can be mixed, each freed (or not) as its own.
TEST(QvCacheChannel, StoredSamples) {
    qvCacheChannel channel(u"p", u"", qvCacheInt32Array);
    int32_t first[2] = {1, 2};
    int32_t second[3] = {3, 4, 5};
    int32_t borrowed[1] = {9};
    // The third argument chooses between a copy and a borrowed block, as the pointer checks below
    // show. The second call at 500 replaces the first, so with 250 and 0 three samples remain.
    ASSERT_TRUE(channel.StoreSample(first, 2, true, 500, true));
    ASSERT_TRUE(channel.StoreSample(second, 3, true, 500, true));
    ASSERT_TRUE(channel.StoreSample(borrowed, 1, false, 250, true));
    ASSERT_TRUE(channel.StoreDouble(1.5, 0));
    EXPECT_EQ(channel.GetStoredSampleCount(), 3);
    EXPECT_EQ(channel.GetStoredSampleAt(0)->GetTime(), 0);
    EXPECT_EQ(channel.GetStoredSampleAt(2)->GetTime(), 500);
    void* data = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(channel.GetStoredSample(&data, &count, 500));
    EXPECT_EQ(count, 3u);
    EXPECT_NE(data, second);
    int32_t copy[3] = {};
    // Room for two elements is too little for the three stored, and the call fails instead of
    // cutting the sample short.
    EXPECT_FALSE(channel.CopyStoredSample(copy, 2, 500));
    ASSERT_TRUE(channel.CopyStoredSample(copy, 3, 500));
    EXPECT_EQ(copy[2], 5);
    ASSERT_TRUE(channel.GetStoredSample(&data, &count, 250));
    EXPECT_EQ(data, borrowed);
    double value = 0;
    ASSERT_TRUE(channel.GetStoredDouble(0, &value));
    EXPECT_EQ(value, 1.5);
    // Storing the samples made their times known to the channel, without a call to AddTime here.
    EXPECT_EQ(Times(channel), (std::vector<int32_t>{0, 250, 500}));

    // The window lists the times to keep and is not a range: 250 lies between 0 and 500 and is
    // still evicted.
    FbxArray<int32_t> window;
    ASSERT_GE(window.Add(0), 0);
    ASSERT_GE(window.Add(500), 0);
    channel.EvictStoredSample(window);
    EXPECT_FALSE(channel.FindStoredSample(250, nullptr));
    EXPECT_EQ(channel.GetStoredSampleCount(), 2);
    channel.ClearStoredSamples();
    EXPECT_EQ(channel.GetStoredSampleCount(), 0);
}

}  // namespace qv_cache_channel_tests
}  // namespace orvan
