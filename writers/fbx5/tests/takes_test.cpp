// Takes in the older FBX 5 layout: one "Take" per stack, spans computed and
// kept, channels through the curve-node store, shininess a hundred times
// larger in the file only; shapes renamed for the write and named back; a
// deep animated chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "object/criteria.h"
#include "scene/take_info.h"
#include "shading/surface_phong.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/scene_dump.h"
#include "testing/surface_scene.h"
#include "writers/common/scene_changes.h"
#include "writers/fbx5/tests/content_fixture.h"

namespace orvan {
namespace {

using testing::AllOf;
using testing::FbxBinaryRecord;
using testing::Numbers;
using testing::P5;
using testing::Texts;

class Fbx5Takes : public testing::Fbx5ContentTest {
public:
    /// The top-level records of the first section of a binary save.
    std::vector<FbxBinaryRecord> SavedRecords() {
        testing::FailingStream stream;
        EXPECT_TRUE(SaveFbx5(stream, 1)) << Status().GetErrorString();
        const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
        return file.sections.empty() ? std::vector<FbxBinaryRecord>() : file.sections[0].records;
    }

    static const FbxBinaryRecord* Find(const std::vector<FbxBinaryRecord>& records, const std::string& name) {
        for (const FbxBinaryRecord& r : records)
            if (r.name == name) return &r;
        return nullptr;
    }
};

TEST_F(Fbx5Takes, OneTakePerStack) {
    FbxNode* mover = AddNode("Mover");
    ASSERT_NE(mover, nullptr);
    FbxAnimLayer* run = AddStack("Run fast");
    FbxAnimLayer* still = AddStack("Still");
    FbxAnimLayer* hidden = AddStack("Hidden");
    ASSERT_TRUE(AddStack("Default") && run && still && hidden);
    ASSERT_NE(FbxAnimStack::Create(mScene, "Bare"), nullptr);  // no layer
    ASSERT_NE(AddStack("After"), nullptr);
    ASSERT_NE(testing::AnimateChannel(run, mover->LclTranslation, 0, {{0.0, 1.0}, {2.0, 3.0}}), nullptr);
    FbxSurfacePhong* glossy = FbxSurfacePhong::Create(mScene, "Glossy");
    ASSERT_NE(glossy, nullptr);
    FbxAnimCurve* shine = testing::AnimateChannel(run, glossy->Shininess, 0, {{0.0, 0.37}, {1.0, 0.5}});
    ASSERT_NE(shine, nullptr);
    FbxTakeInfo hiddenInfo;
    hiddenInfo.mName = "Hidden";
    hiddenInfo.mSelect = false;
    ASSERT_TRUE(mScene->SetTakeInfo(hiddenInfo));
    mScene->mActiveAnimStackName.Set(FbxString("Run fast"));

    const std::vector<FbxBinaryRecord> records = SavedRecords();
    const FbxBinaryRecord* takes = Find(records, "Takes");
    ASSERT_NE(takes, nullptr);
    EXPECT_EQ(Texts(takes, "Current"), std::vector<std::string>{"Run fast"});
    std::vector<std::string> names;
    for (const FbxBinaryRecord* take : AllOf(*takes, "Take")) names.push_back(take->values.at(0).Text());
    EXPECT_EQ(names, (std::vector<std::string>{"Run fast", "Still", "Bare", "After"}));
    const std::vector<const FbxBinaryRecord*> take = AllOf(*takes, "Take");
    ASSERT_EQ(take.size(), 4u);

    EXPECT_EQ(Texts(take[0], "FileName"), std::vector<std::string>{"Run_fast.tak"});
    const std::vector<double> local = Numbers(take[0], "LocalTime");
    EXPECT_EQ(local, (std::vector<double>{0, static_cast<double>(2 * FbxTime::kTicksPerSecond)}));
    EXPECT_EQ(Numbers(take[0], "ReferenceTime"), local);
    const FbxBinaryRecord* model = nullptr;
    for (const FbxBinaryRecord* m : AllOf(*take[0], "Model"))
        if (m->values.at(0).Text() == "Model::Mover") model = m;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Numbers(model, "Version"), std::vector<double>{1.1});
    const FbxBinaryRecord* channel = model->Find("Channel");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->values.at(0).Text(), "T");
    const FbxBinaryRecord* x = channel->Find("Channel");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Numbers(x, "KeyVer"), std::vector<double>{4004});  // the file's legacy layout
    // Shininess a hundred times larger in the file, as it was afterwards.
    const FbxBinaryRecord* material = take[0]->Find("Material");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->values.at(0).Text(), "Material::Glossy");
    const FbxBinaryRecord* shininess = material->Find("Channel");
    ASSERT_NE(shininess, nullptr);
    const std::vector<double> key = Numbers(shininess, "Key");
    ASSERT_GE(key.size(), 2u);
    EXPECT_NEAR(key[1], 37.0, 1e-4);
    EXPECT_NEAR(shine->KeyGetValue(0), 0.37f, 1e-6f);
    EXPECT_NEAR(shine->KeyGetValue(1), 0.5f, 1e-6f);

    // No animation: one second, kept in the take's record.
    const std::vector<double> second = {0, static_cast<double>(FbxTime::kTicksPerSecond)};
    EXPECT_EQ(Numbers(take[1], "LocalTime"), second);
    const FbxTakeInfo* stillInfo = mScene->GetTakeInfo("Still");
    ASSERT_NE(stillInfo, nullptr);
    EXPECT_TRUE(stillInfo->mSelect);
    EXPECT_EQ(stillInfo->mLocalTimeStop.Get(), FbxTime::kTicksPerSecond);
    EXPECT_EQ(stillInfo->mReferenceTimeStop.Get(), FbxTime::kTicksPerSecond);
    // A stack without layer ends its take after the file name; the next is whole.
    EXPECT_EQ(testing::ChildNames(*take[2]), std::vector<std::string>{"FileName"});
    EXPECT_EQ(Numbers(take[3], "LocalTime"), second);
    EXPECT_NE(take[3]->Find("Model"), nullptr);
}

