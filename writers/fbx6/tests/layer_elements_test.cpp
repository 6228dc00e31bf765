// FBX 6 layer elements: which elements are written and under which typed
// index, the index fields of each mode, the mode texts, user data, and the
// two smoothing forms (the older one converted on a copy of the mesh).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fbx_array.h"
#include "core/vector.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "io/status.h"
#include "object/data_type.h"
#include "shading/file_texture.h"
#include "shading/material_converter.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/scene_dump.h"
#include "writers/fbx6/tests/objects_test_fixture.h"

namespace orvan {
namespace {

// Hangs layer elements on a two-triangle mesh and searches the written text for fragments that
// must or must not be there. LayersOf runs the layer part of the writer alone, so its text starts
// without indentation; Save, from the base fixture, writes a whole file, where the same elements
// lie deeper inside their "Model" block. That is why the fields of an element are expected after
// one tab in the first kind of test and after three in the second.
class Fbx6LayerElements : public testing::Fbx6ObjectsTest {
public:
    /// Two triangles sharing the edge 1-2, on a node.
    FbxMesh* TwoTriangles() {
        FbxNode* node = AddNode("Shape");
        FbxMesh* mesh = FbxMesh::Create(mScene, "ShapeMesh");
        // A function that returns a pointer cannot use ASSERT, whose failure is a plain return.
        // Failures are recorded with EXPECT and passed on as null, so callers check the result
        // with ASSERT_NE before they use the mesh.
        EXPECT_TRUE(node && mesh);
        if (!node || !mesh) return nullptr;
        node->SetNodeAttribute(mesh);
        EXPECT_TRUE(mesh->InitControlPoints(4));
        // The points are the corners of a unit square: i = 0 gives (0,0), 1 gives (1,0), 2 gives
        // (0,1) and 3 gives (1,1).
        for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0, 1), i);
        // Both triangles turn the same way round, so the shared edge runs from 1 to 2 in the first
        // and from 2 to 1 in the second.
        for (const auto& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
            mesh->BeginPolygon();
            for (int v : polygon) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        // Elements mapped by edge need this array. The mesh has 3 + 3 - 1 = 5 edges, a count that
        // the crease values and the expected by-edge smoothing below rely on.
        EXPECT_TRUE(mesh->BuildMeshEdgeArray());
        return mesh;
    }

    /// The element of `type` in layer `layer`, made with its modes.
    template <typename Element>
    Element* Put(FbxMesh* mesh, int layer, int type, FbxLayerElement::MappingInformationType mapping,
                 FbxLayerElement::ReferenceInformationType reference, const char* name = "") {
        while (mesh->GetLayerCount() <= layer) EXPECT_GE(mesh->CreateLayer(), 0);
        // Missing layers up to `layer` are created first, so a test can ask for layer 1 at once
        // and finds a layer 0 beneath it. The cast is unchecked: `Element` must be the class that
        // belongs to `type`.
        auto* element = static_cast<Element*>(mesh->GetLayer(layer)->CreateLayerElementOfType(type));
        EXPECT_NE(element, nullptr);
        // Only the modes and the name are set here; the caller fills the arrays, and some tests
        // leave them short on purpose.
        if (element) {
            element->SetMappingMode(mapping);
            element->SetReferenceMode(reference);
            element->SetName(name);
        }
        return element;
    }

