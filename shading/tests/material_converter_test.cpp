/*
 * Checks the converter that moves textures between two forms: connected to material properties, or
 * listed with per-polygon indices in texture elements of a geometry's layers. The fixture builds
 * small triangle meshes, and the helpers flatten elements and connections into vectors, so
 * expectations can be written as plain lists. Table-driven cases are built, converted one way and
 * checked, each in a fresh scene. Other tests run both directions in sequence, spoil a node to see
 * it refused while its neighbour converts, or fail one allocation after another. The hash map
 * behind the converter's combinations is tested directly.
 */
#include "shading/material_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/kit_setup.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Kept as an int because the helpers take channels as int, and one case adds an offset to reach
// another channel.
constexpr int kDiffuse = eFbxLayerElementTextureDiffuse;

// Works for any element with an index array. For a by-polygon element entry p belongs to polygon p
// and -1 means none; for an all-same element there is a single entry. Comparing the whole vector
// therefore also checks the length.
template <typename E>
std::vector<int> Indices(E* element) {
    std::vector<int> values;
    auto& array = element->GetIndexArray();
    for (int i = 0; i < array.RawCount(); ++i) values.push_back(array.GetAt(i));
    return values;
}

// T is deduced through the element's base template, so a texture element gives a vector of
// FbxTexture pointers. The comparisons made with it are of identity: a clone with the same name
// does not pass.
template <typename T>
std::vector<T*> Direct(FbxLayerElementTemplate<T*>* element) {
    std::vector<T*> values;
    for (int i = 0; i < element->GetDirectArray().RawCount(); ++i)
        values.push_back(element->GetDirectArray().GetAt(i));
    return values;
}

// Keeps the order of the connections, which the tests rely on, since the order decides which
// texture is taken first and how a layered texture stacks. Asking for FbxTexture also returns
// layered textures, as the filter accepts derived classes.
std::vector<FbxObject*> Sources(const FbxProperty& property, const FbxClassId& classId) {
    std::vector<FbxObject*> sources;
    const FbxCriteria criteria = FbxCriteria::ObjectType(classId);
    for (int i = 0; i < property.GetSrcObjectCountByCriteria(criteria); ++i)
        sources.push_back(property.GetSrcObjectByCriteria(criteria, i));
    return sources;
}

// "DiffuseColor" is the property side of the channel that kDiffuse names on the layer side, so the
// two are read as a pair: a texture that moves leaves one and appears in the other.
std::vector<FbxObject*> DiffuseTextures(FbxSurfaceMaterial* material) {
    return Sources(material->FindProperty("DiffuseColor"), FbxTexture::ClassId);
}

std::vector<FbxSurfaceMaterial*> Materials(FbxNode* node) {
    std::vector<FbxSurfaceMaterial*> materials;
    for (int i = 0; i < node->GetMaterialCount(); ++i) materials.push_back(node->GetMaterial(i));
    return materials;
}

/// Runs of {value, length}, one after the other.
std::vector<int> Runs(const std::vector<std::pair<int, int>>& runs) {
    std::vector<int> values;
    // For example {{0, 2}, {-1, 1}} gives 0, 0, -1.
    for (const auto& [value, length] : runs) values.insert(values.end(), static_cast<size_t>(length), value);
    return values;
}