TEST_F(Fbx5Takes, AsciiFilesStartTheSectionWithComments) {
    ASSERT_NE(AddStack("Walk"), nullptr);
    testing::FailingStream stream;
    ASSERT_TRUE(SaveFbx5(stream, 0)) << Status().GetErrorString();
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    const size_t at = text.find(";Takes and animation section\n;----------------------------------------------------\n\nTakes: ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("\t\t;Models animation\n"), std::string::npos);
}

// Shapes carry their older names during the write (a patch's shape is
// "Shape 01") and all their own names afterwards.
TEST_F(Fbx5Takes, ShapesAreRenamedForTheWriteOnly) {
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    mScene = surfaces.scene;
    FbxObject* stack = nullptr;
    ASSERT_TRUE(mScene->CreateAnimStack("Bulge"));
    stack = mScene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), "Bulge");
    ASSERT_NE(stack, nullptr);
    auto* layer = static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectOfClass(FbxAnimLayer::ClassId));
    ASSERT_NE(testing::AnimateChannel(layer, surfaces.patchChannel->DeformPercent, 0, {{0.0, 0.0}, {1.0, 100.0}}),
              nullptr);
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const std::vector<FbxBinaryRecord> records = SavedRecords();
    const FbxBinaryRecord* patch = nullptr;
    for (const FbxBinaryRecord& r : records)
        if (r.name == "Model" && r.values.at(0).Text() == "Model::Patch") patch = &r;
    ASSERT_NE(patch, nullptr);
    ASSERT_NE(patch->Find("Shape"), nullptr);
    EXPECT_EQ(patch->Find("Shape")->values.at(0).Text(), "Shape 01");
    EXPECT_STREQ(surfaces.patchShape->GetName(), "PatchBulgeShape");
    // The take record the save made, with the span it computed, stays.
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)),
              (std::vector<std::string>{
                  "- FbxScene::Surfaces takes 0", "+ FbxScene::Surfaces takes 1",
                  "+ FbxScene::Surfaces take \"Bulge\" import \"\" description \"\" select 1 local 0..46186158000 "
                  "reference 0..46186158000 offset 0 type 1 current layer -1 layers"}));
}