    /// Polygon 0 shows "Wood", whose colour has the texture "Grain"; polygon
    /// 1 the plain "Clay". The material element, null on failure.
    FbxLayerElementMaterial* TexturePolygonZero(FbxMesh* mesh, FbxSurfacePhong*& wood, FbxFileTexture*& grain) {
        // Material indices count the materials of the node, not of the mesh, hence the need for
        // the node that TwoTriangles made.
        FbxNode* node = mesh->GetNode(0);
        wood = FbxSurfacePhong::Create(mScene, "Wood");
        FbxSurfacePhong* clay = FbxSurfacePhong::Create(mScene, "Clay");
        grain = FbxFileTexture::Create(mScene, "Grain");
        // The null checks stand first so that the later calls in the chain do not run on a null
        // pointer. The order of the last two matters as well: "Wood" is added before "Clay" and so
        // becomes index 0, "Clay" index 1.
        if (!node || !wood || !clay || !grain || !grain->SetFileName("grain.png") ||
            !wood->FindProperty("DiffuseColor").ConnectSrcObject(grain) || node->AddMaterial(wood) < 0 ||
            node->AddMaterial(clay) < 0)
            return nullptr;
        auto* materials = Put<FbxLayerElementMaterial>(mesh, 0, eFbxLayerElementMaterial, FbxLayerElement::eByPolygon,
                                                       FbxLayerElement::eIndexToDirect);
        // Entry i belongs to polygon i, so polygon 0 takes material 0 and polygon 1 takes material
        // 1.
        for (int index : {0, 1})
            if (!materials || materials->GetIndexArray().Add(index) < 0) return nullptr;
        return materials;
    }

