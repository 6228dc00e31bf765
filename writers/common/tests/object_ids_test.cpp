/*
 * Checks that objects are numbered in the order they are first asked for, and that an object
 * counts as inside a document also when a nested document holds it.
 */
#include "writers/common/object_ids.h"

#include <gtest/gtest.h>

#include "nodes/node.h"
#include "testing/anim_scene.h"
#include "writers/common/object_collectors.h"

namespace orvan {
namespace {

class WrittenObjects : public testing::SceneTest {};

TEST_F(WrittenObjects, CountInFirstAskedOrderWithTheRootAtZero) {
    FbxObject* a = FbxObject::Create(mManager, "a");
    FbxObject* b = FbxObject::Create(mManager, "b");
    FbxWriterObjectIds ids;
    const FbxObject* root = mScene->GetRootNode();
    // Created second but asked for first, b takes 1; the root's 0 uses up no number, so a gets 2
    // next.
    EXPECT_EQ(ids.Get(b, root), 1);
    EXPECT_EQ(ids.Get(root, root), 0);
    EXPECT_EQ(ids.Get(a, root), 2);
    EXPECT_EQ(ids.Get(b, root), 1);
    EXPECT_EQ(ids.Get(nullptr, root), 0);
    // Clearing restarts the count, so a goes from 2 to 1.
    ids.Clear();
    EXPECT_EQ(ids.Get(a, root), 1);
}

TEST_F(WrittenObjects, ADocumentTreeHoldsWhatItsSubDocumentsHold) {
    FbxDocument* sub = FbxDocument::Create(mScene, "sub");
    FbxDocument* other = FbxDocument::Create(mManager, "other");
    ASSERT_TRUE(sub && other);
    FbxObject* inner = FbxObject::Create(sub, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(FbxIsInDocumentTree(inner, sub));
    EXPECT_TRUE(FbxIsInDocumentTree(inner, mScene));
    // Holding runs downwards only: the scene contains sub, not the reverse.
    EXPECT_FALSE(FbxIsInDocumentTree(mScene, sub));
    EXPECT_FALSE(FbxIsInDocumentTree(inner, other));
    EXPECT_FALSE(FbxIsInDocumentTree(inner, nullptr));
    EXPECT_FALSE(FbxIsInDocumentTree(nullptr, mScene));
}

}  // namespace
}  // namespace orvan