/// A scene to convert: nodes with triangle meshes whose layer 0 holds a
/// by-polygon, index-to-direct material element and an unnamed UV set.
class MaterialConverterTest : public ::testing::Test {
public:
    // The members are public because the case lambdas reach them through a MaterialConverterTest
    // reference, and a test class derived from the fixture may not use protected members through a
    // reference to its base. Tests also call SetUp and TearDown by hand to get a fresh scene in
    // the middle of a body.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        // The check and the reset below make a second call harmless. The allocation test depends
        // on this: it tears down at the end of a round, again at the start of the next, and
        // GoogleTest does so once more at the end. mScene is not reset, so it must not be used
        // until SetUp has run again.
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }

    /// A node with one triangle per material index (-1 allowed).
    FbxNode* MeshNode(const char* name, const std::vector<int>& polygonMaterials, bool withUV = true) {
        FbxNode* node = FbxNode::Create(mScene, name);
        if (!node || !mScene->GetRootNode()->AddChild(node)) return nullptr;
        FbxMesh* mesh = FbxMesh::Create(mScene, (std::string(name) + "Mesh").c_str());
        if (!mesh || !mesh->InitControlPoints(3)) return nullptr;
        node->SetNodeAttribute(mesh);
        FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
        if (!materials) return nullptr;
        // The modes are set before the polygons are added, because BeginPolygon below then stores
        // its material index in this element.
        materials->SetMappingMode(FbxLayerElement::eByPolygon);
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        if (withUV) {
            // One coordinate is enough, as the tests look at which UV set sits in which layer and,
            // for a copy, at this one value of 0.5. The empty name matters: the way back to
            // materials has to give such a set a name.
            FbxLayerElementUV* uv = CreateLayerElementType6(mesh, "");
            if (!uv || uv->GetDirectArray().Add(FbxVector2(0.5, 0.5)) < 0) return nullptr;
            mesh->GetLayer(0)->SetUVs(uv);
        }
        for (int material : polygonMaterials) {
            // The index is passed on unchecked, so a test can ask for values that name no
            // material, such as 2 or -2, and see the converter refuse them. The triangles all use
            // the same three control points.
            mesh->BeginPolygon(material, -1, -1, false);
            for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        return node;
    }

    // The material's index on the node follows from the order of calls: the first Phong on a node
    // is material 0, the next one material 1. A null return means the material could not be made
    // or added, while a failed texture connection is reported as a test failure and the material
    // is still returned.
    FbxSurfacePhong* Phong(FbxNode* node, const char* name, FbxTexture* diffuse = nullptr) {
        FbxSurfacePhong* material = FbxSurfacePhong::Create(mManager, name);
        if (!material || node->AddMaterial(material) < 0) return nullptr;
        if (diffuse) {
            EXPECT_TRUE(material->FindProperty("DiffuseColor").ConnectSrcObject(diffuse));
        }
        return material;
    }

    FbxFileTexture* Texture(const char* name) { return FbxFileTexture::Create(mScene, name); }

    /// A texture element of `channel` in layer `layer`, made by hand.
    FbxLayerElementTexture* TextureElement(FbxMesh* mesh, int layer, int channel,
                                           std::vector<FbxTexture*> direct, std::vector<int> indices,
                                           int blendMode = eFbxBlendNormal) {
        while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
        FbxLayerElementTexture* element = CreateLayerElementTexture(mesh, "");
        // The number of indices chooses the mapping: a single one gives all-same, any other number
        // by-polygon. {0} thus puts texture 0 on the whole mesh, while a mesh of two triangles
        // needs {0, 0} to get a by-polygon element with the same look.
        element->SetMappingMode(indices.size() == 1 ? FbxLayerElement::eAllSame
                                                    : FbxLayerElement::eByPolygon);
        element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        element->SetBlendMode(static_cast<FbxLayerElementBlendMode>(blendMode));
        for (FbxTexture* texture : direct) element->GetDirectArray().Add(texture);
        for (int index : indices) element->GetIndexArray().Add(index);
        mesh->GetLayer(layer)->SetTextures(channel, element);
        return element;
    }

    // One row of a table. build must set the node reference, since a null node ends the run; check
    // gets that same node after the conversion. Both return void, which GoogleTest's ASSERT macros
    // require of the function they stand in.
    struct ConversionCase {
        const char* name;
        std::function<void(MaterialConverterTest&, FbxNode*&)> build;
        std::function<void(MaterialConverterTest&, FbxNode*)> check;
    };

    /// Each case in a fresh scene: built, converted one way (true expected),
    /// checked.
    template <size_t N>
    void RunCases(const ConversionCase (&cases)[N], bool connect) {
        for (const ConversionCase& c : cases) {
            SCOPED_TRACE(c.name);
            // GoogleTest has already run SetUp for the test, so the scene at hand is dropped
            // first. Names and counters then start anew for each case, and an expected name such
            // as "NewLayeredTexture0" does not depend on the cases before it.
            TearDown();
            SetUp();
            FbxNode* node = nullptr;
            c.build(*this, node);
            // Leaves RunCases altogether, so the cases after this one are not run.
            ASSERT_NE(node, nullptr);
            FbxMaterialConverter converter(mManager);
            EXPECT_TRUE(connect ? converter.ConnectTexturesToMaterials(mScene)
                                : converter.AssignTexturesToLayerElements(mScene));
            c.check(*this, node);
            if (!connect) continue;
            // After the way back no layer holds a texture element.
            FbxMesh* mesh = node->GetMesh();
            for (int l = 0; l < mesh->GetLayerCount(); ++l)
                for (int ch = kFbxTextureChannelFirst; ch <= kFbxTextureChannelLast; ++ch)
                    EXPECT_EQ(mesh->GetLayer(l)->GetTextures(ch), nullptr);
        }
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
};

TEST(MaterialConverterHash, BytesHashAsTheSchemeGives) {
    // The values are fixed because the hash decides the bucket and with it the order in which
    // ForEach visits combinations; another hash would change results that depend on that order.
    // The empty input hashes to 0, and 0xFF covers a byte that would be negative if read as a
    // signed char.
    const struct {
        std::vector<unsigned char> bytes;
        uint32_t hash;
    } kCases[] = {{{}, 0u}, {{0x01}, 302425101u}, {{'a', 'b', 'c'}, 4152146534u}, {{0xFF}, 1834670820u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(FbxHashBytes(c.bytes.data(), c.bytes.size()), c.hash);
    }
    // Keys built over dirty memory hash and compare as keys built over clean
    // memory: no padding byte reaches either.
    alignas(FbxMaterialTextureKey) unsigned char dirty[sizeof(FbxMaterialTextureKey)];
    // Fills the memory with a pattern before the key is constructed in it, so that bytes the
    // constructor leaves alone differ from those of the ordinary key b.
    std::memset(dirty, 0xA5, sizeof(dirty));
    auto* a = new (dirty) FbxMaterialTextureKey();
    FbxMaterialTextureKey b;
    a->mMaterialIndex = b.mMaterialIndex = 3;
    EXPECT_TRUE(*a == b);
    EXPECT_EQ(FbxMaterialTextureKeyTraits::Hash(*a), FbxMaterialTextureKeyTraits::Hash(b));
    // A copied key must also compare equal, whatever the copy does with bytes between the fields.
    FbxMaterialTextureKey c = *a;
    EXPECT_TRUE(c == b);
    // A default key starts with blend mode 5, the same value that the conversions at the end of
    // this test give for a mode out of range.
    EXPECT_EQ(b.mBlendModes[16], 5);

    // Five keys in three buckets force at least two keys into one bucket, so lookup and order are
    // tested on a real chain whatever the hash values are.
    FbxMaterialConverter::CombinationMap map(3);
    for (int i = 0; i < 5; ++i) {
        FbxMaterialTextureKey key;
        key.mMaterialIndex = i;
        ASSERT_NE(map.Insert(key, i * 10), nullptr);
    }
    FbxMaterialTextureKey probe;
    probe.mMaterialIndex = 4;
    ASSERT_NE(map.Find(probe), nullptr);
    EXPECT_EQ(*map.Find(probe), 40);
    // Buckets upwards, each chain newest first.
    std::vector<std::pair<uint32_t, int>> order;
    map.ForEach([&](const FbxMaterialTextureKey& key, int) {
        // Recomputes the bucket as hash modulo the 3 buckets given above; this must follow the
        // map's own rule if that ever changes.
        order.push_back({FbxMaterialTextureKeyTraits::Hash(key) % 3u, key.mMaterialIndex});
    });
    ASSERT_EQ(order.size(), 5u);
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_LE(order[i - 1].first, order[i].first);
        if (order[i - 1].first == order[i].first) {
            // The keys went in with indices 0 to 4, so newest first within a bucket means falling
            // indices: a bucket holding 1 and 4 has to show 4 before 1.
            EXPECT_GT(order[i - 1].second, order[i].second);
        }
    }
    // 30 is the last mode that passes unchanged; 31 above it and -1 below the range both end as 5.
    EXPECT_EQ(ConvertToLayeredTextureBlendMode(30), 30);
    EXPECT_EQ(ConvertToLayeredTextureBlendMode(31), 5);
    EXPECT_EQ(ConvertFromLayeredTextureBlendMode(-1), 5);
}

// The converter and the layer elements name a channel's property from one
// table, which a writer reaches through both headers at once.
TEST_F(MaterialConverterTest, EveryChannelFeedsThePropertyItsLayerElementsName) {
    FbxSurfacePhong* material = FbxSurfacePhong::Create(mScene, "Phong");
    ASSERT_NE(material, nullptr);
    for (int k = 0; k < kFbxMaterialChannelCount; ++k) {
        SCOPED_TRACE(k);
        FbxFileTexture* texture = FbxFileTexture::Create(mScene, "map");
        ASSERT_NE(texture, nullptr);
        // The texture is connected by channel number and then looked up by the name the layer
        // elements use for that number. If the two tables were out of step by one row, the texture
        // would sit on another property and the check for the connection would fail.
        FbxMaterialConverter::ConnectTextureToChannel(material, texture, k);
        const FbxProperty property = material->FindProperty(FbxLayerElement::TextureChannelNames[k]);
        ASSERT_TRUE(property.IsValid());
        EXPECT_TRUE(property.IsConnectedSrcObject(texture));
        EXPECT_STREQ(kFbxMaterialChannelNames[k], FbxLayerElement::TextureChannelNames[k]);
    }
}

TEST_F(MaterialConverterTest, RoundTripKeepsMaterialObjectsAndTheirTextures) {
    FbxNode* node = MeshNode("node", {0, 1});
    ASSERT_NE(node, nullptr);
    FbxFileTexture* t0 = Texture("t0");
    FbxFileTexture* t1 = Texture("t1");
    FbxSurfacePhong* m0 = Phong(node, "m0", t0);
    FbxSurfacePhong* m1 = Phong(node, "m1", t1);
    ASSERT_TRUE(m0 && m1 && t0 && t1);
    FbxMesh* mesh = node->GetMesh();
    FbxLayerElementUV* uv = mesh->GetLayer(0)->GetUVs();

    // The second round does not start from the same state as the first: by then the UV set is
    // named "UVSet0" and t0 names it. The same expectations have to hold for both, so repeated
    // round trips settle and do not add layers or materials.
    for (int round = 0; round < 2; ++round) {  // a second pair of fresh converters agrees
        SCOPED_TRACE(round);
        {
            // The converter lives in a block of its own, so it is gone before the results are
            // checked and nothing is carried over to the way back except what the scene holds.
            FbxMaterialConverter converter(mManager);
            ASSERT_TRUE(converter.AssignTexturesToLayerElements(mScene));
        }
        ASSERT_EQ(mesh->GetLayerCount(), 1);
        FbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(kDiffuse);
        ASSERT_NE(textures, nullptr);
        EXPECT_EQ(textures->GetMappingMode(), FbxLayerElement::eByPolygon);
        EXPECT_EQ(textures->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
        EXPECT_EQ(textures->GetBlendMode(), eFbxBlendNormal);
        EXPECT_EQ(Direct(textures), (std::vector<FbxTexture*>{t0, t1}));
        EXPECT_EQ(Indices(textures), (std::vector<int>{0, 1}));
        // The textures move and are not duplicated: once in the layer, they are no longer
        // connected to the material.
        EXPECT_TRUE(DiffuseTextures(m0).empty());
        EXPECT_TRUE(DiffuseTextures(m1).empty());
        FbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetElementType4();
        EXPECT_EQ(Direct(materials), (std::vector<FbxSurfaceMaterial*>{m0, m1}));
        EXPECT_EQ(Indices(materials), (std::vector<int>{0, 1}));
        EXPECT_EQ(mesh->GetLayer(0)->GetUVs(), uv);  // no texture asked for it: back to its layer

        {
            FbxMaterialConverter converter(mManager);
            ASSERT_TRUE(converter.ConnectTexturesToMaterials(mScene));
        }
        // Compares pointers, so the node must end with the very materials it had, in the same
        // order. Equal clones in their place would fail here, and would break a host that still
        // holds m0 or m1.
        EXPECT_EQ(Materials(node), (std::vector<FbxSurfaceMaterial*>{m0, m1}));
        EXPECT_STREQ(node->GetMaterial(0)->GetName(), "m0");
        EXPECT_EQ(DiffuseTextures(m0), (std::vector<FbxObject*>{t0}));
        EXPECT_EQ(DiffuseTextures(m1), (std::vector<FbxObject*>{t1}));
        EXPECT_EQ(mManager->FindListedObject(m0), m0);
        for (int l = 0; l < mesh->GetLayerCount(); ++l) {
            FbxLayer* layer = mesh->GetLayer(l);
            for (int c = kFbxTextureChannelFirst; c <= kFbxTextureChannelLast; ++c) {
                EXPECT_EQ(layer->GetTextures(c), nullptr);
                if (c != kDiffuse) {
                    EXPECT_EQ(layer->GetUVs(c), nullptr);
                }
            }
            if (layer->GetElementType4()) {
                // On the way back the element keeps its indices but ends with an empty list of its
                // own; the indices then count into the node's materials.
                EXPECT_EQ(layer->GetElementType4()->GetDirectArray().RawCount(), 0);
            }
        }
        EXPECT_EQ(Indices(mesh->GetLayer(0)->GetElementType4()), (std::vector<int>{0, 1}));
        EXPECT_STREQ(uv->GetName(), "UVSet0");
        EXPECT_EQ(t0->UVSet.Get(), FbxString("UVSet0"));
        // Still two materials in the scene, so no clone made on the way was left behind.
        EXPECT_EQ(mScene->GetMaterialCount(), 2);
    }
}

TEST_F(MaterialConverterTest, AssignCasesGiveTheLayerForm) {
    const ConversionCase kCases[] = {
        {"all same with one texture",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0, 0});
             FbxLayerElementMaterial* materials = node->GetMesh()->GetLayer(0)->GetElementType4();
             materials->SetMappingMode(FbxLayerElement::eAllSame);
             // MeshNode stored one index per triangle, here two; an all-same element needs just
             // one.
             materials->GetIndexArray().SetCount(1);
             t.Phong(node, "m", t.Texture("wood"));
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxLayerElementTexture* textures = node->GetMesh()->GetLayer(0)->GetTextures(kDiffuse);
             ASSERT_NE(textures, nullptr);
             EXPECT_EQ(textures->GetMappingMode(), FbxLayerElement::eAllSame);
             EXPECT_EQ(Direct(textures).size(), 1u);
             EXPECT_STREQ(Direct(textures)[0]->GetName(), "wood");
             EXPECT_EQ(Indices(textures), (std::vector<int>{0}));
             EXPECT_TRUE(DiffuseTextures(node->GetMaterial(0)).empty());
         }},
        {"material without texture gives -1",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {1, 0, 1});
             t.Phong(node, "plain");
             t.Phong(node, "textured", t.Texture("tex"));
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxLayerElementTexture* textures = node->GetMesh()->GetLayer(0)->GetTextures(kDiffuse);
             ASSERT_NE(textures, nullptr);
             // Material 1 has the texture, which becomes entry 0 of the element's list. Polygons 0
             // and 2 show material 1 and get 0; polygon 1 shows the plain material and gets -1.
             // The values count textures, not materials.
             EXPECT_EQ(Indices(textures), (std::vector<int>{0, -1, 0}));
         }},
        {"layered texture over three layers",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0});
             FbxLayeredTexture* layered = FbxLayeredTexture::Create(t.mScene, "stack");
             // 99 lies outside the range of blend modes. The layered texture accepts it, as the
             // assertion below shows, and the conversion turns it into 5, while 2 and 12 pass
             // through unchanged.
             const int modes[] = {2, 12, 99};
             for (int i = 0; i < 3; ++i) {
                 EXPECT_TRUE(layered->GetRootProperty().ConnectSrcObject(
                     t.Texture(("layer" + std::to_string(i)).c_str())));
                 ASSERT_TRUE(layered->SetTextureBlendMode(i, modes[i]));
             }
             FbxSurfacePhong* material = t.Phong(node, "m");
             EXPECT_TRUE(material->FindProperty("DiffuseColor").ConnectSrcObject(layered));
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxMesh* mesh = node->GetMesh();
             ASSERT_EQ(mesh->GetLayerCount(), 3);
             const int modes[] = {2, 12, 5};
             for (int l = 0; l < 3; ++l) {
                 SCOPED_TRACE(l);
                 FbxLayerElementTexture* textures = mesh->GetLayer(l)->GetTextures(kDiffuse);
                 ASSERT_NE(textures, nullptr);
                 EXPECT_STREQ(Direct(textures)[0]->GetName(), ("layer" + std::to_string(l)).c_str());
                 EXPECT_EQ(textures->GetBlendMode(), modes[l]);
             }
             EXPECT_TRUE(
                 Sources(node->GetMaterial(0)->FindProperty("DiffuseColor"), FbxTexture::ClassId).empty());
         }},
        {"layered texture that holds itself through another is walked once",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0});
             FbxLayeredTexture* outer = FbxLayeredTexture::Create(t.mScene, "outer");
             FbxLayeredTexture* inner = FbxLayeredTexture::Create(t.mScene, "inner");
             EXPECT_TRUE(outer->GetRootProperty().ConnectSrcObject(t.Texture("a")));
             EXPECT_TRUE(outer->GetRootProperty().ConnectSrcObject(inner));
             // Closes the circle: outer holds a and inner, inner holds outer and b. Walking from
             // outer gives a, goes into inner, passes over outer because it was entered already,
             // and gives b. The result is two layers, and a walk without that memory would not
             // end.
             EXPECT_TRUE(inner->GetRootProperty().ConnectSrcObject(outer));
             EXPECT_TRUE(inner->GetRootProperty().ConnectSrcObject(t.Texture("b")));
             EXPECT_TRUE(t.Phong(node, "m")->FindProperty("DiffuseColor").ConnectSrcObject(outer));
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxMesh* mesh = node->GetMesh();
             ASSERT_EQ(mesh->GetLayerCount(), 2);
             EXPECT_STREQ(Direct(mesh->GetLayer(0)->GetTextures(kDiffuse))[0]->GetName(), "a");
             EXPECT_STREQ(Direct(mesh->GetLayer(1)->GetTextures(kDiffuse))[0]->GetName(), "b");
         }},
        {"second plain texture stays on its channel",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0});
             FbxSurfacePhong* material = t.Phong(node, "m", t.Texture("first"));
             // Two plain textures on one property are not a stack: the first moves to the layer
             // and the second stays connected. Spreading over several layers is kept for the
             // inputs of a layered texture.
             EXPECT_TRUE(material->FindProperty("DiffuseColor").ConnectSrcObject(t.Texture("second")));
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxLayerElementTexture* textures = node->GetMesh()->GetLayer(0)->GetTextures(kDiffuse);
             ASSERT_EQ(Direct(textures).size(), 1u);
             EXPECT_STREQ(Direct(textures)[0]->GetName(), "first");
             const auto left = DiffuseTextures(node->GetMaterial(0));
             ASSERT_EQ(left.size(), 1u);
             EXPECT_STREQ(left[0]->GetName(), "second");
         }},
        {"texture naming a UV set takes it along, a second one a copy",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0});
             node->GetMesh()->GetLayer(0)->GetUVs()->SetName("uvA");
             FbxLayeredTexture* layered = FbxLayeredTexture::Create(t.mScene, "stack");
             for (const char* name : {"lower", "upper"}) {
                 FbxFileTexture* texture = t.Texture(name);
                 // Both textures name the one UV set of the mesh but land in different layers, and
                 // each layer needs the set its texture uses.
                 texture->UVSet.Set(FbxString("uvA"));
                 EXPECT_TRUE(layered->GetRootProperty().ConnectSrcObject(texture));
             }
             EXPECT_TRUE(t.Phong(node, "m")->FindProperty("DiffuseColor").ConnectSrcObject(layered));
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxMesh* mesh = node->GetMesh();
             ASSERT_EQ(mesh->GetLayerCount(), 2);
             FbxLayerElementUV* first = mesh->GetLayer(0)->GetUVs();
             FbxLayerElementUV* second = mesh->GetLayer(1)->GetUVs();
             ASSERT_TRUE(first && second);
             // Layer 1 has to hold a different object with the same name and coordinates, so the
             // set is copied and not shared between the layers.
             EXPECT_NE(first, second);
             EXPECT_STREQ(second->GetName(), "uvA");
             EXPECT_EQ(second->GetDirectArray().GetAt(0)[0], 0.5);
             EXPECT_EQ(mesh->GetLayer(1)->GetLayerElementOfType(eFbxLayerElementUV), second);
         }},
        {"a UV set a later polygon brings sends the earlier material's next polygons to a new layer",
         [](MaterialConverterTest& t, FbxNode*& node) {
             // Polygons 0 and 1 place "a" in layer 0 alike; polygon 2's "b"
             // brings its UV set there, which "a" does not use.
             node = t.MeshNode("n", {0, 0, 1, 0, 0});
             node->GetMesh()->GetLayer(0)->GetUVs()->SetName("uvB");
             FbxFileTexture* a = t.Texture("a");
             a->UVSet.Set(FbxString("other"));
             FbxFileTexture* b = t.Texture("b");
             b->UVSet.Set(FbxString("uvB"));
             t.Phong(node, "ma", a);
             t.Phong(node, "mb", b);
         },
         [](MaterialConverterTest&, FbxNode* node) {
             FbxMesh* mesh = node->GetMesh();
             ASSERT_EQ(mesh->GetLayerCount(), 2);
             FbxLayerElementTexture* first = mesh->GetLayer(0)->GetTextures(kDiffuse);
             FbxLayerElementTexture* second = mesh->GetLayer(1)->GetTextures(kDiffuse);
             ASSERT_TRUE(first && second);
             // When polygon 3 shows "a" again, layer 0 has held "uvB" since polygon 2, so "a" no
             // longer fits there and starts layer 1 as its entry 0. Polygon 4 follows it. A place
             // found for a material thus holds just until another polygon changes the layer;
             // reusing the place of polygons 0 and 1 would give 0 in the last two entries here.
             EXPECT_EQ(Indices(first), (std::vector<int>{0, 0, 1, -1, -1}));
             EXPECT_EQ(Indices(second), (std::vector<int>{-1, -1, -1, 0, 0}));
             ASSERT_EQ(Direct(first).size(), 2u);
             EXPECT_STREQ(Direct(first)[0]->GetName(), "a");
             EXPECT_STREQ(Direct(first)[1]->GetName(), "b");
             ASSERT_EQ(Direct(second).size(), 1u);
             EXPECT_STREQ(Direct(second)[0]->GetName(), "a");
             ASSERT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);
             EXPECT_STREQ(mesh->GetLayer(0)->GetUVs()->GetName(), "uvB");
         }},
    };
    RunCases(kCases, false);
}