// The renaming of the shapes for the takes and its undo, each of their
// allocations failed in turn, and none: every name comes back and no older
// name stays stored in a geometry. A mesh's shape is animated in one take of
// two; the patch's shape, "Shape 01" after the first take, names an
// animated property of the patch in the second.
TEST_F(Fbx5Takes, ShapeNamesComeBackWhateverAllocationFails) {
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    mScene = surfaces.scene;
    FbxAnimLayer* take = AddStack("Take");
    FbxAnimLayer* walk = AddStack("Walk");
    ASSERT_TRUE(take && walk);
    FbxMesh* mesh = AddMesh("Body", {P5(0, 0, 0), P5(1, 0, 0), P5(0, 1, 0)}, {{0, 1, 2}});
    ASSERT_NE(mesh, nullptr);
    FbxBlendShape* blend = FbxBlendShape::Create(mScene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "SmileChannel");
    FbxShape* smile = FbxShape::Create(mScene, "Smile");
    ASSERT_TRUE(blend && channel && smile && mesh->AddDeformer(blend) >= 0 && blend->AddChannel(channel) &&
                channel->AddTargetShape(smile) && smile->InitControlPoints(3));
    ASSERT_NE(testing::AnimateChannel(take, channel->DeformPercent, 0, {{0.0, 0.0}, {1.0, 100.0}}), nullptr);
    ASSERT_NE(testing::AnimateChannel(take, surfaces.patchChannel->DeformPercent, 0, {{0.0, 0.0}, {1.0, 50.0}}),
              nullptr);
    surfaces.patch->AddShapeNameProperty("Shape 01");
    FbxProperty named = surfaces.patch->FindProperty("Shape 01");
    ASSERT_NE(testing::AnimateChannel(walk, named, 0, {{0.0, 0.0}, {2.0, 1.0}}), nullptr);
    FbxNode* root = mScene->GetRootNode();
    // What the renaming changes: the names of the scene's objects.
    const auto names = [this] {
        std::vector<std::string> all;
        FbxProperty& objects = mScene->GetRootProperty();
        for (int i = 0; i < objects.GetSrcObjectCount(); ++i) all.push_back(objects.GetSrcObject(i)->GetName());
        return all;
    };
    const std::vector<std::string> before = names();
    const auto renameAndBack = [&](long failAt) {
        FbxWriterFbx5 writer(mManager, mExporter, 0, &Status());
        testing::CountingAllocator counter;
        counter.FailAt(failAt);
        writer.PrepareShapeAnimations(root);
        writer.RestoreShapeAnimations();
        return counter.Requests();
    };
    const long total = renameAndBack(0);
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total + 1; ++n) {
        (void)renameAndBack(n);
        // A name left changed stays so for every later step: the first one tells.
        ASSERT_EQ(testing::DumpDifference(before, names()), std::vector<std::string>{})
            << "allocation " << n << " of " << total;
        for (FbxGeometry* geometry : {static_cast<FbxGeometry*>(mesh), static_cast<FbxGeometry*>(surfaces.patch),
                                      static_cast<FbxGeometry*>(surfaces.nurbs)})
            EXPECT_EQ(geometry->GetLegacyShapeName(0, 0), nullptr) << geometry->GetName() << ", allocation " << n;
    }
}