    // Gives the layer section of one geometry without the rest of the file, so the other meshes of
    // the scene do not appear in the text.
    std::string LayersOf(FbxGeometry* geometry, bool onNode = true) {
        return Run([&](FbxWriterFbx6Impl& w) {
            // The node is set by hand because the geometry is written here without its node's
            // block around it, and it is cleared again so that the writer keeps no pointer to it.
            if (onNode) w.mCurrentNode = geometry->GetNode(0);
            w.WriteGeometryLayersAndShapes(geometry);
            w.mCurrentNode = nullptr;
        });
    }
};

// Each row builds a mesh, writes its layers and checks the fragments. Two ways of leaving an
// element out are kept apart: a complete element in a mode that is not written can still be listed
// in its "Layer" block, while one short of values is neither written nor listed.
TEST_F(Fbx6LayerElements, WrittenElementsAndTheirNumbers) {
    using L = FbxLayerElement;
    const struct {
        const char* name;
        // The fixture comes in as an argument, since the lambdas of the rows capture nothing.
        std::function<void(Fbx6LayerElements&, FbxMesh*)> build;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } kCases[] = {
        {"a direct material leaves a gap",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // The direct element on layer 0 is not written but keeps number 0, so the written one
             // on layer 1 carries typed index 1. A skipped UV set, further down, gives its number
             // up instead.
             auto* direct = t.Put<FbxLayerElementMaterial>(m, 0, eFbxLayerElementMaterial, L::eByPolygon, L::eDirect);
             for (int i : {0, 1}) ASSERT_GE(direct->GetIndexArray().Add(i), 0);
             auto* e = t.Put<FbxLayerElementMaterial>(m, 1, eFbxLayerElementMaterial, L::eByPolygon, L::eIndexToDirect);
             for (int i : {0, 1}) ASSERT_GE(e->GetIndexArray().Add(i), 0);
         },
         {"LayerElementMaterial: 1 {", "Materials: 0,1", "Layer: 1 {"},
         {"LayerElementMaterial: 0 {"}},
        {"an AllSame material writes its first index",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // Ten equal indices go in and one comes out: the line break in "Materials: 7\n" shows
             // that nothing follows the first. The node has no materials, so 7 also shows that
             // this path does not check an index against them.
             auto* e = t.Put<FbxLayerElementMaterial>(m, 0, eFbxLayerElementMaterial, L::eAllSame, L::eIndexToDirect);
             for (int i = 0; i < 10; ++i) ASSERT_GE(e->GetIndexArray().Add(7), 0);
         },
         {"MappingInformationType: \"AllSame\"", "Materials: 7\n"},
         {}},
        {"an Index-mode UV is skipped, the next takes its number",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // "first" is skipped for its mode, so "second" on layer 1 is written as number 0 and
             // there is no number 1.
             t.Put<FbxLayerElementUV>(m, 0, eFbxLayerElementUV, L::eByControlPoint, L::eIndex, "first");
             auto* e = t.Put<FbxLayerElementUV>(m, 1, eFbxLayerElementUV, L::eByControlPoint, L::eDirect, "second");
             // One value for each of the four control points; in direct mode no "UVIndex" field
             // goes with them.
             for (int i = 0; i < 4; ++i) ASSERT_GE(e->GetDirectArray().Add(FbxVector2(0.5, 0.25)), 0);
         },
         // Layer 0 lists the unwritten element with TypedIndex 0.
         {"LayerElementUV: 0 {\n\tVersion: 101\n\tName: \"second\"", "UV: 0.5,0.25",
          "Layer: 0 {\n\tVersion: 100\n\tLayerElement:  {\n\t\tType: \"LayerElementUV\"\n\t\tTypedIndex: 0"},
         {"\"first\"", "LayerElementUV: 1 {", "UVIndex"}},
        // Strict readers refuse a whole file for an element short of what
        // its mapping maps: such elements are neither written nor listed.
        {"elements short of their values are left out",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // Mapped by control point, the mesh needs four normals, and two are given.
             auto* normals = t.Put<FbxLayerElementNormal>(m, 0, eFbxLayerElementNormal, L::eByControlPoint, L::eDirect);
             for (int i : {0, 1}) ASSERT_GE(normals->GetDirectArray().Add(FbxVector4(0, 0, i, 0)), 0);
             // These two elements have modes but no values at all, the extreme case of falling
             // short.
             t.Put<FbxLayerElementVertexColor>(m, 0, eFbxLayerElementVertexColor, L::eByControlPoint, L::eIndexToDirect);
             t.Put<FbxLayerElementUV>(m, 0, eFbxLayerElementUV, L::eByControlPoint, L::eIndexToDirect);
             // Mapped by polygon, two values are enough for two triangles, so this element stays.
             // The fourth components are dropped: (0,1,0,0) and (0,1,1,0) become "0,1,0,0,1,1".
             auto* kept = t.Put<FbxLayerElementNormal>(m, 1, eFbxLayerElementNormal, L::eByPolygon, L::eDirect);
             for (int i : {0, 1}) ASSERT_GE(kept->GetDirectArray().Add(FbxVector4(0, 1, i, 0)), 0);
         },
         // The whole normals of layer 1 take typed index 0.
         {"LayerElementNormal: 0 {\n\tVersion: 101\n\tName: \"\"\n\tMappingInformationType: \"ByPolygon\"",
          "Normals: 0,1,0,0,1,1\n"},
         {"LayerElementNormal: 1", "ByVertice", "Colors:", "UV:", "Layer: 1 {"}},
        {"an Index-mode colour is not written",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // One colour and four indices to it make the element complete, so its mode alone
             // keeps it from being written. Its type still appears in the "Layer" block.
             auto* colors = t.Put<FbxLayerElementVertexColor>(m, 0, eFbxLayerElementVertexColor, L::eByControlPoint, L::eIndex);
             ASSERT_GE(colors->GetDirectArray().Add(FbxColor(1, 0, 0)), 0);
             for (int i = 0; i < 4; ++i) ASSERT_GE(colors->GetIndexArray().Add(0), 0);
         },
         {"Type: \"LayerElementColor\""},
         {"LayerElementColor: 0"}},
        {"modes outside the tables",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // The casts make mode values that have no text of their own. The element is still
             // written, with fallback texts: 9 becomes "NoMappingInformation" and 7 becomes
             // "Direct".
             auto* e = t.Put<FbxLayerElementNormal>(m, 0, eFbxLayerElementNormal,
                                                    static_cast<L::MappingInformationType>(9),
                                                    static_cast<L::ReferenceInformationType>(7));
             ASSERT_GE(e->GetDirectArray().Add(FbxVector4(0, 0, 1, 0)), 0);
             ASSERT_GE(e->GetIndexArray().Add(0), 0);
         },
         {"MappingInformationType: \"NoMappingInformation\"", "ReferenceInformationType: \"Direct\""},
         {}},
        {"smoothing by vertex or by index is not written",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             // Four values for four control points: the element is complete, so it is the mapping
             // that rules it out.
             auto* byPoint = t.Put<FbxLayerElementSmoothing>(m, 0, eFbxLayerElementSmoothing, L::eByControlPoint,
                                                             L::eDirect);
             for (int i = 0; i < 4; ++i) ASSERT_GE(byPoint->GetDirectArray().Add(1), 0);
             // Here the reference mode rules the element out. The absent fragment ends in a colon,
             // so it matches the header of a block but not the quoted type in the "Layer" list,
             // which is expected to be there.
             auto* byIndex = t.Put<FbxLayerElementSmoothing>(m, 1, eFbxLayerElementSmoothing, L::eByPolygon, L::eIndex);
             ASSERT_GE(byIndex->GetDirectArray().Add(1), 0);
             // Both polygons point to the single value at index 0.
             for (int i : {0, 0}) ASSERT_GE(byIndex->GetIndexArray().Add(i), 0);
         },
         {"Type: \"LayerElementSmoothing\""},
         {"LayerElementSmoothing: "}},
        {"creases, holes and visibility",
         [](Fbx6LayerElements& t, FbxMesh* m) {
             auto* crease = t.Put<FbxLayerElementCrease>(m, 0, eFbxLayerElementEdgeCrease, L::eByEdge, L::eDirect);
             // One crease for each of the five edges of the mesh.
             for (int i = 0; i < 5; ++i) ASSERT_GE(crease->GetDirectArray().Add(0.5), 0);
             auto* hole = t.Put<FbxLayerElementHole>(m, 0, eFbxLayerElementHole, L::eByPolygon, L::eDirect);
             // Booleans are written as numbers, so true and false become "1,0".
             for (bool b : {true, false}) ASSERT_GE(hole->GetDirectArray().Add(b), 0);
         },
         {"LayerElementEdgeCrease: 0 {\n\tVersion: 100", "EdgeCrease: 0.5", "LayerElementHole: 0 {\n\tVersion: 100",
          "Hole: 1,0"},
         {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new mesh, since elements left from an earlier row would shift the typed
        // indices.
        FbxMesh* mesh = TwoTriangles();
        ASSERT_NE(mesh, nullptr);
        c.build(*this, mesh);
        // An ASSERT that fails inside a row's lambda ends only that lambda. This check ends the
        // test before a half-built mesh is written.
        if (HasFatalFailure()) return;
        const std::string text = LayersOf(mesh);
        for (const char* part : c.present) EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
        for (const char* part : c.absent) EXPECT_FALSE(Has(text, part)) << part << "\n" << text;
    }
}