TEST_F(MaterialConverterTest, ConnectCasesGiveTheConnectionForm) {
    const ConversionCase kCases[] = {
        {"layers of one channel become a new layered texture",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0});
             t.Phong(node, "m");
             FbxMesh* mesh = node->GetMesh();
             // Each element has the single index 0 and so covers the whole mesh. Layers 0, 1 and 2
             // must become inputs 0, 1 and 2 of one layered texture, each with its own blend mode,
             // since another order would blend to another picture.
             t.TextureElement(mesh, 0, kDiffuse, {t.Texture("l0")}, {0}, 2);
             t.TextureElement(mesh, 1, kDiffuse, {t.Texture("l1")}, {0}, 12);
             t.TextureElement(mesh, 2, kDiffuse, {t.Texture("l2")}, {0}, 5);
         },
         [](MaterialConverterTest&, FbxNode* node) {
             const auto textures = DiffuseTextures(node->GetMaterial(0));
             ASSERT_EQ(textures.size(), 1u);
             EXPECT_STREQ(textures[0]->GetName(), "NewLayeredTexture0");
             auto* layered = FbxCast<FbxLayeredTexture>(textures[0]);
             ASSERT_NE(layered, nullptr);
             const auto inputs = Sources(layered->GetRootProperty(), FbxTexture::ClassId);
             ASSERT_EQ(inputs.size(), 3u);
             const int modes[] = {2, 12, 5};
             for (int i = 0; i < 3; ++i) {
                 EXPECT_STREQ(inputs[i]->GetName(), ("l" + std::to_string(i)).c_str());
                 int mode = -1;
                 EXPECT_TRUE(layered->GetTextureBlendMode(i, mode));
                 EXPECT_EQ(mode, modes[i]);
             }
         }},
        {"unnamed UV sets are named in layer order",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0});
             t.Phong(node, "m");
             FbxMesh* mesh = node->GetMesh();
             t.TextureElement(mesh, 0, kDiffuse, {t.Texture("a")}, {0});
             t.TextureElement(mesh, 1, kDiffuse, {t.Texture("b")}, {0});
             mesh->GetLayer(1)->SetUVs(CreateLayerElementType6(mesh, ""));
             // Layer 1 now has two unnamed UV sets, this one on a channel other than diffuse.
             // After the conversion UV sets remain on the diffuse slot only, so this one moves to
             // a new layer 2. The names count upwards by layer: the set from MeshNode is "UVSet0",
             // the one above "UVSet1", this one "UVSet2".
             mesh->GetLayer(1)->SetUVs(CreateLayerElementType6(mesh, ""), kDiffuse + 10);
         },
         [](MaterialConverterTest& t, FbxNode* node) {
             FbxMesh* mesh = node->GetMesh();
             ASSERT_EQ(mesh->GetLayerCount(), 3);  // the bump UV set needs a diffuse slot of its own
             EXPECT_STREQ(mesh->GetLayer(0)->GetUVs()->GetName(), "UVSet0");
             EXPECT_STREQ(mesh->GetLayer(1)->GetUVs()->GetName(), "UVSet1");
             EXPECT_STREQ(mesh->GetLayer(2)->GetUVs()->GetName(), "UVSet2");
             EXPECT_EQ(mesh->GetLayer(1)->GetUVs(kDiffuse + 10), nullptr);
             // Each texture must be told the name given to the UV set of its own layer, because
             // its layer no longer links the two once the texture hangs on a material.
             EXPECT_EQ(FbxCast<FbxTexture>(t.mScene->FindTextureByName("a"))->UVSet.Get(),
                       FbxString("UVSet0"));
             EXPECT_EQ(FbxCast<FbxTexture>(t.mScene->FindTextureByName("b"))->UVSet.Get(),
                       FbxString("UVSet1"));
         }},
        {"textured node without materials gets one of its own",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("box", {0, 0});
             FbxMesh* mesh = node->GetMesh();
             mesh->GetLayer(0)->GetElementType4()->Destroy();
             // Clears the slot as well, so that the converter meets a mesh with a texture but
             // neither a material element nor a material on the node.
             mesh->GetLayer(0)->SetElementType4(nullptr);
             t.TextureElement(mesh, 0, kDiffuse, {t.Texture("skin")}, {0});
         },
         [](MaterialConverterTest&, FbxNode* node) {
             ASSERT_EQ(node->GetMaterialCount(), 1);
             FbxSurfaceMaterial* material = node->GetMaterial(0);
             // The made material is named after the node, "box" plus "Mat". It comes with an
             // all-same element of index 0, so both triangles show it.
             EXPECT_STREQ(material->GetName(), "boxMat");
             EXPECT_TRUE(FbxIsA<FbxSurfacePhong>(material));
             ASSERT_EQ(DiffuseTextures(material).size(), 1u);
             FbxLayerElementMaterial* materials = node->GetMesh()->GetLayer(0)->GetElementType4();
             ASSERT_NE(materials, nullptr);
             EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eAllSame);
             EXPECT_EQ(Indices(materials), (std::vector<int>{0}));
         }},
        {"index -1 shows the default material and keeps -1",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0, -1});
             t.Phong(node, "m");
             FbxTexture* texture = t.Texture("tex");
             t.TextureElement(node->GetMesh(), 0, kDiffuse, {texture}, {0, 0});
         },
         [](MaterialConverterTest&, FbxNode* node) {
             ASSERT_EQ(node->GetMaterialCount(), 1);
             EXPECT_STREQ(node->GetMaterial(0)->GetName(), "m");
             // Polygon 1 has a texture but no material. It keeps -1, and no material is made to
             // carry the texture, so the node still has just "m".
             EXPECT_EQ(Indices(node->GetMesh()->GetLayer(0)->GetElementType4()), (std::vector<int>{0, -1}));
         }},
        {"many polygons share one layered texture; a host's equal one survives",
         [](MaterialConverterTest& t, FbxNode*& node) {
             node = t.MeshNode("n", {0, 0, 0, 0});
             t.Phong(node, "m");
             FbxTexture* a = t.Texture("a");
             FbxTexture* b = t.Texture("b");
             FbxLayeredTexture* host = FbxLayeredTexture::Create(t.mScene, "NewLayeredTexture");
             EXPECT_TRUE(host->GetRootProperty().ConnectSrcObject(a));
             EXPECT_TRUE(host->GetRootProperty().ConnectSrcObject(b));
             FbxMesh* mesh = node->GetMesh();
             // Polygons 0 and 1 show a in layer 0 with b above it in layer 1, which calls for a
             // new layered texture. Polygons 2 and 3 show the host's layered texture, which holds
             // the same a and b. The two stacks count as one, so material 0 serves all four
             // polygons and no second material appears.
             t.TextureElement(mesh, 0, kDiffuse, {a, host}, {0, 0, 1, 1});
             t.TextureElement(mesh, 1, kDiffuse, {b}, {0, 0, -1, -1});
         },
         [](MaterialConverterTest& t, FbxNode* node) {
             const auto textures = DiffuseTextures(node->GetMaterial(0));
             ASSERT_EQ(textures.size(), 1u);
             EXPECT_STREQ(textures[0]->GetName(), "NewLayeredTexture0");
             EXPECT_NE(t.mScene->FindTextureByName("NewLayeredTexture"), nullptr);  // the host's is not
             EXPECT_EQ(Indices(node->GetMesh()->GetLayer(0)->GetElementType4()),
                       (std::vector<int>{0, 0, 0, 0}));
         }},
    };
    RunCases(kCases, true);
}

