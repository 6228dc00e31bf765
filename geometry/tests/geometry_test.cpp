/*
 * Exercises the geometry classes with GoogleTest: control points, layer elements, deformers and
 * blend shapes, pivots, weighted maps, and the copying, cloning, streaming and document handling
 * built on them. Each test starts from a fresh manager holding one empty mesh, and objects made
 * during a test are left to that manager rather than destroyed one by one. Within a test the steps
 * build on each other, so element counts, indices and modes expected late in a body depend on the
 * calls before them. Running out of memory and failing writes are provoked by a counting allocator
 * and a stream that fails at a chosen write, after which the tests look at what state or result
 * remains.
 */
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/string_list.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/clone_manager.h"
#include "scene/class_registry.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/procedural_geometry.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"

namespace orvan {
namespace {

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mMesh = FbxMesh::CreateInManager(mManager, "mesh");
        ASSERT_NE(mMesh, nullptr);
    }
    // Destroying the manager ends the life of what the test created in it, so pointers obtained in
    // a test must not be kept beyond it.
    void TearDown() override { mManager->Destroy(); }

    /// A blend shape with one channel holding the given shapes.
    FbxBlendShape* BlendShape(std::initializer_list<FbxShape*> shapes) {
        FbxBlendShape* blendShape = FbxBlendShape::Create(mManager, "blend");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mManager, "channel");
        // EXPECT is used here because the ASSERT macros return without a value and cannot be used
        // in a function that returns a pointer. The null checks in front of each call keep a
        // failed creation from being dereferenced.
        EXPECT_TRUE(blendShape && channel && blendShape->AddChannel(channel));
        for (FbxShape* shape : shapes) EXPECT_TRUE(channel && channel->AddTargetShape(shape));
        return blendShape;
    }
    // Point i lies at (i, 0, 0), so its x value tells which point it is while y and z start at
    // zero. Tests that need only a shape's identity or name pass 0 points.
    FbxShape* Shape(const char* name, int points) {
        FbxShape* shape = FbxShape::Create(mManager, name);
        EXPECT_TRUE(shape && shape->InitControlPoints(points));
        for (int i = 0; i < points; ++i) shape->SetControlPointAt(FbxVector4(i, 0, 0, 1), i);
        return shape;
    }

    FbxManager* mManager = nullptr;
    FbxMesh* mMesh = nullptr;
};

TEST_F(GeometryTest, ControlPointsAreSizedExactly) {
    // A mesh without points has no array at all: the getter returns null, and it does so again
    // after InitControlPoints(0) below.
    EXPECT_EQ(mMesh->GetControlPoints(), nullptr);
    ASSERT_TRUE(mMesh->InitControlPoints(2));
    // The count is 2, so this writes index 4, two places past the end. The mesh must grow to
    // exactly 5 points, with no spare ones in the count.
    mMesh->SetControlPointAt(FbxVector4(7, 8, 9, 1), mMesh->GetControlPointsCount() + 2);
    ASSERT_EQ(mMesh->GetControlPointsCount(), 5);
    // Points 2 and 3 were skipped by the write at index 4. They must read as zero in all that is
    // checked, including the fourth component, which is 0 here and not 1.
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mMesh->GetControlPointAt(i)[0], 0.0);
        EXPECT_EQ(mMesh->GetControlPointAt(i)[3], 0.0);
    }
    EXPECT_EQ(mMesh->GetControlPointAt(4)[1], 8.0);
    // Reading past the end gives a zero vector and does not grow the array, unlike writing there.
    // The count of 5 checked below confirms it.
    EXPECT_EQ(mMesh->GetControlPointAt(5)[3], 0.0);
    EXPECT_FALSE(mMesh->SetControlPointAt(FbxVector4(1, 1, 1, 1), -1));  // a negative index sets nothing
    EXPECT_EQ(mMesh->GetControlPointAt(-1)[0], 0.0);
    EXPECT_EQ(mMesh->GetControlPointsCount(), 5);

    {
        testing::CountingAllocator counter;
        // The failure is armed separately for each of the two calls, so both ways of growing meet
        // one: writing index 9 would need 10 points, and the second call asks for 20. Neither may
        // change the count of 5 or the values already stored.
        counter.FailAt(1);
        EXPECT_FALSE(mMesh->SetControlPointAt(FbxVector4(1, 1, 1, 1), 9));
        counter.FailAt(1);
        EXPECT_FALSE(mMesh->SetControlPointCount(20));
        EXPECT_EQ(mMesh->GetControlPointsCount(), 5);
        EXPECT_EQ(mMesh->GetControlPointAt(4)[2], 9.0);
    }
    // A negative count is refused, while zero is a valid request that drops the existing points.
    EXPECT_FALSE(mMesh->InitControlPoints(-1));
    ASSERT_TRUE(mMesh->InitControlPoints(0));
    EXPECT_EQ(mMesh->GetControlPoints(), nullptr);
    EXPECT_EQ(mMesh->GetControlPointsCount(), 0);

    // The bounding box follows the points, (0, 0, 0) without any.
    mMesh->ComputeBBox();
    // The mesh held five points before, so a zero maximum shows that the box is computed anew and
    // keeps nothing from earlier points.
    EXPECT_EQ(mMesh->BBoxMax.Get()[0], 0.0);
    // Each component is taken on its own: from (1, 5, -2) and (3, -1, 4) the low corner is (1, -1,
    // -2) and the high corner (3, 5, 4), neither of which is one of the points.
    mMesh->SetControlPointAt(FbxVector4(1, 5, -2, 1), 0);
    mMesh->SetControlPointAt(FbxVector4(3, -1, 4, 1), 1);
    mMesh->ComputeBBox();
    const FbxDouble3 low = mMesh->BBoxMin.Get();
    const FbxDouble3 high = mMesh->BBoxMax.Get();
    // Comparing vectors checks the three components in one go and prints them all when they
    // differ.
    EXPECT_EQ(std::vector<double>(low.mData, low.mData + 3), (std::vector<double>{1, -1, -2}));
    EXPECT_EQ(std::vector<double>(high.mData, high.mData + 3), (std::vector<double>{3, 5, 4}));
}