TEST_F(Fbx6LayerElements, OnlyMeshesGetMoreThanMaterials) {
    FbxNode* node = AddNode("Sheet");
    FbxNurbs* nurbs = FbxNurbs::Create(mScene, "SheetNurbs");
    ASSERT_TRUE(node && nurbs);
    node->SetNodeAttribute(nurbs);
    ASSERT_GE(nurbs->CreateLayer(), 0);
    auto* normals = static_cast<FbxLayerElementNormal*>(nurbs->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementNormal));
    ASSERT_NE(normals, nullptr);
    const std::string text = LayersOf(nurbs);
    EXPECT_FALSE(Has(text, "LayerElementNormal: ")) << text;
    // The version line shows that the geometry was written, so the normals are not missing merely
    // because the text is empty.
    EXPECT_TRUE(Has(text, "GeometryVersion: 124"));
    // With no node and none being written, materials are refused.
    EXPECT_TRUE(Run([&](FbxWriterFbx6Impl& w) {
                    // "Loose" sits on no node and the writer has no current one, so there are no
                    // node materials for the indices to refer to. The call returns false and adds
                    // no text.
                    FbxPointerMap map;
                    EXPECT_FALSE(w.WriteLayerElementMaterial(FbxNurbs::Create(mScene, "Loose"), map));
                }).empty());
}