TEST_F(MaterialConverterTest, ATextureLeftOnItsChannelStaysSecondAfterTheRoundTrip) {
    FbxNode* node = MeshNode("n", {0});
    ASSERT_NE(node, nullptr);
    FbxTexture* first = Texture("first");
    FbxTexture* second = Texture("second");
    FbxSurfacePhong* material = Phong(node, "m", first);
    // The diffuse property now has two plain textures, of which the assignment takes just the
    // first.
    EXPECT_TRUE(material->FindProperty("DiffuseColor").ConnectSrcObject(second));
    FbxMaterialConverter assign(mManager);
    ASSERT_TRUE(assign.AssignTexturesToLayerElements(mScene));
    FbxMaterialConverter connect(mManager);
    ASSERT_TRUE(connect.ConnectTexturesToMaterials(mScene));
    EXPECT_EQ(Materials(node), (std::vector<FbxSurfaceMaterial*>{material}));
    // "second" stayed connected all along, so adding "first" back behind it would give the reverse
    // order, and a later assignment would then move the wrong texture. The returning texture has
    // to go in front.
    EXPECT_EQ(DiffuseTextures(material), (std::vector<FbxObject*>{first, second}));
}

TEST_F(MaterialConverterTest, ASharedMaterialWithOtherTexturesElsewhereIsClonedThere) {
    FbxNode* a = MeshNode("a", {0});
    FbxNode* b = MeshNode("b", {0, 0});
    ASSERT_TRUE(a && b);
    FbxSurfacePhong* shared = Phong(a, "shared");
    // Both nodes now hold the same material object at index 0, and the two meshes give it
    // different textures.
    ASSERT_EQ(b->AddMaterial(shared), 0);
    FbxTexture* ta = Texture("ta");
    FbxTexture* tb = Texture("tb");
    TextureElement(a->GetMesh(), 0, kDiffuse, {ta}, {0});
    // Two combinations on one index: the index ends on one of them.
    TextureElement(b->GetMesh(), 0, kDiffuse, {tb, ta}, {0, 1});

    FbxMaterialConverter converter(mManager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(mScene));
    EXPECT_EQ(Materials(a), (std::vector<FbxSurfaceMaterial*>{shared}));
    EXPECT_EQ(DiffuseTextures(shared), (std::vector<FbxObject*>{ta}));
    ASSERT_EQ(b->GetMaterialCount(), 1);
    FbxSurfaceMaterial* material = b->GetMaterial(0);
    EXPECT_STREQ(material->GetName(), "shared");
    const auto textures = DiffuseTextures(material);
    ASSERT_EQ(textures.size(), 1u);
    // Either outcome is right. If index 0 ends on ta, b can go on using the shared material, which
    // gets ta for node a anyway. If it ends on tb, connecting tb to the shared material would
    // change how a looks, so b needs a clone. The clone keeps the name "shared", which is why the
    // pointer tells the two apart.
    if (material == shared) {
        EXPECT_EQ(textures[0], ta);  // the combination it shares with a
    } else {
        EXPECT_EQ(textures[0], tb);  // a clone carries only its own texture
    }
    // The triangles had one material index between them, and they still do.
    EXPECT_EQ(Indices(b->GetMesh()->GetLayer(0)->GetElementType4()), (std::vector<int>{0, 0}));
}

