// Geometry in the older FBX 5 layout: a mesh's fields in their order with
// its materials, textures, skin link and shape; the cases where a field is
// left out or clamped; NURBS and patches; and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_array.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "object/criteria.h"
#include "shading/file_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/scene_dump.h"
#include "testing/surface_scene.h"
#include "writers/fbx5/tests/content_fixture.h"

namespace orvan {
namespace {

using testing::AllOf;
using testing::ChildNames;
using testing::FbxBinaryRecord;
using testing::Numbers;
using testing::P5;
using testing::Texts;

// These tests build geometry in a fresh scene, have the FBX 5 writer write it, and check the
// fields read back. In most of them a mesh comes from the helpers here or from AddMesh, is dressed
// with materials, layers or deformers, and goes through the fixture's Model, which returns one
// node's block as a record tree; the standalone test saves the whole scene through SaveFbx5
// instead. Everything is made in mScene and stays there until TearDown destroys the manager, so
// meshes of one test share a scene. Attachments have to be complete before Model runs, because the
// record is a snapshot of that moment.
class Fbx5Geometry : public testing::Fbx5ContentTest {
public:
    /// The quad (0, 1, 2, 3) and the triangle (2, 1, 4).
    FbxMesh* AddQuadAndTriangle(const char* name, const std::vector<int>& groups = {}) {
        // The polygons have 4 + 3 = 7 polygon vertices over 5 points and share the edge between
        // points 1 and 2. Data by polygon vertex therefore needs 7 entries, data by control point
        // 5 and data by polygon 2, and several tests depend on these counts being different.
        return AddMesh(name, {P5(0, 0, 0), P5(1, 0, 0), P5(1, 1, 0), P5(0, 1, 0), P5(2, 1, 0)},
                       {{0, 1, 2, 3}, {2, 1, 4}}, groups);
    }

    // Null is returned after a recorded failure. The fatal ASSERT macros cannot be used here,
    // since they return without a value and this method has one to return.
    FbxFileTexture* AddTexture(const char* name, const char* file) {
        FbxFileTexture* texture = FbxFileTexture::Create(mScene, name);
        EXPECT_NE(texture, nullptr);
        if (texture) {
            EXPECT_TRUE(texture->SetFileName(file));
        }
        return texture;
    }

