// A chain of nodes far deeper than a stack of recursive calls can take,
// saved in every motion format on a thread with the small stack a host's
// worker thread may have: every walk of the writers keeps its own list, so
// each save ends, saved or refused by its format's rule, and never
// overflows the stack.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/small_stack.h"
#include "writers/motion/tests/motion_test_scene.h"

namespace orvan::testing {
namespace {

constexpr size_t kSmallStack = 256 * 1024;
// Destroying a manager takes time in the square of its objects today, so
// the chain is shorter than the 100,000 nodes a host may build: long
// enough that the recursive walks overflowed 256 KiB (at 2,000 nodes under
// the sanitizers, whose frames are larger, at some thousands without).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDeepChain = 5000;
#else
constexpr int kDeepChain = 20000;
#endif

class DeepChainTest : public MotionTest {
protected:
    /// `depth` skeleton nodes one below the other under the scene's root,
    /// each 1 above its parent, the first selected; linked from the end up,
    /// so that no link walks the ancestors of a long chain.
    void BuildChain(int depth) {
        std::vector<FbxNode*> nodes(static_cast<size_t>(depth));
        for (int i = 0; i < depth; ++i) {
            FbxNode* node = FbxNode::Create(mScene, ("J" + std::to_string(i)).c_str());
            FbxSkeleton* skeleton = FbxSkeleton::Create(mScene, "");
            ASSERT_TRUE(node && skeleton);
            skeleton->SetSkeletonType(i == 0 ? eFbxSkeletonRoot : eFbxSkeletonLimbNode);
            node->SetNodeAttribute(skeleton);
            node->LclTranslation.Set(FbxDouble3{{0.0, 1.0, 0.0}});
            nodes[static_cast<size_t>(i)] = node;
        }
        for (int i = depth - 1; i > 0; --i) ASSERT_TRUE(nodes[i - 1]->AddChild(nodes[i]));
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(nodes[0]));
        nodes[0]->SetFlag08(true);
        mLast = nodes.back();
        SetInt(kMotionFrameCount, 1);
        SetDouble(kMotionFrameRate, 30.0);
    }
    /// A save of `format` run on a small stack: whether it answered true,
    /// with the status text in `error`.
    bool SaveOnSmallStack(FbxBuiltInWriter format, const char* name, std::string& error) {
        bool saved = false;
        const bool ran = RunOnStackOf(kSmallStack, [&] {
            FbxStatus status;
            saved = SaveWith(format, mFolder.At(name), status);
            error = status.GetErrorString() ? status.GetErrorString() : "";
        });
        EXPECT_TRUE(ran) << "no thread with a small stack";
        return saved;
    }

    FbxNode* mLast = nullptr;
};

TEST_F(DeepChainTest, EveryFormatEndsOnASmallStack) {
    ASSERT_NO_FATAL_FAILURE(BuildChain(kDeepChain));
    const struct {
        FbxBuiltInWriter format;
        const char* name;
    } kSaved[] = {{eFbxBuiltInWriterHtr, "deep.htr"}, {eFbxBuiltInWriterAsf, "deep.asf"},
                  {eFbxBuiltInWriterAmc, "deep.amc"}, {eFbxBuiltInWriterTrc, "deep.trc"},
                  {eFbxBuiltInWriterC3d, "deep.c3d"}, {eFbxBuiltInWriterAoa, "deep.aoa"},
                  {eFbxBuiltInWriterMcd, "deep.mcd"}};
    for (const auto& c : kSaved) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_TRUE(SaveOnSmallStack(c.format, c.name, error)) << error;
    }
    // The AMC names every bone of the ASF's chain: the root and one bone
    // for each joint down to the leaf's parent (a static leaf is no bone).
    const std::string amc = ReadText(mFolder.At("deep.amc"));
    EXPECT_NE(amc.find("\nJ" + std::to_string(kDeepChain - 2) + "  "), std::string::npos);
    EXPECT_EQ(amc.find("\nJ" + std::to_string(kDeepChain - 1) + "  "), std::string::npos);
    // A BVH file indents each joint by its depth, so a chain this deep would
    // fill a disk with blanks: it is refused by the name rule, after a walk
    // over every name.
    mLast->SetName("J end");
    std::string error;
    EXPECT_FALSE(SaveOnSmallStack(eFbxBuiltInWriterBvh, "deep.bvh", error));
    EXPECT_EQ(error, "Spaces are not allowed in BVH node names:\n    J end");
}

// The BVH walks of a chain whose file stays small: the root's six channels
// and three for every joint but the leaf, which is the End Site.
TEST_F(DeepChainTest, BvhOfADeepChainOnASmallStack) {
    constexpr int kDepth = 2000;
    ASSERT_NO_FATAL_FAILURE(BuildChain(kDepth));
    std::string error;
    ASSERT_TRUE(SaveOnSmallStack(eFbxBuiltInWriterBvh, "deep.bvh", error)) << error;
    const std::string text = ReadText(mFolder.At("deep.bvh"));
    const size_t last = text.rfind('\n', text.size() - 2);
    std::istringstream frame(text.substr(last + 1));
    int values = 0;
    for (std::string word; frame >> word;) ++values;
    EXPECT_EQ(values, 6 + 3 * (kDepth - 2));
    EXPECT_NE(text.find("\n" + std::string(2 * (kDepth - 1), ' ') + "End Site\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::testing