// A material element whose list is the node's materials already (here the
// list that mirrors the node) is left alone: the node keeps its material
// connections, and each material its users in their order. The material
// element of a node whose list names other materials gets the node's.
TEST_F(MaterialConverterTest, AListOfTheNodesMaterialsIsLeftAlone) {
    FbxNode* a = MeshNode("a", {0, 1});
    FbxNode* b = MeshNode("b", {1, 0});
    ASSERT_TRUE(a && b);
    FbxSurfacePhong* first = Phong(a, "first", Texture("t"));
    FbxSurfacePhong* second = Phong(a, "second");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(b->AddMaterial(first), 0);
    ASSERT_EQ(b->AddMaterial(second), 1);
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    // Lists the nodes using a material in the order they were connected. This shows whether the
    // converter disconnected and reconnected a material even when the result looks the same:
    // taking it off a and putting it back would move a behind b.
    const auto users = [&nodes](FbxSurfaceMaterial* material) {
        std::vector<FbxObject*> list;
        for (int i = 0; i < material->GetRootProperty().GetDstObjectCountByCriteria(nodes); ++i)
            list.push_back(material->GetRootProperty().GetDstObjectByCriteria(nodes, i));
        return list;
    };
    ASSERT_EQ(users(first), (std::vector<FbxObject*>{a, b}));
    FbxLayerElementMaterial* element = a->GetMesh()->GetLayer(0)->GetElementType4();
    EXPECT_TRUE(FbxMaterialConverter::ListsNodeMaterials(element, a));

    FbxMaterialConverter converter(mManager);
    ASSERT_TRUE(converter.AssignNodeTexturesToLayerElements(a));
    EXPECT_EQ(Materials(a), (std::vector<FbxSurfaceMaterial*>{first, second}));
    // Still a before b, although a texture of this material was moved in between.
    EXPECT_EQ(users(first), (std::vector<FbxObject*>{a, b}));
    EXPECT_EQ(users(second), (std::vector<FbxObject*>{a, b}));
    EXPECT_EQ(Indices(element), (std::vector<int>{0, 1}));

    // An unmirrored list naming the materials the other way round.
    FbxMesh* copyMesh = FbxMesh::Create(mScene, "copy");
    ASSERT_NE(copyMesh, nullptr);
    ASSERT_TRUE(copyMesh->InitControlPoints(3));
    for (int p = 0; p < 2; ++p) {
        copyMesh->BeginPolygon(p, -1, -1, false);
        for (int v = 0; v < 3; ++v) copyMesh->AddPolygon(v);
        copyMesh->EndPolygon();
    }
    FbxLayerElementMaterial* copy = CreateLayerElementType4(copyMesh, "");
    ASSERT_NE(copy, nullptr);
    copyMesh->GetLayer(0)->SetElementType4(copy);
    copy->SetMappingMode(FbxLayerElement::eByPolygon);
    copy->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Switches off the mirroring of a node's materials, so that the entries added next form a list
    // of the element's own.
    static_cast<FbxLayerElementMaterialArray&>(copy->GetDirectArray()).SetMirror(nullptr, 0);
    copy->GetDirectArray().Add(second);
    copy->GetDirectArray().Add(first);
    // The list is {second, first} and the indices are {1, 0}, so polygon 0 shows first and polygon
    // 1 shows second.
    copy->GetIndexArray().Add(1);
    copy->GetIndexArray().Add(0);
    // The same two materials in another order do not count as the node's list: indices made for
    // one order would pick the wrong material in the other.
    EXPECT_FALSE(FbxMaterialConverter::ListsNodeMaterials(copy, b));
    ASSERT_TRUE(converter.AssignNodeTexturesToGeometry(b, copyMesh));
    ASSERT_EQ(copy->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(copy->GetDirectArray().GetAt(0), first);
    EXPECT_EQ(copy->GetDirectArray().GetAt(1), second);
    EXPECT_TRUE(FbxMaterialConverter::ListsNodeMaterials(copy, b));
    EXPECT_EQ(Materials(b), (std::vector<FbxSurfaceMaterial*>{first, second}));
    EXPECT_EQ(users(first), (std::vector<FbxObject*>{a, b}));
}

TEST_F(MaterialConverterTest, RefusedNodesStayAsTheyWereAndTheNextNodeConverts) {
    FbxMaterialConverter converter(mManager);
    EXPECT_FALSE(converter.AssignTexturesToLayerElements(nullptr));
    EXPECT_FALSE(converter.ConnectTexturesToMaterials(nullptr));
    EXPECT_FALSE(converter.AssignNodeTexturesToLayerElements(nullptr));
    EXPECT_FALSE(converter.ConnectNodeTexturesToMaterials(nullptr));
    FbxNode* bare = FbxNode::Create(mScene, "bare");
    // A node without any attribute has no geometry to convert, and the answer is false in both
    // directions, just as for null.
    EXPECT_FALSE(converter.AssignNodeTexturesToLayerElements(bare));
    EXPECT_FALSE(converter.ConnectNodeTexturesToMaterials(bare));

    using Mesh = FbxMesh;
    struct Case {
        const char* name;
        // Damages the bad node after it was built correctly, so each row differs from a
        // convertible node by one fault.
        std::function<void(MaterialConverterTest&, FbxNode*, Mesh*)> spoil;
        bool textured;  // the spoiled node already holds a texture element
    };
    auto materials = [](Mesh* mesh) { return mesh->GetLayer(0)->GetElementType4(); };
    const Case kCases[] = {
        {"material element past layer 0",
         [](MaterialConverterTest&, FbxNode*, Mesh* mesh) {
             // The material element is accepted in layer 0 alone; a further one in layer 1 makes
             // the node unfit.
             mesh->CreateLayer();
             mesh->GetLayer(1)->SetElementType4(CreateLayerElementType4(mesh, ""));
         },
         false},
        {"Direct",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) {
             materials(mesh)->SetReferenceMode(FbxLayerElement::eDirect);
         },
         false},
        {"Index",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) {
             materials(mesh)->SetReferenceMode(FbxLayerElement::eIndex);
         },
         false},
        {"by control point",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) {
             materials(mesh)->SetMappingMode(FbxLayerElement::eByControlPoint);
         },
         false},
        {"short by-polygon indices",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) { materials(mesh)->GetIndexArray().SetCount(1); },
         false},
        {"all same without an index",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) {
             materials(mesh)->SetMappingMode(FbxLayerElement::eAllSame);
             materials(mesh)->GetIndexArray().Clear();
         },
         false},
        {"index past the materials",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) { materials(mesh)->GetIndexArray().SetAt(1, 1); },
         false},
        {"index below -1",
         [&](MaterialConverterTest&, FbxNode*, Mesh* mesh) { materials(mesh)->GetIndexArray().SetAt(0, -2); },
         false},
        {"texture entry of another class",
         [](MaterialConverterTest& t, FbxNode* node, Mesh* mesh) {
             // Puts the address of a live material in the list of textures. The pointer is valid,
             // so the refusal has to come from the class of the object.
             t.TextureElement(mesh, 0, kDiffuse, {reinterpret_cast<FbxTexture*>(node->GetMaterial(0))},
                              {0, 0});
         },
         true},
        {"texture entry destroyed",
         [](MaterialConverterTest& t, FbxNode*, Mesh* mesh) {
             FbxTexture* gone = t.Texture("gone");
             t.TextureElement(mesh, 0, kDiffuse, {gone}, {0, 0});
             // Destroyed after the element took it up, so the refusal has to come without reading
             // the dead object.
             gone->Destroy();
         },
         true},
        {"texture index past the textures",
         [](MaterialConverterTest& t, FbxNode*, Mesh* mesh) {
             t.TextureElement(mesh, 0, kDiffuse, {t.Texture("x")}, {0, 1});
         },
         true},
        {"texture element Direct",
         [](MaterialConverterTest& t, FbxNode*, Mesh* mesh) {
             t.TextureElement(mesh, 0, kDiffuse, {t.Texture("x")}, {0, 0})
                 ->SetReferenceMode(FbxLayerElement::eDirect);
         },
         true},
        {"texture element by polygon vertex",
         [](MaterialConverterTest& t, FbxNode*, Mesh* mesh) {
             t.TextureElement(mesh, 0, kDiffuse, {t.Texture("x")}, {0, 0})
                 ->SetMappingMode(FbxLayerElement::eByPolygonVertex);
         },
         true},
        {"short texture indices padded, then a later layer refused",
         [](MaterialConverterTest& t, FbxNode*, Mesh* mesh) {
             FbxLayerElementTexture* textures = t.TextureElement(mesh, 0, kDiffuse, {t.Texture("x")}, {0, 0});
             // One index for two polygons is tolerated in a texture element, unlike in a material
             // element: it is filled up with -1 and becomes {0, -1}. This happens during the
             // checks, before layer 1 is looked at and refused, so the padding is the one trace a
             // refused node may show.
             textures->GetIndexArray().SetCount(1);
             t.TextureElement(mesh, 1, kDiffuse, {t.Texture("y")}, {0, 0})
                 ->SetReferenceMode(FbxLayerElement::eIndex);
         },
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FbxNode* bad = MeshNode("bad", {0, 0});
        // Created after the bad node, so it is converted just if the pass goes on past a refusal.
        FbxNode* good = MeshNode("good", {0, 0});
        ASSERT_TRUE(bad && good);
        FbxTexture* kept = Texture("kept");
        FbxSurfacePhong* badMaterial = Phong(bad, "badMat", kept);
        FbxSurfacePhong* goodMaterial = Phong(good, "goodMat", Texture("moved"));
        c.spoil(*this, bad, bad->GetMesh());
        // Taken after the spoiling, since some rows add a layer themselves; the refused conversion
        // must add none.
        const int layers = bad->GetMesh()->GetLayerCount();
        // The scene's material pass that ends the assignment writes -1 for
        // indices naming no material of the node; nothing else changes.
        std::vector<int> indices = Indices(materials(bad->GetMesh()));
        for (int& index : indices)
            if (index < 0 || index >= bad->GetMaterialCount()) index = -1;

        FbxMaterialConverter assign(mManager);
        // One refused node makes the whole answer false, though the other node has been converted.
        // A false result therefore does not mean that the scene is unchanged.
        EXPECT_FALSE(assign.AssignTexturesToLayerElements(mScene));
        // The texture is still on its material, which shows that a node is checked in full before
        // the first texture is disconnected.
        EXPECT_EQ(DiffuseTextures(badMaterial), (std::vector<FbxObject*>{kept}));
        EXPECT_TRUE(DiffuseTextures(goodMaterial).empty());
        ASSERT_NE(good->GetMesh()->GetLayer(0)->GetTextures(kDiffuse), nullptr);
        EXPECT_EQ(bad->GetMesh()->GetLayerCount(), layers);
        EXPECT_EQ(Indices(materials(bad->GetMesh())), indices);
        FbxLayerElementTexture* badTextures = bad->GetMesh()->GetLayer(0)->GetTextures(kDiffuse);
        // The bad node has a texture element just if the row put one there; the converter must not
        // leave one behind.
        EXPECT_EQ(badTextures != nullptr, c.textured);
        if (std::string(c.name).find("padded") != std::string::npos) {
            EXPECT_EQ(Indices(badTextures), (std::vector<int>{0, -1}));
        }
        // The other rows leave no texture element on the bad node, so there is none that could be
        // seen to survive the way back.
        if (!c.textured) continue;

        // The way back refuses the same node and still restores the next.
        FbxMaterialConverter connect(mManager);
        EXPECT_FALSE(connect.ConnectTexturesToMaterials(mScene));
        EXPECT_EQ(bad->GetMesh()->GetLayer(0)->GetTextures(kDiffuse), badTextures);
        // The good node gets its own material back, the same object, even though the node before
        // it was refused.
        EXPECT_EQ(Materials(good), (std::vector<FbxSurfaceMaterial*>{goodMaterial}));
        EXPECT_EQ(DiffuseTextures(goodMaterial).size(), 1u);
    }

    // Per-polygon mapping on a geometry that is not a mesh.
    TearDown();
    SetUp();
    FbxNode* node = FbxNode::Create(mScene, "line");
    FbxLine* line = FbxLine::Create(mScene, "line");
    ASSERT_TRUE(node && line && mScene->GetRootNode()->AddChild(node));
    node->SetNodeAttribute(line);
    // A line can hold layers and material elements like a mesh but has no polygons to count the
    // indices against, so by-polygon mapping cannot be checked on it and the node is refused.
    ASSERT_EQ(line->CreateLayer(), 0);
    FbxLayerElementMaterial* element = CreateLayerElementType4(line, "");
    element->SetMappingMode(FbxLayerElement::eByPolygon);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    element->GetIndexArray().Add(0);
    line->GetLayer(0)->SetElementType4(element);
    FbxSurfacePhong* material = Phong(node, "m", Texture("t"));
    FbxMaterialConverter converter2(mManager);
    EXPECT_FALSE(converter2.AssignTexturesToLayerElements(mScene));
    EXPECT_EQ(DiffuseTextures(material).size(), 1u);
    EXPECT_FALSE(converter2.ValidateLayerMapping(node, line));
}