TEST_F(GeometryTest, ElementsAreMadeInEveryLayerThatLacksOne) {
    ASSERT_EQ(mMesh->CreateLayer(), 0);
    ASSERT_EQ(mMesh->CreateLayer(), 1);
    // Both layers lack normals, so this one call makes an element in each. The one returned
    // belongs to the last layer, index 1.
    FbxLayerElementNormal* normals = mMesh->CreateElementNormal();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals, mMesh->GetLayer(1)->GetElementType1());
    EXPECT_NE(mMesh->GetLayer(0)->GetElementType1(), nullptr);
    // Now no layer lacks normals, so the call has to append a third layer and put the new element
    // there.
    FbxLayerElementNormal* third = mMesh->CreateElementNormal();
    EXPECT_EQ(mMesh->GetLayerCount(), 3);
    EXPECT_EQ(mMesh->GetElementNormal(2), third);
    EXPECT_EQ(mMesh->GetElementNormalCount(), 3);
    // With true as the second argument the count is 0, even though three layers hold normals.
    EXPECT_EQ(mMesh->GetLayerCountOfType(eFbxLayerElementNormal, true), 0);
    EXPECT_EQ(mMesh->GetLayerTypedIndex(2, eFbxLayerElementNormal), 2);
    EXPECT_TRUE(mMesh->RemoveElementNormal(normals));
    // The element is gone after the first removal, so a second one must report false instead of
    // removing another layer's normals.
    EXPECT_FALSE(mMesh->RemoveElementNormal(normals));
    EXPECT_EQ(mMesh->GetElementNormalCount(), 2);
    // Layer 1 lost its normals but still exists. The remaining elements sit in layers 0 and 2, so
    // the element with index 1 maps to layer 2.
    EXPECT_EQ(mMesh->GetLayerIndexOfType(1, eFbxLayerElementNormal), 2);

    // Called without arguments this yields no element, yet the layer count still goes from 3 to 4.
    EXPECT_EQ(mMesh->CreateElementUserData(), nullptr);
    EXPECT_EQ(mMesh->GetLayerCount(), 4);

    FbxMesh* fresh = FbxMesh::CreateInManager(mManager, "fresh");
    FbxLayerElementUV* uv = fresh->CreateElementUV("map1");
    ASSERT_NE(uv, nullptr);
    EXPECT_STREQ(uv->GetName(), "map1");
    EXPECT_EQ(fresh->GetLayer(0)->GetLayerElementOfType(eFbxLayerElementUV), uv);
    // UV names are unique within a mesh: asking for an existing one returns null and leaves the
    // count at 1.
    EXPECT_EQ(fresh->CreateElementUV("map1"), nullptr);
    EXPECT_EQ(fresh->GetElementUVCount(), 1);
    FbxLayerElementUV* bump = fresh->CreateElementUV("bump", 24);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(fresh->GetElementUV(1), bump);
    // Given a type, the index counts only elements of that type. The same element is therefore
    // number 1 among all UVs but number 0 under type 24.
    EXPECT_EQ(fresh->GetElementUV(0, 24), bump);
    EXPECT_EQ(fresh->GetElementUV("bump"), bump);
    EXPECT_EQ(fresh->GetElementUVCount(14), 1);
    FbxStringList names;
    fresh->GetUVSetNames(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names.GetStringAt(1), "bump");
    EXPECT_TRUE(fresh->RemoveElementUV(uv));
    EXPECT_EQ(fresh->GetLayer(0)->GetLayerElementOfType(eFbxLayerElementUV), nullptr);

    // Normals set point by point follow the reference mode.
    ASSERT_TRUE(fresh->InitControlPoints(3));
    // Without a count, one normal is made for each control point, giving 3 values mapped by
    // control point.
    fresh->InitNormals();
    FbxLayerElementNormal* byPoint = fresh->GetLayer(0)->GetElementType1();
    ASSERT_NE(byPoint, nullptr);
    EXPECT_EQ(byPoint->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(byPoint->GetDirectArray().RawCount(), 3);
    // In this mode a point refers to its normal through the index array. Setting a normal on point
    // 1 appends a fourth direct value at position 3 and stores 3 in the index. Point 2 gets an
    // equal normal, which is found and shared, so the direct array stays at 4 while both indices
    // read 3.
    byPoint->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    const FbxVector4 up(0, 1, 0, 0);
    fresh->SetControlPointAt(FbxVector4(1, 1, 1, 1), up, 1, true);
    fresh->SetControlPointNormalAt(up, 2, true);
    EXPECT_EQ(byPoint->GetDirectArray().RawCount(), 4);
    EXPECT_EQ(byPoint->GetIndexArray().GetAt(1), 3);
    EXPECT_EQ(byPoint->GetIndexArray().GetAt(2), 3);
    // Passing a count switches the element to one normal per polygon vertex, stored directly. The
    // old indices must be emptied, as they referred to the previous values.
    fresh->InitNormals(6);
    EXPECT_EQ(byPoint->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(byPoint->GetReferenceMode(), FbxLayerElement::eDirect);
    EXPECT_EQ(byPoint->GetIndexArray().RawCount(), 0);
    // Direct normals have no index array to hand out, so the call returns false and the pointer
    // stays null.
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    EXPECT_FALSE(fresh->GetNormalsIndices(&indices));
    EXPECT_EQ(indices, nullptr);

    // Direct materials become indexed once.
    FbxLayerElementMaterial* materials = fresh->CreateElementMaterial();
    materials->GetDirectArray().SetCount(3);
    // Three direct materials get the indices 0, 1 and 2. A second call returns false because the
    // element is already indexed, and so does layer 5, which does not exist.
    EXPECT_TRUE(fresh->ConvertMaterialDirectToIndexToDirect(0));
    EXPECT_EQ(materials->GetIndexArray().GetAt(2), 2);
    EXPECT_FALSE(fresh->ConvertMaterialDirectToIndexToDirect(0));
    EXPECT_FALSE(fresh->ConvertMaterialDirectToIndexToDirect(5));
}

TEST_F(GeometryTest, InitNormalsOutOfMemoryLeavesTheNormalsAsTheyWere) {
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "held");
    ASSERT_TRUE(mesh->InitControlPoints(3));
    mesh->InitNormals();
    FbxLayerElementNormal* normals = mesh->GetLayer(0)->GetElementType1();
    ASSERT_NE(normals, nullptr);
    // The mode, the direct values and the single index all differ from what InitNormals(5000)
    // would leave, so a change made before the allocation failed would show up in the checks
    // below.
    normals->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i = 0; i < 3; ++i) normals->GetDirectArray().SetAt(i, FbxVector4(i, 1, 0, 0));
    ASSERT_GE(normals->GetIndexArray().Add(2), 0);
    {
        testing::CountingAllocator counter;
        counter.FailAt(1);
        // The array holds 3 values, so asking for 5000 forces an allocation. The Injected check
        // makes sure that the failure really happened; without it the unchanged state below would
        // prove nothing.
        mesh->InitNormals(5000);
        ASSERT_TRUE(counter.Injected());
    }
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(normals->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    ASSERT_EQ(normals->GetDirectArray().RawCount(), 3);
    EXPECT_EQ(normals->GetDirectArray().GetAt(2)[0], 2.0);
    EXPECT_EQ(normals->GetIndexArray().RawCount(), 1);

    // The same request with memory available changes mapping, reference mode, values and indices
    // together, which shows that the earlier call stopped only for lack of memory.
    mesh->InitNormals(5000);
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(normals->GetReferenceMode(), FbxLayerElement::eDirect);
    ASSERT_EQ(normals->GetDirectArray().RawCount(), 5000);
    EXPECT_EQ(normals->GetDirectArray().GetAt(2)[0], 0.0);  // the values are new, not kept
    EXPECT_EQ(normals->GetIndexArray().RawCount(), 0);
}