// Fitted to "FBX53_KL55", every node's transform has channels in each take
// and a NURBS surface is written as a NURBS; the scene is as it was after.
TEST_F(Fbx5Takes, FittingTheOlderVersion) {
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    mScene = surfaces.scene;
    FbxAnimLayer* layer = AddStack("Fit");
    ASSERT_NE(layer, nullptr);
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    for (const char* version : {"", "FBX53_KL55"}) {
        SCOPED_TRACE(version);
        testing::FailingStream stream;
        ASSERT_TRUE(SaveFbx5(stream, 1, version)) << Status().GetErrorString();
        const std::vector<FbxBinaryRecord> records = testing::ReadBinary(stream.Bytes()).sections.at(0).records;
        const bool fitted = *version != 0;
        const FbxBinaryRecord* nurbs = nullptr;
        for (const FbxBinaryRecord& r : records)
            if (r.name == "Model" && r.values.at(0).Text() == "Model::Nurbs") nurbs = &r;
        ASSERT_NE(nurbs, nullptr);
        EXPECT_EQ(Texts(nurbs, "Type"), fitted ? std::vector<std::string>{"Nurb"} : std::vector<std::string>{});
        if (fitted) {
            // The conversion exchanges the directions.
            EXPECT_EQ(Numbers(nurbs, "Dimensions"), (std::vector<double>{4, 5}));
            EXPECT_EQ(Numbers(nurbs, "Points").size(), 80u);
        }
        const FbxBinaryRecord* take = Find(records, "Takes")->Find("Take");
        ASSERT_NE(take, nullptr);
        for (const FbxBinaryRecord* model : AllOf(*take, "Model")) {
            SCOPED_TRACE(model->values.at(0).Text());
            EXPECT_EQ(Texts(model, "Channel"), fitted ? std::vector<std::string>{"T"} : std::vector<std::string>{});
            EXPECT_EQ(AllOf(*model, "Channel").size(), fitted ? 3u : 0u);
        }
        EXPECT_EQ(surfaces.nurbsNode->GetNodeAttribute(), static_cast<FbxNodeAttribute*>(surfaces.nurbs));
        // The take record the save made, with the span it computed, stays.
        EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)),
                  (std::vector<std::string>{
                  "- FbxScene::Surfaces takes 0", "+ FbxScene::Surfaces takes 1",
                  "+ FbxScene::Surfaces take \"Fit\" import \"\" description \"\" select 1 local 0..46186158000 "
                  "reference 0..46186158000 offset 0 type 1 current layer -1 layers"}));
    }
}

// A chain far deeper than the call stack allows, animated at both ends:
// the pivot conversion walks it, the span reaches the bottom and every
// descendant has its take block. (The
// chain stays out of the scene: hanging it there walks the model's own
// recursion.)
TEST_F(Fbx5Takes, ADeepAnimatedChain) {
    constexpr int kDepth = 100000;
    FbxAnimLayer* layer = AddStack("Deep");
    ASSERT_NE(layer, nullptr);
    FbxAnimStack* stack = static_cast<FbxAnimStack*>(
        mScene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), "Deep"));
    const std::vector<FbxNode*> chain = testing::MakeDeepChain(mManager, kDepth);
    ASSERT_FALSE(chain.empty());
    // The fitting's pivot states and conversion walk the same chain without
    // recursion, each node kept before it changes and put back after.
    chain.front()->SetRotationOffset(eFbxSourcePivot, FbxVector4(0, 2, 0, 0));
    {
        FbxWriterSceneChanges changes;
        FbxPivotConversionChanges undo(changes, false);
        FbxNode::SetPivotStateRecursive(chain.back(), eFbxSourcePivot, eFbxPivotActive);
        EXPECT_TRUE(chain.back()->ConvertPivotAnimationRecursive(nullptr, 1, 30.0, true, &undo));
        EXPECT_EQ(changes.GetCount(), kDepth + 1);
        EXPECT_EQ(chain.front()->LclTranslation.Get()[1], 2.0);  // the bottom link's offset
        changes.Restore();
        EXPECT_EQ(chain.front()->LclTranslation.Get()[1], 0.0);
    }
    FbxNode* root = chain.back();
    ASSERT_NE(testing::AnimateChannel(layer, chain.front()->LclTranslation, 0, {{0.0, 0.0}, {3.0, 1.0}}), nullptr);
    ASSERT_NE(testing::AnimateChannel(layer, chain[kDepth - 1]->LclRotation, 2, {{1.0, 0.0}, {2.0, 90.0}}),
              nullptr);
    FbxTimeSpan span;
    ASSERT_TRUE(root->GetAnimationInterval(&span, stack));
    EXPECT_EQ(span.GetStart().Get(), 0);
    EXPECT_EQ(span.GetStop().Get(), 3 * FbxTime::kTicksPerSecond);
    const std::vector<FbxBinaryRecord> records = Run([&](FbxWriterFbx5& w) {
        w.PrepareShapeAnimations(root);
        w.WriteModelTakes(root, layer);
        w.RestoreShapeAnimations();
    });
    ASSERT_EQ(records.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(records.front().values.at(0).Text(), "Model::link");
    EXPECT_NE(records.front().Find("Channel"), nullptr);  // the rotation of the first link
    EXPECT_NE(records.back().Find("Channel"), nullptr);   // the translation at the bottom
    EXPECT_EQ(records[kDepth / 2].Find("Channel"), nullptr);
    testing::DestroyDeepChain(chain);
}

}  // namespace
}  // namespace orvan