TEST_F(MaterialConverterTest, EveryPolygonsMaterialIndexIsValidatedWhateverRunItEnds) {
    // Runs of polygons showing one material, -1 among them, with the fault
    // where a run ends or inside a run of -1.
    struct Case {
        std::vector<int> indices;
        bool valid;
    };
    // The node built below has two materials, so -1, 0 and 1 are legal. The positions matter as
    // much as the values: in {0, 16}, {2, 1} the fault is index 16, right after two full blocks;
    // in {1, 11}, {3, 1}, {1, 4} it is index 11, in the middle of a block; in {0, 23}, {1, 8}, {7,
    // 1} it is index 31, the last place of the fourth block.
    const Case kCases[] = {
        {{-1, -1, 0, 0, 1, 1, -1}, true},
        {{0, 0, 1, 1, 0}, true},
        {{0, 0, 0, 2}, false},
        {{1, 1, -1, -1, -2}, false},
        {{-2, -2, 0}, false},
        {{0, 0, 1, 1, 1, 5, 5}, false},
        // Runs longer than the scan's blocks of eight, ending at each place.
        {std::vector<int>(16, 0), true},
        {Runs({{0, 11}, {1, 9}, {-1, 17}, {0, 1}}), true},
        {Runs({{0, 16}, {2, 1}}), false},
        {Runs({{1, 11}, {3, 1}, {1, 4}}), false},
        {Runs({{-1, 9}, {-2, 1}}), false},
        {Runs({{0, 23}, {1, 8}, {7, 1}}), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.indices));
        TearDown();
        SetUp();
        FbxNode* node = MeshNode("node", c.indices);
        ASSERT_TRUE(node && Phong(node, "first") && Phong(node, "second"));
        // Makes sure the faulty indices reached the element unchanged; otherwise a false verdict
        // could come from some other cause.
        ASSERT_EQ(Indices(node->GetMesh()->GetLayer(0)->GetElementType4()), c.indices);
        FbxMaterialConverter converter(mManager);
        EXPECT_EQ(converter.ValidateLayerMapping(node, node->GetMesh()), c.valid);
    }
}