    // Creates the missing layers up to and including `layer`, then adds the element there. The
    // cast is unchecked, so Element has to agree with `type` and `isUV`:
    // eFbxLayerElementTextureDiffuse stands for a texture element when isUV is false and for the
    // UV element of that same channel when it is true.
    template <typename Element>
    Element* AddElement(FbxMesh* mesh, int layer, int type, bool isUV = false) {
        while (mesh->GetLayerCount() <= layer) EXPECT_GE(mesh->CreateLayer(), 0);
        return static_cast<Element*>(mesh->GetLayer(layer)->CreateLayerElementOfType(type, isUV));
    }
};

// The mesh: fields in the layout's order, the polygon ends
// complemented, UVs by polygon vertex announced as "ByPolygon", the link's
// matrix relative to the link, an unchanged shape as one zero delta.
TEST_F(Fbx5Geometry, AMeshWithMaterialsTexturesSkinAndShape) {
    FbxMesh* mesh = AddQuadAndTriangle("Body");
    ASSERT_NE(mesh, nullptr);
    FbxNode* node = mesh->GetNode(0);
    FbxSurfacePhong* wood = FbxSurfacePhong::Create(mScene, "Wood");
    FbxSurfaceLambert* stone = FbxSurfaceLambert::Create(mScene, "Stone");
    ASSERT_TRUE(wood && stone);
    // The layout has no separate factor field to compare, so colour and factor are expected
    // multiplied: (0.5, 0.5, 1.0) times 0.5 gives the Diffuse of (0.25, 0.25, 0.5) checked below.
    wood->Diffuse.Set(FbxDouble3{{0.5, 0.5, 1.0}});
    wood->DiffuseFactor.Set(0.5);
    wood->Shininess.Set(20.0);
    // Transparency comes out as one Alpha value: 0.2 times the factor 0.5 is 0.1, and 1 - 0.1
    // gives the expected 0.9.
    wood->TransparentColor.Set(FbxDouble3{{0.2, 0.2, 0.2}});
    wood->TransparencyFactor.Set(0.5);
    stone->Ambient.Set(FbxDouble3{{1.0, 0.0, 0.0}});
    stone->AmbientFactor.Set(0.25);
    // The order of these calls sets the material indices: Wood is 0 and Stone is 1. The Material
    // blocks and the Materials value below depend on it.
    ASSERT_GE(node->AddMaterial(wood), 0);
    ASSERT_GE(node->AddMaterial(stone), 0);

    auto* uvs = AddElement<FbxLayerElementUV>(mesh, 0, eFbxLayerElementTextureDiffuse, true);
    ASSERT_NE(uvs, nullptr);
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (const FbxVector2& uv : {FbxVector2(0, 0), FbxVector2(1, 0), FbxVector2(1, 1)})
        ASSERT_GE(uvs->GetDirectArray().Add(uv), 0);
    // One index for each of the seven polygon vertices: 0, 1, 2, 0 for the quad and 2, 1, 0 for
    // the triangle. Only three UVs are stored, so the test also shows that the index array is
    // written as it stands and not expanded.
    for (int i : {0, 1, 2, 0, 2, 1, 0}) ASSERT_GE(uvs->GetIndexArray().Add(i), 0);
    auto* textures = AddElement<FbxLayerElementTexture>(mesh, 0, eFbxLayerElementTextureDiffuse);
    ASSERT_NE(textures, nullptr);
    textures->SetMappingMode(FbxLayerElement::eByPolygon);
    textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    ASSERT_GE(textures->GetDirectArray().Add(AddTexture("Grain", "/maps/grain.png")), 0);
    ASSERT_GE(textures->GetDirectArray().Add(AddTexture("Moss", "/maps/moss.png")), 0);
    // The quad uses texture 1 (Moss) and the triangle texture 0 (Grain). The reversed order keeps
    // the ids from matching the polygon numbers by accident.
    for (int i : {1, 0}) ASSERT_GE(textures->GetIndexArray().Add(i), 0);

    FbxNode* bone = AddNode("Bone");
    FbxSkin* skin = FbxSkin::Create(mScene, "Skin");
    FbxCluster* cluster = FbxCluster::Create(mScene, "Cluster");
    ASSERT_TRUE(bone && skin && cluster);
    cluster->SetLink(bone);
    cluster->SetLinkMode(FbxCluster::eNormalize);
    // Points 0 and 4 are not neighbours and carry different weights, so a mix-up between point
    // numbers and positions in the list would show in Indexes or Weights.
    cluster->AddControlPointIndex(0, 1.0);
    cluster->AddControlPointIndex(4, 0.5);
    FbxAffineMatrix transform, link;
    // The two translations overlap only in x. Relative to the link, (1, 2, 3) becomes (1 - 1, 2 -
    // 0, 3 - 0) = (0, 2, 3), which differs from both inputs.
    transform.SetT(FbxVector4(1, 2, 3, 1));
    link.SetT(FbxVector4(1, 0, 0, 1));
    cluster->SetTransformMatrix(transform);
    cluster->SetTransformLinkMatrix(link);
    ASSERT_TRUE(skin->AddCluster(cluster));
    ASSERT_GE(mesh->AddDeformer(skin), 0);

    FbxBlendShape* blend = FbxBlendShape::Create(mScene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "Smile");
    FbxShape* shape = FbxShape::Create(mScene, "SmileShape");
    ASSERT_TRUE(blend && channel && shape);
    ASSERT_TRUE(shape->InitControlPoints(5));
    // The shape gets exactly the mesh's own points, so every difference from the mesh is zero.
    for (int i = 0; i < 5; ++i) shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
    ASSERT_TRUE(channel->AddTargetShape(shape));
    ASSERT_TRUE(blend->AddChannel(channel));
    ASSERT_GE(mesh->AddDeformer(blend), 0);

    const FbxBinaryRecord model = Model(node);
    std::vector<std::string> names = ChildNames(model);
    // This is a filter and not the expected order: it lists the geometry fields the test cares
    // about, while a Model block also has other children. Normals, PolygonGroup, VertexColorInfo
    // and GeometryLayer are listed although they are not expected, so the comparison fails if one
    // of them is written.
    const std::vector<std::string> geometry = {
        "Material",  "Texture",    "Link",     "Shape",       "GeometryVersion",     "Vertices",
        "Normals",   "MaterialAssignation",    "Materials",   "TextureMode",         "TextureId",
        "PolygonVertexIndex",      "PolygonGroup",            "GeometryUVInfo",      "VertexColorInfo",
        "GeometryLayer"};
    // Dropping the other names keeps the remaining ones in file order, duplicates included, so the
    // comparison checks order and number at once.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) {
                                   return std::find(geometry.begin(), geometry.end(), n) == geometry.end();
                               }),
                names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Material", "Material", "Texture", "Texture", "Link", "Shape",
                                               "GeometryVersion", "Vertices", "MaterialAssignation", "Materials",
                                               "TextureMode", "TextureId", "PolygonVertexIndex",
                                               "GeometryUVInfo"}));
    // The last index of each polygon is stored as its bitwise complement, which marks the end
    // without a separate count: ~3 = -4 closes the quad and ~4 = -5 closes the triangle.
    EXPECT_EQ(Numbers(&model, "PolygonVertexIndex"), (std::vector<double>{0, 1, 2, -4, 2, 1, -5}));
    EXPECT_EQ(Numbers(&model, "Vertices"), (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 1, 0}));
    // No material element: one value, the last material.
    EXPECT_EQ(Texts(&model, "MaterialAssignation"), std::vector<std::string>{"AllSame"});
    // With two materials the last one has index 2 - 1 = 1, which is Stone.
    EXPECT_EQ(Numbers(&model, "Materials"), std::vector<double>{1});
    EXPECT_EQ(Texts(&model, "TextureMode"), std::vector<std::string>{"ByPolygon"});
    EXPECT_EQ(Numbers(&model, "TextureId"), (std::vector<double>{1, 0}));

    const std::vector<const FbxBinaryRecord*> materials = AllOf(model, "Material");
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0]->values[0].Text(), "Material::Wood");
    EXPECT_EQ(Texts(materials[0], "ShadingModel"), std::vector<std::string>{"phong"});
    EXPECT_EQ(Numbers(materials[0], "Diffuse"), (std::vector<double>{0.25, 0.25, 0.5}));
    EXPECT_EQ(Numbers(materials[0], "Shininess"), std::vector<double>{20.0});
    // The value comes from a subtraction and a product of decimals that have no exact binary form,
    // so it is compared with a tolerance of a few units in the last place, unlike the exact
    // comparisons around it.
    EXPECT_DOUBLE_EQ(Numbers(materials[0], "Alpha").at(0), 0.9);
    EXPECT_EQ(materials[0]->Find("Animated"), nullptr);
    // A Lambert material has no specular part.
    EXPECT_EQ(Texts(materials[1], "ShadingModel"), std::vector<std::string>{"lambert"});
    // Red 1.0 times the ambient factor 0.25 gives 0.25.
    EXPECT_EQ(Numbers(materials[1], "Ambient"), (std::vector<double>{0.25, 0, 0}));
    EXPECT_EQ(Numbers(materials[1], "Specular"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Numbers(materials[1], "Shininess"), std::vector<double>{0});
    EXPECT_EQ(Numbers(materials[1], "Reflectivity"), std::vector<double>{0});

    const std::vector<const FbxBinaryRecord*> textureBlocks = AllOf(model, "Texture");
    ASSERT_EQ(textureBlocks.size(), 2u);
    EXPECT_EQ(textureBlocks[0]->values[0].Text(), "Texture::Grain");
    EXPECT_EQ(textureBlocks[1]->values[0].Text(), "Texture::Moss");
    EXPECT_EQ(ChildNames(*textureBlocks[0]),
              (std::vector<std::string>{"Type", "Version", "TextureName", "Media", "Translation", "Scaling",
                                        "ModelUVTranslation", "ModelUVScaling", "Rotation", "TextureAlpha",
                                        "Texture_Alpha_Source", "Cropping", "Texture_Mapping_Type",
                                        "Texture_Planar_Mapping_Normal", "SwapUV", "MaterialMode", "TextureUse",
                                        "WrapU", "WrapV", "BlendMode"}));
    EXPECT_EQ(Numbers(textureBlocks[0], "Version"), std::vector<double>{202});

    const FbxBinaryRecord* uvInfo = model.Find("GeometryUVInfo");
    ASSERT_NE(uvInfo, nullptr);
    EXPECT_EQ(Numbers(uvInfo, "Version"), std::vector<double>{240});
    EXPECT_EQ(Texts(uvInfo, "MappingInformationType"), std::vector<std::string>{"ByPolygon"});
    EXPECT_EQ(Numbers(uvInfo, "TextureUV"), (std::vector<double>{0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(Numbers(uvInfo, "TextureUVVerticeIndex"), (std::vector<double>{0, 1, 2, 0, 2, 1, 0}));

    const FbxBinaryRecord* linkBlock = model.Find("Link");
    ASSERT_NE(linkBlock, nullptr);
    // The link block is named after the bone node and not after the cluster.
    EXPECT_EQ(linkBlock->values[0].Text(), "Bone");
    EXPECT_EQ(linkBlock->Find("Mode"), nullptr);  // normalize
    EXPECT_EQ(Numbers(linkBlock, "Indexes"), (std::vector<double>{0, 4}));
    EXPECT_EQ(Numbers(linkBlock, "Weights"), (std::vector<double>{1.0, 0.5}));
    const std::vector<double> relative = Numbers(linkBlock, "Transform");
    // The size has to be certain before the iterator is moved by 12; on a shorter list that step
    // would be undefined behaviour.
    ASSERT_EQ(relative.size(), 16u);
    // The translation is in the last four of the sixteen values.
    EXPECT_EQ(std::vector<double>(relative.begin() + 12, relative.end()), (std::vector<double>{0, 2, 3, 1}));
    // TransformLink keeps the link's own x translation of 1, so only Transform is made relative.
    EXPECT_EQ(Numbers(linkBlock, "TransformLink")[12], 1.0);

    const FbxBinaryRecord* shapeBlock = model.Find("Shape");
    ASSERT_NE(shapeBlock, nullptr);
    // The block has the name of the target shape, not that of its channel "Smile".
    EXPECT_EQ(shapeBlock->values[0].Text(), "SmileShape");
    // Even with nothing changed the lists are not empty: a single entry for point 0 with a zero
    // delta takes their place.
    EXPECT_EQ(Numbers(shapeBlock, "Indexes"), std::vector<double>{0});
    EXPECT_EQ(Numbers(shapeBlock, "Vertices"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Numbers(shapeBlock, "Normals"), (std::vector<double>{0, 0, 0}));
}

// Fields left out or clamped, case by case, on the quad and triangle.
TEST_F(Fbx5Geometry, FieldsLeftOutOrClamped) {
    // Each case runs on its own new mesh. The lambdas capture nothing, so the fixture is passed in
    // to let them reach its helpers and scene.
    const struct Case {
        const char* name;
        // A fatal assertion inside one of these lambdas leaves only that lambda. If `prepare`
        // stops early, the mesh is still written and `expect` still runs on the half-prepared
        // result.
        std::function<void(Fbx5Geometry&, FbxMesh*)> prepare;
        std::function<void(const FbxBinaryRecord&)> expect;
    } kCases[] = {
        {"no material at all",
         [](Fbx5Geometry&, FbxMesh*) {},
         [](const FbxBinaryRecord& m) {
             EXPECT_EQ(Texts(&m, "MaterialAssignation"), std::vector<std::string>{"AllSame"});
             // The field is written even when the node has no material, with index 0.
             EXPECT_EQ(Numbers(&m, "Materials"), std::vector<double>{0});
             // The loop below gives both polygons group 0, and groups that are all zero leave the
             // field out.
             EXPECT_EQ(m.Find("PolygonGroup"), nullptr);
             EXPECT_EQ(m.Find("TextureMode"), nullptr);
             EXPECT_EQ(Texts(m.Find("GeometryUVInfo"), "MappingInformationType"),
                       std::vector<std::string>{"NoMappingInformation"});
         }},
        {"materials by polygon, indexed",
         [](Fbx5Geometry& t, FbxMesh* mesh) {
             for (const char* name : {"A", "B", "C"})
                 ASSERT_GE(mesh->GetNode(0)->AddMaterial(FbxSurfaceMaterial::Create(t.mScene, name)), 0);
             auto* e = t.AddElement<FbxLayerElementMaterial>(mesh, 0, eFbxLayerElementMaterial);
             e->SetMappingMode(FbxLayerElement::eByPolygon);
             e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
             ASSERT_GE(e->GetIndexArray().Add(2), 0);  // the second polygon has none: the last material
         },
         [](const FbxBinaryRecord& m) {
             EXPECT_EQ(Texts(&m, "MaterialAssignation"), std::vector<std::string>{"ByPolygon"});
             // The two equal values have different sources: the first is the stored index 2, the
             // second is the fallback to the last of three materials, 3 - 1 = 2.
             EXPECT_EQ(Numbers(&m, "Materials"), (std::vector<double>{2, 2}));
             EXPECT_EQ(AllOf(m, "Material").size(), 3u);
         }},
        {"polygon groups that differ",
         [](Fbx5Geometry&, FbxMesh*) {},
         [](const FbxBinaryRecord& m) { EXPECT_EQ(Numbers(&m, "PolygonGroup"), (std::vector<double>{0, 3})); }},
        {"index-mode colours",
         [](Fbx5Geometry& t, FbxMesh* mesh) {
             auto* e = t.AddElement<FbxLayerElementVertexColor>(mesh, 0, eFbxLayerElementVertexColor);
             e->SetMappingMode(FbxLayerElement::eByControlPoint);
             e->SetReferenceMode(FbxLayerElement::eIndex);
             // Five colours are the right number for five points, so the reference mode alone is
             // the reason the colours are left out.
             for (int i = 0; i < 5; ++i) ASSERT_GE(e->GetDirectArray().Add(FbxColor(1, 0, 0)), 0);
         },
         [](const FbxBinaryRecord& m) { EXPECT_EQ(m.Find("VertexColorInfo"), nullptr); }},
        {"colours of the wrong count",
         [](Fbx5Geometry& t, FbxMesh* mesh) {
             auto* e = t.AddElement<FbxLayerElementVertexColor>(mesh, 0, eFbxLayerElementVertexColor);
             e->SetMappingMode(FbxLayerElement::eByPolygonVertex);
             e->SetReferenceMode(FbxLayerElement::eDirect);
             // Five colours would suit the points, but mapping by polygon vertex needs seven. Here
             // the mode is acceptable and only the count leaves the colours out.
             for (int i = 0; i < 5; ++i) ASSERT_GE(e->GetDirectArray().Add(FbxColor(1, 0, 0)), 0);
         },
         [](const FbxBinaryRecord& m) { EXPECT_EQ(m.Find("VertexColorInfo"), nullptr); }},
        {"colours by polygon vertex, indexed",
         [](Fbx5Geometry& t, FbxMesh* mesh) {
             auto* e = t.AddElement<FbxLayerElementVertexColor>(mesh, 0, eFbxLayerElementVertexColor);
             e->SetMappingMode(FbxLayerElement::eByPolygonVertex);
             e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
             ASSERT_GE(e->GetDirectArray().Add(FbxColor(1, 0.5, 0, 0.25)), 0);
             // Seven indices share one stored colour. The count rule is met by the index array, so
             // the colours are written with one RGBA entry and seven indices.
             for (int i = 0; i < 7; ++i) ASSERT_GE(e->GetIndexArray().Add(0), 0);
         },
         [](const FbxBinaryRecord& m) {
             const FbxBinaryRecord* info = m.Find("VertexColorInfo");
             EXPECT_EQ(Texts(info, "MappingInformationType"), std::vector<std::string>{"ByPolygonVertex"});
             EXPECT_EQ(Numbers(info, "Colors"), (std::vector<double>{1, 0.5, 0, 0.25}));
             EXPECT_EQ(Numbers(info, "ColorIndex").size(), 7u);
         }},
        {"a second textured layer, its ids past the textures",
         [](Fbx5Geometry& t, FbxMesh* mesh) {
             for (int layer : {0, 1}) {
                 auto* e = t.AddElement<FbxLayerElementTexture>(mesh, layer, eFbxLayerElementTextureDiffuse);
                 e->SetMappingMode(FbxLayerElement::eAllSame);
                 e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                 ASSERT_GE(e->GetDirectArray().Add(t.AddTexture("Tile", "/maps/tile.png")), 0);
                 // Each layer holds one texture, so 0 is the only valid index. Layer 0 uses it,
                 // while layer 1 asks for 5.
                 ASSERT_GE(e->GetIndexArray().Add(layer == 0 ? 0 : 5), 0);
             }
             auto* uv = t.AddElement<FbxLayerElementUV>(mesh, 1, eFbxLayerElementTextureDiffuse, true);
             uv->SetMappingMode(FbxLayerElement::eByControlPoint);
             uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
             ASSERT_GE(uv->GetDirectArray().Add(FbxVector2(0.5, 0.25)), 0);
             // The third index, 9, is past the single UV stored. The other four are valid, which
             // shows that the bad one is replaced without dropping the rest.
             for (int i : {0, 0, 9, 0, 0}) ASSERT_GE(uv->GetIndexArray().Add(i), 0);
         },
         [](const FbxBinaryRecord& m) {
             // A texture mapping of eAllSame on the first layer is announced as "ByModel", and no
             // TextureId list goes with it.
             EXPECT_EQ(Texts(&m, "TextureMode"), std::vector<std::string>{"ByModel"});
             EXPECT_EQ(m.Find("TextureId"), nullptr);
             const std::vector<const FbxBinaryRecord*> layers = AllOf(m, "GeometryLayer");
             ASSERT_EQ(layers.size(), 1u);
             // GeometryLayer blocks begin with the mesh's second layer and count from zero, so
             // mesh layer 1 has LayerIndex 0. The first layer's data is in the model block itself.
             EXPECT_EQ(Numbers(layers[0], "LayerIndex"), std::vector<double>{0});
             const FbxBinaryRecord* info = layers[0]->Find("LayerTextureInfo");
             EXPECT_EQ(Numbers(info, "TextureMode"), std::vector<double>{2});
             EXPECT_EQ(Numbers(info, "TextureIdCount"), std::vector<double>{1});
             // The requested texture 5 is clamped into the range of a single texture and becomes
             // 0.
             EXPECT_EQ(Numbers(info, "TextureId"), std::vector<double>{0});
             EXPECT_EQ(Numbers(info, "UVMode"), std::vector<double>{4});
             EXPECT_EQ(Numbers(info, "UV"), (std::vector<double>{0.5, 0.25}));
             // The index 9 has become 0, and the list keeps its five entries.
             EXPECT_EQ(Numbers(info, "UVId"), (std::vector<double>{0, 0, 0, 0, 0}));
         }},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The meshes of earlier cases are still in the scene, so the counter gives every case a
        // node and mesh name of its own.
        const std::string name = "Mesh" + std::to_string(n++);
        // The groups are chosen by comparing the case's name, because they have to be known when
        // the polygons are built, before `prepare` runs. Renaming that case in the table without
        // changing this string would give it groups 0 and 0, and its check would fail.
        FbxMesh* mesh = AddQuadAndTriangle(name.c_str(), std::string(c.name) == "polygon groups that differ"
                                                             ? std::vector<int>{0, 3}
                                                             : std::vector<int>{0, 0});
        ASSERT_NE(mesh, nullptr);
        c.prepare(*this, mesh);
        c.expect(Model(mesh->GetNode(0)));
    }
}

// Points and normals in pivot space: the normal turns with the pivot's
// rotation and ignores its translation.
TEST_F(Fbx5Geometry, PivotSpace) {
    FbxMesh* mesh = AddMesh("Turned", {P5(1, 0, 0), P5(0, 1, 0), P5(0, 0, 1)}, {{0, 1, 2}});
    ASSERT_NE(mesh, nullptr);
    // AddMesh creates no layer itself, so layer 0 is made here if it is missing. A failed creation
    // ends in null and is caught by the assertion below.
    auto* normals = static_cast<FbxLayerElementNormal*>(
        (mesh->GetLayerCount() > 0 || mesh->CreateLayer() >= 0)
            ? mesh->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementNormal)
            : nullptr);
    ASSERT_NE(normals, nullptr);
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 3; ++i) ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(1, 0, 0, 0)), 0);
    FbxAffineMatrix pivot;
    // The pivot turns by 90 degrees about z and then moves by 10 in x. The point (1, 0, 0) turns
    // to (0, 1, 0) and moves to (10, 1, 0); the normal (1, 0, 0) only turns, to (0, 1, 0).
    pivot.SetTRS(FbxVector4(10, 0, 0, 1), FbxVector4(0, 0, 90, 0), FbxVector4(1, 1, 1, 1));
    ASSERT_TRUE(mesh->SetPivot(pivot));
    const FbxBinaryRecord model = Model(mesh->GetNode(0));
    const std::vector<double> vertices = Numbers(&model, "Vertices");
    const std::vector<double> written = Numbers(&model, "Normals");
    ASSERT_EQ(vertices.size(), 9u);
    ASSERT_EQ(written.size(), 9u);
    const double expectedVertex[3] = {10, 1, 0};
    const double expectedNormal[3] = {0, 1, 0};
    // Only the first point and normal are compared. The tolerance is needed because the cosine of
    // 90 degrees does not come out as exactly zero in floating point.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(vertices[i], expectedVertex[i], 1e-12) << i;
        EXPECT_NEAR(written[i], expectedNormal[i], 1e-12) << i;
    }
}