TEST_F(GeometryTest, DeformersAndShapesAnswerTheirStatus) {
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    FbxShape* shape = Shape("smile", 0);
    FbxBlendShape* blendShape = BlendShape({shape});
    EXPECT_EQ(mMesh->AddDeformer(nullptr), -1);
    EXPECT_EQ(mMesh->AddDeformer(skin), 0);
    EXPECT_EQ(mMesh->AddDeformer(blendShape), 1);
    // A plain deformer takes up a place in the overall list but matches no specific type, so three
    // deformers are attached while the blend shape count is 1.
    EXPECT_EQ(mMesh->AddDeformer(FbxDeformer::Create(mManager, "other")), 2);
    EXPECT_EQ(mMesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);

    FbxStatus status;
    // The index runs within the given type: blend shape 0 is deformer 1 of the whole list. A
    // successful call also leaves the status without the error of an earlier one.
    EXPECT_EQ(mMesh->GetDeformer(0, FbxDeformer::eBlendShape, &status), blendShape);
    EXPECT_FALSE(status.Error());
    // A miss in a search by type is reported as an unknown error with its own text, whereas the
    // calls without a type in the table below report an index out of range.
    EXPECT_EQ(mMesh->GetDeformer(1, FbxDeformer::eBlendShape, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    EXPECT_STREQ(status.GetErrorString(), "Cannot retrieve deformer");
    const struct {
        const char* what;
        FbxDeformer* (*call)(FbxMesh&, FbxStatus&);
    } kOutOfRange[] = {
        {"get", [](FbxMesh& m, FbxStatus& s) { return m.GetDeformer(3, &s); }},
        {"get -1", [](FbxMesh& m, FbxStatus& s) { return m.GetDeformer(-1, &s); }},
        {"remove", [](FbxMesh& m, FbxStatus& s) { return m.RemoveDeformer(3, &s); }},
    };
    for (const auto& c : kOutOfRange) {
        SCOPED_TRACE(c.what);
        // Clearing the status before each case keeps the error of the previous one from satisfying
        // the check.
        status.Clear();
        EXPECT_EQ(c.call(*mMesh, status), nullptr);
        EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
        EXPECT_STREQ(status.GetErrorString(), "Index out of range");
    }

    EXPECT_EQ(mMesh->GetShapeCount(), 1);
    EXPECT_EQ(mMesh->GetShape(0, 0, 0, &status), shape);
    EXPECT_FALSE(status.Error());
    EXPECT_EQ(mMesh->GetShape(0, 1, 0, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
    // A count for a blend shape that does not exist is -1, which keeps it apart from a real count
    // of 0.
    EXPECT_EQ(mMesh->GetShapeCount(1, 0, &status), -1);
    EXPECT_FALSE(mMesh->AddShape(0, 0, nullptr, 100.0, &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::InvalidParameter);
    EXPECT_STREQ(status.GetErrorString(), "Invalid parameter");
    // The new shape joins the first one in channel 0, and its full weight of 50 is stored at the
    // same position, index 1, in the channel's weight list.
    EXPECT_TRUE(mMesh->AddShape(0, 0, Shape("frown", 0), 50.0, &status));
    EXPECT_EQ(mMesh->GetShapeCount(0, 0, &status), 2);
    EXPECT_EQ(blendShape->GetChannel(0)->GetTargetShapeFullWeights()[1], 50.0);
    EXPECT_EQ(mMesh->GetShapeChannelCurve(0, 0, nullptr, true, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    mMesh->SetShapeDeformPercent(0, 0, 40.0);
    EXPECT_EQ(mMesh->GetShapeDeformPercent(0, 0), 40.0);
    // Channel 3 does not exist. Its percentage reads as 0 and not as an error.
    EXPECT_EQ(mMesh->GetShapeDeformPercent(0, 3), 0.0);

    // Removal detaches the skin and hands it back without destroying it, so the casts at the end
    // can still use it.
    EXPECT_EQ(mMesh->RemoveDeformer(0, &status), skin);
    EXPECT_FALSE(status.Error());
    mMesh->RemoveBlendShapeDeformers();
    // Skin and blend shape are gone, so the one left is the plain deformer: removing blend shapes
    // must spare other types.
    EXPECT_EQ(mMesh->GetDeformerCount(), 1);
    EXPECT_EQ(mMesh->GetShapeCount(), 0);
    EXPECT_EQ(FbxCastToDeformer(skin), skin);
    EXPECT_EQ(FbxCastToGeometry(skin), nullptr);
    EXPECT_EQ(FbxCastToGeometry(mMesh), mMesh);
}

TEST_F(GeometryTest, ThePivotMovesPointsAndEqualShapesButOnlyTurnsNormals) {
    ASSERT_TRUE(mMesh->InitControlPoints(2));
    mMesh->SetControlPointAt(FbxVector4(1, 0, 0, 1), 1);
    // The mesh has 2 points. This shape matches that number and must move with the pivot; the next
    // one has 3 and must stay where it is.
    FbxShape* same = Shape("same", 2);
    FbxShape* other = Shape("other", 3);
    mMesh->AddDeformer(BlendShape({same, other}));
    FbxLayerElementNormal* normals = mMesh->CreateElementNormal();
    normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    mMesh->ApplyPivot();  // no pivot: nothing moves
    EXPECT_EQ(mMesh->GetControlPointAt(1)[1], 0.0);

    FbxAffineMatrix pivot;
    // A pure translation by 10 along y takes the point (1, 0, 0) to (1, 10, 0). The normal (0, 0,
    // 1) is a direction, so the same pivot must leave it as it is.
    pivot.SetT(FbxVector4(0, 10, 0, 1));
    ASSERT_TRUE(mMesh->SetPivot(pivot));
    mMesh->ApplyPivot();
    EXPECT_EQ(mMesh->GetControlPointAt(0)[1], 10.0);
    EXPECT_EQ(mMesh->GetControlPointAt(1)[0], 1.0);
    EXPECT_EQ(mMesh->GetControlPointAt(1)[1], 10.0);
    EXPECT_EQ(same->GetControlPointAt(1)[1], 10.0);
    EXPECT_EQ(other->GetControlPointAt(1)[1], 0.0);
    const FbxVector4 normal = normals->GetDirectArray().GetAt(0);
    EXPECT_EQ(normal[1], 0.0);
    EXPECT_EQ(normal[2], 1.0);
    // ApplyPivot must give back any lock it takes on the normals, or the array would still count
    // as in use.
    EXPECT_FALSE(normals->GetDirectArray().IsInUse());

    // Copy: a pivot becomes the other's (identity when it has none); none is
    // made for an identity pivot.
    FbxMesh* target = FbxMesh::CreateInManager(mManager, "target");
    FbxMesh* plain = FbxMesh::CreateInManager(mManager, "plain");
    ASSERT_TRUE(target->SetPivot(pivot));
    target->Copy(*plain);
    FbxAffineMatrix read;
    EXPECT_TRUE(target->GetPivot(read).IsIdentity(0.0));
    FbxMesh* empty = FbxMesh::CreateInManager(mManager, "empty");
    plain->SetPivot(FbxAffineMatrix());
    empty->Copy(*plain);
    // A mesh that had no pivot of its own takes over the translation of the source.
    empty->Copy(*mMesh);
    EXPECT_EQ(empty->GetPivot(read).GetT()[1], 10.0);
}

TEST_F(GeometryTest, CopiesAndClonesTakeTheDeformersAlong) {
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    FbxShape* shape = Shape("s", 1);
    FbxBlendShape* blendShape = BlendShape({shape});
    mMesh->AddDeformer(skin);
    mMesh->AddDeformer(blendShape);
    ASSERT_TRUE(mMesh->InitControlPoints(1));

    FbxMesh* copy = FbxMesh::CreateInManager(mManager, "copy");
    // This deformer must be replaced by the copy, not added to, so the count afterwards is 2 and
    // not 3.
    copy->AddDeformer(FbxSkin::Create(mManager, "old"));
    copy->Copy(*mMesh);
    ASSERT_EQ(copy->GetDeformerCount(), 2);
    // The copy owns new deformers with the same names, in the same order. Sharing the original
    // skin would let a change to one mesh affect the other.
    EXPECT_NE(copy->GetDeformer(0), skin);
    EXPECT_STREQ(copy->GetDeformer(0)->GetName(), "skin");
    EXPECT_EQ(copy->GetDeformer(1)->GetDeformerType(), FbxDeformer::eBlendShape);

    FbxObjectMap cloneSet;
    FbxObject* clone = mMesh->Clone(0, nullptr, &cloneSet);
    ASSERT_NE(clone, nullptr);
    FbxMesh* mesh = FbxCastToMesh(clone);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 1);
    ASSERT_EQ(mesh->GetDeformerCount(), 2);
    // The casts give both pointers one common type, which an initializer list needs. Each original
    // deformer must have its own record in the clone set, naming a clone that is connected to the
    // new mesh.
    for (FbxDeformer* original : {static_cast<FbxDeformer*>(skin), static_cast<FbxDeformer*>(blendShape)}) {
        SCOPED_TRACE(original->GetName());
        const auto* record = cloneSet.Find(original);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetValue().mSourceMode, 2u);
        EXPECT_EQ(record->GetValue().mDestinationMode, 1u);
        EXPECT_EQ(record->GetValue().mCloneType, 0);
        EXPECT_NE(record->GetValue().mClone, nullptr);
        EXPECT_EQ(mesh->GetRootProperty().IsConnectedSrcObject(record->GetValue().mClone), true);
    }
    EXPECT_FALSE(clone->GetObjectFlags(FbxObject::kDerivedFlag));
    EXPECT_EQ(mMesh->GetDeformer(0), skin);
}

TEST_F(GeometryTest, LegacyShapeNamesAreRevertedThroughTheTakesStack) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    FbxNode* node = FbxNode::Create(scene, "node");
    ASSERT_NE(node, nullptr);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "base");
    ASSERT_TRUE(stack && layer);

    // A mesh's shape is animated through the geometry's property of the
    // shape's name; another geometry's through its channel's percentage.
    const struct {
        const char* what;
        bool mesh;
        const char* name;
        const char* shortName;
        const char* nodeName;
    } kCases[] = {
        {"mesh", true, "Smile ", "Smile ", "Smile (Shape)"},
        {"mesh, suffixed", true, "Wink (Shape)", "Wink (Shape)", "Wink (Shape)"},
        {"other geometry", false, "Blink", "Shape 01", "Shape 01 (Shape)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxGeometry* geometry = c.mesh ? static_cast<FbxGeometry*>(FbxMesh::Create(scene, "g"))
                                       : static_cast<FbxGeometry*>(FbxProceduralGeometry::Create(scene, "g"));
        ASSERT_NE(geometry, nullptr);
        FbxShape* shape = Shape(c.name, 0);
        FbxBlendShape* blendShape = BlendShape({shape});
        geometry->AddDeformer(blendShape);
        // The channel's percentage serves for geometry that is not a mesh; for a mesh it is
        // replaced below by the property named after the shape.
        FbxProperty property = blendShape->GetChannel(0)->DeformPercent;
        if (c.mesh) {
            geometry->AddShapeNameProperty(c.name);
            property = geometry->FindProperty(c.name);
            ASSERT_TRUE(property.IsValid());
            EXPECT_TRUE(property.GetFlag(kFbxPropertyAnimatable));
        }
        // The curve node is created on a layer of the stack "Take 001", which is how the
        // conversion finds it from the take name alone.
        FbxAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
        ASSERT_NE(curveNode, nullptr);
        node->SetNodeAttribute(geometry);

        geometry->ConvertShapeNamesToLegacy("Take 001");
        // The first argument picks the kind of name: 0 is the name before conversion, 1 the one
        // the shape carries now, 2 the one meant for the curve node.
        EXPECT_STREQ(geometry->GetLegacyShapeName(0, 0)->Buffer(), c.name);
        EXPECT_STREQ(geometry->GetLegacyShapeName(1, 0)->Buffer(), c.shortName);
        EXPECT_STREQ(geometry->GetLegacyShapeName(2, 0)->Buffer(), c.nodeName);
        EXPECT_STREQ(shape->GetName(), c.shortName);
        EXPECT_STREQ(curveNode->GetName(), c.name);

        // A name that no conversion produces shows whether reverting touched the node. An unknown
        // take must leave it alone; the right take renames it and gives the shape its first name
        // back.
        curveNode->SetName("written");
        geometry->RevertShapeNamesFromLegacy("Other take");
        EXPECT_STREQ(curveNode->GetName(), "written");
        geometry->RevertShapeNamesFromLegacy("Take 001");
        EXPECT_STREQ(shape->GetName(), c.name);
        EXPECT_STREQ(curveNode->GetName(), c.nodeName);
        geometry->ClearLegacyShapeNames();
        EXPECT_EQ(geometry->GetLegacyShapeName(0, 0), nullptr);
        // The node is shared by all cases, so it is detached here and the next case starts without
        // an attribute.
        node->SetNodeAttribute(nullptr);
    }
}

TEST_F(GeometryTest, TheContentStreamCarriesPointsAndLayers) {
    ASSERT_TRUE(mMesh->InitControlPoints(2));
    mMesh->SetControlPointAt(FbxVector4(1, 2, 3, 1), 1);
    mMesh->CreateElementNormal()->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    mMesh->CreateElementUV("uv")->GetDirectArray().Add(FbxVector2(0.5, 0.5));
    testing::FailingStream out;
    ASSERT_TRUE(out.Open(nullptr));
    ASSERT_TRUE(mMesh->ContentWriteTo(out));
    const std::vector<uint8_t> bytes = out.Bytes();

    FbxMesh* read = FbxMesh::CreateInManager(mManager, "read");
    testing::FailingStream in;
    ASSERT_TRUE(in.Open(nullptr));
    in.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end, so the stream has to be rewound before it can be
    // read.
    in.SetPosition(0);
    ASSERT_TRUE(read->ContentReadFrom(in));
    EXPECT_EQ(read->GetControlPointAt(1)[2], 3.0);
    // Normals and UVs were both created in layer 0, so reading back must give one layer holding
    // both and not a layer for each.
    ASSERT_EQ(read->GetLayerCount(), 1);
    EXPECT_EQ(read->GetElementNormal()->GetDirectArray().GetAt(0)[2], 1.0);
    EXPECT_STREQ(read->GetElementUV(0)->GetName(), "uv");

    std::vector<uint8_t> negative = bytes;
    // The count 2 is stored with its lowest byte first, so this turns 02 00 00 00 into 02 00 00
    // 80, which is -2147483646 as a signed number. Reading must refuse it before using it as a
    // size.
    negative[3] = 0x80;  // a negative point count
    testing::FailingStream bad;
    ASSERT_TRUE(bad.Open(nullptr));
    bad.Write(negative.data(), static_cast<int>(negative.size()));
    bad.SetPosition(0);
    EXPECT_FALSE(FbxMesh::CreateInManager(mManager, "bad")->ContentReadFrom(bad));

    // A new stream is made for each n, failing at the n-th write. The bound must not exceed the
    // number of writes in the record, since a later failure would never be reached and the write
    // would succeed.
    for (long n = 1; n <= 12; ++n) {  // every write of the record can fail
        SCOPED_TRACE(n);
        testing::FailingStream failing(n);
        ASSERT_TRUE(failing.Open(nullptr));
        EXPECT_FALSE(mMesh->ContentWriteTo(failing));
    }
}

TEST_F(GeometryTest, AttachingToANodePointsTheMaterialsAtIt) {
    FbxNode* node = FbxNode::CreateInManager(mManager, "node");
    FbxLayerElementMaterial* materials = mMesh->CreateElementMaterial();
    ASSERT_NE(materials, nullptr);
    FbxObject* material = FbxSurfacePhong::Create(mManager, "m");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(node->AddMaterial(static_cast<FbxSurfaceMaterial*>(material)), 0);
    node->SetNodeAttribute(mMesh);
    EXPECT_EQ(materials->GetOwner(), mMesh);
    // A lock (never a count) takes the node's materials.
    EXPECT_EQ(materials->GetDirectArray().GetCount(), 0);
    ASSERT_EQ(materials->GetDirectArray().ReadLock(), 1);
    materials->GetDirectArray().ReadUnlock();
    EXPECT_EQ(materials->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(mMesh->GetNodeMaterialCount(0), 1);
    EXPECT_EQ(mMesh->GetNodeMaterial(0, 0), static_cast<FbxSurfaceMaterial*>(material));
    EXPECT_EQ(materials->GetDirectArray().GetAt(0), static_cast<FbxSurfaceMaterial*>(material));
}

TEST_F(GeometryTest, AWeightedMapHoldsItsOwnCopy) {
    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::CreateInManager(mManager, "map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetSourceGeometry(), nullptr);
    EXPECT_EQ(map->GetDestinationGeometry(), nullptr);
    FbxWeightedMapping values(2, 3);
    ASSERT_GE(values.AddValue(1, 2, 0.5), 0);
    ASSERT_TRUE(map->SetValues(&values));
    // This is added to the caller's mapping after SetValues, so it must not appear in the map's
    // own copy. Cell (0, 0) there stays empty while (1, 2) keeps 0.5.
    ASSERT_GE(values.AddValue(0, 0, 1.0), 0);
    FbxWeightedMapping* held = map->GetValues();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetRowCount(0), 2);
    EXPECT_EQ(held->GetRowCount(1), 3);
    EXPECT_EQ(held->GetEntryCount(0, 0), 0);
    EXPECT_EQ(held->GetEntry(1, 2, 0)->value, 0.5);

    FbxMesh* destination = FbxMesh::CreateInManager(mManager, "destination");
    // Direction matters: the source mesh is connected into the map, and the map into the
    // destination. Each side is then found by following these connections.
    ASSERT_TRUE(map->GetRootProperty().ConnectSrcObject(mMesh));
    ASSERT_TRUE(destination->GetRootProperty().ConnectSrcObject(map));
    EXPECT_EQ(map->GetSourceGeometry(), mMesh);
    EXPECT_EQ(map->GetDestinationGeometry(), destination);
    EXPECT_EQ(destination->GetSourceGeometryWeightedMap(), map);
    EXPECT_EQ(mMesh->GetDestinationGeometryWeightedMapCount(), 1);
    EXPECT_EQ(mMesh->GetDestinationGeometryWeightedMap(0), map);

    FbxGeometryWeightedMap* copy = FbxGeometryWeightedMap::CreateInManager(mManager, "copy");
    copy->Copy(*map);
    ASSERT_NE(copy->GetValues(), nullptr);
    EXPECT_NE(copy->GetValues(), held);
    // Copying from a map without values drops the ones held so far, so the result is null and not
    // the earlier mapping.
    copy->Copy(*FbxGeometryWeightedMap::CreateInManager(mManager, "none"));
    EXPECT_EQ(copy->GetValues(), nullptr);
}

TEST_F(GeometryTest, ClonedLayersPointAtClonedMaterialsAndTextures) {
    FbxObject* material = FbxSurfacePhong::Create(mManager, "mat");
    FbxObject* texture = FbxFileTexture::Create(mManager, "tex");
    ASSERT_TRUE(material && texture);
    // The material and the texture are connected to the mesh so that they are cloned along with
    // it, giving the layer elements clones to point at.
    ASSERT_TRUE(mMesh->GetRootProperty().ConnectSrcObject(material));
    ASSERT_TRUE(mMesh->GetRootProperty().ConnectSrcObject(texture));
    mMesh->CreateElementMaterial()->GetDirectArray().Add(static_cast<FbxSurfaceMaterial*>(material));
    // Creating the material element already made layer 0, so these three bring the total to four
    // and index 2 below is valid.
    for (int i = 0; i < 3; ++i) mMesh->CreateLayer();
    FbxLayer* third = mMesh->GetLayer(2);
    auto* textures = static_cast<FbxLayerElementTexture*>(third->CreateLayerElementOfType(20, false));
    textures->GetDirectArray().Add(static_cast<FbxTexture*>(texture));

    FbxCloneManager cloneManager;
    FbxMesh* clone = FbxCastToMesh(cloneManager.Clone(mMesh));
    ASSERT_NE(clone, nullptr);
    FbxObject* clonedMaterial =
        static_cast<FbxObject*>(clone->GetElementMaterial()->GetDirectArray().GetAt(0));
    FbxObject* clonedTexture =
        static_cast<FbxObject*>(clone->GetLayer(2)->GetTextures(20)->GetDirectArray().GetAt(0));
    EXPECT_NE(clonedMaterial, material);
    EXPECT_STREQ(clonedMaterial->GetName(), "mat");
    EXPECT_NE(clonedTexture, texture);  // a texture on the third layer too
    EXPECT_STREQ(clonedTexture->GetName(), "tex");
    // Redirecting the clone's elements must not reach back into the original mesh, which still
    // refers to its own material.
    EXPECT_EQ(mMesh->GetElementMaterial()->GetDirectArray().GetAt(0),
              static_cast<FbxSurfaceMaterial*>(material));

    FbxBindKitClass(kFbxClassSurfaceMaterial, nullptr, nullptr);
    FbxBindKitClass(kFbxClassTexture, nullptr, nullptr);
    FbxBindSubsystemClasses();
}

TEST_F(GeometryTest, ALayerContainerJoinsADocumentOnlyFromNone) {
    FbxDocument* first = FbxDocument::Create(mManager, "first");
    FbxDocument* second = FbxDocument::Create(mManager, "second");
    ASSERT_TRUE(first && second);
    FbxObject* texture = FbxFileTexture::Create(mManager, "texture");
    auto* textures = static_cast<FbxLayerElementTexture*>(
        mMesh->GetLayer(mMesh->CreateLayer())
            ->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, false));
    textures->SetReferenceMode(FbxLayerElement::eIndex);
    textures->GetDirectArray().Add(static_cast<FbxTexture*>(texture));
    mMesh->SetDocument(first);
    EXPECT_EQ(mMesh->GetDocument(), first);
    EXPECT_EQ(texture->GetDocument(), first);  // the element's textures come along
    EXPECT_EQ(textures->GetReferenceMode(), FbxLayerElement::eIndex);
    // The mesh already belongs to a document, so this request has no effect and it stays in the
    // first.
    mMesh->SetDocument(second);
    EXPECT_EQ(mMesh->GetDocument(), first);
    EXPECT_EQ(mMesh->GetLayerElementObjectCount(0, eFbxLayerElementTextureDiffuse), 0);  // by index: no node
    textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(mMesh->GetLayerElementObjectCount(0, eFbxLayerElementTextureDiffuse), 1);
    EXPECT_EQ(mMesh->GetLayerElementObject(0, 0, eFbxLayerElementTextureDiffuse), texture);
    // One texture in one layer leaves only the index pair (0, 0) valid; going past either limit
    // returns null.
    EXPECT_EQ(mMesh->GetLayerElementObject(1, 0, eFbxLayerElementTextureDiffuse), nullptr);
    EXPECT_EQ(mMesh->GetLayerElementObject(0, 1, eFbxLayerElementTextureDiffuse), nullptr);
}

TEST_F(GeometryTest, NodesAndScenesFindRealMeshes) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNode* node = FbxNode::Create(scene, "node");
    ASSERT_TRUE(mesh && node);
    // This attachment is what lets the node find the mesh, as mesh, geometry or plain attribute,
    // and the mesh find its node. The scene must count the mesh exactly once.
    node->SetNodeAttribute(mesh);
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(node->GetGeometry(), mesh);
    EXPECT_EQ(FbxCastToMesh(node->GetNodeAttribute()), mesh);
    EXPECT_EQ(scene->GetGeometryCount(), 1);
    EXPECT_EQ(scene->GetGeometry(0), mesh);
    EXPECT_EQ(mesh->GetNode(0), node);
}

}  // namespace
}  // namespace orvan
