/*
 * Checks the two scene passes that carry materials between a mesh's material element and the nodes
 * that use the mesh. ConnectMaterialsToNodes takes them from the element to the nodes and replaces
 * asset materials, while FillMaterialElementsFromNodes goes the other way. Each test hangs the
 * fixture's mesh on one or two nodes, puts materials on one side, runs a pass and reads back both
 * sides. The element belongs to the mesh, so nodes made by User share it.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/property.h"
#include "scene/manager.h"
#include "shading/surface_phong.h"

namespace orvan {
namespace {

class SceneMaterialPassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
        mMesh = FbxMesh::Create(mScene, "mesh");
        ASSERT_NE(mMesh, nullptr);
        mElement = mMesh->CreateElementMaterial();
        ASSERT_NE(mElement, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    // Attaches the same mesh to each node it makes, so two calls give two instances of one
    // geometry. Returns null when the node can't be made or added, which the callers assert on
    // before use.
    FbxNode* User(const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        if (!node || !mScene->GetRootNode()->AddChild(node)) return nullptr;
        node->SetNodeAttribute(mMesh);
        return node;
    }

    static std::vector<int> Indices(FbxLayerElementMaterial* element) {
        std::vector<int> values;
        for (int i = 0; i < element->GetIndexArray().RawCount(); ++i) values.push_back(element->GetIndexArray().GetAt(i));
        return values;
    }
    // Returns FbxObject pointers so that the result compares directly with a list written from
    // FbxSurfacePhong pointers, order included.
    static std::vector<FbxObject*> Materials(FbxNode* node) {
        std::vector<FbxObject*> materials;
        for (int i = 0; i < node->GetMaterialCount(); ++i) materials.push_back(node->GetMaterial(i));
        return materials;
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxMesh* mMesh = nullptr;
    FbxLayerElementMaterial* mElement = nullptr;
};

TEST_F(SceneMaterialPassesTest, DirectMaterialsReachEveryUserAsIndexToDirect) {
    FbxNode* first = User("first");
    FbxNode* second = User("second");
    ASSERT_TRUE(first && second);
    FbxSurfacePhong* m1 = FbxSurfacePhong::Create(mScene, "M1");
    FbxSurfacePhong* m2 = FbxSurfacePhong::Create(mScene, "M2");
    // In direct mode polygon i uses direct entry i, so the index array that the pass has to build
    // is the identity: M1 and M2 give {0, 1}.
    mElement->SetReferenceMode(FbxLayerElement::eDirect);
    mElement->SetMappingMode(FbxLayerElement::eByPolygon);
    ASSERT_GE(mElement->GetDirectArray().Add(m1), 0);
    ASSERT_GE(mElement->GetDirectArray().Add(m2), 0);

    mScene->ConnectMaterialsToNodes();
    EXPECT_EQ(mElement->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(Indices(mElement), (std::vector<int>{0, 1}));
    EXPECT_EQ(Materials(first), (std::vector<FbxObject*>{m1, m2}));
    EXPECT_EQ(Materials(second), (std::vector<FbxObject*>{m1, m2}));

    // A geometry no node uses loses its material elements.
    FbxMesh* unused = FbxMesh::Create(mScene, "unused");
    ASSERT_NE(unused->CreateElementMaterial(), nullptr);
    mScene->ConnectMaterialsToNodes();
    // The layer itself stays and its material element goes, so GetLayer(0) can still be followed
    // here.
    EXPECT_EQ(unused->GetLayer(0)->GetElementType4(), nullptr);
    EXPECT_EQ(unused->GetLayerCountOfType(eFbxLayerElementMaterial), 0);
}

TEST_F(SceneMaterialPassesTest, AssetMaterialsBecomeOneSharedPlaceholder) {
    FbxNode* first = User("first");
    FbxNode* second = User("second");
    ASSERT_TRUE(first && second);
    FbxSurfacePhong* plain = FbxSurfacePhong::Create(mScene, "plain");
    FbxSurfacePhong* asset = FbxSurfacePhong::Create(mScene, "asset");
    FbxSurfacePhong* other = FbxSurfacePhong::Create(mScene, "other");
    for (FbxSurfacePhong* material : {asset, other}) {
        // This property is what sets the asset materials apart from the plain one. The two ids
        // differ so that the placeholder's id shows which material it was made from.
        FbxProperty id = FbxProperty::CreateOnObject(material, FbxDataTypeKString, "TSRNAssetReferenceID", "", false,
                                                     nullptr);
        ASSERT_TRUE(id.Set(FbxString(material == asset ? "X" : "Y"), false));
    }
    for (FbxNode* node : {first, second})
        for (FbxSurfacePhong* material : {plain, asset, other}) ASSERT_GE(node->AddMaterial(material), 0);
    mElement->SetReferenceMode(FbxLayerElement::eIndexToDirect);

    mScene->ConnectMaterialsToNodes();
    EXPECT_EQ(mManager->FindListedObject(asset), nullptr);
    EXPECT_EQ(mManager->FindListedObject(other), nullptr);  // the one after a replaced one is examined too
    EXPECT_EQ(Materials(first), (std::vector<FbxObject*>{plain}));
    EXPECT_EQ(Materials(second), (std::vector<FbxObject*>{plain}));
    // The placeholder takes the name and id of the first asset material, "asset" with X, and
    // stands for "other" with Y as well. It hangs on the node as a plain source object, so
    // Materials does not list it.
    FbxObject* placeholder = first->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxObject::ClassId), "asset");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(second->GetRootProperty().IsConnectedSrcObject(placeholder));
    FbxProperty id = placeholder->FindProperty("TSRNAssetReferenceID");
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(id.Get<FbxString>(), FbxString("X"));
    EXPECT_TRUE(id.GetFlag(0x1));
    EXPECT_EQ(mElement->GetDirectArray().RawCount(), 0);  // it was empty and is again
}

TEST_F(SceneMaterialPassesTest, ElementsTakeTheFirstUsersMaterials) {
    FbxNode* node = User("node");
    ASSERT_NE(node, nullptr);
    FbxSurfacePhong* a = FbxSurfacePhong::Create(mScene, "A");
    FbxSurfacePhong* b = FbxSurfacePhong::Create(mScene, "B");
    ASSERT_EQ(node->AddMaterial(a), 0);
    ASSERT_EQ(node->AddMaterial(b), 1);
    mElement->SetReferenceMode(FbxLayerElement::eIndex);
    // With two materials on the node the legal indices are 0 and 1: the 1 and the 0 are kept, 5 is
    // out of range and becomes -1, and -1 stays as it was.
    for (int index : {1, 5, -1, 0}) mElement->GetIndexArray().Add(index);
    mScene->FillMaterialElementsFromNodes();
    EXPECT_EQ(mElement->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(Indices(mElement), (std::vector<int>{1, -1, -1, 0}));
    ASSERT_EQ(mElement->GetDirectArray().RawCount(), 2);
    EXPECT_EQ(mElement->GetDirectArray().GetAt(1), b);

    // A direct element gets the node's materials appended up to their count.
    mElement->GetDirectArray().Clear();
    mElement->SetReferenceMode(FbxLayerElement::eDirect);
    mScene->FillMaterialElementsFromNodes();
    ASSERT_EQ(mElement->GetDirectArray().RawCount(), 2);
    EXPECT_EQ(mElement->GetDirectArray().GetAt(0), a);
    // The pass reads the node's list without changing it.
    EXPECT_EQ(Materials(node), (std::vector<FbxObject*>{a, b}));
}

}  // namespace
}  // namespace orvan