TEST_F(MaterialConverterTest, LongRunsOfAMaterialPlaceItsTextureOnEveryPolygon) {
    // 42 polygons whose runs end both within and across blocks of eight, with material 0 coming
    // back after other runs. The texture must return with it each time, as the same entry of the
    // list.
    const std::vector<int> materials = Runs({{0, 10}, {1, 9}, {-1, 3}, {0, 17}, {1, 1}, {0, 2}});
    FbxNode* node = MeshNode("node", materials);
    ASSERT_NE(node, nullptr);
    FbxTexture* texture = Texture("t");
    ASSERT_TRUE(Phong(node, "textured", texture) && Phong(node, "plain"));
    FbxMaterialConverter converter(mManager);
    ASSERT_TRUE(converter.AssignNodeTexturesToLayerElements(node));
    FbxLayerElementTexture* element = nullptr;
    // Takes the first layer with a diffuse element, so the test does not depend on the layer the
    // texture is placed in.
    for (int l = 0; l < node->GetMesh()->GetLayerCount() && !element; ++l)
        element = node->GetMesh()->GetLayer(l)->GetTextures(kDiffuse);
    ASSERT_NE(element, nullptr);
    std::vector<int> expected;
    // Material 0 alone has a texture: its 10 + 17 + 2 = 29 polygons get entry 0, and the 13 of
    // material 1 or of none get -1.
    for (int m : materials) expected.push_back(m == 0 ? 0 : -1);
    EXPECT_EQ(Indices(element), expected);
}

