/*
 * Builds small scenes of cubes with different materials and textures, saves each through the
 * Collada writer and checks the shading part of the document as plain text. Every test takes the
 * same path: helpers of the fixture add meshes, materials and textures to the shared scene, one
 * call of Save returns the document's text, and the checks search it, mostly in the piece that
 * Element cuts out for one id. The expected strings hold exact indentation and six decimals, so a
 * change of the writer's layout fails them just as a change of content does. Tests that compare
 * warnings call StartNotes before Save and read Notes after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "object/binding_table_entry.h"
#include "object/criteria.h"
#include "scene/data_type_registry.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/surface_lambert.h"
#include "shading/surface_phong.h"
#include "writers/collada/tests/collada_fixture.h"

namespace orvan {
namespace {

using testing::ColladaWriterTest;
using testing::Count;
using testing::D3;
using testing::Element;

// The helpers check with EXPECT where they return a value, because the ASSERT macros of GoogleTest
// return nothing and compile only in functions that return void. A failed creation is therefore
// recorded and handed back as null.
class ColladaShadingTest : public ColladaWriterTest {
protected:
    void SetUp() override {
        ColladaWriterTest::SetUp();
        SetSingleMatrix(false);
        // Without triangulation a cube stays six quads, which is the count of 6 in the polylist
        // texts expected below.
        SetTriangulate(false);
    }

    // A cube with one UV set and the material on every polygon.
    FbxMesh* AddShadedCube(const char* name, FbxSurfaceMaterial* material) {
        FbxMesh* mesh = AddCube(name);
        EXPECT_NE(mesh, nullptr);
        if (!mesh) return nullptr;
        EXPECT_NE(AddFaceUVs(mesh, 0, "map"), nullptr);
        EXPECT_GE(mesh->GetNode(0)->AddMaterial(material), 0);
        // One index per face, all 0, which is the slot of the material just added as long as the
        // cube's node had none before. A node that already has materials would need other indices.
        EXPECT_NE(SetMaterialIndices(mesh, FbxLayerElement::eByPolygon, {0, 0, 0, 0, 0, 0}), nullptr);
        return mesh;
    }

    // The use decides where the texture is written: with eFbxFileTextureModelMaterial it goes into
    // the effect of the material it belongs to, with eFbxFileTextureDefaultMaterial into a
    // material made for the save.
    FbxFileTexture* AddTexture(const char* name, const char* file, FbxFileTextureMaterialUse use) {
        FbxFileTexture* texture = FbxFileTexture::Create(mScene, name);
        EXPECT_NE(texture, nullptr);
        if (!texture) return nullptr;
        EXPECT_TRUE(texture->SetFileName(file));
        texture->SetMaterialUse(use);
        return texture;
    }

    // The mesh's own diffuse textures on layer 0, index to direct.
    static FbxLayerElementTexture* SetDiffuseTextures(FbxMesh* mesh, FbxLayerElement::MappingInformationType mapping,
                                                      std::initializer_list<FbxTexture*> direct) {
        // A null mesh gives null, so a caller can pass on the unchecked result of AddShadedCube
        // and assert on everything at once afterwards.
        FbxLayerElementTexture* textures = mesh ? CreateLayerElementTexture(mesh, "") : nullptr;
        if (!textures) return nullptr;
        textures->SetMappingMode(mapping);
        textures->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        // Null entries are added like the others, which lets a test leave a slot without a
        // texture. The index array stays empty here: a caller whose mapping needs indices adds
        // them to the returned element.
        for (FbxTexture* texture : direct) (void)textures->GetDirectArray().Add(texture);
        mesh->GetLayer(0)->SetTextures(eFbxLayerElementTextureDiffuse, textures);
        return textures;
    }

    // Static, so that the lambdas in the CgFX test's table can call it without capturing the
    // fixture. The property comes back by value, ready for a Set or a ConnectSrcObject in the same
    // expression.
    static FbxProperty AddProperty(FbxObject* object, const FbxDataType& type, const char* name) {
        FbxProperty property = FbxProperty::CreateOnObject(object, type, name, "", false, nullptr);
        EXPECT_TRUE(property.IsValid()) << name;
        return property;
    }
};

// Four materials cover the two ways an effect gets its values: from the typed properties of the
// Lambert and Phong classes, and from properties looked up by name on a plain material, where
// ShadingModel picks the shading element.
TEST_F(ColladaShadingTest, EffectsFollowTheMaterialClassAndShadingModel) {
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "phong");
    ASSERT_NE(phong, nullptr);
    (void)phong->Diffuse.Set(D3(1.0, 0.5, 0.0));
    (void)phong->DiffuseFactor.Set(0.5);
    (void)phong->Specular.Set(D3(1.0, 1.0, 1.0));
    (void)phong->SpecularFactor.Set(0.25);
    // Two nodes share the first material.
    AddShadedCube("a", phong);
    AddShadedCube("b", phong);

    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mScene, "lambert");
    ASSERT_NE(lambert, nullptr);
    AddShadedCube("c", lambert);

    // A plain material: its properties by name, the factors alone give
    // greys, and only the properties it has are written.
    FbxSurfaceMaterial* blinn = FbxSurfaceMaterial::Create(mScene, "blinn");
    ASSERT_NE(blinn, nullptr);
    (void)blinn->ShadingModel.Set(FbxString("blinn"));
    (void)AddProperty(blinn, FbxDataTypeNumber, "DiffuseFactor").Set(0.75);
    (void)AddProperty(blinn, FbxDataTypeNumber, "AmbientFactor").Set(0.5);
    (void)AddProperty(blinn, FbxDataTypeColor, "EmissiveColor").Set(D3(0.5, 0.5, 1.0));
    (void)AddProperty(blinn, FbxDataTypeNumber, "ShininessExponent").Set(8.0);
    AddShadedCube("d", blinn);

    FbxSurfaceMaterial* constant = FbxSurfaceMaterial::Create(mScene, "flat");
    ASSERT_NE(constant, nullptr);
    (void)constant->ShadingModel.Set(FbxString("constant"));
    (void)AddProperty(constant, FbxDataTypeNumber, "TransparencyFactor").Set(0.25);
    AddShadedCube("e", constant);
    const std::string text = Save();

    // Cubes a and b both use this material, so a count of one shows that it is written per
    // material and not per node.
    EXPECT_EQ(Count(text, "<material id=\"phong\""), 1u);
    EXPECT_EQ(Count(text, "<effect id=\"phong-fx\""), 1u);
    const std::string phongEffect = Element(text, "<effect id=\"phong-fx\"", "effect");
    // Colour times factor, with an alpha of 1: (1.0, 0.5, 0.0) by 0.5 gives 0.5, 0.25, 0. The
    // specular below is white by 0.25.
    EXPECT_NE(phongEffect.find("<color sid=\"diffuse\">0.500000 0.250000 0.000000 1.000000</color>"),
              std::string::npos)
        << phongEffect;
    EXPECT_NE(phongEffect.find("<color sid=\"specular\">0.250000 0.250000 0.250000 1.000000</color>"),
              std::string::npos);
    EXPECT_NE(phongEffect.find("<transparent opaque=\"RGB_ZERO\">"), std::string::npos);

    // For blinn, a factor without a colour gives a grey (0.5 for ambient, 0.75 for diffuse), a
    // colour without a factor stays as it is, and specular is expected black although the test
    // sets nothing for it. For flat, the lone TransparencyFactor of 0.25 is the transparency
    // itself.
    const struct {
        const char* effect;
        const char* shading;
        std::vector<std::string> channels;  // the shading element's children, in order
        std::vector<std::string> texts;
    } kCases[] = {
        {"phong", "phong",
         {"emission", "ambient", "diffuse", "specular", "shininess", "reflective", "reflectivity", "transparent",
          "transparency"},
         {}},
        {"lambert", "lambert", {"emission", "ambient", "diffuse", "transparent", "transparency"},
         {"<transparent opaque=\"RGB_ZERO\">"}},
        {"blinn", "blinn",
         {"emission", "ambient", "diffuse", "specular", "shininess"},
         {"<color sid=\"emission\">0.500000 0.500000 1.000000 1.000000</color>",
          "<color sid=\"ambient\">0.500000 0.500000 0.500000 1.000000</color>",
          "<color sid=\"diffuse\">0.750000 0.750000 0.750000 1.000000</color>",
          "<color sid=\"specular\">0.000000 0.000000 0.000000 1.000000</color>",
          "<float sid=\"shininess\">8.000000</float>"}},
        {"flat", "constant", {"emission", "transparency"}, {"<float sid=\"transparency\">0.250000</float>"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.effect);
        const std::string effect = Element(text, std::string("<effect id=\"") + c.effect + "-fx\"", "effect");
        const std::string shading = Element(effect, std::string("<") + c.shading + ">", c.shading);
        // Element gives an empty text when the tag is not there, so this fails when the effect
        // uses another shading element than the case names.
        ASSERT_FALSE(shading.empty()) << effect;
        std::string order;
        // Collects the names of the direct children by their indentation of exactly 12 spaces;
        // anything nested deeper has more spaces before its bracket and does not match.
        for (size_t at = shading.find("\n            <"); at != std::string::npos;
             at = shading.find("\n            <", at + 1)) {
            // The match is 14 characters long: the line break, 12 spaces and the bracket. The name
            // starts right behind it.
            const size_t name = at + 14;
            // A closing tag on a line of its own has the same indentation and would otherwise
            // count as a second child.
            if (shading[name] == '/') continue;
            // The name ends at a space or a bracket, so a transparent element with an opaque
            // attribute still gives just "transparent". The space added after each name keeps
            // neighbours apart in the joined text.
            order += shading.substr(name, shading.find_first_of(" >", name) - name) + " ";
        }
        std::string expected;
        for (const std::string& channel : c.channels) expected += channel + " ";
        // Comparing the joined names catches a missing, an extra and a misplaced channel in one
        // check.
        EXPECT_EQ(order, expected) << shading;
        for (const std::string& part : c.texts) EXPECT_NE(shading.find(part), std::string::npos) << part;
    }
    // The blinn material has no transparency property, so its effect must have no transparent
    // element, whose opaque attribute would show up here.
    EXPECT_EQ(Element(text, "<effect id=\"blinn-fx\"", "effect").find("opaque"), std::string::npos);
}

// Textures go into the channel of their material's effect, or, when they do
// not use the model's material, into a material of their own that draws the
// whole mesh first; the scene gets neither.
TEST_F(ColladaShadingTest, TexturesReachTheirEffectsAndImages) {
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(mScene, "skin");
    ASSERT_NE(lambert, nullptr);
    FbxMesh* mesh = AddShadedCube("body", lambert);
    // Backslashes in the file name come out as forward slashes in the image's reference, checked
    // further down.
    FbxFileTexture* diffuse = AddTexture("tattoo", "maps\\body\\tattoo.png", eFbxFileTextureModelMaterial);
    diffuse->SetBlendMode(eFbxTextureBlendAdditive);
    ASSERT_TRUE(lambert->Diffuse.ConnectSrcObject(diffuse));
    FbxFileTexture* decal = AddTexture("decal", "/maps/decal.png", eFbxFileTextureDefaultMaterial);
    decal->SetWrapMode(eFbxTextureWrapRepeat, eFbxTextureWrapClamp);
    decal->SetBlendMode(eFbxTextureBlendModulate);
    FbxSurfaceLambert* other = FbxSurfaceLambert::Create(mScene, "other");
    // The channel the texture is connected to becomes part of the made material's name: decal on
    // Emissive gives "decal-emission-Material".
    ASSERT_TRUE(other && other->Emissive.ConnectSrcObject(decal));
    AddShadedCube("badge", other);
    // Counted after the last object is added and before the save, so that a made material or any
    // other object left in the scene shows as a difference afterwards.
    const int materials = mScene->GetMaterialCount();
    const int objects = mScene->GetMemberCount();
    const std::string text = Save();

    // The texture names a sampler of the effect, of a surface of the image.
    const std::string lambertEffect = Element(text, "<effect id=\"skin-fx\"", "effect");
    EXPECT_NE(lambertEffect.find("<profile_COMMON>\n"
                                 "        <newparam sid=\"tattoo-image-surface\">\n"
                                 "          <surface type=\"2D\">\n"
                                 "            <init_from>tattoo-image</init_from>\n"
                                 "          </surface>\n"
                                 "        </newparam>\n"
                                 "        <newparam sid=\"tattoo-image-sampler\">\n"
                                 "          <sampler2D>\n"
                                 "            <source>tattoo-image-surface</source>\n"
                                 "          </sampler2D>\n"
                                 "        </newparam>\n"
                                 "        <technique sid=\"standard\">"),
              std::string::npos)
        << lambertEffect;
    EXPECT_NE(lambertEffect.find("<diffuse>\n              <texture texture=\"tattoo-image-sampler\" "
                                 "texcoord=\"CHANNEL0\">"),
              std::string::npos)
        << lambertEffect;
    // One surface and one sampler for the single texture of this material; more would mean that
    // the decal's parameters had got in here too.
    EXPECT_EQ(Count(lambertEffect, "<newparam"), 2u);
    // The texture takes the place of the channel's colour instead of standing beside it.
    EXPECT_EQ(Element(lambertEffect, "<diffuse>", "diffuse").find("<color"), std::string::npos);
    EXPECT_NE(lambertEffect.find("<blend_mode>ADD</blend_mode>"), std::string::npos);
    // A relative file stays a relative reference, found beside the document.
    EXPECT_NE(text.find("<image id=\"tattoo-image\" name=\"tattoo\">\n      "
                        "<init_from>maps/body/tattoo.png</init_from>"),
              std::string::npos);
    EXPECT_NE(mesh, nullptr);

    // The texture of its own material: on the emission channel of its
    // channel's material, listed and bound before the node's materials.
    const std::string made = Element(text, "<effect id=\"decal-emission-Material-fx\"", "effect");
    EXPECT_NE(
        made.find(
            "<emission>\n              <texture texture=\"decal-image-sampler\" texcoord=\"CHANNEL0\">"),
        std::string::npos)
        << text;
    EXPECT_NE(made.find("<init_from>decal-image</init_from>"), std::string::npos);
    // The two directions were set apart on purpose of telling them from each other: repeat on U is
    // TRUE, clamp on V is FALSE.
    EXPECT_NE(made.find("<wrapU sid=\"wrapU0\">TRUE</wrapU>"), std::string::npos);
    EXPECT_NE(made.find("<wrapV sid=\"wrapV0\">FALSE</wrapV>"), std::string::npos);
    // The decal's own mode is modulate, yet ADD is expected, the same text as for the additive
    // tattoo.
    EXPECT_NE(made.find("<blend_mode>ADD</blend_mode>"), std::string::npos);
    EXPECT_NE(text.find("<material id=\"decal-emission-Material\" name=\"decal-emission-Material\">"),
              std::string::npos);
    // With its texture moved to the made material, the emission channel of the original one is
    // written as a plain colour.
    EXPECT_NE(Element(text, "<effect id=\"other-fx\"", "effect").find("<color sid=\"emission\">"), std::string::npos);
    EXPECT_EQ(mScene->GetMaterialCount(), materials);
    EXPECT_EQ(mScene->GetMemberCount(), objects);
    // The counts alone would not show a lost connection, so the link from the decal to its channel
    // is checked as well.
    EXPECT_TRUE(other->Emissive.IsConnectedSrcObject(decal));
}

// A default-material texture on the diffuse channel of the mesh's own
// texture elements: its primitive comes first and the instance binds it.
TEST_F(ColladaShadingTest, DefaultMaterialTexturesDrawTheMeshFirst) {
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(mScene, "paint");
    FbxMesh* mesh = AddShadedCube("car", phong);
    FbxFileTexture* stickers = AddTexture("stickers", "C|/maps/stickers.png", eFbxFileTextureDefaultMaterial);
    // With eAllSame, the single index 0 added below puts the texture on the whole mesh.
    FbxLayerElementTexture* textures = SetDiffuseTextures(mesh, FbxLayerElement::eAllSame, {stickers});
    ASSERT_TRUE(mesh && textures && stickers);
    (void)textures->GetIndexArray().Add(0);
    const std::string text = Save();
    const std::string geometry = Element(text, "<geometry id=\"car-lib\"", "geometry");
    // Both primitives have all six faces: the mesh is drawn once with the made material and once
    // more with its own, and this one has to stand first in the text.
    const size_t own = geometry.find("<polylist count=\"6\" material=\"stickers-diffuse-Material\">");
    EXPECT_NE(own, std::string::npos) << geometry;
    EXPECT_LT(own, geometry.find("<polylist count=\"6\" material=\"paint\">"));
    const std::string instance = Element(text, "<instance_geometry url=\"#car-lib\"", "instance_geometry");
    EXPECT_NE(instance.find("<instance_material symbol=\"stickers-diffuse-Material\" "
                            "target=\"#stickers-diffuse-Material\"/>\n              "
                            "<instance_material symbol=\"paint\" target=\"#paint\"/>"),
              std::string::npos)
        << instance;
    EXPECT_NE(Element(text, "<effect id=\"stickers-diffuse-Material-fx\"", "effect")
                  .find("texture=\"stickers-image-sampler\""),
              std::string::npos);
    // The drive written as "C|" becomes "C:" in a file URL, whereas the relative path in the test
    // above stays relative.
    EXPECT_NE(text.find("<init_from>file:///C:/maps/stickers.png</init_from>"), std::string::npos);
}

// A CgFX material writes its parameters under the effect's instance and an
// import of its description file; a texture on its channels has no shading
// element to go to.
TEST_F(ColladaShadingTest, CgfxMaterialsWriteParametersAndAnImport) {
    StartNotes();
    FbxSurfaceMaterial* material = FbxSurfaceMaterial::Create(mScene, "fx");
    FbxImplementation* implementation = FbxImplementation::Create(mScene, "cgfx");
    ASSERT_TRUE(material && implementation);
    (void)implementation->Language.Set(FbxString("CGFX"));
    (void)implementation->RootBindingName.Set(FbxString("root"));
    // The table has the name given to RootBindingName above, by which the implementation finds its
    // root table.
    FbxBindingTable* table = implementation->AddBindingTable("root", "shader");
    ASSERT_NE(table, nullptr);
    (void)table->DescRelativeURL.Set(FbxString("shaders/skin.cgfx"));
    ASSERT_TRUE(material->AddImplementation(implementation) && material->SetDefaultImplementation(implementation));

    FbxFileTexture* bump = AddTexture("bump", "/maps/bump.png", eFbxFileTextureModelMaterial);
    FbxFileTexture* color = AddTexture("paint", "/maps/paint.png", eFbxFileTextureModelMaterial);
    // Starts as all zeros, and the loop sets the diagonal. A lambda in the table below holds it by
    // reference, so it has to live as long as the table is in use.
    FbxDouble4x4 identity{};
    for (int i = 0; i < 4; ++i) identity[i].mData[i] = 1.0;
    // Each case makes a property on the material and binds it to a parameter. The two names differ
    // in case, so a match on the ref shows that the parameter's name is written and not the
    // property's. An empty written text means that no setparam is expected.
    const struct {
        const char* property;
        const char* parameter;
        std::function<void(FbxObject*)> make;
        const char* written;
    } kCases[] = {
        {"count", "Count", [](FbxObject* o) { (void)AddProperty(o, FbxDataTypeInteger, "count").Set(3); },
         "<int>3</int>"},
        {"offset", "Offset",
         [](FbxObject* o) { (void)AddProperty(o, FbxDataTypeVector, "offset").Set(D3(1.0, 2.0, 3.0)); },
         "<float3>1.000000 2.000000 3.000000</float3>"},
        {"gloss", "Gloss", [](FbxObject* o) { (void)AddProperty(o, FbxDataTypeFloat, "gloss").Set(0.5f); },
         "<float>0.500000</float>"},
        {"world", "World",
         [&identity](FbxObject* o) {
             (void)AddProperty(o, FbxDataTypeMatrixTransformation, "world").Set(identity);
         },
         "<float4x4>1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
         "0.000000 "
         "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000</float4x4>"},
        {"label", "Label",
         [](FbxObject* o) { (void)AddProperty(o, FbxDataTypeKString, "label").Set(FbxString("chrome")); },
         ""},
        {"bumpMap", "BumpMap",
         [bump](FbxObject* o) {
             EXPECT_TRUE(AddProperty(o, FbxDataTypeVector, "bumpMap").ConnectSrcObject(bump));
         },
         "<surface type=\"2D\">\n            <init_from>bump-image</init_from>\n          </surface>"},
        {"flag", "Flag", [](FbxObject* o) { (void)AddProperty(o, FbxDataTypeBool, "flag").Set(true); }, ""},
    };
    for (const auto& c : kCases) {
        c.make(material);
        FbxBindingTableEntry* entry = table->AppendEntry();
        ASSERT_NE(entry, nullptr);
        // The source is the material's property and the destination the shader's parameter;
        // swapped, the setparam elements would carry the lower-case names.
        entry->SetSource(c.property);
        entry->SetDestination(c.parameter);
    }
    // This property has no entry in the binding table, so its texture goes the way of an ordinary
    // channel and ends in the warning checked at the end.
    ASSERT_TRUE(AddProperty(material, FbxDataTypeColor, "DiffuseColor").ConnectSrcObject(color));
    AddShadedCube("car", material);
    const std::string text = Save();

    const std::string instance = Element(text, "<instance_effect url=\"#fx-fx\"", "instance_effect");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.property);
        const std::string setparam = Element(instance, std::string("<setparam ref=\"") + c.parameter + "\"", "setparam");
        // A text or a flag is no value of Collada's parameters: no setparam.
        if (!*c.written) {
            EXPECT_EQ(setparam, "") << instance;
            continue;
        }
        EXPECT_NE(setparam.find(c.written), std::string::npos) << setparam;
    }
    EXPECT_NE(text.find("<image id=\"bump-image\""), std::string::npos);
    const std::string effect = Element(text, "<effect id=\"fx-fx\"", "effect");
    // The technique holds only an empty constant element, which leaves the paint texture no
    // channel to be written to.
    EXPECT_NE(effect.find("<technique sid=\"standard\">\n          <constant/>\n        </technique>"), std::string::npos)
        << effect;
    EXPECT_NE(effect.find("<extra type=\"import\">\n        <technique profile=\"NVIDIA_FXCOMPOSER\">\n          "
                          "<import url=\"shaders/skin.cgfx\" compiler_options=\"\" profile=\"cgfx\"/>"),
              std::string::npos)
        << effect;
    // The notes are compared as a whole, so this also shows that the text and the flag are left
    // out without a warning.
    EXPECT_EQ(Notes(),
              "Warning: Could not find phong node in library effect #fx-fx. Could not export texture "
              "paint-image.\n");
}

// A mesh whose texture finds no material is left out of the document with an error in the notes,
// while the save itself goes on and succeeds.
TEST_F(ColladaShadingTest, ATextureWithoutAMaterialCostsItsMesh) {
    StartNotes();
    // AddCube and not AddShadedCube, because the node must have no material.
    FbxMesh* mesh = AddCube("bare");
    FbxFileTexture* texture = AddTexture("lost", "/maps/lost.png", eFbxFileTextureModelMaterial);
    ASSERT_TRUE(mesh && texture);
    // The mapping by control point is the 1 in the first note, and the null entry is the texture 1
    // that the last note reports.
    ASSERT_NE(SetDiffuseTextures(mesh, FbxLayerElement::eByControlPoint, {texture, nullptr}), nullptr);
    // Index 0 points to no material, as none was added to the node.
    ASSERT_NE(SetMaterialIndices(mesh, FbxLayerElement::eByControlPoint, {0}), nullptr);
    AddNode("kept");
    const std::string text = Save();
    // The error in the notes costs only the mesh: the code stays 0 and the unrelated node is still
    // written.
    EXPECT_EQ(mCode, 0);
    EXPECT_EQ(text.find("bare-lib"), std::string::npos);
    EXPECT_NE(text.find("<node name=\"kept\""), std::string::npos);
    EXPECT_EQ(Notes(),
              "Warning: Mapping mode not supported for textures: 1\n"
              "ERROR: Could not find a material to export the texture 0 of layer 0 in mesh bare.\n"
              "Warning: Could not find texture 1 of layer 0 in mesh for node bare.\n");
}

}  // namespace
}  // namespace orvan
