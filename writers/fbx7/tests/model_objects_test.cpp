/*
 * Checks what the FBX 7 writer puts out for node attributes, meshes, layer elements and models,
 * field by field. A typical test builds a small scene, hands a callback to Records or
 * AttributeRecord and compares the records that come back. Both go through WriteWith, which opens
 * the exporter on a test stream, runs the callback on the writer's inner object and returns the
 * bytes; Records then parses them. The golden file test saves a whole scene through Export instead
 * and compares bytes. Exporter, scene and settings belong to the base fixture and serve several
 * writes in one test, so WriteWith resets the status and the writer's pointers after each write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/temp_file_peripheral.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/progress.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "object/data_type.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/surface_phong.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/fbx_binary_reader.h"
#include "testing/golden_files.h"
#include "writers/common/layer_element_fields.h"
#include "writers/fbx7/tests/save_fixture.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;
using testing::FbxBinaryValue;

// Format numbers handed to the exporter's InitializeStream. WriteWith also compares against the
// binary one to decide whether a section must be opened by hand.
constexpr int kModelBinary = 0;
constexpr int kModelAscii = 1;

// Copies an int array value out of its raw bytes. The length comes from the stored count, so a
// payload of another size yields that many zeros and the caller's comparison fails, with no read
// past the bytes.
std::vector<int32_t> Ints(const FbxBinaryValue& value) {
    EXPECT_EQ(value.type, 'i');
    EXPECT_EQ(value.arrayEncoding, 0u) << "small arrays are stored plain";
    std::vector<int32_t> out(value.arrayCount);
    // Six values need exactly 24 bytes here. The empty case is left out because the data pointers
    // of empty vectors may be null, which memcpy does not allow.
    if (value.bytes.size() == out.size() * sizeof(int32_t) && !out.empty())
        std::memcpy(out.data(), value.bytes.data(), value.bytes.size());
    return out;
}

// The counterpart of Ints for doubles, at eight bytes a value: the twelve coordinates of a
// four-point mesh take 96 bytes.
std::vector<double> Doubles(const FbxBinaryValue& value) {
    EXPECT_EQ(value.type, 'd');
    EXPECT_EQ(value.arrayEncoding, 0u) << "small arrays are stored plain";
    std::vector<double> out(value.arrayCount);
    if (value.bytes.size() == out.size() * sizeof(double) && !out.empty())
        std::memcpy(out.data(), value.bytes.data(), value.bytes.size());
    return out;
}

// The children's names; the "Properties70" block of the frame is left out.
std::vector<std::string> Names(const FbxBinaryRecord& record) {
    // File order is kept, because the tests compare whole lists and so pin the order of the fields
    // as well as their presence.
    std::vector<std::string> names;
    for (const FbxBinaryRecord& child : record.children)
        if (child.name != "Properties70") names.push_back(child.name);
    return names;
}

// The object's own name from its header: the part after the class prefix.
std::string ObjectName(const FbxBinaryRecord& record) {
    // The name is the second header value, after the id. In "Model::First" the colons stand at 5,
    // so the text from 7 on, "First", is returned; a text without colons comes back whole.
    if (record.values.size() < 2) return "<missing>";
    const std::string text = record.values[1].Text();
    const size_t colons = text.find("::");
    return colons == std::string::npos ? text : text.substr(colons + 2);
}

// The field's first value as text or integer, for the one-value fields.
std::string TextOf(const FbxBinaryRecord* record) {
    // Takes the result of Find directly: a null record or one without values gives a marker text,
    // so a missing field shows up as a failed comparison and not as a crash.
    return record && !record->values.empty() ? record->values[0].Text() : std::string("<missing>");
}
// The integer form of TextOf. No expected value in these tests is -999, so an absent field cannot
// pass for a present one.
int64_t IntOf(const FbxBinaryRecord* record) {
    return record && !record->values.empty() ? record->values[0].integer : -999;
}

// Children of `record` named `name`, in order.
std::vector<const FbxBinaryRecord*> All(const FbxBinaryRecord& record, const std::string& name) {
    // The pointers lead into the children of the record passed in. That record has to stay alive
    // and unchanged while the result is used, so callers keep it in a local variable.
    std::vector<const FbxBinaryRecord*> out;
    for (const FbxBinaryRecord& child : record.children)
        if (child.name == name) out.push_back(&child);
    return out;
}

// (block name, typed index) of every element block of a geometry.
std::vector<std::pair<std::string, int64_t>> ElementBlocks(const FbxBinaryRecord& geometry) {
    // The prefix test asks rfind for a match at position 0 alone. It takes "LayerElementUV" but
    // not the "Layer" blocks, whose name is shorter than the prefix.
    std::vector<std::pair<std::string, int64_t>> out;
    for (const FbxBinaryRecord& child : geometry.children)
        if (child.name.rfind("LayerElement", 0) == 0) out.emplace_back(child.name, IntOf(&child));
    return out;
}

// (type, typed index) of every entry of a "Layer" block.
std::vector<std::pair<std::string, int64_t>> LayerEntries(const FbxBinaryRecord& layer) {
    // Each entry points at an element block by its type name and typed index, so these pairs can
    // be held against those of ElementBlocks to see which entries have a block behind them.
    std::vector<std::pair<std::string, int64_t>> out;
    for (const FbxBinaryRecord* entry : All(layer, "LayerElement"))
        out.emplace_back(TextOf(entry->Find("Type")), IntOf(entry->Find("TypedIndex")));
    return out;
}

using Entries = std::vector<std::pair<std::string, int64_t>>;

// Fixture that writes single objects without a full save and builds the small meshes they need.
// The mesh builders use non-fatal expectations, since a fatal gtest assertion can stand only in
// functions that return void.
class ModelObjectsTest : public testing::Fbx7SaveTest {
protected:

    // The objects `body` writes, alone in the main section of a file of
    // `format` for the export version `version`.
    std::vector<uint8_t> WriteWith(int format, const char* version,
                                   const std::function<void(FbxWriter7Impl&)>& body) {
        // The exporter is given this local's address, so the file is closed further down before
        // the function returns and the stream goes away.
        testing::FailingStream stream;
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
        // A null version leaves the exporter's default target in place. A given one is set before
        // FileCreate, so it is known by the time the header is written.
        if (version) {
            EXPECT_TRUE(mExporter->SetFileExportVersion(FbxString(version)));
        }
        EXPECT_TRUE(mExporter->FileCreate());
        // The cast is unchecked and relies on the chosen format having produced the FBX 7 writer.
        FbxWriter7Impl& impl = *static_cast<FbxWriter7*>(mExporter->GetWriter())->GetImpl();
        // The callback runs outside Export, so the scene and document the object writers work from
        // are set here by hand. They are taken back after the callback.
        impl.mScene = mScene;
        impl.mDocument = mScene;
        EXPECT_TRUE(impl.mFieldFile->WriteHeader());
        // Binary files get their section (with its identity fields), so that
        // the last record is closed by the section's end.
        if (format == kModelBinary) {
            EXPECT_TRUE(impl.mFieldFile->ProjectCreateSection());
        }
        // The callback's records land directly in the main section, with no "Objects" block around
        // them, which is why Records finds them at the top level.
        body(impl);
        impl.mFieldFile->ProjectCloseSection();
        impl.mScene = nullptr;
        impl.mDocument = nullptr;
        // Switched off by the test that makes allocations fail, where an error is the expected
        // outcome. All other writes must leave the status without one, even those in which an
        // object is refused.
        if (mExpectClean) {
            EXPECT_FALSE(mExporter->GetStatus().Error()) << mExporter->GetStatus().GetErrorString();
        }
        // Read before the file is closed and the status cleared, so it tells how the write itself
        // ended.
        mLastError = mExporter->GetStatus().Error();
        (void)mExporter->FileClose();  // a failed write shows in the status checked above
        // The exporter is used again by the next write of the same test; an error left here would
        // be reported as that write's own.
        mExporter->GetStatus().Clear();
        return stream.Bytes();
    }

    // The top-level records of a binary write.
    std::vector<FbxBinaryRecord> Records(const char* version,
                                         const std::function<void(FbxWriter7Impl&)>& body) {
        // Parses the written bytes and drops the identity records of the section, so a callback
        // that writes one object gives a vector of one. A parse failure prints the bytes.
        testing::FbxBinaryFile file;
        std::string error;
        const std::vector<uint8_t> bytes = WriteWith(kModelBinary, version, body);
        EXPECT_TRUE(testing::ReadFbxBinary(bytes, file, error)) << error << testing::HexDiff({}, bytes);
        std::vector<FbxBinaryRecord> records;
        // A file without sections yields an empty vector. The callers' size checks then fail
        // before an element is read.
        if (!file.sections.empty())
            for (const FbxBinaryRecord& record : file.sections[0].records)
                if (record.name != "FileId" && record.name != "CreationTime" && record.name != "Creator")
                    records.push_back(record);
        return records;
    }

    // The one object the attribute gives.
    FbxBinaryRecord AttributeRecord(FbxNodeAttribute* attribute, const char* version = nullptr) {
        // Writes one attribute, which must be accepted and make exactly one record. The record is
        // returned by value, since the vector it sits in ends with this function.
        std::vector<FbxBinaryRecord> records =
            Records(version, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteNodeAttribute(attribute)); });
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? FbxBinaryRecord() : records[0];
    }

    // Puts the node under the root, which links it into the scene graph. The attribute is
    // optional; without one the node is written with the subtype "Null".
    FbxNode* AddNode(const char* name, FbxNodeAttribute* attribute = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        EXPECT_TRUE(mScene->GetRootNode()->AddChild(node));
        if (attribute) node->SetNodeAttribute(attribute);
        return node;
    }

    // Four control points, with the two triangles (0, 1, 2) and (2, 1, 3).
    FbxMesh* TwoTriangles(const char* name = "Quad") {
        // The basis of most size checks below: 4 points, 6 polygon corners and 2 polygons. Each
        // call makes a new mesh in the scene, so a loop can start from a fresh one.
        FbxMesh* mesh = FbxMesh::Create(mScene, name);
        EXPECT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->InitControlPoints(4));
        const FbxVector4 points[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
        for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(points[i], i);
        // Written out, the corners become 0, 1, -3, 2, 1, -4. The last corner v of a polygon is
        // stored as -v - 1, so 2 turns into -3 and 3 into -4, which marks where each polygon ends.
        for (const int* triangle : {kFirst, kSecond}) {
            mesh->BeginPolygon();
            for (int k = 0; k < 3; ++k) mesh->AddPolygon(triangle[k]);
            mesh->EndPolygon();
        }
        return mesh;
    }

    // Makes the layers up to the index as needed, so asking for layer 3 of a new mesh also leaves
    // 0, 1 and 2 behind, empty. The test of empty layers builds on that.
    FbxLayer* Layer(FbxMesh* mesh, int index) {
        while (mesh->GetLayerCount() <= index) EXPECT_GE(mesh->CreateLayer(), 0);
        return mesh->GetLayer(index);
    }

    // Creates an element in its layer and sets its two modes. The caller has to name the class
    // that belongs to the type number, as the cast does not check it. The flag picks the UV set of
    // a texture channel rather than its texture element.
    template <typename Element>
    Element* AddElement(FbxMesh* mesh, int layer, int type, bool uv,
                        FbxLayerElement::MappingInformationType mapping,
                        FbxLayerElement::ReferenceInformationType reference) {
        auto* element = static_cast<Element*>(Layer(mesh, layer)->CreateLayerElementOfType(type, uv));
        EXPECT_NE(element, nullptr);
        element->SetMappingMode(mapping);
        element->SetReferenceMode(reference);
        return element;
    }

    // Adds an element of `type` (a texture channel: its UV set) to layer
    // `layer`, with `values` copies of `value` and `indices` zero indices.
    template <typename Element, typename Value>
    std::function<void(FbxMesh*)> Filled(int type, FbxLayerElement::MappingInformationType mapping,
                                         FbxLayerElement::ReferenceInformationType reference, int values,
                                         int indices, Value value, int layer = 0) {
        // Captures by value, so the arguments may be temporaries when the function is stored in a
        // table and called later. It also captures the fixture for AddElement and must not outlive
        // the test.
        return [=](FbxMesh* mesh) {
            // Type numbers from the first texture channel on stand for channels, and there the UV
            // set is wanted; for the kinds below it the flag is false.
            const bool uv = type >= kFbxTextureChannelFirst;
            auto* element = AddElement<Element>(mesh, layer, type, uv, mapping, reference);
            for (int i = 0; i < values; ++i) EXPECT_GE(element->GetDirectArray().Add(value), 0);
            for (int i = 0; i < indices; ++i) EXPECT_GE(element->GetIndexArray().Add(0), 0);
        };
    }

    // Normals by polygon vertex, diffuse UVs through indices, one material
    // for both polygons and smoothing flags.
    FbxMesh* DressedMesh() {
        // The elements are added as normals, UVs, materials and smoothing, while their blocks are
        // written as normals, UVs, smoothing and materials. The file order thus does not come from
        // the order of creation.
        FbxMesh* mesh = TwoTriangles();
        auto* normals =
            AddElement<FbxLayerElementNormal>(mesh, 0, eFbxLayerElementNormal, false,
                                              FbxLayerElement::eByPolygonVertex, FbxLayerElement::eDirect);
        // One normal for each of the 6 corners. The fourth component, 0.5, is chosen to be
        // recognisable when it turns up apart from the others in "NormalsW".
        for (int i = 0; i < 6; ++i) EXPECT_GE(normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0.5)), 0);
        auto* uvs =
            AddElement<FbxLayerElementUV>(mesh, 0, eFbxLayerElementTextureDiffuse, true,
                                          FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect);
        uvs->SetName("map1");
        const FbxVector2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const FbxVector2& value : uv) EXPECT_GE(uvs->GetDirectArray().Add(value), 0);
        // Each corner takes the UV with the number of its control point, giving the indices 0, 1,
        // 2, 2, 1, 3: six indices into four values.
        for (const int* triangle : {kFirst, kSecond})
            for (int k = 0; k < 3; ++k) EXPECT_GE(uvs->GetIndexArray().Add(triangle[k]), 0);
        auto* materials =
            AddElement<FbxLayerElementMaterial>(mesh, 0, eFbxLayerElementMaterial, false,
                                                FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect);
        // One index is enough, as the mapping applies it to the whole mesh. Whether it names a
        // material depends on the node: the save with a material on the node and the one without
        // differ here.
        EXPECT_GE(materials->GetIndexArray().Add(0), 0);
        auto* smoothing = AddElement<FbxLayerElementSmoothing>(
            mesh, 0, eFbxLayerElementSmoothing, false, FbxLayerElement::eByPolygon, FbxLayerElement::eDirect);
        // One flag for each of the two polygons, with different values so that a swapped order
        // would show.
        EXPECT_GE(smoothing->GetDirectArray().Add(1), 0);
        EXPECT_GE(smoothing->GetDirectArray().Add(0), 0);
        return mesh;
    }


    // Control points of the two triangles. They share the edge between points 1 and 2 and run
    // along it in opposite directions.
    static constexpr int kFirst[3] = {0, 1, 2};
    static constexpr int kSecond[3] = {2, 1, 3};

    // Whether WriteWith should fail the test when the exporter's status holds an error after the
    // write.
    bool mExpectClean = true;
    // Whether the last WriteWith ended with an error in the status; kept here because the status
    // itself is cleared.
    bool mLastError = false;
};

// Before C++17 a static constexpr member that is used by address, as the loops over the two
// triangles do, needs a definition outside the class as well.
constexpr int ModelObjectsTest::kFirst[3];
constexpr int ModelObjectsTest::kSecond[3];

// ---- The dressed mesh: golden files and its fields

// A whole save of the dressed mesh on its node with a material: the
// sections in their order, the mesh and model among the objects.
TEST_F(ModelObjectsTest, DressedMeshSaveMatchesItsGoldenFilesAndRepeats) {
    // The file carries its creation time. With the clock held, two saves and the stored golden
    // file can be equal byte for byte.
    testing::ScopedFixedClock clock;
    FbxNode* node = AddNode("Quad", DressedMesh());
    // With a material on the node, the mesh's material index 0 has something to refer to, unlike
    // in the field test below, where the node has none.
    ASSERT_GE(node->AddMaterial(FbxSurfacePhong::Create(mScene, "Red")), 0);
    // Takes the public path through Export, so this test also covers the header, definitions and
    // connections, which WriteWith leaves out.
    const auto save = [&](int format) {
        testing::FailingStream stream;
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
        EXPECT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        return stream.Bytes();
    };
    for (const auto& c : {std::make_pair(kModelBinary, "model_objects_mesh_binary.fbx"),
                          std::make_pair(kModelAscii, "model_objects_mesh_ascii.fbx")}) {
        SCOPED_TRACE(c.second);
        const std::vector<uint8_t> first = save(c.first);
        // Comes before the golden file is read, so that a file renewed at this point is the one
        // compared next.
        testing::MaybeRegenerateGolden(c.second, first);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(c.second), first), "");
        // Saving the same scene a second time has to give the same bytes, which would fail if the
        // first save left changes in the scene that reach the file.
        EXPECT_EQ(testing::HexDiff(first, save(c.first)), "");
        if (c.first == kModelAscii) {
            testing::FbxAsciiOutline outline;
            std::string error;
            const std::string text(first.begin(), first.end());
            EXPECT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
            EXPECT_EQ(outline.topLevel, (std::vector<std::string>{"FBXHeaderExtension", "GlobalSettings",
                                                                  "Documents", "References", "Definitions",
                                                                  "Objects", "Connections", "Takes"}));
            // Pins the layout of an array in text form as well: the count after the star, then the
            // values on a line of their own with three tabs of indent.
            EXPECT_NE(text.find("PolygonVertexIndex: *6 {\n\t\t\ta: 0,1,-3,2,1,-4\n"), std::string::npos);
            // The rest of the loop reads binary records, which an ASCII file does not have.
            continue;
        }
        testing::FbxBinaryFile file;
        std::string error;
        ASSERT_TRUE(testing::ReadFbxBinary(first, file, error)) << error;
        ASSERT_FALSE(file.sections.empty());
        std::vector<std::string> sections;
        for (const FbxBinaryRecord& record : file.sections[0].records) sections.push_back(record.name);
        // Three more top-level records than in the ASCII outline: "FileId", "CreationTime" and
        // "Creator" stand between the header extension and the global settings.
        EXPECT_EQ(sections, (std::vector<std::string>{"FBXHeaderExtension", "FileId", "CreationTime",
                                                      "Creator", "GlobalSettings", "Documents", "References",
                                                      "Definitions", "Objects", "Connections", "Takes"}));
        const FbxBinaryRecord* objects = file.sections[0].Find("Objects");
        ASSERT_NE(objects, nullptr);
        const FbxBinaryRecord* geometry = objects->Find("Geometry");
        const FbxBinaryRecord* model = objects->Find("Model");
        ASSERT_TRUE(geometry && model);
        EXPECT_EQ(geometry->values[1].Text(), "Geometry::Quad");
        EXPECT_EQ(model->values[1].Text(), "Model::Quad");
        EXPECT_EQ(model->values[2].Text(), "Mesh");
        EXPECT_EQ(Ints(geometry->Find("PolygonVertexIndex")->values[0]),
                  (std::vector<int32_t>{0, 1, -3, 2, 1, -4}));
        const FbxBinaryRecord* definitions = file.sections[0].Find("Definitions");
        ASSERT_NE(definitions, nullptr);
        // Pairs of object type and declared count. The search below asks for the exact pair, so a
        // "Model" entry with a count other than 1 fails too; the count of 1 also shows that the
        // root node is not counted.
        std::vector<std::pair<std::string, int64_t>> counts;
        for (const FbxBinaryRecord* type : All(*definitions, "ObjectType"))
            counts.emplace_back(TextOf(type), IntOf(type->Find("Count")));
        EXPECT_NE(std::find(counts.begin(), counts.end(), std::make_pair(std::string("Model"), int64_t{1})),
                  counts.end());
        EXPECT_NE(
            std::find(counts.begin(), counts.end(), std::make_pair(std::string("Geometry"), int64_t{1})),
            counts.end());
    }
}

// Walks through the geometry record of the dressed mesh and holds the order of its fields, the
// version of its blocks and their values.
TEST_F(ModelObjectsTest, DressedMeshFieldsInOrder) {
    FbxMesh* mesh = DressedMesh();
    AddNode("Quad", mesh);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(geometry.name, "Geometry");
    ASSERT_GE(geometry.values.size(), 3u);
    EXPECT_EQ(geometry.values[2].Text(), "Mesh");
    EXPECT_EQ(Names(geometry),
              (std::vector<std::string>{"Vertices", "PolygonVertexIndex", "GeometryVersion",
                                        "LayerElementNormal", "LayerElementUV", "LayerElementSmoothing",
                                        "LayerElementMaterial", "Layer"}));
    // Three doubles a point, 12 in all: the w of the control points is not written.
    EXPECT_EQ(Doubles(geometry.Find("Vertices")->values[0]),
              (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(Ints(geometry.Find("PolygonVertexIndex")->values[0]),
              (std::vector<int32_t>{0, 1, -3, 2, 1, -4}));
    EXPECT_EQ(IntOf(geometry.Find("GeometryVersion")), 124);

    const FbxBinaryRecord* normals = geometry.Find("LayerElementNormal");
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(IntOf(normals), 0);
    // A direct element has no index field, so the values and their separate w parts come last.
    EXPECT_EQ(Names(*normals), (std::vector<std::string>{"Version", "Name", "MappingInformationType",
                                                         "ReferenceInformationType", "Normals", "NormalsW"}));
    EXPECT_EQ(IntOf(normals->Find("Version")), 102);
    EXPECT_EQ(TextOf(normals->Find("MappingInformationType")), "ByPolygonVertex");
    EXPECT_EQ(TextOf(normals->Find("ReferenceInformationType")), "Direct");
    std::vector<double> expected;
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {0, 0, 1});
    // The 6 vectors (0, 0, 1, 0.5) are split in two: 18 doubles with x, y and z here and 6 doubles
    // with w in "NormalsW".
    EXPECT_EQ(Doubles(normals->Find("Normals")->values[0]), expected);
    EXPECT_EQ(Doubles(normals->Find("NormalsW")->values[0]), std::vector<double>(6, 0.5));

    const FbxBinaryRecord* uv = geometry.Find("LayerElementUV");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(IntOf(uv->Find("Version")), 101);
    EXPECT_EQ(TextOf(uv->Find("Name")), "map1");
    EXPECT_EQ(TextOf(uv->Find("ReferenceInformationType")), "IndexToDirect");
    // The four UVs are written once, in stored order, and the corners refer to them through
    // "UVIndex". The values are not expanded to one per corner.
    EXPECT_EQ(Doubles(uv->Find("UV")->values[0]), (std::vector<double>{0, 0, 1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(Ints(uv->Find("UVIndex")->values[0]), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));

    const FbxBinaryRecord* smoothing = geometry.Find("LayerElementSmoothing");
    ASSERT_NE(smoothing, nullptr);
    EXPECT_EQ(IntOf(smoothing->Find("Version")), 102);
    EXPECT_EQ(Ints(smoothing->Find("Smoothing")->values[0]), (std::vector<int32_t>{1, 0}));

    const FbxBinaryRecord* materials = geometry.Find("LayerElementMaterial");
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(TextOf(materials->Find("MappingInformationType")), "AllSame");
    // Its node has no material: index 0 names none.
    EXPECT_EQ(Ints(materials->Find("Materials")->values[0]), (std::vector<int32_t>{-1}));

    const FbxBinaryRecord* layer = geometry.Find("Layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(IntOf(layer), 0);
    EXPECT_EQ(IntOf(layer->Find("Version")), 100);
    // The entries follow an order of their own. Materials and smoothing come before the UVs,
    // whereas among the blocks the UVs come second.
    EXPECT_EQ(LayerEntries(*layer), (Entries{{"LayerElementNormal", 0},
                                             {"LayerElementMaterial", 0},
                                             {"LayerElementSmoothing", 0},
                                             {"LayerElementUV", 0}}));
}

// ---- Layers by target version

TEST_F(ModelObjectsTest, NormalsVersionFollowsTheTargetVersion) {
    // For older targets the normals lose their w array and the block's version drops from 102 to
    // 101. The same mesh is written three times, so a write must not alter it for the next.
    FbxMesh* mesh = DressedMesh();
    const struct {
        const char* version;
        int64_t elementVersion;
        bool withW;
    } cases[] = {{"FBX201400", 102, true}, {"FBX201300", 101, false}, {"FBX201100", 101, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const FbxBinaryRecord geometry = AttributeRecord(mesh, c.version);
        const FbxBinaryRecord* normals = geometry.Find("LayerElementNormal");
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(IntOf(normals->Find("Version")), c.elementVersion);
        EXPECT_EQ(normals->Find("NormalsW") != nullptr, c.withW);
        // The dressed mesh has direct normals, so there is no index array for any target.
        EXPECT_EQ(normals->Find("NormalsIndex"), nullptr);
        // The other kinds keep their versions.
        EXPECT_EQ(IntOf(geometry.Find("LayerElementUV")->Find("Version")), 101);
        EXPECT_EQ(IntOf(geometry.Find("LayerElementSmoothing")->Find("Version")), 102);
    }
}

// The three kinds share one layout and differ in the names of their fields, so one table of names
// drives the checks for all of them.
TEST_F(ModelObjectsTest, IndexedNormalsBinormalsAndTangentsWriteTheirIndices) {
    FbxMesh* mesh = TwoTriangles();
    const struct {
        int type;
        const char* block;
        const char* values;
        const char* index;
    } kinds[] = {{eFbxLayerElementNormal, "LayerElementNormal", "Normals", "NormalsIndex"},
                 {eFbxLayerElementBinormal, "LayerElementBinormal", "Binormals", "BinormalsIndex"},
                 {eFbxLayerElementTangent, "LayerElementTangent", "Tangents", "TangentsIndex"}};
    // Generic over the element class. The fatal assertion is possible here because the lambda
    // returns nothing.
    const auto fill = [](auto* element) {
        ASSERT_NE(element, nullptr);
        // One vector and six zero indices are a full element: the mapping asks for an index at
        // each of the 6 corners, not for six vectors.
        EXPECT_GE(element->GetDirectArray().Add(FbxVector4(1, 2, 3, 4)), 0);
        for (int i = 0; i < 6; ++i) EXPECT_GE(element->GetIndexArray().Add(0), 0);
    };
    using E = FbxLayerElement;
    fill(AddElement<FbxLayerElementNormal>(mesh, 0, eFbxLayerElementNormal, false, E::eByPolygonVertex,
                                           E::eIndexToDirect));
    fill(AddElement<FbxLayerElementBinormal>(mesh, 0, eFbxLayerElementBinormal, false, E::eByPolygonVertex,
                                             E::eIndexToDirect));
    fill(AddElement<FbxLayerElementTangent>(mesh, 0, eFbxLayerElementTangent, false, E::eByPolygonVertex,
                                            E::eIndexToDirect));
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.block);
        const FbxBinaryRecord* block = geometry.Find(kind.block);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Doubles(block->Find(kind.values)->values[0]), (std::vector<double>{1, 2, 3}));
        // The w field's name is the values' name plus "W", for example "TangentsW". It holds one
        // number for each stored vector, here the single 4.
        EXPECT_EQ(Doubles(block->Find(std::string(kind.values) + "W")->values[0]), (std::vector<double>{4}));
        ASSERT_NE(block->Find(kind.index), nullptr);
        EXPECT_EQ(Ints(block->Find(kind.index)->values[0]), std::vector<int32_t>(6, 0));
    }
}

// ---- Which elements get blocks, and their typed indices

TEST_F(ModelObjectsTest, DirectMaterialIsSkippedButKeepsItsPosition) {
    // A material element in direct mode gets no block, but the count of material elements still
    // includes it. The one in layer 1 therefore has typed index 1 although it is the first block
    // in the file.
    FbxMesh* mesh = TwoTriangles();
    auto* direct = AddElement<FbxLayerElementMaterial>(mesh, 0, eFbxLayerElementMaterial, false,
                                                       FbxLayerElement::eByPolygon, FbxLayerElement::eDirect);
    for (int index : {0, 0}) EXPECT_GE(direct->GetIndexArray().Add(index), 0);
    auto* second =
        AddElement<FbxLayerElementMaterial>(mesh, 1, eFbxLayerElementMaterial, false,
                                            FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect);
    EXPECT_GE(second->GetIndexArray().Add(1), 0);
    EXPECT_GE(second->GetIndexArray().Add(0), 0);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(ElementBlocks(geometry), (Entries{{"LayerElementMaterial", 1}}));
    EXPECT_EQ(Ints(geometry.Find("LayerElementMaterial")->Find("Materials")->values[0]),
              (std::vector<int32_t>{1, 0}));
    const auto layers = All(geometry, "Layer");
    ASSERT_EQ(layers.size(), 2u);
    // Layer 0 still lists its material with index 0, for which the file has no block.
    EXPECT_EQ(LayerEntries(*layers[0]), (Entries{{"LayerElementMaterial", 0}}));
    EXPECT_EQ(LayerEntries(*layers[1]), (Entries{{"LayerElementMaterial", 1}}));
}

TEST_F(ModelObjectsTest, AllSameMaterialWritesOneValueAndNothingWithoutIndices) {
    // Five indices are stored, but with one value for the whole mesh the first, 3, is the only one
    // written.
    FbxMesh* mesh = TwoTriangles();
    auto* materials = AddElement<FbxLayerElementMaterial>(
        mesh, 0, eFbxLayerElementMaterial, false, FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect);
    for (int index : {3, 1, 4, 1, 5}) EXPECT_GE(materials->GetIndexArray().Add(index), 0);
    const FbxBinaryRecord* block = nullptr;
    // The block pointer leads into this record. When the record is assigned anew below, the
    // pointer is no longer valid and has to be looked up again.
    FbxBinaryRecord geometry = AttributeRecord(mesh);
    block = geometry.Find("LayerElementMaterial");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Ints(block->Find("Materials")->values[0]), (std::vector<int32_t>{3}));

    // No index to give: neither a block without its "Materials" nor an
    // entry, and so no layer.
    materials->GetIndexArray().Clear();
    geometry = AttributeRecord(mesh);
    EXPECT_EQ(geometry.Find("LayerElementMaterial"), nullptr);
    EXPECT_EQ(geometry.Find("Layer"), nullptr);
}

// One counter runs through the UV sets of the mesh, whatever their layer or channel: diffuse in
// layers 0 and 1 take 0 and 1, and emissive in layer 1 takes 2.
TEST_F(ModelObjectsTest, UvTypedIndicesRunAcrossLayersAndChannels) {
    FbxMesh* mesh = TwoTriangles();
    // Channels are numbered from the diffuse one; two further on is the one written as
    // "LayerElementEmissiveUV".
    const int kEmissive = eFbxLayerElementTextureDiffuse + 2;
    for (int layer : {0, 1}) {
        auto* uvs =
            AddElement<FbxLayerElementUV>(mesh, layer, eFbxLayerElementTextureDiffuse, true,
                                          FbxLayerElement::eAllSame, FbxLayerElement::eDirect);
        // The layer number goes into u, so the second block can be told by its values, (1, 0.5).
        EXPECT_GE(uvs->GetDirectArray().Add(FbxVector2(layer, 0.5)), 0);
    }
    auto* emissive = AddElement<FbxLayerElementUV>(
        mesh, 1, kEmissive, true, FbxLayerElement::eAllSame, FbxLayerElement::eDirect);
    EXPECT_GE(emissive->GetDirectArray().Add(FbxVector2(7, 8)), 0);
    // An Index-mode set gets no block and is listed with 0.
    auto* indexed = AddElement<FbxLayerElementUV>(mesh, 2, kEmissive, true, FbxLayerElement::eAllSame,
                                                  FbxLayerElement::eIndex);
    EXPECT_GE(indexed->GetDirectArray().Add(FbxVector2(1, 1)), 0);
    EXPECT_GE(indexed->GetIndexArray().Add(0), 0);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(ElementBlocks(geometry),
              (Entries{{"LayerElementUV", 0}, {"LayerElementUV", 1}, {"LayerElementEmissiveUV", 2}}));
    const auto blocks = All(geometry, "LayerElementUV");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(Doubles(blocks[1]->Find("UV")->values[0]), (std::vector<double>{1, 0.5}));
    EXPECT_EQ(blocks[1]->Find("UVIndex"), nullptr);
    const auto layers = All(geometry, "Layer");
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(LayerEntries(*layers[0]), (Entries{{"LayerElementUV", 0}}));
    EXPECT_EQ(LayerEntries(*layers[1]), (Entries{{"LayerElementUV", 1}, {"LayerElementEmissiveUV", 2}}));
    // Index 0 is also that of the first diffuse block. Together with the type name it leads to no
    // block here, since the emissive block has index 2.
    EXPECT_EQ(LayerEntries(*layers[2]), (Entries{{"LayerElementEmissiveUV", 0}}));
}

// Smoothing is written as a block when direct and mapped by polygon or by edge. Other modes
// suppress the block although the values are there, and the layer lists the element all the same.
TEST_F(ModelObjectsTest, SmoothingAndColourFiltersByMode) {
    using E = FbxLayerElement;
    const struct {
        E::MappingInformationType mapping;
        E::ReferenceInformationType reference;
        bool written;
    } cases[] = {{E::eByPolygon, E::eDirect, true},
                 {E::eByEdge, E::eDirect, true},
                 {E::eByControlPoint, E::eDirect, false},
                 {E::eByPolygon, E::eIndexToDirect, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FbxMappingModeName(c.mapping)) + " " + FbxReferenceModeName(c.reference));
        // A new mesh for each case, so that the smoothing of one does not stay on the next.
        FbxMesh* mesh = TwoTriangles();
        auto* smoothing = AddElement<FbxLayerElementSmoothing>(mesh, 0, eFbxLayerElementSmoothing, false,
                                                               c.mapping, c.reference);
        // As many flags and indices as any of the mappings needs.
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(smoothing->GetDirectArray().Add(1), 0);
            EXPECT_GE(smoothing->GetIndexArray().Add(0), 0);
        }
        const FbxBinaryRecord geometry = AttributeRecord(mesh);
        EXPECT_EQ(geometry.Find("LayerElementSmoothing") != nullptr, c.written);
        // Listed in the layer either way.
        EXPECT_EQ(LayerEntries(*geometry.Find("Layer")), (Entries{{"LayerElementSmoothing", 0}}));
    }

    // Colours in the second half: a direct element gets its block with all four components, one in
    // index mode gets none.
    FbxMesh* mesh = TwoTriangles();
    auto* colors = AddElement<FbxLayerElementVertexColor>(mesh, 0, eFbxLayerElementVertexColor, false,
                                                          E::eAllSame, E::eDirect);
    EXPECT_GE(colors->GetDirectArray().Add(FbxColor(0.25, 0.5, 0.75, 1.0)), 0);
    auto* indexed = AddElement<FbxLayerElementVertexColor>(mesh, 1, eFbxLayerElementVertexColor, false,
                                                           E::eByControlPoint, E::eIndex);
    EXPECT_GE(indexed->GetDirectArray().Add(FbxColor(1, 1, 1, 1)), 0);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(ElementBlocks(geometry), (Entries{{"LayerElementColor", 0}}));
    const FbxBinaryRecord* block = geometry.Find("LayerElementColor");
    EXPECT_EQ(Doubles(block->Find("Colors")->values[0]), (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(block->Find("ColorIndex"), nullptr);
}

// Layers are renumbered as they are written. Mesh layers 0 and 2 are empty and drop out, so layer
// 1 becomes "Layer" 0 and layer 3 becomes "Layer" 1.
TEST_F(ModelObjectsTest, EmptyLayersAreSkippedAndTextureOnlyLayersListed) {
    FbxMesh* mesh = TwoTriangles();
    Layer(mesh, 0);  // empty
    auto* normals = AddElement<FbxLayerElementNormal>(
        mesh, 1, eFbxLayerElementNormal, false, FbxLayerElement::eAllSame, FbxLayerElement::eDirect);
    EXPECT_GE(normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 1)), 0);
    Layer(mesh, 2);  // empty
    // With the flag false this creates the channel's texture element and not its UV set, so the
    // layer has an entry without any UV data.
    ASSERT_NE(Layer(mesh, 3)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse + 6, false), nullptr);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    const auto layers = All(geometry, "Layer");
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(IntOf(layers[0]), 0);
    EXPECT_EQ(LayerEntries(*layers[0]), (Entries{{"LayerElementNormal", 0}}));
    EXPECT_EQ(IntOf(layers[1]), 1);
    EXPECT_EQ(LayerEntries(*layers[1]), (Entries{{"LayerElementSpecularTextures", 0}}));
    // Texture elements are listed but never written as blocks.
    EXPECT_EQ(ElementBlocks(geometry), (Entries{{"LayerElementNormal", 0}}));
}

// An element that holds fewer values or indices than its mapping needs is treated as if it were
// not there: no block, no entry, and no layer if nothing else is in it.
TEST_F(ModelObjectsTest, ElementsShortOfTheirValuesAreNeitherWrittenNorListed) {
    using E = FbxLayerElement;
    const FbxVector4 up(0, 1, 0, 0);
    const int kDiffuse = eFbxLayerElementTextureDiffuse;
    // Two triangles: 4 points, 6 corners, 2 polygons.
    const struct {
        // Serves as the trace text and as the mesh's name.
        const char* what;
        // Puts the short element on a mesh. In the calls of Filled below, the two numbers are the
        // count of values and the count of indices, to be held against the sizes given above.
        std::function<void(FbxMesh*)> add;
    } cases[] = {
        {"normals without values",
         Filled<FbxLayerElementNormal>(eFbxLayerElementNormal, E::eByControlPoint, E::eDirect, 0, 0, up)},
        {"normals short of the points",
         Filled<FbxLayerElementNormal>(eFbxLayerElementNormal, E::eByControlPoint, E::eDirect, 3, 0, up)},
        {"indexed normals short of the corners",
         Filled<FbxLayerElementNormal>(eFbxLayerElementNormal, E::eByPolygonVertex, E::eIndexToDirect, 1, 5,
                                       up)},
        {"indices without normals", Filled<FbxLayerElementNormal>(eFbxLayerElementNormal, E::eByPolygonVertex,
                                                                  E::eIndexToDirect, 0, 6, up)},
        {"indices without UVs",
         Filled<FbxLayerElementUV>(kDiffuse, E::eByPolygonVertex, E::eIndexToDirect, 0, 6, FbxVector2(0, 0))},
        {"colours short of the polygons",
         Filled<FbxLayerElementVertexColor>(eFbxLayerElementVertexColor, E::eByPolygon, E::eDirect, 1, 0,
                                            FbxColor(1, 1, 1, 1))},
        {"materials short of the polygons",
         Filled<FbxLayerElementMaterial>(eFbxLayerElementMaterial, E::eByPolygon, E::eIndexToDirect, 0, 1,
                                         static_cast<FbxSurfaceMaterial*>(nullptr))},
        {"smoothing short of the polygons",
         Filled<FbxLayerElementSmoothing>(eFbxLayerElementSmoothing, E::eByPolygon, E::eDirect, 1, 0, 1)},
        {"holes short of the polygons",
         Filled<FbxLayerElementHole>(eFbxLayerElementHole, E::eByPolygon, E::eDirect, 1, 0, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxMesh* mesh = TwoTriangles(c.what);
        c.add(mesh);
        // The write still succeeds, as AttributeRecord expects; the short element is left out and
        // the rest of the geometry is kept.
        const FbxBinaryRecord geometry = AttributeRecord(mesh);
        EXPECT_EQ(ElementBlocks(geometry), Entries{});
        EXPECT_EQ(geometry.Find("Layer"), nullptr);
    }

    // A whole element behind a short one of its kind takes typed index 0.
    FbxMesh* mesh = TwoTriangles();
    // Three normals for 4 points in layer 0 fall short, while four in layer 1 are complete. Layer
    // 0 disappears and layer 1 is written as number 0.
    Filled<FbxLayerElementNormal>(eFbxLayerElementNormal, E::eByControlPoint, E::eDirect, 3, 0, up)(mesh);
    Filled<FbxLayerElementNormal>(eFbxLayerElementNormal, E::eByControlPoint, E::eDirect, 4, 0, up, 1)(mesh);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    // The short element does not count towards the typed index. A direct material behaves
    // otherwise: it has no block either but still uses up its number.
    EXPECT_EQ(ElementBlocks(geometry), (Entries{{"LayerElementNormal", 0}}));
    const auto layers = All(geometry, "Layer");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(IntOf(layers[0]), 0);
    EXPECT_EQ(LayerEntries(*layers[0]), (Entries{{"LayerElementNormal", 0}}));
}

// Covers three kinds with single values per edge or polygon. As with the dressed mesh, the order
// of the blocks differs from that of the entries: visibility is the first block but the last
// entry.
TEST_F(ModelObjectsTest, CreaseHoleAndVisibilityBlocks) {
    FbxMesh* mesh = TwoTriangles();
    using E = FbxLayerElement;
    auto* edges =
        AddElement<FbxLayerElementCrease>(mesh, 0, eFbxLayerElementEdgeCrease, false, E::eByEdge, E::eDirect);
    EXPECT_GE(edges->GetDirectArray().Add(0.5), 0);
    auto* holes =
        AddElement<FbxLayerElementHole>(mesh, 0, eFbxLayerElementHole, false, E::eByPolygon, E::eDirect);
    EXPECT_GE(holes->GetDirectArray().Add(false), 0);
    EXPECT_GE(holes->GetDirectArray().Add(true), 0);
    auto* visibility = AddElement<FbxLayerElementVisibility>(mesh, 0, eFbxLayerElementVisibility, false,
                                                             E::eByEdge, E::eDirect);
    EXPECT_GE(visibility->GetDirectArray().Add(true), 0);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(
        ElementBlocks(geometry),
        (Entries{{"LayerElementVisibility", 0}, {"LayerElementEdgeCrease", 0}, {"LayerElementHole", 0}}));
    EXPECT_EQ(Doubles(geometry.Find("LayerElementEdgeCrease")->Find("EdgeCrease")->values[0]),
              (std::vector<double>{0.5}));
    const FbxBinaryValue& hole = geometry.Find("LayerElementHole")->Find("Hole")->values[0];
    // Booleans go out as a byte array, one byte each, so false and true for the two polygons are 0
    // and 1.
    EXPECT_EQ(hole.type, 'b');
    EXPECT_EQ(hole.bytes, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(
        LayerEntries(*geometry.Find("Layer")),
        (Entries{{"LayerElementEdgeCrease", 0}, {"LayerElementHole", 0}, {"LayerElementVisibility", 0}}));
}

// An element with user data has one value array for each of its channels, all in one block. Each
// channel gets its type and name, and its values where there are some to write; one index array
// follows for the whole element.
TEST_F(ModelObjectsTest, UserDataWritesOneArrayBlockPerChannel) {
    FbxMesh* mesh = TwoTriangles();
    FbxArray<FbxDataType> types;
    FbxArray<const char*> names;
    for (const FbxDataType* type : {&FbxDataTypeFloat, &FbxDataTypeInteger, &FbxDataTypeKString})
        ASSERT_GE(types.Add(*type), 0);
    // Two names for three types: the last channel must still be written, with an empty name.
    for (const char* name : {"weight", "tag"}) ASSERT_GE(names.Add(name), 0);  // the third has no name
    FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mesh, "extra", 7, types, names);
    ASSERT_NE(data, nullptr);
    data->SetMappingMode(FbxLayerElement::eByPolygon);
    data->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Two values in the first channel serve the two polygons through the indices 1 and 0. The
    // other two channels stay empty.
    EXPECT_GE(data->GetDirectArrayFloat(0)->Add(0.5f), 0);
    EXPECT_GE(data->GetDirectArrayFloat(0)->Add(2.0f), 0);
    EXPECT_GE(data->GetIndexArray().Add(1), 0);
    EXPECT_GE(data->GetIndexArray().Add(0), 0);
    // This element is created on its own, with its channel types and names, and then put into the
    // layer through the setter for its kind.
    Layer(mesh, 0)->SetElementType12(data);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    const FbxBinaryRecord* block = geometry.Find("LayerElementUserData");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(IntOf(block->Find("Version")), 101);
    EXPECT_EQ(TextOf(block->Find("Name")), "extra");
    EXPECT_EQ(IntOf(block->Find("UserDataId")), 7);
    const auto arrays = All(*block, "UserDataArray");
    ASSERT_EQ(arrays.size(), 3u);
    EXPECT_EQ(TextOf(arrays[0]->Find("UserDataType")), FbxDataTypeFloat.GetName());
    EXPECT_EQ(TextOf(arrays[0]->Find("UserDataName")), "weight");
    ASSERT_NE(arrays[0]->Find("UserData"), nullptr);
    const FbxBinaryValue& floats = arrays[0]->Find("UserData")->values[0];
    EXPECT_EQ(floats.type, 'f');
    EXPECT_EQ(floats.arrayCount, 2u);
    // An empty int channel and a text channel have no values to write.
    EXPECT_EQ(Names(*arrays[1]), (std::vector<std::string>{"UserDataType", "UserDataName"}));
    EXPECT_EQ(TextOf(arrays[2]->Find("UserDataName")), "");
    EXPECT_EQ(arrays[2]->Find("UserData"), nullptr);
    EXPECT_EQ(Ints(block->Find("UserDataIndex")->values[0]), (std::vector<int32_t>{1, 0}));
    // The shared indices come after the last channel's block.
    EXPECT_EQ(Names(*block).back(), "UserDataIndex");
    EXPECT_EQ(LayerEntries(*geometry.Find("Layer")), (Entries{{"LayerElementUserData", 0}}));
}

// ---- Mesh fields

TEST_F(ModelObjectsTest, PivotMovesVerticesOnlyBeyondTheTolerance) {
    // The written vertices include the mesh's pivot, but a pivot that is almost the identity is
    // ignored altogether. A shift of 1e-6 leaves the coordinates exactly as stored, with no small
    // remainder in them.
    const struct {
        double dx;
        double firstX;
    } cases[] = {{1.0, 1.0}, {1e-6, 0.0}, {0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        FbxMesh* mesh = TwoTriangles();
        FbxAffineMatrix pivot;
        // The fourth row of the matrix holds the translation, so this moves the points along x.
        pivot.mData[3].mData[0] = c.dx;
        ASSERT_TRUE(mesh->SetPivot(pivot));
        const FbxBinaryRecord geometry = AttributeRecord(mesh);
        ASSERT_NE(geometry.Find("Vertices"), nullptr);
        const std::vector<double> vertices = Doubles(geometry.Find("Vertices")->values[0]);
        ASSERT_EQ(vertices.size(), 12u);
        const double shift = c.firstX;
        // The comparison is exact. With a shift of 1 the x values 0, 1, 0, 1 become 1, 2, 1, 2,
        // while y and z stay.
        EXPECT_EQ(vertices,
                  (std::vector<double>{shift, 0, 0, 1 + shift, 0, 0, shift, 1, 0, 1 + shift, 1, 0}));
    }
}

// Calls the array writer directly, with the last argument asking for four numbers a point where
// meshes write three.
TEST_F(ModelObjectsTest, VectorArrayWithWKeepsW) {
    const FbxVector4 points[2] = {{1, 2, 3, 0.5}, {4, 5, 6, 2}};
    FbxAffineMatrix pivot;
    // A shift of 10 along y. The points' own w of 0.5 and 2 does not scale it: y goes from 2 to 12
    // and from 5 to 15.
    pivot.mData[3].mData[1] = 10;
    const std::vector<FbxBinaryRecord> records = Records(nullptr, [&](FbxWriter7Impl& w) {
        w.WriteVectorArray("Points", 2, points, nullptr, true);
        w.WriteVectorArray("Moved", 2, points, &pivot, true);
        w.WriteVectorArray("None", 0, points, &pivot, true);
    });
    // Three calls make two records, because an array of no points writes nothing, not even an
    // empty field.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Doubles(records[0].values[0]), (std::vector<double>{1, 2, 3, 0.5, 4, 5, 6, 2}));
    EXPECT_EQ(records[1].name, "Moved");
    EXPECT_EQ(Doubles(records[1].values[0]), (std::vector<double>{1, 12, 3, 0.5, 4, 15, 6, 2}));
}

// The fields depend on what the mesh has: points without polygons give no "PolygonVertexIndex",
// and a mesh without points also loses its "GeometryVersion".
TEST_F(ModelObjectsTest, MeshWithoutPolygonsOrPointsWritesLess) {
    FbxMesh* points = FbxMesh::Create(mScene, "Points");
    ASSERT_TRUE(points->InitControlPoints(2));
    FbxBinaryRecord geometry = AttributeRecord(points);
    EXPECT_EQ(Names(geometry), (std::vector<std::string>{"Vertices", "GeometryVersion"}));

    FbxMesh* empty = FbxMesh::Create(mScene, "Empty");
    geometry = AttributeRecord(empty);
    // The record still has a block, though an empty one, so it differs from a record without any.
    EXPECT_TRUE(geometry.hasBlock);
    EXPECT_TRUE(Names(geometry).empty()) << testing::DumpRecords(geometry.children);
}

// The subdivision settings appear together or not at all: a smoothness of 0 or 1 leaves them out,
// and from 2 on all eight are written in a fixed order.
TEST_F(ModelObjectsTest, SmoothnessAboveOneWritesEightFields) {
    FbxMesh* mesh = TwoTriangles();
    for (int smoothness : {0, 1}) {
        mesh->SetSmoothness(smoothness);
        EXPECT_EQ(AttributeRecord(mesh).Find("Smoothness"), nullptr) << smoothness;
    }
    mesh->SetSmoothness(2);
    mesh->SetPreviewDivisionLevels(3);
    mesh->SetRenderDivisionLevels(4);
    mesh->SetDisplaySubdivisions(true);
    mesh->SetBoundaryRule(2);
    mesh->SetPreserveBorders(true);
    // A false flag is written as 0 and not dropped, so the field has to be found in the list like
    // the others.
    mesh->SetPreserveHardEdges(false);
    mesh->SetPropagateEdgeHardness(true);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    // The eight fields open the mesh's own fields, right after the frame's.
    size_t at = 0;
    while (at < geometry.children.size() && geometry.children[at].name == "Properties70") ++at;
    // Room for the eight fields and the "Vertices" after them, so that the indexing below stays in
    // range.
    ASSERT_GE(geometry.children.size(), at + 9);
    const struct {
        const char* name;
        int64_t value;
    } expected[] = {{"Smoothness", 2},          {"PreviewDivisionLevels", 3}, {"RenderDivisionLevels", 4},
                    {"DisplaySubdivisions", 1}, {"BoundaryRule", 2},          {"PreserveBorders", 1},
                    {"PreserveHardEdges", 0},   {"PropagateEdgeHardness", 1}};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].name);
        const FbxBinaryRecord& field = geometry.children[at + i];
        EXPECT_EQ(field.name, expected[i].name);
        ASSERT_EQ(field.values.size(), 1u);
        // Single integers have the type 'I'. The lower case 'i' checked in Ints is that of integer
        // arrays.
        EXPECT_EQ(field.values[0].type, 'I');
        EXPECT_EQ(field.values[0].integer, expected[i].value);
    }
    EXPECT_EQ(geometry.children[at + 8].name, "Vertices");
}

// The edge array is copied out value for value, without the end marks that the polygon corners
// get.
TEST_F(ModelObjectsTest, EdgesAreWrittenAsStored) {
    FbxMesh* mesh = TwoTriangles();
    ASSERT_TRUE(mesh->BuildMeshEdgeArray());
    ASSERT_GT(mesh->GetMeshEdgeCount(), 0);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    ASSERT_NE(geometry.Find("Edges"), nullptr);
    // Taken from the mesh after the write, so the comparison also holds if the writer were to
    // touch the array.
    const std::vector<int32_t> stored(mesh->GetMeshEdgeArray(),
                                      mesh->GetMeshEdgeArray() + mesh->GetMeshEdgeCount());
    EXPECT_EQ(Ints(geometry.Find("Edges")->values[0]), stored);
    // Third place, right after "Vertices" and "PolygonVertexIndex".
    EXPECT_EQ(Names(geometry)[2], "Edges");
}

// An empty polygon between the triangles once left the last triangle's end
// unmarked; each non-empty polygon's own last vertex is marked now.
TEST_F(ModelObjectsTest, EmptyPolygonsLeaveTheMarksOfTheOthers) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "Holey");
    ASSERT_TRUE(mesh->InitControlPoints(4));
    mesh->BeginPolygon();
    for (int v : {0, 1, 2}) mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BeginPolygon();  // no vertices
    mesh->EndPolygon();
    mesh->BeginPolygon();
    for (int v : {2, 1, 3}) mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BeginPolygon();  // an empty polygon last
    mesh->EndPolygon();
    // Empty polygons do count as polygons; without this the test would not have the case it is
    // about.
    ASSERT_EQ(mesh->GetPolygonCount(), 4);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    ASSERT_NE(geometry.Find("PolygonVertexIndex"), nullptr);
    // The same six numbers as for the plain two triangles: the empty polygons add no corner and no
    // mark.
    EXPECT_EQ(Ints(geometry.Find("PolygonVertexIndex")->values[0]),
              (std::vector<int32_t>{0, 1, -3, 2, 1, -4}));
    EXPECT_EQ(Names(geometry).back(), "GeometryVersion");
}

// With the export setting for models off, the mesh's record keeps its class and header, but none
// of its points, polygons or layers are written.
TEST_F(ModelObjectsTest, ModelSwitchOffLeavesMeshesWithoutGeometry) {
    FbxMesh* mesh = DressedMesh();
    // Set on the fixture's settings, which WriteWith passes to the exporter each time it opens a
    // stream.
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", false));
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(geometry.name, "Geometry");
    // Only the null attribute's "TypeFlags" may follow the frame's fields.
    for (const FbxBinaryRecord& child : geometry.children) {
        SCOPED_TRACE(child.name);
        EXPECT_TRUE(child.name == "Properties70" || child.name == "TypeFlags");
        if (child.name == "TypeFlags") {
            EXPECT_EQ(TextOf(&child), "Null");
        }
    }
}

// An attribute of the base class belongs to none of the known kinds. It still gets a record, with
// the file name of its class as the record's name and the class name as its subtype.
TEST_F(ModelObjectsTest, AttributeOfUnknownTypeIsWrittenUnderItsClass) {
    FbxNodeAttribute* attribute = FbxNodeAttribute::Create(mScene, "Plain");
    ASSERT_NE(attribute, nullptr);
    const FbxBinaryRecord record = AttributeRecord(attribute);
    EXPECT_EQ(record.name, FbxNodeAttribute::ClassId.GetFileTypeName(false));
    ASSERT_GE(record.values.size(), 3u);
    EXPECT_EQ(record.values[2].Text(), "FbxNodeAttribute");
    EXPECT_TRUE(Names(record).empty()) << testing::DumpRecords(record.children);
}

// A reference of an object the reference list does not name cannot have
// its header: the attribute answers false and, like a model, writes nothing.
TEST_F(ModelObjectsTest, RefusedHeadersWriteNothing) {
    FbxMesh* mesh = TwoTriangles();
    // The copy is a reference to the mesh and not an independent object, as the check of its
    // referenced object makes sure.
    FbxMesh* copy = static_cast<FbxMesh*>(mesh->Clone(1, mScene));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetReferencedObject(), mesh);
    FbxNode* node = AddNode("Source");
    FbxNode* nodeCopy = static_cast<FbxNode*>(node->Clone(1, mScene));
    ASSERT_NE(nodeCopy, nullptr);
    const std::vector<FbxBinaryRecord> records = Records(nullptr, [&](FbxWriter7Impl& w) {
        // The refusal is told by the return value alone. WriteWith still expects a clean status
        // afterwards, so no error may be set.
        EXPECT_FALSE(w.WriteNodeAttribute(copy));
        w.WriteModel(nodeCopy);
        // Written after the two refusals to show that they left no half-open record: it must be
        // the single record in the file.
        w.WriteModel(node);
    });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(ObjectName(records[0]), "Source");
}

// The writer still answers true here. The cleared flag holds back the attribute's content, not its
// header, so connections to the object can still name an object in the file.
TEST_F(ModelObjectsTest, UnsavableAttributeGetsItsFrameOnly) {
    FbxMesh* mesh = TwoTriangles();
    mesh->SetObjectFlags(FbxObject::kSavable, false);
    const FbxBinaryRecord geometry = AttributeRecord(mesh);
    EXPECT_EQ(geometry.name, "Geometry");
    EXPECT_TRUE(Names(geometry).empty()) << testing::DumpRecords(geometry.children);
}

// Every allocation of the write fails in turn: each write then ends with
// the failure in the status (the leak checker sees what is not freed).
TEST_F(ModelObjectsTest, FailedAllocationsAreReportedWithoutLeaks) {
    // Whole files are compared at the end of this test, including the records with the creation
    // time.
    testing::ScopedFixedClock clock;
    FbxMesh* mesh = DressedMesh();
    // A shifted pivot makes the write take the path that moves the vertices, so its allocations
    // are among those made to fail.
    FbxAffineMatrix pivot;
    pivot.mData[3].mData[2] = 2;
    ASSERT_TRUE(mesh->SetPivot(pivot));
    // The bytes of an undisturbed write, against which the last pass of the loop is measured.
    const std::vector<uint8_t> reference =
        WriteWith(kModelBinary, nullptr, [&](FbxWriter7Impl& w) { w.WriteNodeAttribute(mesh); });
    mExpectClean = false;
    // Pass n makes the nth allocation fail. The loop has no upper bound and ends with the first
    // pass in which the write needs fewer than n: with 20 allocations, passes 1 to 20 fail and
    // pass 21 runs through.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool injected = false;
        const std::vector<uint8_t> bytes = WriteWith(kModelBinary, nullptr, [&](FbxWriter7Impl& w) {
            // Lives only inside the callback, so opening, heading and closing the file are not
            // disturbed and the count starts at the object's own first allocation.
            testing::CountingAllocator allocator;
            allocator.FailAt(n);
            w.WriteNodeAttribute(mesh);
            // Read here because the allocator ends with the callback; the result decides below
            // whether the loop goes on.
            injected = allocator.Injected();
        });
        if (!injected) {
            // After all the failed passes, a write without a failure has to match the reference
            // byte for byte. Traces left in the mesh or the exporter by an earlier pass would show
            // here.
            EXPECT_FALSE(mLastError);
            EXPECT_EQ(testing::HexDiff(reference, bytes), "");
            break;
        }
        EXPECT_TRUE(mLastError);
    }
}

// Stores and restores nothing, but agrees, and counts the calls.
class CountingPeripheral : public FbxPeripheral {
public:
    bool Clear() override { return true; }
    // Counts the call and answers true in one step, as the raised counter is above zero.
    bool StoreContent(FbxObject*) override { return ++mStores > 0; }
    bool RestoreContent(FbxObject*) override { return ++mRestores > 0; }
    bool CanStore(FbxObject*) override { return true; }
    bool CanRestore(FbxObject*) override { return true; }
    int mStores = 0;
    int mRestores = 0;
};

// An unloaded object is restored before it is written. A mesh is unloaded again afterwards, which
// takes one store, while a shape stays loaded.
TEST_F(ModelObjectsTest, ContentIsLoadedForTheWriteAndOnlyShapesStayLoaded) {
    CountingPeripheral peripheral;
    mScene->SetPeripheral(&peripheral);
    FbxMesh* mesh = TwoTriangles();
    ASSERT_EQ(mesh->ContentUnload(), 1);
    ASSERT_FALSE(mesh->IsContentLoaded());
    FbxShape* shape = FbxShape::Create(mScene, "Target");
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->ContentUnload(), 1);
    // Unloading the two objects above may itself have called the store, so the count starts again
    // for the writes.
    peripheral.mStores = 0;
    AttributeRecord(mesh);
    EXPECT_EQ(peripheral.mRestores, 1);
    EXPECT_EQ(peripheral.mStores, 1);
    EXPECT_FALSE(mesh->IsContentLoaded());
    AttributeRecord(shape);
    // One restore for each object but still a single store: the second write loaded the shape and
    // did not put it back.
    EXPECT_EQ(peripheral.mRestores, 2);
    EXPECT_EQ(peripheral.mStores, 1);
    EXPECT_TRUE(shape->IsContentLoaded());
    // The peripheral is a local of this test, so the scene must let go of it before the test ends.
    mScene->SetPeripheral(nullptr);
}

// ---- Models

TEST_F(ModelObjectsTest, ModelFieldsSubTypeShadingAndCulling) {
    // One node without an attribute for the fields, and one with a mesh to compare the subtype.
    FbxNode* plain = AddNode("Plain");
    FbxNode* quad = AddNode("Quad", TwoTriangles());
    const struct {
        // Modes 1 to 5 are written as one letter. Mode 0 and values outside the range give no
        // field at all, unlike the culling type below, which falls back to a name.
        int shading;
        const char* expected;  // null: no field
    } shading[] = {{0, nullptr}, {1, "W"}, {2, "F"},     {3, "Y"},
                   {4, "T"},     {5, "U"}, {6, nullptr}, {-1, nullptr}};
    for (const auto& c : shading) {
        SCOPED_TRACE(c.shading);
        plain->SetShadingMode(c.shading);
        const std::vector<FbxBinaryRecord> records =
            Records(nullptr, [&](FbxWriter7Impl& w) { w.WriteModel(plain); });
        ASSERT_EQ(records.size(), 1u);
        const FbxBinaryRecord* field = records[0].Find("Shading");
        EXPECT_EQ(field != nullptr, c.expected != nullptr);
        if (field && c.expected) {
            ASSERT_EQ(field->values.size(), 1u);
            // A single character value, not a text, hence the comparison with the first letter of
            // the expected string.
            EXPECT_EQ(field->values[0].type, 'C');
            EXPECT_EQ(field->values[0].integer, c.expected[0]);
        }
    }
    // Back to the mode without a field, so the later records are not affected by the last case of
    // the loop.
    plain->SetShadingMode(0);
    const struct {
        int culling;
        const char* text;
    } culling[] = {
        {0, "CullingOff"}, {1, "CullingOnCCW"}, {2, "CullingOnCW"}, {3, "CullingOff"}, {-5, "CullingOff"}};
    for (const auto& c : culling) {
        SCOPED_TRACE(c.culling);
        plain->SetCullingType(c.culling);
        const std::vector<FbxBinaryRecord> records =
            Records(nullptr, [&](FbxWriter7Impl& w) { w.WriteModel(plain); });
        ASSERT_EQ(records.size(), 1u);
        // The culling field closes the model. The test of a cancelled save uses this to tell that
        // a model was written to its end.
        EXPECT_EQ(Names(records[0]).back(), "Culling");
        EXPECT_EQ(TextOf(records[0].Find("Culling")), c.text);
    }
    const std::vector<FbxBinaryRecord> records = Records(nullptr, [&](FbxWriter7Impl& w) {
        w.WriteModel(plain);
        w.WriteModel(quad);
    });
    ASSERT_EQ(records.size(), 2u);
    for (const FbxBinaryRecord& model : records) {
        EXPECT_EQ(model.name, "Model");
        EXPECT_EQ(Names(model).front(), "Version");
        EXPECT_EQ(IntOf(model.Find("Version")), 232);
    }
    ASSERT_GE(records[0].values.size(), 3u);
    ASSERT_GE(records[1].values.size(), 3u);
    // The third header value is the subtype, taken from the node's attribute; a node without one
    // counts as "Null".
    EXPECT_EQ(records[0].values[2].Text(), "Null");
    EXPECT_EQ(records[1].values[2].Text(), "Mesh");
}

// The pivot set reaches the properties before they are written, whatever
// the target version; the version field stays 232.
TEST_F(ModelObjectsTest, ModelPropertiesFollowThePivotSet) {
    FbxNode* node = AddNode("Pivoted");
    // Sets the offset in the node's pivot set. The property of the same name does not change with
    // it, as the next check shows.
    node->SetRotationOffset(0, FbxVector4(1, 2, 3, 0));
    ASSERT_EQ(node->RotationOffset.Get().mData[0], 0.0) << "the property follows only when written";
    for (const char* version : {"FBX201400", "FBX201100"}) {
        SCOPED_TRACE(version);
        const std::vector<FbxBinaryRecord> records =
            Records(version, [&](FbxWriter7Impl& w) { w.WriteModel(node); });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(IntOf(records[0].Find("Version")), 232);
        const FbxBinaryRecord* properties = records[0].Find("Properties70");
        ASSERT_NE(properties, nullptr);
        const FbxBinaryRecord* offset = nullptr;
        // Each "P" entry starts with the property's name, so the first value picks out the one
        // wanted.
        for (const FbxBinaryRecord* entry : All(*properties, "P"))
            if (TextOf(entry) == "RotationOffset") offset = entry;
        ASSERT_NE(offset, nullptr);
        // Four values describe the property, the name first, and the three components follow at 4,
        // 5 and 6.
        ASSERT_EQ(offset->values.size(), 7u);
        EXPECT_EQ(offset->values[4].real, 1.0);
        EXPECT_EQ(offset->values[5].real, 2.0);
        EXPECT_EQ(offset->values[6].real, 3.0);
    }
}

// The second argument of WriteModels decides whether the save flag counts. Without it the scene's
// nodes are written regardless of the flag, and with it the unsavable one is left out.
TEST_F(ModelObjectsTest, SceneLoopLeavesOutTheRootAndKeepsUnsavableNodes) {
    FbxNode* first = AddNode("First");
    FbxNode* second = AddNode("Second");
    second->SetObjectFlags(FbxObject::kSavable, false);
    (void)first;
    std::vector<FbxBinaryRecord> records =
        Records(nullptr, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteModels(mScene, false)); });
    // Two records for three nodes: the root, under which AddNode put the others, is missing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(ObjectName(records[0]), "First");
    EXPECT_EQ(ObjectName(records[1]), "Second");

    // The loop of other documents asks for the save flag.
    records = Records(nullptr, [&](FbxWriter7Impl& w) { EXPECT_TRUE(w.WriteModels(mScene, true)); });
    std::vector<std::string> names;
    for (const FbxBinaryRecord& r : records) names.push_back(ObjectName(r));
    // Looks for the two names instead of fixing the whole list, so the check is about the save
    // flag and no other node.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Second"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "First"), 1);
    // A null document is answered with false and writes no record.
    EXPECT_FALSE(
        Records(nullptr, [&](FbxWriter7Impl& w) { EXPECT_FALSE(w.WriteModels(nullptr, true)); }).size());
}

// The cancel is requested before the loop starts. The first model is still written whole, and the
// loop stops before the second.
TEST_F(ModelObjectsTest, CancelDuringAModelFinishesItAndStops) {
    AddNode("First");
    AddNode("Second");
    FbxProgress progress;
    progress.Cancel();
    const std::vector<FbxBinaryRecord> records = Records(nullptr, [&](FbxWriter7Impl& w) {
        // Progress counts only while it is not suspended, so both fields are set for the call.
        // They are put back below, since the progress object is a local and the writer is used on
        // to close the file.
        w.mProgress = &progress;
        w.mProgressSuspended = false;
        // A cancelled loop still returns true; the separate flag is what tells the caller that it
        // stopped early.
        EXPECT_TRUE(w.WriteModels(mScene, false));
        EXPECT_TRUE(w.mCancelled);
        w.mProgress = nullptr;
        w.mProgressSuspended = true;
        w.mCancelled = false;
    });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(ObjectName(records[0]), "First");
    EXPECT_EQ(Names(records[0]).back(), "Culling");
}

// The name lookups take any number. The mapping table ends at 5, so 6 and -1 give its fallback;
// the reference table ends at 2, so 3 gives "Direct".
TEST(LayerElementNames, ModeNamesFallBackOutsideTheirTables) {
    EXPECT_STREQ(FbxMappingModeName(2), "ByPolygonVertex");
    EXPECT_STREQ(FbxMappingModeName(5), "AllSame");
    EXPECT_STREQ(FbxMappingModeName(6), "NoMappingInformation");
    EXPECT_STREQ(FbxMappingModeName(-1), "NoMappingInformation");
    EXPECT_STREQ(FbxReferenceModeName(2), "IndexToDirect");
    EXPECT_STREQ(FbxReferenceModeName(3), "Direct");
    // The comparison is byte for byte, so the tab after the word counts as part of the name.
    EXPECT_STREQ(FbxBlendModeName(12), "Screen\t");
    EXPECT_STREQ(FbxBlendModeName(32), "Normal");
}

}  // namespace
}  // namespace orvan