// A flipped NURBS is written from its converted copy (directions
// exchanged), which is gone afterwards; the surface scene's patch with its
// skin and shape.
TEST_F(Fbx5Geometry, NurbsAndPatches) {
    FbxNode* node = AddNode("Sheet");
    FbxNurbs* nurbs = FbxNurbs::Create(mScene, "SheetNurbs");
    ASSERT_TRUE(node && nurbs);
    node->SetNodeAttribute(nurbs);
    // Order, point count, form and knots all differ between u and v, so an exchange of directions
    // cannot go unnoticed in the fields compared below.
    nurbs->SetOrder(4, 3);
    ASSERT_TRUE(nurbs->InitControlPoints(5, FbxNurbs::eOpen, 3, FbxNurbs::eClosed));
    // The points form a grid of 5 by 3 with u running fastest. Point 1 alone has weight 2, which
    // makes the place of the weight in the written list testable.
    for (int i = 0; i < 15; ++i) nurbs->SetControlPointAt(FbxVector4(i % 5, i / 5, 0, i == 1 ? 2.0 : 1.0), i);
    for (int k = 0; k < nurbs->GetUKnotCount(); ++k) nurbs->GetUKnotVector()[k] = k;
    // The v knots start at 100, so the two knot vectors have different contents as well as
    // different directions.
    for (int k = 0; k < nurbs->GetVKnotCount(); ++k) nurbs->GetVKnotVector()[k] = 100 + k;
    const FbxBinaryRecord plain = Model(node);
    EXPECT_EQ(Texts(&plain, "Type"), std::vector<std::string>{"Nurb"});
    EXPECT_EQ(Numbers(&plain, "NurbOrder"), (std::vector<double>{4, 3}));
    EXPECT_EQ(Numbers(&plain, "Dimensions"), (std::vector<double>{5, 3}));
    EXPECT_EQ(Texts(&plain, "Form"), (std::vector<std::string>{"Open", "Closed"}));
    // Each of the 15 points is written with x, y, z and weight, which makes 60 values.
    EXPECT_EQ(Numbers(&plain, "Points").size(), 60u);
    // Point 1 starts at value 4, so its weight is value 4 + 3 = 7.
    EXPECT_EQ(Numbers(&plain, "Points")[7], 2.0);
    EXPECT_EQ(Numbers(&plain, "Materials"), std::vector<double>{0});

    nurbs->SetFlipUV(true);
    // The dump is taken after the flip flag is set, so the later comparison shows only what the
    // write itself changed in the scene.
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    const FbxBinaryRecord flipped = Model(node);
    EXPECT_EQ(Numbers(&flipped, "Dimensions"), (std::vector<double>{3, 5}));
    EXPECT_EQ(Texts(&flipped, "Form"), (std::vector<std::string>{"Closed", "Open"}));
    // The knots are compared with the unflipped record rather than with literal numbers: flipped u
    // has to be the old v, and the other way round.
    EXPECT_EQ(Numbers(&flipped, "KnotVectorU"), Numbers(&plain, "KnotVectorV"));
    EXPECT_EQ(Numbers(&flipped, "KnotVectorV"), Numbers(&plain, "KnotVectorU"));
    // An empty difference means the write left neither the converted copy nor a changed attribute
    // in the scene.
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});

    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    const FbxBinaryRecord patch = Model(surfaces.patchNode);
    EXPECT_EQ(Texts(&patch, "Type"), std::vector<std::string>{"Patch"});
    EXPECT_EQ(Texts(&patch, "PatchType"), (std::vector<std::string>{"Bezier", "Bezier"}));
    EXPECT_EQ(Numbers(&patch, "Points").size(), 48u);
    EXPECT_EQ(AllOf(patch, "Link").size(), 2u);
    const FbxBinaryRecord* bulge = patch.Find("Shape");
    ASSERT_NE(bulge, nullptr);
    EXPECT_EQ(bulge->values[0].Text(), "PatchBulgeShape");
    EXPECT_EQ(Numbers(bulge, "Indexes"), (std::vector<double>{5, 6, 9, 10}));
    // Each of the four indices has one x, y, z delta, 12 values in all, and each point is raised
    // by 1 in y.
    EXPECT_EQ(Numbers(bulge, "Vertices"), (std::vector<double>{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(bulge->Find("Normals"), nullptr);  // meshes only
}

// A whole standalone file, ASCII and binary, with geometry, media and a
// take: the ASCII file is well formed and both hold the same sections.
TEST_F(Fbx5Geometry, StandaloneFilesHoldGeometryMediaAndTakes) {
    FbxMesh* mesh = AddQuadAndTriangle("Body");
    ASSERT_NE(mesh, nullptr);
    auto* textures = AddElement<FbxLayerElementTexture>(mesh, 0, eFbxLayerElementTextureDiffuse);
    ASSERT_NE(textures, nullptr);
    textures->SetMappingMode(FbxLayerElement::eAllSame);
    textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    ASSERT_GE(textures->GetDirectArray().Add(AddTexture("Grain", "/maps/grain.png")), 0);
    ASSERT_GE(textures->GetIndexArray().Add(0), 0);
    ASSERT_GE(mesh->GetNode(0)->AddMaterial(FbxSurfacePhong::Create(mScene, "Wood")), 0);
    ASSERT_TRUE(mScene->CreateAnimStack("Walk"));
    std::vector<std::string> sections[2];
    // The same scene is saved twice, each time to a new stream, so a difference between the two
    // section lists comes from the file mode and not from the content.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        testing::FailingStream stream;
        ASSERT_TRUE(SaveFbx5(stream, mode)) << Status().GetErrorString();
        if (mode == 0) {
            const std::string text(stream.Bytes().begin(), stream.Bytes().end());
            testing::FbxAsciiOutline outline;
            std::string error;
            ASSERT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
            sections[0] = outline.topLevel;
            // The media name is "grain", as in the file's base name without its extension, and not
            // the texture object's name "Grain".
            EXPECT_NE(text.find("Media: \"grain\""), std::string::npos);
            EXPECT_NE(text.find("PolygonVertexIndex: 0,1,2,-4,2,1,-5"), std::string::npos) << text;
        } else {
            const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
            ASSERT_FALSE(file.sections.empty());
            for (const FbxBinaryRecord& r : file.sections[0].records) sections[1].push_back(r.name);
        }
    }
    // The same body after the header and identity fields.
    for (std::vector<std::string>& names : sections) {
        // The fields before Media are cut off in both lists, because the two modes are only
        // expected to agree from there on. The assertion keeps erase from clearing a list that has
        // no Media at all.
        const auto media = std::find(names.begin(), names.end(), "Media");
        ASSERT_NE(media, names.end());
        names.erase(names.begin(), media);
    }
    EXPECT_EQ(sections[0], sections[1]);
    // Equal lists could still lack the same section, so the presence of the main ones is checked
    // separately; one list is enough once both are known to be equal.
    for (const char* name : {"Media", "Model", "Takes"})
        EXPECT_NE(std::find(sections[1].begin(), sections[1].end(), name), sections[1].end()) << name;
}

// Incomplete or mismatched geometry still has to give a readable model block. Model expects
// WriteModel to succeed each time, so a bad part is skipped or replaced and does not fail the
// write.
TEST_F(Fbx5Geometry, BadInput) {
    // A mesh without points writes no geometry at all.
    FbxMesh* empty = AddMesh("Empty", {}, {});
    ASSERT_NE(empty, nullptr);
    const FbxBinaryRecord none = Model(empty->GetNode(0));
    EXPECT_EQ(none.Find("GeometryVersion"), nullptr);
    EXPECT_EQ(none.Find("Vertices"), nullptr);
    EXPECT_EQ(none.Find("GeometryUVInfo"), nullptr);
    // A cluster without link node writes no link; a link mode other than
    // normalize is named.
    FbxMesh* mesh = AddMesh("Skinned", {P5(0, 0, 0), P5(1, 0, 0), P5(0, 1, 0)}, {{0, 1, 2}});
    FbxSkin* skin = FbxSkin::Create(mScene, "Skin");
    FbxCluster* unlinked = FbxCluster::Create(mScene, "Unlinked");
    FbxCluster* additive = FbxCluster::Create(mScene, "Additive");
    FbxNode* bone = AddNode("Bone");
    ASSERT_TRUE(mesh && skin && unlinked && additive && bone);
    additive->SetLink(bone);
    additive->SetLinkMode(FbxCluster::eAdditive);
    // The cluster without a link comes first, so the test also shows that skipping it does not end
    // the loop over the clusters that follow.
    ASSERT_TRUE(skin->AddCluster(unlinked));
    ASSERT_TRUE(skin->AddCluster(additive));
    ASSERT_GE(mesh->AddDeformer(skin), 0);
    // A shape of another point count is unchanged.
    FbxBlendShape* blend = FbxBlendShape::Create(mScene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "Odd");
    FbxShape* shape = FbxShape::Create(mScene, "OddShape");
    // Two shape points against the mesh's three leave no one-to-one match from which deltas could
    // be taken.
    ASSERT_TRUE(blend && channel && shape && shape->InitControlPoints(2));
    ASSERT_TRUE(channel->AddTargetShape(shape) && blend->AddChannel(channel));
    ASSERT_GE(mesh->AddDeformer(blend), 0);
    const FbxBinaryRecord model = Model(mesh->GetNode(0));
    const std::vector<const FbxBinaryRecord*> links = AllOf(model, "Link");
    // One link from two clusters: only the one with a bone is written.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(Texts(links[0], "Mode"), std::vector<std::string>{"Additive"});
    // The mismatched shape is not left out. It gets the same single zero delta at point 0 as a
    // shape equal to its mesh.
    EXPECT_EQ(Numbers(model.Find("Shape"), "Indexes"), std::vector<double>{0});
    EXPECT_EQ(Numbers(model.Find("Shape"), "Vertices"), (std::vector<double>{0, 0, 0}));
}

}  // namespace
}  // namespace orvan