TEST_F(Fbx6LayerElements, UserDataArraysByType) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_NE(mesh, nullptr);
    // `types` and `names` run in parallel: entry i of both describes value array i, here an
    // integer array "count" and a string array "label".
    FbxArray<FbxDataType> types;
    FbxArray<const char*> names;
    ASSERT_GE(types.Add(FbxDataTypeInteger), 0);
    ASSERT_GE(types.Add(FbxDataTypeKString), 0);
    ASSERT_GE(names.Add("count"), 0);
    ASSERT_GE(names.Add("label"), 0);
    // Put cannot make this element, because its arrays depend on the type and name lists given at
    // creation, so it is attached to its layer by hand below. The 7 is the id that comes out as
    // "UserDataId".
    FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mesh, "extra", 7, types, names);
    ASSERT_NE(data, nullptr);
    data->SetMappingMode(FbxLayerElement::eAllSame);
    data->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Only array 0 gets a value. The string array and the index array stay empty, yet the element
    // is written with empty fields: user data is not held to the full count that normals and UVs
    // need.
    ASSERT_GE(data->GetDirectArrayInt(0)->Add(5), 0);
    ASSERT_GE(mesh->CreateLayer(), 0);
    mesh->GetLayer(0)->SetLayerElementOfType(data, eFbxLayerElementUserData);
    const std::string text = LayersOf(mesh);
    const std::string block = Block(text, "LayerElementUserData: 0");
    EXPECT_TRUE(Has(block, "UserDataId: 7\n")) << text;
    EXPECT_TRUE(Has(block, "UserDataArray:  {\n\t\tUserDataType: \"Integer\"\n\t\tUserDataName: \"count\"\n"
                           "\t\tUserData: 5\n"))
        << block;
    // A string array: its type and name, and no values.
    EXPECT_TRUE(Has(block, "UserDataType: \"KString\"\n\t\tUserDataName: \"label\"\n\t\tUserData: \n")) << block;
    EXPECT_TRUE(Has(block, "UserDataIndex: \n")) << block;
}

// One by-polygon element is saved in four dialects. Two get the by-edge form as version 101 and
// two keep the by-polygon form as version 102.
TEST_F(Fbx6LayerElements, SmoothingFormFollowsTheDialectAndLeavesTheScene) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_NE(mesh, nullptr);
    auto* smoothing = Put<FbxLayerElementSmoothing>(mesh, 0, eFbxLayerElementSmoothing, FbxLayerElement::eByPolygon,
                                                    FbxLayerElement::eDirect, "groups");
    ASSERT_NE(smoothing, nullptr);
    // Groups 1 and 2 have nothing in common, which makes the shared edge hard in the converted
    // form.
    for (int group : {1, 2}) ASSERT_GE(smoothing->GetDirectArray().Add(group), 0);
    (void)Save();  // the pivot refresh of the first save
    // Taken after a first save, so that only changes made by the later saves can show up in the
    // comparison.
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    // In "1,0,1,1,1" the second value is the shared edge 1-2, the second edge of the first
    // triangle. The other four edges have one polygon each and count as smooth.
    const struct {
        const char* version;
        const char* block;
    } kCases[] = {
        // Edge 1-2 joins polygons of no common group: hard; the border is smooth.
        {"FBX200611",
         "LayerElementSmoothing: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"groups\"\n"
         "\t\t\tMappingInformationType: \"ByEdge\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
         "\t\t\tSmoothing: 1,0,1,1,1\n"},
        {"FBX60_KL60", "MappingInformationType: \"ByEdge\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
                       "\t\t\tSmoothing: 1,0,1,1,1\n"},
        {"FBX201000",
         "LayerElementSmoothing: 0 {\n\t\t\tVersion: 102\n\t\t\tName: \"groups\"\n"
         "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
         "\t\t\tSmoothing: 1,2\n"},
        {"FBX200900v7", "Version: 102\n\t\t\tName: \"groups\"\n\t\t\tMappingInformationType: \"ByPolygon\""},
    };
    // The converting dialects run first: if a conversion stayed in the scene, the by-polygon rows
    // after them would fail along with the comparison of the dumps.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        const std::string text = Save(eFbx6Ascii, c.version);
        EXPECT_TRUE(Has(text, c.block)) << Block(text, "Model: \"Model::Shape\"");
        EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
    }
    // Converted in place, the element would now be mapped by edge and hold five values.
    EXPECT_EQ(smoothing->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(smoothing->GetDirectArray().GetCount(), 2);
}