TEST_F(MaterialConverterTest, FailedAllocationsEndInAnAnswerWithNothingLeakedOrDangling) {
    // Each round fails one later allocation of the two conversions taken together, so the failure
    // moves from the assignment into the way back as n grows. The first n that is never reached
    // gives an undisturbed round, which ends the loop.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Runs before the counter exists, so the manager made by GoogleTest's own SetUp is not
        // counted. In later rounds there is nothing left to destroy, and the call does nothing.
        TearDown();
        testing::CountingAllocator counter;
        SetUp();
        FbxNode* a = MeshNode("a", {0, 1, 1});
        FbxNode* b = MeshNode("b", {0});
        ASSERT_TRUE(a && b);
        FbxFileTexture* t0 = Texture("t0");
        FbxSurfacePhong* m0 = Phong(a, "m0", t0);
        FbxSurfacePhong* m1 = Phong(a, "m1");
        FbxLayeredTexture* layered = FbxLayeredTexture::Create(mScene, "stack");
        EXPECT_TRUE(layered->GetRootProperty().ConnectSrcObject(Texture("l0")));
        // The layered texture gives the conversion more to do, as its inputs spread over two
        // layers and have to be stacked again on the way back. With m0 shared by both nodes as
        // well, failures can strike in the middle of several kinds of work.
        EXPECT_TRUE(layered->GetRootProperty().ConnectSrcObject(Texture("l1")));
        EXPECT_TRUE(m1->FindProperty("Bump").ConnectSrcObject(layered));
        ASSERT_EQ(b->AddMaterial(m0), 0);

        // Armed after the scene is complete, so just the two conversions can fail.
        counter.FailAt(n);
        bool assigned = false, connected = false;
        {
            FbxMaterialConverter converter(mManager);
            assigned = converter.AssignTexturesToLayerElements(mScene);
        }
        {
            // The way back runs even if the assignment failed, on whatever state that left,
            // because a caller may do the same.
            FbxMaterialConverter converter(mManager);
            connected = converter.ConnectTexturesToMaterials(mScene);
        }
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // Whatever failed, every material a node holds is a live object.
        for (FbxNode* node : {a, b})
            for (FbxSurfaceMaterial* material : Materials(node))
                EXPECT_EQ(mManager->FindListedObject(material), material);
        // The results are checked just for the undisturbed round. With a failed allocation either
        // answer is allowed, as long as the materials are live and nothing leaks.
        if (!injected) {
            EXPECT_TRUE(assigned && connected);
            EXPECT_EQ(Materials(a), (std::vector<FbxSurfaceMaterial*>{m0, m1}));
            EXPECT_EQ(Materials(b), (std::vector<FbxSurfaceMaterial*>{m0}));
            EXPECT_EQ(DiffuseTextures(m0), (std::vector<FbxObject*>{t0}));
            const auto bump = Sources(m1->FindProperty("Bump"), FbxTexture::ClassId);
            ASSERT_EQ(bump.size(), 1u);
            // The texture on "Bump" is a new layered texture built from the two layers, no longer
            // the "stack" that was connected at the start.
            EXPECT_STREQ(bump[0]->GetName(), "NewLayeredTexture0");
        }
        // The manager goes before the count is read, since what is still alive after that has been
        // leaked by a conversion. GoogleTest's own TearDown later finds no manager and does
        // nothing.
        TearDown();
        EXPECT_EQ(counter.Live(), 0);
        if (!injected) break;
    }
}

}  // namespace
}  // namespace orvan