// The older form's copy of the mesh under failing allocations: a save
// either writes the good file or fails with its status, and the scene
// never keeps the conversion or the copy.
TEST_F(Fbx6LayerElements, OlderSmoothingUnderFailedAllocations) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_NE(mesh, nullptr);
    auto* smoothing = Put<FbxLayerElementSmoothing>(mesh, 0, eFbxLayerElementSmoothing, FbxLayerElement::eByPolygon,
                                                    FbxLayerElement::eDirect);
    ASSERT_NE(smoothing, nullptr);
    for (int group : {1, 2}) ASSERT_GE(smoothing->GetDirectArray().Add(group), 0);
    // A fixed clock keeps the time of day from changing the bytes, which are compared whole with
    // `good` below.
    testing::ScopedFixedClock clock;
    const std::string good = Save(eFbx6Binary, "FBX200611");
    const std::vector<std::string> scene = testing::DumpScene(*mScene);
    // Round n makes the n-th allocation fail. The loop ends at the first round without an injected
    // failure, when n has passed the number of allocations a save makes.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // The rounds share one status object; an error left from the round before would make this
        // one count as failed.
        Status().Clear();
        testing::FailingStream stream;
        bool saved = false;
        bool injected = false;
        {
            // The writer is made and set up before the counting starts, so only opening, writing
            // and closing are counted. `counting` is declared after the writer and so is destroyed
            // before it, which leaves the writer's own destruction out as well.
            FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
            writer.SetFileExportVersion(FbxString("FBX200611"));
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = writer.FileCreateStream(&stream, nullptr) && writer.Write(mScene);
            // FileClose stands on the left of && so that it runs after a failed write too. An
            // error in the status also makes the save a failed one, even when each call returned
            // true.
            saved = writer.FileClose() && saved && !Status().Error();
            injected = counting.Injected();
        }
        // Without an injected failure the save had all the memory it asked for and must succeed.
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        if (saved) {
            // A save may survive a refused allocation, but then its file must match the good one
            // byte for byte. A damaged file reported as a success would fail here.
            EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), good);
        } else {
            EXPECT_TRUE(Status().Error());
        }
        // Checked for both outcomes, and outside the counted block so that the allocations of the
        // dump itself are not refused.
        EXPECT_EQ(testing::DumpDifference(scene, testing::DumpScene(*mScene)), std::vector<std::string>{});
        // An upper bound, so that a failure injected round after round cannot keep the loop
        // running forever.
        ASSERT_LT(n, 100000);
    }
}

// The older dialects keep a node's channel textures in texture layer
// elements: polygon 0 shows the textured "Wood", polygon 1 the plain
// "Clay". The file holds the conversion (elements, "Layer" entries, the
// texture joined to its model rather than to the channel); the scene keeps
// its own form, and "FBX200900v7" converts nothing.
TEST_F(Fbx6LayerElements, ChannelTexturesGoIntoLayerElementsForTheWrite) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_NE(mesh, nullptr);
    FbxSurfacePhong* wood = nullptr;
    FbxFileTexture* grain = nullptr;
    auto* materials = TexturePolygonZero(mesh, wood, grain);
    ASSERT_NE(materials, nullptr);
    (void)Save();  // the body's own lasting changes
    const std::vector<std::string> before = testing::DumpScene(*mScene);

    // "TextureId" has one entry per polygon: polygon 0 shows texture 0, polygon 1 has no texture
    // and gets -1.
    const std::string kElement =
        "\t\tLayerElementTexture: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
        "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
        "\t\t\tBlendMode: \"Normal\"\n\t\t\tTextureAlpha: 1\n\t\t\tTextureId: 0,-1\n\t\t}\n";
    const std::string kLayer =
        "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
        "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
        "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementTexture\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
        "\t\t}\n";
    // "OO" joins the texture to the model as a whole, "OP" to a named property of the material.
    // Each dialect is expected to write one of the two and not the other.
    const std::string kOnModel = "Connect: \"OO\", \"Texture::Grain\", \"Model::Shape\"\n";
    const std::string kOnChannel = "Connect: \"OP\", \"Texture::Grain\", \"Material::Wood\", \"DiffuseColor\"\n";
    for (const char* version : {"FBX201000", "FBX200611", "FBX200900v7"}) {
        SCOPED_TRACE(version);
        // Comparing the result of Has with `converts` checks for presence in the two converting
        // dialects and for absence in the third with the same lines.
        const bool converts = std::string(version) != "FBX200900v7";
        const std::string text = Save(eFbx6Ascii, version);
        const std::string model = Block(text, "Model: \"Model::Shape\"");
        EXPECT_EQ(Has(model, kElement), converts) << model;
        // The bare name is looked for as well, which in the dialect without conversion rules out a
        // texture element of whatever content, not just the exact block above.
        EXPECT_EQ(Has(model, "LayerElementTexture"), converts) << model;
        EXPECT_EQ(Has(model, kLayer), converts) << model;
        const std::string connections = Block(text, "Connections:");
        EXPECT_EQ(Has(connections, kOnModel), converts) << connections;
        EXPECT_EQ(Has(connections, kOnChannel), !converts) << connections;
        EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
    }
    // Two direct checks besides the dumps: the channel still has its texture as source, and the
    // mesh has gained no texture elements.
    EXPECT_EQ(wood->FindProperty("DiffuseColor").GetSrcObject(0), grain);
    EXPECT_FALSE(FbxMaterialConverter::HasTextureElements(mesh));

    // A layout the conversion refuses is written as it is, and the texture
    // stays its channel's.
    materials->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    // The loop above converted this mesh for the same dialect, so the changed material mapping is
    // all that stops the conversion here.
    const std::string text = Save(eFbx6Ascii, "FBX201000");
    EXPECT_FALSE(Has(text, "LayerElementTexture"));
    EXPECT_TRUE(Has(Block(text, "Connections:"), kOnChannel));
    EXPECT_FALSE(Has(text, kOnModel));
}

// The older dialects' conversion tidies every geometry, textured or not:
// indices outside the node's materials are written -1, "Index" as
// "IndexToDirect", and a UV set above a layer without one moves down.
// "FBX200900v7" writes the elements as they are; the scene keeps its own.
TEST_F(Fbx6LayerElements, EveryGeometryIsTidiedForTheOlderDialects) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_NE(mesh, nullptr);
    FbxNode* node = mesh->GetNode(0);
    // With two materials on the node, 0 and 1 are the valid indices; the 5 and the -7 in the rows
    // below lie outside.
    for (const char* name : {"Clay", "Slate"}) ASSERT_GE(node->AddMaterial(FbxSurfacePhong::Create(mScene, name)), 0);
    auto* materials = Put<FbxLayerElementMaterial>(mesh, 0, eFbxLayerElementMaterial, FbxLayerElement::eByPolygon,
                                                   FbxLayerElement::eIndexToDirect);
    ASSERT_NE(materials, nullptr);
    // The UV set goes on layer 1 while layer 0 has none, which is the gap the conversion can
    // close.
    auto* uvs = Put<FbxLayerElementUV>(mesh, 1, eFbxLayerElementUV, FbxLayerElement::eByControlPoint,
                                       FbxLayerElement::eDirect, "map1");
    ASSERT_NE(uvs, nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_GE(uvs->GetDirectArray().Add(FbxVector2(i, 0)), 0);
    const std::string kUVInLayer0 =
        "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
        "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
        "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
        "\t\t}\n";
    // Both texts begin right after "ReferenceInformationType: ", so a row fixes the mode and the
    // indices together: {1, 5} becomes 1,-1 and {-7, 0} becomes -1,0. The UV set is expected to
    // move down only in the last row, the one whose mode and indices need no correction.
    const struct {
        FbxLayerElement::ReferenceInformationType mode;
        std::vector<int> indices;
        const char* tidied;  // the block's end with the conversion
        const char* asGiven; // and without it
        bool closesUp;       // the conversion also took the UV set down
    } kCases[] = {
        {FbxLayerElement::eIndexToDirect, {1, 5}, "\"IndexToDirect\"\n\t\t\tMaterials: 1,-1\n",
         "\"IndexToDirect\"\n\t\t\tMaterials: 1,5\n", false},
        {FbxLayerElement::eIndexToDirect, {-7, 0}, "\"IndexToDirect\"\n\t\t\tMaterials: -1,0\n",
         "\"IndexToDirect\"\n\t\t\tMaterials: -7,0\n", false},
        {FbxLayerElement::eIndex, {0, 1}, "\"IndexToDirect\"\n\t\t\tMaterials: 0,1\n",
         "\"Index\"\n\t\t\tMaterials: 0,1\n", false},
        {FbxLayerElement::eIndexToDirect, {1, 0}, "\"IndexToDirect\"\n\t\t\tMaterials: 1,0\n",
         "\"IndexToDirect\"\n\t\t\tMaterials: 1,0\n", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tidied);
        // The rows share one mesh, so the mode is set anew and the old indices are cleared;
        // otherwise the new ones would be added behind them.
        materials->SetReferenceMode(c.mode);
        materials->GetIndexArray().Clear();
        for (int index : c.indices) ASSERT_GE(materials->GetIndexArray().Add(index), 0);
        (void)Save();  // the body's own lasting changes
        // Each row changes the scene itself, so the dump to compare with is taken once per row.
        const std::vector<std::string> before = testing::DumpScene(*mScene);
        for (const char* version : {"FBX201000", "FBX200611", "FBX200900v7"}) {
            SCOPED_TRACE(version);
            const bool converts = std::string(version) != "FBX200900v7";
            const std::string model = Block(Save(eFbx6Ascii, version), "Model: \"Model::Shape\"");
            EXPECT_TRUE(Has(model, std::string("ReferenceInformationType: ") + (converts ? c.tidied : c.asGiven)))
                << model;
            // The exact block with both elements in layer 0 may appear only if the dialect
            // converts and the row closes up; in the other combinations it must be missing.
            EXPECT_EQ(Has(model, kUVInLayer0), converts && c.closesUp) << model;
            EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
        }
    }
}

// Memory refused anywhere in the fitting, the copy and its conversion
// included, is the writer's "Out of memory", and the scene comes back.
TEST_F(Fbx6LayerElements, ARefusedCopyIsOutOfMemoryAndLeavesTheScene) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_NE(mesh, nullptr);
    FbxSurfacePhong* wood = nullptr;
    FbxFileTexture* grain = nullptr;
    ASSERT_NE(TexturePolygonZero(mesh, wood, grain), nullptr);
    (void)Save();
    const std::vector<std::string> scene = testing::DumpScene(*mScene);
    // Round n refuses the n-th allocation, as in the test of whole saves, but only PreprocessScene
    // runs under it.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        Status().Clear();
        // Made outside the counted block, so that a round does not spend its failure on the
        // writer's construction.
        FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
        writer.SetFileExportVersion(FbxString("FBX201000"));
        bool injected = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            (void)writer.PreprocessScene(*mScene);  // always true: the status tells
            injected = counting.Injected();
        }
        (void)writer.PostprocessScene(*mScene);
        // PostprocessScene has run by now, in failed rounds too and with memory available again.
        // It has to bring the scene back even after a preparation that stopped halfway.
        if (!injected) {
            EXPECT_FALSE(Status().Error());
            break;
        }
        // Whole saves may survive a refused allocation, the preparation may not: each injected
        // failure must end in this status.
        EXPECT_EQ(Status().GetCode(), FbxStatus::InsufficientMemory);
        EXPECT_STREQ(Status().GetErrorString(), "Out of memory");
        EXPECT_EQ(testing::DumpDifference(scene, testing::DumpScene(*mScene)), std::vector<std::string>{});
        ASSERT_LT(n, 100000);
    }
}

}  // namespace
}  // namespace orvan
