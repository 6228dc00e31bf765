// Deformer, weighted-map, pose, constraint and character blocks, written
// one object at a time into a framed file and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/matrix.h"
#include "core/sparse_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/cluster.h"
#include "geometry/constraint_aim.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/exporter.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/golden_files.h"
#include "testing/fbx_binary_reader.h"
#include "writers/fbx7/tests/save_fixture.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;
using testing::FbxBinaryValue;

/// The file as written, parsed when binary.
struct Written {
    // Set for failed writes too, since Write copies the stream before it looks at ok.
    std::vector<uint8_t> bytes;
    // Filled only for a binary write that succeeded. For ASCII output or a failed write it has no
    // sections, so Find returns null and Count returns 0.
    testing::FbxBinaryFile file;
    // True when the exporter's status held no error once the body had run and the section was
    // closed. What FileClose or the parser report later does not change it.
    bool ok = false;
    std::string status;

    // Meant for ASCII output, where tests search the exact characters, tabs and line breaks
    // included.
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
    /// The index-th top-level record of that name; null when there is none.
    const FbxBinaryRecord* Find(const std::string& name, int index = 0) const {
        // Only the first section is searched, as Write creates no more than one. The returned
        // pointer leads into this object's own records, so it is stale once the Written is
        // assigned again; tests that reuse `w` look their block up anew.
        if (file.sections.empty()) return nullptr;
        // The index counts down only on records whose name matches, because `&&` skips the
        // decrement otherwise. Find("Pose", 1) sees 1 at the first Pose and lowers it to 0, then
        // returns the second Pose.
        for (const FbxBinaryRecord& record : file.sections[0].records)
            if (record.name == name && index-- == 0) return &record;
        return nullptr;
    }
    int Count(const std::string& name) const {
        // Each comparison adds 0 or 1. Records nested inside other blocks are not counted, only
        // those directly in the section.
        int count = 0;
        if (!file.sections.empty())
            for (const FbxBinaryRecord& record : file.sections[0].records) count += record.name == name;
        return count;
    }
};

/// The names of a block's fields; "Properties70", whose content the object
/// writers do not decide, is left out.
std::vector<std::string> Fields(const FbxBinaryRecord* record) {
    // File order and repeated names are kept, so comparing the result checks presence, order and
    // number of fields at once. A null record gives an empty list, which makes a missing block
    // show as a mismatch instead of a crash.
    std::vector<std::string> names;
    if (record)
        for (const FbxBinaryRecord& child : record->children)
            if (child.name != "Properties70") names.push_back(child.name);
    return names;
}

// Null in gives null out, so lookups can be nested, as in Child(Child(w.Find("Constraint"),
// "BASE"), "LINK"), with a single null check at the end.
const FbxBinaryRecord* Child(const FbxBinaryRecord* record, const std::string& name) {
    return record ? record->Find(name) : nullptr;
}

/// The first value of a child field; a default value when it is missing.
FbxBinaryValue Value(const FbxBinaryRecord* record, const std::string& name, size_t index = 0) {
    const FbxBinaryRecord* child = Child(record, name);
    // Deliberately not fatal: the failure is recorded under the field's name and the caller goes
    // on with a default value, which its own comparison then judges.
    EXPECT_TRUE(child && index < child->values.size()) << name;
    return child && index < child->values.size() ? child->values[index] : FbxBinaryValue();
}

// Reads an array field into a vector. `type` is the FBX type code the value must carry, lower case
// for arrays: 'd' for doubles and 'i' for 32-bit integers, as against 'D' and 'I' for single
// values.
template <typename T>
std::vector<T> ArrayOf(const FbxBinaryValue& value, char type) {
    EXPECT_EQ(value.type, type);
    EXPECT_EQ(value.arrayEncoding, 0u);  // the arrays of these tests stay below the compression size
    // The vector starts as zeros and is filled only when the byte count equals count times element
    // size. On a mismatch the zeros stay, so nothing is read past the stored bytes. The empty
    // check keeps memcpy from being handed the null pointer an empty vector may return.
    std::vector<T> out(value.arrayCount);
    if (value.bytes.size() == out.size() * sizeof(T) && !out.empty())
        std::memcpy(out.data(), value.bytes.data(), value.bytes.size());
    return out;
}

// For array fields only. A single double such as DeformPercent is stored under another type code
// and is read through Value(...).real instead.
std::vector<double> Doubles(const FbxBinaryRecord* record, const std::string& name) {
    return ArrayOf<double>(Value(record, name), 'd');
}

// Counterpart of Doubles for 32-bit index arrays. Object ids are 64-bit values of type 'L' and do
// not go through here.
std::vector<int32_t> Ints(const FbxBinaryRecord* record, const std::string& name) {
    return ArrayOf<int32_t>(Value(record, name), 'i');
}

// Takes the 16 values row by row, so value r * 4 + c lands in row r, column c, and the translation
// sits in values 12 to 14. A list of another length leaves the default matrix, and the caller's
// comparison has to catch that.
FbxAffineMatrix MatrixOf(const std::vector<double>& values) {
    FbxAffineMatrix m;
    if (values.size() == 16)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m[r].mData[c] = values[static_cast<size_t>(r * 4 + c)];
    return m;
}

// Rotation is in degrees about x, y and z. The defaults mean no rotation and a scale of one, so
// Trs(t) is a pure translation. Callers pass w = 1 for a position.
FbxAffineMatrix Trs(FbxVector4 t, FbxVector4 r = FbxVector4(), FbxVector4 s = FbxVector4(1, 1, 1, 1)) {
    return FbxAffineMatrix(t, r, s);
}

// Compares with a tolerance because inverting and multiplying rotated matrices rounds. Each
// element is its own non-fatal check, so one run lists every cell that differs together with its
// row and column.
void ExpectNear(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) { EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-9) << r << "," << c; }
}

// Shared base of the tests here. Write gives each body a writer of its own and hands back the
// bytes and parsed records, so the object writers can be called singly, without a whole save
// around them.
class DeformerObjectsTest : public testing::Fbx7SaveTest {
protected:
    void SetUp() override {
        // A fatal failure inside a called function only leaves that function. The wrapper makes
        // this SetUp stop as well, before it uses an exporter the base class may not have set up.
        ASSERT_NO_FATAL_FAILURE(Fbx7SaveTest::SetUp());
        // The exporter shares the fixture's settings object, so an option a test changes through
        // mSettings is seen by writers created later.
        mExporter->SetIOSettings(mSettings);
    }

    // The numbers matter: they are passed on as the file format index, both to FbxWriter7Create
    // and to the exporter's InitializeStream.
    enum Format { kBinary = 0, kAscii = 1 };

    /// `body` written by a fresh writer of the target version into a file
    /// framed as a save frames it (header, header extension, section).
    Written Write(const std::function<void(FbxWriter7Impl&)>& body, Format format = kBinary,
                  const char* version = "FBX201400") {
        // Takes the steps of a save by hand: create the writer, choose the version, open the
        // stream, attach the scene, write the header parts, run the body, close. Problems the
        // writer meets are collected in the exporter's status, which is read once at the end. A
        // body may therefore ignore return values and the failure still shows in `ok`.
        Written out;
        FbxWriter* base = FbxWriter7Create(mManager, mExporter, format, 0);
        EXPECT_NE(base, nullptr);
        if (!base) return out;
        auto* writer = static_cast<FbxWriter7*>(base);
        // Chosen before the stream is opened, so that the header and everything the body writes
        // are made for the same version.
        EXPECT_TRUE(writer->SetFileExportVersion(FbxString(version)));
        testing::FailingStream stream;
        {
            // The clock stands still only inside these braces, while the file is created. The
            // byte-for-byte comparisons further down need the creation time to be the same in each
            // run.
            testing::ScopedFixedClock clock;
            EXPECT_TRUE(writer->FileCreateStream(&stream, nullptr));
        }
        FbxWriter7Impl& impl = *writer->GetImpl();
        // The body calls object writers directly, not through the save that would normally supply
        // these, so scene and document are attached here. Several bodies also pass mScene
        // themselves.
        impl.mScene = mScene;
        impl.mDocument = mScene;
        impl.ReadCompressionOptions();
        FbxFieldFile& file = *impl.mFieldFile;
        EXPECT_TRUE(file.WriteHeader());
        EXPECT_TRUE(file.WriteWholeHeaderExtension(nullptr));
        // Only the binary form gets an explicit section. Its records then end up in sections[0],
        // which is where Written::Find and Written::Count look.
        if (file.IsBinary()) { EXPECT_TRUE(file.ProjectCreateSection()); }
        body(impl);
        file.ProjectCloseSection();
        // Read before FileClose and before Clear below, so `ok` and `status` describe the body and
        // the section close alone. The message is copied into a std::string because the status is
        // emptied a few lines on.
        out.ok = !mExporter->GetStatus().Error();
        out.status = mExporter->GetStatus().GetErrorString();
        (void)writer->FileClose();  // a failed body shows in the status kept above
        FbxDestroyAndFree(writer);
        // All writes of a test share one exporter. Without this, the error of one write would
        // still be set during the next, and the loops that inject one failure after another could
        // not tell their rounds apart.
        mExporter->GetStatus().Clear();
        // Copied after the writer has closed and gone, so bytes put out while closing are
        // included. The stream is declared outside the writer's lifetime and is still valid here.
        out.bytes = stream.Bytes();
        std::string error;
        // A failed body leaves the file unfinished: only whole files are read.
        if (!out.ok) return out;
        // Binary output is parsed into `file`. ASCII output is only checked for its form and
        // leaves `file` empty, so ASCII tests work on Text().
        if (format == kBinary) {
            EXPECT_TRUE(testing::ReadFbxBinary(out.bytes, out.file, error)) << error;
        } else {
            testing::FbxAsciiOutline outline;
            EXPECT_TRUE(testing::CheckFbxAscii(out.Text(), outline, error)) << error;
        }
        return out;
    }

    // Adds the node below `parent`, or below the scene's root node when none is given. The null
    // check only avoids a crash here; callers assert on the result where they depend on it.
    FbxNode* Node(const char* name, FbxNode* parent = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_NE(node, nullptr);
        if (node) { EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node)); }
        return node;
    }

};

// ---- Clusters

TEST_F(DeformerObjectsTest, ClusterTransformIsRelativeToItsLink) {
    // The cases go from trivial to full. An identity link leaves the transform as it is. In the
    // last one, the offset from (1, 0, 0) to (1, 1, 0) is (0, 1, 0); turned back by 90 degrees it
    // is (1, 0, 0), and divided by the scale of 2 it is written as (0.5, 0, 0).
    struct Case {
        const char* name;
        FbxAffineMatrix transform;
        FbxAffineMatrix link;
    } cases[] = {
        {"identity link", Trs(FbxVector4(5, 7, 9, 1), FbxVector4(10, 20, 30, 0)), FbxAffineMatrix()},
        {"translated link", Trs(FbxVector4(5, 7, 9, 1)), Trs(FbxVector4(1, 2, 3, 1))},
        {"rotated and scaled link", Trs(FbxVector4(1, 1, 0, 1), FbxVector4(0, 0, 45, 0)),
         Trs(FbxVector4(1, 0, 0, 1), FbxVector4(0, 0, 90, 0), FbxVector4(2, 2, 2, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxCluster* cluster = FbxCluster::Create(mScene, "bone");
        ASSERT_NE(cluster, nullptr);
        cluster->SetTransformMatrix(c.transform);
        cluster->SetTransformLinkMatrix(c.link);
        const Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteCluster(cluster)); });
        const FbxBinaryRecord* block = w.Find("Deformer");
        ASSERT_NE(block, nullptr);
        const FbxAffineMatrix written = MatrixOf(Doubles(block, "Transform"));
        const FbxAffineMatrix link = MatrixOf(Doubles(block, "TransformLink"));
        // The link matrix itself goes out unchanged; only the transform is made relative to it.
        ExpectNear(link, c.link);
        // A reader recovers the cluster's transform as link x written.
        FbxAffineMatrix stored;
        // Compares with what the cluster holds, read back through its getter, and not with the
        // matrix the table handed in.
        cluster->GetTransformMatrix(stored);
        ExpectNear(link.Multiply(written), stored);
        cluster->Destroy();
    }
    // By hand: a link at (1, 2, 3) and a transform at (5, 7, 9) leave (4, 5, 6).
    FbxCluster* cluster = FbxCluster::Create(mScene, "bone");
    cluster->SetTransformMatrix(Trs(FbxVector4(5, 7, 9, 1)));
    cluster->SetTransformLinkMatrix(Trs(FbxVector4(1, 2, 3, 1)));
    const Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteCluster(cluster)); });
    // Compared exactly, without a tolerance: whole-number translations leave nothing to round. The
    // flat list also pins the layout, row after row with the translation in the last row.
    EXPECT_EQ(Doubles(w.Find("Deformer"), "Transform"),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
}

TEST_F(DeformerObjectsTest, ClusterFieldsFollowItsState) {
    FbxNode* model = Node("model");
    // `fields` is the exact expected order. Mode appears only when the link mode is not
    // eNormalize, Indexes and Weights only when the cluster has points, AssociateModel only with
    // an associate model, and TransformParent only once a parent matrix is set.
    struct Case {
        const char* name;
        FbxCluster::ELinkMode mode;
        bool weights;
        bool associate;
        bool parent;
        std::vector<std::string> fields;
    } cases[] = {
        {"empty normalize", FbxCluster::eNormalize, false, false, false,
         {"Version", "UserData", "Transform", "TransformLink"}},
        {"additive with weights", FbxCluster::eAdditive, true, false, false,
         {"Version", "Mode", "UserData", "Indexes", "Weights", "Transform", "TransformLink"}},
        {"total one, associate model", FbxCluster::eTotalOne, false, true, false,
         {"Version", "Mode", "UserData", "Transform", "TransformLink", "AssociateModel"}},
        {"parent set", FbxCluster::eNormalize, true, true, true,
         {"Version", "UserData", "Indexes", "Weights", "Transform", "TransformLink", "AssociateModel",
          "TransformParent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxCluster* cluster = FbxCluster::Create(mScene, "bone");
        ASSERT_NE(cluster, nullptr);
        cluster->SetLinkMode(c.mode);
        // Both strings end up as two values of one UserData field, the id first. The field is
        // expected in each case of the table.
        cluster->SetUserData("id", "value");
        // The link stands at y = 10 and the associate model, where a case has one, at y = 12. Its
        // written matrix is therefore expected at y = 12 - 10 = 2.
        cluster->SetTransformLinkMatrix(Trs(FbxVector4(0, 10, 0, 1)));
        if (c.weights) {
            // Indexes and Weights are parallel arrays: entry i of one belongs to entry i of the
            // other, in the order the points were added.
            cluster->AddControlPointIndex(3, 0.25);
            cluster->AddControlPointIndex(7, 0.75);
        }
        if (c.associate) {
            cluster->SetSrcModelReference(model);
            cluster->SetTransformAssociateModelMatrix(Trs(FbxVector4(0, 12, 0, 1)));
        }
        if (c.parent) cluster->SetTransformParentMatrix(Trs(FbxVector4(8, 0, 0, 1)));
        const Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteCluster(cluster)); });
        const FbxBinaryRecord* block = w.Find("Deformer");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Value(block, "Version").integer, 100);
        EXPECT_EQ(Fields(block), c.fields);
        EXPECT_EQ(Value(block, "UserData", 0).Text(), "id");
        EXPECT_EQ(Value(block, "UserData", 1).Text(), "value");
        if (c.mode == FbxCluster::eAdditive) { EXPECT_EQ(Value(block, "Mode").Text(), "Additive"); }
        if (c.mode == FbxCluster::eTotalOne) { EXPECT_EQ(Value(block, "Mode").Text(), "Total1"); }
        if (c.weights) {
            EXPECT_EQ(Ints(block, "Indexes"), (std::vector<int32_t>{3, 7}));
            EXPECT_EQ(Doubles(block, "Weights"), (std::vector<double>{0.25, 0.75}));
        }
        if (c.associate) {
            const FbxBinaryRecord* associate = Child(block, "AssociateModel");
            ASSERT_NE(associate, nullptr);
            // AssociateModel is a plain container. It has no value of its own, and the only field
            // expected in its block is the matrix.
            EXPECT_TRUE(associate->values.empty());
            EXPECT_EQ(Fields(associate), (std::vector<std::string>{"Transform"}));
            // Relative to the link, as the cluster's own transform.
            EXPECT_EQ(MatrixOf(Doubles(associate, "Transform")).GetT()[1], 2.0);
        }
        if (c.parent) { EXPECT_EQ(MatrixOf(Doubles(block, "TransformParent")).GetT()[0], 8.0); }
        cluster->Destroy();
    }
}

// ---- Skins

TEST_F(DeformerObjectsTest, SkinFieldsDependOnTargetVersionAndType) {
    // Two rules meet here. The FBX201100 target gets neither type nor points, even for a blend
    // skin. From FBX201200 on, Indexes is written, SkinningType is added for the types other than
    // eRigid, and BlendWeights for eBlend alone. `typeName` is null where no SkinningType is
    // expected.
    struct Case {
        const char* version;
        FbxSkin::EType type;
        std::vector<std::string> fields;
        const char* typeName;
    } cases[] = {
        {"FBX201100", FbxSkin::eBlend, {"Version", "Link_DeformAcuracy"}, nullptr},
        {"FBX201200", FbxSkin::eLinear, {"Version", "Link_DeformAcuracy", "SkinningType", "Indexes"}, "Linear"},
        {"FBX201400", FbxSkin::eRigid, {"Version", "Link_DeformAcuracy", "Indexes"}, nullptr},
        {"FBX201400", FbxSkin::eDualQuaternion, {"Version", "Link_DeformAcuracy", "SkinningType", "Indexes"},
         "DualQuaternion"},
        {"FBX201400", FbxSkin::eBlend,
         {"Version", "Link_DeformAcuracy", "SkinningType", "Indexes", "BlendWeights"}, "Blend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.type));
        FbxSkin* skin = FbxSkin::Create(mScene, "skin");
        ASSERT_NE(skin, nullptr);
        skin->SetDeformAccuracy(35.5);
        skin->SetSkinningType(c.type);
        // Every case gets the same two points and weights, so a missing Indexes or BlendWeights
        // comes from the version or the type and not from a skin without data.
        skin->AddControlPointIndex(4, 0.5);
        skin->AddControlPointIndex(9, 1.0);
        const Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteSkin(skin)); }, kBinary, c.version);
        const FbxBinaryRecord* block = w.Find("Deformer");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Value(block, "Version").integer, 101);
        EXPECT_EQ(Fields(block), c.fields);
        EXPECT_EQ(Value(block, "Link_DeformAcuracy").real, 35.5);
        if (c.typeName) { EXPECT_EQ(Value(block, "SkinningType").Text(), c.typeName); }
        // The field list checked above already decides whether the array belongs here. The
        // condition only keeps Value from reporting a field that is rightly absent.
        if (Child(block, "Indexes")) { EXPECT_EQ(Ints(block, "Indexes"), (std::vector<int32_t>{4, 9})); }
        if (Child(block, "BlendWeights")) { EXPECT_EQ(Doubles(block, "BlendWeights"), (std::vector<double>{0.5, 1.0})); }
        skin->Destroy();
    }
}

// ---- Blend shapes, channels and vertex cache deformers

TEST_F(DeformerObjectsTest, ChannelWeightsNeverReadPastTheirStorage) {
    // Target shapes and full weights are counted separately. The test starts with two of each and
    // then shortens only the weights, so the writer has to go by the number of weights and not by
    // the number of shapes.
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "channel");
    FbxShape* first = FbxShape::Create(mScene, "first");
    FbxShape* second = FbxShape::Create(mScene, "second");
    ASSERT_TRUE(channel && first && second);
    ASSERT_TRUE(channel->AddTargetShape(first, 50.0));
    ASSERT_TRUE(channel->AddTargetShape(second, 100.0));
    channel->DeformPercent.Set(30.0);
    Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteBlendShapeChannel(channel)); });
    const FbxBinaryRecord* block = w.Find("Deformer");
    EXPECT_EQ(Fields(block), (std::vector<std::string>{"Version", "DeformPercent", "FullWeights"}));
    EXPECT_EQ(Value(block, "DeformPercent").real, 30.0);
    EXPECT_EQ(Doubles(block, "FullWeights"), (std::vector<double>{50.0, 100.0}));

    // Weights cut below the target count: only the stored ones are written.
    ASSERT_TRUE(channel->SetFullWeightCount(1));
    w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteBlendShapeChannel(channel)); });
    EXPECT_EQ(Doubles(w.Find("Deformer"), "FullWeights"), (std::vector<double>{50.0}));
    // With no weights left the field is dropped altogether; an empty array is not written.
    ASSERT_TRUE(channel->SetFullWeightCount(0));
    w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteBlendShapeChannel(channel)); });
    EXPECT_EQ(Fields(w.Find("Deformer")), (std::vector<std::string>{"Version", "DeformPercent"}));
}

TEST_F(DeformerObjectsTest, BlendShapeAndVertexCacheDeformerHoldOnlyTheirVersion) {
    FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
    FbxVertexCacheDeformer* cache = FbxVertexCacheDeformer::Create(mScene, "cache");
    ASSERT_TRUE(blendShape && cache);
    // Both objects go into one file under the same record name. The index in the table below is
    // the order of these two calls.
    const Written w = Write([&](FbxWriter7Impl& d) {
        EXPECT_TRUE(d.WriteBlendShape(blendShape));
        EXPECT_TRUE(d.WriteVertexCacheDeformer(cache));
    });
    const struct {
        int index;
        const char* subclass;
    } kinds[] = {{0, "BlendShape"}, {1, "VertexCacheDeformer"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.subclass);
        const FbxBinaryRecord* block = w.Find("Deformer", kind.index);
        ASSERT_NE(block, nullptr);
        // The third header value carries the subclass, the only thing that tells the two blocks
        // apart. The size is asserted first because indexing past the end would be undefined.
        ASSERT_GE(block->values.size(), 3u);
        EXPECT_EQ(block->values[2].Text(), kind.subclass);
        EXPECT_EQ(Fields(block), (std::vector<std::string>{"Version"}));
        EXPECT_EQ(Value(block, "Version").integer, 100);
    }
}

// ---- Weighted maps

TEST_F(DeformerObjectsTest, WeightedMapWritesOnlyRowsWithEntries) {
    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::Create(mScene, "map");
    FbxGeometryWeightedMap* bare = FbxGeometryWeightedMap::Create(mScene, "bare");
    ASSERT_TRUE(map && bare);
    // Three sources by two destinations, with entries in rows 0 and 2. Row 1 stays empty, so
    // exactly two IndexMapping fields are expected although SourceCount is 3.
    FbxSparseMatrix values(3, 2);
    ASSERT_GE(values.AddValue(0, 1, 0.5), 0);
    ASSERT_GE(values.AddValue(2, 0, 0.25), 0);
    ASSERT_GE(values.AddValue(2, 1, 0.75), 0);
    ASSERT_TRUE(map->SetValues(&values));
    // Weighted maps do not depend on their save flag.
    map->SetObjectFlags(FbxObject::kSavable, false);

    const Written w = Write([&](FbxWriter7Impl& d) { d.WriteGeometryWeightedMaps(mScene); });
    ASSERT_EQ(w.Count("GeometryWeightedMap"), 2);
    const FbxBinaryRecord* block = w.Find("GeometryWeightedMap", 0);
    EXPECT_EQ(Fields(block), (std::vector<std::string>{"Version", "SourceCount", "DestinationCount", "IndexMapping",
                                                       "IndexMapping"}));
    EXPECT_EQ(Value(block, "Version").integer, 100);
    EXPECT_EQ(Value(block, "SourceCount").integer, 3);
    EXPECT_EQ(Value(block, "DestinationCount").integer, 2);
    // Both rows share one field name and Find would only reach the first, so they are taken by
    // position. Positions 3 and 4 follow Version, SourceCount and DestinationCount.
    const std::string rows[] = {testing::DumpRecords({block->children[3]}),
                                testing::DumpRecords({block->children[4]})};
    // A row reads: source index, number of entries, then pairs of destination index and weight.
    // Row 0 has one entry, destination 1 at 0.5. Row 2 has two, destination 0 at 0.25 and
    // destination 1 at 0.75.
    EXPECT_EQ(rows[0], "IndexMapping: I0 I1 I1 D0.5\n");
    EXPECT_EQ(rows[1], "IndexMapping: I2 I2 I0 D0.25 I1 D0.75\n");

    const FbxBinaryRecord* empty = w.Find("GeometryWeightedMap", 1);
    // A map that was never given a matrix is still written, with both counts at 0 and no rows.
    EXPECT_EQ(Fields(empty), (std::vector<std::string>{"Version", "SourceCount", "DestinationCount"}));
    EXPECT_EQ(Value(empty, "SourceCount").integer, 0);
    EXPECT_EQ(Value(empty, "DestinationCount").integer, 0);

    // A null scene counts as nothing to write and must not raise an error.
    EXPECT_TRUE(Write([&](FbxWriter7Impl& d) { d.WriteGeometryWeightedMaps(nullptr); }).ok);
    // A cancel seen before stops the loop.
    const Written cancelled = Write([&](FbxWriter7Impl& d) {
        d.mCancelled = true;
        d.WriteGeometryWeightedMaps(mScene);
    });
    EXPECT_EQ(cancelled.Count("GeometryWeightedMap"), 0);
}

// ---- Poses

TEST_F(DeformerObjectsTest, PoseEntriesCarryLocalOnlyInRestPoses) {
    FbxNode* hip = Node("hip");
    FbxMatrix matrix;
    // Fills the matrix with 0 to 15 row by row. All values differ, so a transposed or shifted
    // matrix cannot pass: element (1, 0) is 4 while (0, 1) is 1.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix.mData[r].mData[c] = r * 4 + c;
    for (bool bind : {true, false}) {
        SCOPED_TRACE(bind ? "bind" : "rest");
        FbxPose* pose = FbxPose::Create(mScene, "pose");
        ASSERT_NE(pose, nullptr);
        pose->SetIsBindPose(bind);
        ASSERT_EQ(pose->Add(mScene->GetRootNode(), FbxMatrix()), 0);
        // The last argument marks the entry's matrix as local. The root entry above leaves it out,
        // so the rest pose has to show 0 for the root and 1 for this node.
        ASSERT_EQ(pose->Add(hip, matrix, true), 1);
        int64_t hipId = 0;
        const Written w = Write([&](FbxWriter7Impl& d) {
            EXPECT_TRUE(d.WritePose(pose));
            // Ids belong to the writer, which is gone when Write returns, so the id is fetched
            // inside the body. It must equal the one WritePose put in the entry.
            hipId = d.GetObjectId(hip);
        });
        const FbxBinaryRecord* block = w.Find("Pose");
        ASSERT_NE(block, nullptr);
        ASSERT_GE(block->values.size(), 3u);
        EXPECT_EQ(block->values[2].Text(), bind ? "BindPose" : "RestPose");
        EXPECT_EQ(Fields(block), (std::vector<std::string>{"Type", "Version", "NbPoseNodes", "PoseNode", "PoseNode"}));
        EXPECT_EQ(Value(block, "Type").Text(), bind ? "BindPose" : "RestPose");
        EXPECT_EQ(Value(block, "Version").integer, 100);
        EXPECT_EQ(Value(block, "NbPoseNodes").integer, 2);
        const std::vector<std::string> entry =
            bind ? std::vector<std::string>{"Node", "Matrix"} : std::vector<std::string>{"Node", "Matrix", "Local"};
        // The entries are taken from the end because `children` also holds a Properties70 block
        // when there is one, which would shift positions counted from the front.
        const FbxBinaryRecord* root = &block->children[block->children.size() - 2];
        const FbxBinaryRecord* second = &block->children.back();
        EXPECT_EQ(Fields(root), entry);
        EXPECT_EQ(Fields(second), entry);
        // The scene's root node is written under id 0.
        EXPECT_EQ(Value(root, "Node").type, 'L');
        EXPECT_EQ(Value(root, "Node").integer, 0);
        EXPECT_EQ(Value(second, "Node").integer, hipId);
        EXPECT_NE(hipId, 0);
        std::vector<double> expected;
        for (int i = 0; i < 16; ++i) expected.push_back(i);
        EXPECT_EQ(Doubles(second, "Matrix"), expected);
        if (!bind) {
            EXPECT_EQ(Value(root, "Local").integer, 0);
            EXPECT_EQ(Value(second, "Local").integer, 1);
        }
        pose->Destroy();
    }
    // A pose whose header cannot be written (a reference of a pose without
    // a reference name) leaves nothing behind.
    FbxPose* original = FbxPose::Create(mScene, "original");
    ASSERT_NE(original, nullptr);
    // Cloning this way yields a pose that refers to `original`, which the assertion after next
    // confirms before the test relies on it.
    FbxPose* reference = FbxCast<FbxPose>(original->Clone(1, mScene));
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->GetReferencedObject(), original);
    const Written refused = Write([&](FbxWriter7Impl& d) { EXPECT_FALSE(d.WritePose(reference)); });
    EXPECT_EQ(refused.Count("Pose"), 0);
    // The reference is destroyed before the pose it refers to.
    reference->Destroy();
    original->Destroy();

    FbxPose* empty = FbxPose::Create(mScene, "empty");
    const Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WritePose(empty)); });
    // A pose without nodes is a valid object: the count is written as 0 and no PoseNode follows.
    EXPECT_EQ(Fields(w.Find("Pose")), (std::vector<std::string>{"Type", "Version", "NbPoseNodes"}));
    EXPECT_EQ(Value(w.Find("Pose"), "NbPoseNodes").integer, 0);
}

// ---- Character poses

class CharacterPoseTest : public DeformerObjectsTest {
protected:
    void SetUp() override {
        DeformerObjectsTest::SetUp();
        mPose = FbxCharacterPose::Create(mScene, "stance");
        ASSERT_NE(mPose, nullptr);
    }

    /// A node of the pose scene under `parent` (the pose's root node by default).
    FbxNode* PoseNode(const char* name, FbxNode* parent = nullptr) {
        // The node is created in the pose's own scene, not in mScene. That separation is why such
        // nodes are absent from the saved scene's objects.
        FbxNode* node = FbxNode::Create(mPose->GetPoseScene(), name);
        EXPECT_NE(node, nullptr);
        if (node) { EXPECT_TRUE((parent ? parent : mPose->GetRootNode())->AddChild(node)); }
        return node;
    }

    // Created in mScene, where WriteCharacterPoses finds it. One test destroys it midway, so the
    // pointer must not be used after that.
    FbxCharacterPose* mPose = nullptr;
};

TEST_F(CharacterPoseTest, PoseSceneListsItsNodesThenTheCharacter) {
    // The tree is Hips with the children Spine and Leg, and Chest below Spine. The shape is chosen
    // to tell the walks apart: depth first gives Hips, Spine, Chest, Leg, while level by level
    // would put Leg before Chest.
    FbxNode* hips = PoseNode("Hips");
    FbxNode* spine = PoseNode("Spine", hips);
    FbxNode* chest = PoseNode("Chest", spine);
    FbxNode* leg = PoseNode("Leg", hips);
    ASSERT_TRUE(hips && spine && chest && leg);
    hips->LclTranslation.Set(FbxDouble3{{0.0, 90.0, 0.0}});
    FbxCharacterLink link;
    // Slot 0 is the element that appears as "Hips" in the BASE group, checked at the end of the
    // test.
    link.mNode = hips;
    ASSERT_TRUE(mPose->GetCharacter()->SetCharacterLink(0, link));

    bool written = false;
    const Written w = Write([&](FbxWriter7Impl& d) { written = d.WriteCharacterPoses(mScene); });
    EXPECT_TRUE(written);
    const FbxBinaryRecord* block = w.Find("Pose");
    ASSERT_NE(block, nullptr);
    ASSERT_GE(block->values.size(), 3u);
    EXPECT_EQ(block->values[2].Text(), "CharacterPose");
    EXPECT_EQ(Fields(block), (std::vector<std::string>{"PoseScene"}));
    const FbxBinaryRecord* poseScene = Child(block, "PoseScene");
    const std::vector<std::string> fields = Fields(poseScene);
    ASSERT_GE(fields.size(), 4u);
    ASSERT_GE(fields.size(), 6u);
    // Only the first six fields are compared. The rest of the character block follows them, and
    // its groups are checked in the character tests.
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 6),
              (std::vector<std::string>{"NbPoseNodes", "PoseNode", "PoseNode", "PoseNode", "PoseNode",
                                        "CHARACTERIZE"}));
    // Four and not five: the pose scene's root node is neither counted nor listed, and appears
    // only as the parent of Hips.
    EXPECT_EQ(Value(poseScene, "NbPoseNodes").integer, 4);
    // Depth first, children in their order.
    std::vector<std::string> order;
    for (size_t i = 1; i <= 4; ++i) order.push_back(Value(&poseScene->children[i], "Node").Text() + "<" +
                                                     Value(&poseScene->children[i], "Parent").Text());
    EXPECT_EQ(order, (std::vector<std::string>{std::string("Hips<") + mPose->GetRootNode()->GetName(), "Spine<Hips",
                                               "Chest<Spine", "Leg<Hips"}));
    const FbxBinaryRecord* first = &poseScene->children[1];
    const FbxBinaryRecord* second = &poseScene->children[2];
    EXPECT_EQ(Value(first, "Node").Text(), "Hips");
    EXPECT_EQ(Value(first, "Parent").Text(), mPose->GetRootNode()->GetName());
    EXPECT_EQ(Value(second, "Node").Text(), "Spine");
    EXPECT_EQ(Value(second, "Parent").Text(), "Hips");
    // Each pose node carries its local transform as three property entries.
    EXPECT_EQ(Fields(first), (std::vector<std::string>{"Node", "Parent", "P", "P", "P"}));
    // Confirms that nothing else is in the entry, so that positions 2 to 4 used next are the
    // translation, rotation and scaling in that order.
    ASSERT_EQ(first->children.size(), 5u);
    EXPECT_EQ(testing::DumpRecords({first->children[2]}), "P: S\"Lcl Translation\" S\"Lcl Translation\" S\"\" S\"A\" D0 D90 D0\n");
    EXPECT_EQ(first->children[3].values[0].Text(), "Lcl Rotation");
    EXPECT_EQ(first->children[4].values[0].Text(), "Lcl Scaling");
    // Node names, not ids: the pose scene is not part of the file's objects.
    EXPECT_EQ(Value(first, "Node").type, 'S');
    // The link to the pose scene's node is written in the character block.
    const FbxBinaryRecord* base = Child(poseScene, "BASE");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Fields(base), (std::vector<std::string>{"LINK"}));
    // The LINK value is the name of the character element, not of the linked node. Here the two
    // happen to be equal; with a node "hips" in the Spine slot the value is "Spine".
    EXPECT_EQ(Value(base, "LINK").Text(), "Hips");
}

TEST_F(CharacterPoseTest, PoseSceneEdgeCases) {
    // Only the root node: no pose nodes, the character block all the same.
    Written w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteCharacterPoses(mScene)); });
    std::vector<std::string> fields = Fields(Child(w.Find("Pose"), "PoseScene"));
    // Guards the access to the first field. With no nodes below the root, even the NbPoseNodes
    // count is left out, so the character's first field leads.
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0], "CHARACTERIZE");

    // Without its character the pose scene stays an empty block.
    mPose->GetCharacter()->Destroy();
    ASSERT_EQ(mPose->GetCharacter(), nullptr);
    w = Write([&](FbxWriter7Impl& d) { EXPECT_TRUE(d.WriteCharacterPoses(mScene)); });
    const FbxBinaryRecord* poseScene = Child(w.Find("Pose"), "PoseScene");
    ASSERT_NE(poseScene, nullptr);
    // hasBlock separates a field with an empty block from a field with no block at all; in both
    // cases `children` is empty.
    EXPECT_TRUE(poseScene->hasBlock);
    EXPECT_TRUE(poseScene->children.empty());
    EXPECT_TRUE(w.ok);

    // A scene without character poses writes none and says so.
    mPose->Destroy();
    // Starts as true so that a false result can only have come from the call.
    bool written = true;
    w = Write([&](FbxWriter7Impl& d) { written = d.WriteCharacterPoses(mScene); });
    EXPECT_FALSE(written);
    EXPECT_EQ(w.Count("Pose"), 0);
    w = Write([&](FbxWriter7Impl& d) { EXPECT_FALSE(d.WriteCharacterPoses(nullptr)); });
    EXPECT_EQ(w.Count("Pose"), 0);
}

TEST_F(CharacterPoseTest, OlderFilesNestThePoseSceneInTheOlderLayout) {
    // The switches that the older layout may change while it writes the pose scene. Each must hold
    // the user's choice again afterwards, or the rest of the save would run with other options.
    const char* options[] = {"Export|AdvOptGrp|Fbx|Model",     "Export|AdvOptGrp|Fbx|Material",
                             "Export|AdvOptGrp|Fbx|Texture",   "Export|AdvOptGrp|Fbx|Shape",
                             "Export|AdvOptGrp|Fbx|Gobo",      "Export|AdvOptGrp|Fbx|Pivot",
                             "Export|AdvOptGrp|Fbx|Animation", "Export|AdvOptGrp|Fbx|Global_Settings",
                             "Export|AdvOptGrp|Fbx|EMBEDDED"};
    // Alternate values, so that a restore to one fixed value shows.
    bool values[9];
    for (int i = 0; i < 9; ++i) {
        values[i] = i % 2 == 0;
        ASSERT_TRUE(mSettings->SetBoolProp(options[i], values[i])) << options[i];
    }
    // Starts as true, so the false expected below must really have been read from the file object.
    bool legacyAfter = true;
    const Written w = Write(
        [&](FbxWriter7Impl& d) {
            EXPECT_TRUE(d.WriteCharacterPoses(mScene));
            // Read inside the body because the file object lives no longer than its writer. The
            // flag must be off again, otherwise objects written later would also come out in the
            // older layout.
            legacyAfter = d.mFieldFile->GetLegacyLayoutFlag();
        },
        kBinary, "FBX201200");
    EXPECT_TRUE(w.ok) << w.status;
    EXPECT_FALSE(legacyAfter);
    // The pose scene in the older layout: its character and the constraint
    // that lists it, no summary.
    const std::vector<std::string> fields = Fields(Child(w.Find("Pose"), "PoseScene"));
    EXPECT_NE(std::find(fields.begin(), fields.end(), "CHARACTER"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "Constraints"), fields.end());
    EXPECT_EQ(std::find(fields.begin(), fields.end(), "Summary"), fields.end());
    // The opposite value is passed as the default, so an option that had vanished would return the
    // wrong answer and be caught as well.
    for (int i = 0; i < 9; ++i) { EXPECT_EQ(mSettings->GetBoolProp(options[i], !values[i]), values[i]) << options[i]; }
}

TEST_F(CharacterPoseTest, MemoryRunningOutFailsTheSaveAndRestoresTheOptions) {
    FbxNode* hips = PoseNode("Hips");
    ASSERT_TRUE(hips && PoseNode("Spine", hips));
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", true));
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true));
    // This option is read and not set, so the test also covers a switch left at whatever the
    // settings held.
    const bool shape = mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Shape", false);
    // One version for each path: FBX201200 takes the older nested layout and FBX201400 the current
    // one, and their allocations differ.
    for (const char* version : {"FBX201200", "FBX201400"}) {
        for (long n = 1;; ++n) {  // fail the n-th allocation until the poses no longer meet one
            bool injected = false;
            const Written w = Write(
                [&](FbxWriter7Impl& d) {
                    // The allocator lives only inside the body. Framing the file, closing it and
                    // parsing it run with normal memory, so an injected failure belongs to
                    // WriteCharacterPoses. `injected` is copied out before the allocator goes
                    // away.
                    testing::CountingAllocator allocator;
                    allocator.FailAt(n);
                    (void)d.WriteCharacterPoses(mScene);  // false when the pose itself was not found
                    injected = allocator.Injected();
                },
                kBinary, version);
            SCOPED_TRACE(std::string(version) + " " + std::to_string(n));
            // Whatever failed, the save says so (the message itself may be
            // what memory refused), and the switches are back.
            if (injected) {
                EXPECT_FALSE(w.ok);
                EXPECT_TRUE(w.status.empty() || w.status == "Out of memory" || w.status == "Out of disk space")
                    << w.status;
            } else {
                EXPECT_TRUE(w.ok) << w.status;
                EXPECT_EQ(w.Count("Pose"), 1);
            }
            EXPECT_TRUE(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", false));
            EXPECT_TRUE(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false));
            EXPECT_EQ(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Shape", !shape), shape);
            // A round without an injected failure means the write made fewer than n allocations.
            // Each one has then been failed once, and the successful result was checked just
            // above.
            if (!injected) break;
            // Upper bound that ends the loop if the write kept reaching an n-th allocation for
            // ever.
            ASSERT_LT(n, 10000);
        }
    }
}

// ---- Constraints and characters

class CharacterObjectsTest : public DeformerObjectsTest {
protected:
    void SetUp() override {
        DeformerObjectsTest::SetUp();
        mCharacter = FbxCharacter::Create(mScene, "rig");
        ASSERT_NE(mCharacter, nullptr);
    }
    // Characters are written by the same call as the other constraints, under the record name
    // Constraint, so both kinds are tested through this helper. It writes the binary form in the
    // default version.
    Written WriteConstraints() {
        return Write([&](FbxWriter7Impl& d) { d.WriteConstraints(mScene); });
    }
    static int IdOf(const char* name) {
        // Turns an element name into the slot number SetCharacterLink takes, by way of its group
        // and its place in that group. Tests use names so they need not rely on particular
        // numbers.
        int group = 0, index = 0;
        EXPECT_TRUE(FbxCharacter::FindCharacterGroupIndexByName(name, false, group, index)) << name;
        return FbxCharacter::GetCharacterGroupElementByIndex(group, index);
    }
    FbxCharacter* mCharacter = nullptr;
};

TEST_F(CharacterObjectsTest, CharacterBlocksComeInTheirFixedOrder) {
    // The character has no links at all, so the list below is what each character gets: the header
    // fields first, then one block per group whether or not it has members.
    const Written w = WriteConstraints();
    const FbxBinaryRecord* block = w.Find("Constraint");
    ASSERT_NE(block, nullptr);
    ASSERT_GE(block->values.size(), 3u);
    EXPECT_EQ(block->values[1].Text(), "Constraint::rig");
    EXPECT_EQ(block->values[2].Text(), "Character");
    EXPECT_EQ(Fields(block), (std::vector<std::string>{"Type", "MultiLayer", "Version", "CHARACTERIZE", "LOCK_XFORM",
                                                       "LOCK_PICK", "REFERENCE", "LEFT_FLOOR", "RIGHT_FLOOR",
                                                       "LEFT_HANDFLOOR", "RIGHT_HANDFLOOR", "BASE", "AUXILIARY",
                                                       "SPINE", "NECK", "ROLL", "SPECIAL", "LEFTHAND", "RIGHTHAND",
                                                       "LEFTFOOT", "RIGHTFOOT", "PROPS"}));
    EXPECT_EQ(Value(block, "Type").Text(), "Character");
    EXPECT_EQ(Value(block, "MultiLayer").integer, 0);
    EXPECT_EQ(Value(block, "Version").integer, 460);
    EXPECT_EQ(Value(block, "CHARACTERIZE").integer, 1);
    EXPECT_EQ(Value(block, "LOCK_XFORM").integer, 0);
    EXPECT_EQ(Value(block, "LOCK_PICK").integer, 0);
    // Unset links still give their blocks, empty.
    const FbxBinaryRecord* reference = Child(block, "REFERENCE");
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->hasBlock);
    EXPECT_TRUE(reference->values.empty());
    EXPECT_TRUE(reference->children.empty());

    // The ASCII form passes the checker (braces balance) and keeps the
    // empty blocks.
    const Written ascii = Write([&](FbxWriter7Impl& d) { d.WriteConstraints(mScene); }, kAscii);
    // Matches the exact text: the opening brace on the field's line and the closing brace alone on
    // the next, directly followed by the next group.
    EXPECT_NE(ascii.Text().find("\tREFERENCE:  {\n\t}\n\tLEFT_FLOOR:  {\n"), std::string::npos) << ascii.Text();

    // A character of an older version carries no version.
    mCharacter->SetVersion(0);
    const Written older = WriteConstraints();
    const std::vector<std::string> fields = Fields(older.Find("Constraint"));
    ASSERT_GE(fields.size(), 3u);
    // Position 2, after Type and MultiLayer, is where Version stood; with version 0 the next field
    // moves up.
    EXPECT_EQ(fields[2], "CHARACTERIZE");
}

TEST_F(CharacterObjectsTest, LinksAreWrittenWhenPresentOrNamed) {
    // A second scene supplies a node that exists but does not belong to the scene being saved.
    FbxScene* other = FbxScene::Create(mManager, "Other");
    ASSERT_NE(other, nullptr);
    FbxNode* hips = Node("hips");
    FbxNode* elsewhere = FbxNode::Create(other, "elsewhere");
    ASSERT_TRUE(hips && elsewhere);
    // A link is written when its node is in the saved scene or when it has a template name; either
    // is enough. Only the node from elsewhere without a name is dropped.
    struct Case {
        const char* name;
        FbxNode* node;
        const char* templateName;
        bool written;
    } cases[] = {
        {"node in the scene", hips, "", true},
        {"node elsewhere with a template name", elsewhere, "tpl", true},
        {"node elsewhere without a name", elsewhere, "", false},
        {"template name only", nullptr, "tpl", true},
    };
    const int spineId = IdOf("Spine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxCharacterLink link;
        link.mNode = c.node;
        link.mName = c.templateName;
        // Every component differs, so mixed-up axes would show. The scale offset is left at its
        // default, which is why SOFFSETZ is expected as 1.
        link.mOffsetT = FbxVector4(1, 2, 3, 1);
        link.mParentROffset = FbxVector4(7, 8, 9, 1);
        ASSERT_TRUE(mCharacter->SetCharacterLink(static_cast<unsigned int>(spineId), link));
        const Written w = WriteConstraints();
        // "Spine" belongs to the base group.
        const FbxBinaryRecord* spine = Child(w.Find("Constraint"), "BASE");
        ASSERT_NE(spine, nullptr);
        if (!c.written) {
            // Leaving out the link does not leave out its group: BASE is still there, only empty.
            EXPECT_TRUE(spine->children.empty());
            continue;
        }
        ASSERT_EQ(Fields(spine), (std::vector<std::string>{"LINK"}));
        const FbxBinaryRecord* entry = &spine->children[0];
        EXPECT_EQ(entry->values[0].Text(), "Spine");
        // These twelve offsets are expected in each written link, in this order. The entry holds
        // no field for the node itself.
        std::vector<std::string> fields = {"TOFFSETX",       "TOFFSETY",       "TOFFSETZ",      "ROFFSETX",
                                           "ROFFSETY",       "ROFFSETZ",       "SOFFSETX",      "SOFFSETY",
                                           "SOFFSETZ",       "PARENTROFFSETX", "PARENTROFFSETY", "PARENTROFFSETZ"};
        // A template name adds NAME in front of the offsets; without one the field is absent.
        if (*c.templateName) fields.insert(fields.begin(), "NAME");
        EXPECT_EQ(Fields(entry), fields);
        if (*c.templateName) { EXPECT_EQ(Value(entry, "NAME").Text(), c.templateName); }
        EXPECT_EQ(Value(entry, "TOFFSETY").real, 2.0);
        EXPECT_EQ(Value(entry, "SOFFSETZ").real, 1.0);
        EXPECT_EQ(Value(entry, "PARENTROFFSETZ").real, 9.0);
    }
}

TEST_F(CharacterObjectsTest, RotationSpaceAndOffsetProperties) {
    FbxNode* hips = Node("hips");
    FbxCharacterLink link;
    link.mNode = hips;
    link.mHasRotationSpace = true;
    link.mPreRotation = FbxVector4(10, 20, 30, 1);
    link.mPostRotation = FbxVector4(-1, -2, -3, 1);
    link.mRotationOrder = 4;
    link.mAxisLength = 2.5;
    // One flag is set on the minimum side and one on the maximum side, on different axes. In the
    // dump below only YMINENABLE and XMAXENABLE may be 1, so swapped sides or axes would be
    // noticed.
    link.mRotationLimits.SetMinYActive(true);
    link.mRotationLimits.SetMaxXActive(true);
    const int hipsId = IdOf("Hips");
    ASSERT_TRUE(mCharacter->SetCharacterLink(static_cast<unsigned int>(hipsId), link));
    // An offset property stands in for the record's value, and the record
    // keeps it after the write.
    FbxProperty offset = FbxProperty::Create(mCharacter->GetRootProperty(), FbxDataTypeVector, "HipsOffsetT");
    ASSERT_TRUE(offset.IsValid());
    offset.Set(FbxDouble3{{4.0, 5.0, 6.0}});
    // Set on the character's own record, after SetCharacterLink has stored the link.
    mCharacter->GetCharacterLinkRecord(static_cast<unsigned int>(hipsId))->mPropertyOffsetT = offset;

    Written w = WriteConstraints();
    const FbxBinaryRecord* entry = Child(Child(w.Find("Constraint"), "BASE"), "LINK");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Value(entry, "TOFFSETX").real, 4.0);
    EXPECT_EQ(Value(entry, "TOFFSETZ").real, 6.0);
    // The record started without an offset of its own, so 5 here shows that the write copied the
    // property's value into mOffsetT.
    EXPECT_EQ(mCharacter->GetCharacterLinkRecord(static_cast<unsigned int>(hipsId))->mOffsetT[1], 5.0);
    const FbxBinaryRecord* space = Child(entry, "ROTATIONSPACE");
    ASSERT_NE(space, nullptr);
    // The whole block is compared as text to fix the order of its fields. Only x, y and z of each
    // vector are written; the w of 1 given above is dropped. MIN and MAX are 0 because no limit
    // values were set, only flags.
    EXPECT_EQ(testing::DumpRecords(space->children),
              "PRE: D10 D20 D30\n"
              "POST: D-1 D-2 D-3\n"
              "AXISLEN: D2.5\n"
              "ORDER: I4\n"
              "XMINENABLE: I0\n"
              "YMINENABLE: I1\n"
              "ZMINENABLE: I0\n"
              "XMAXENABLE: I1\n"
              "YMAXENABLE: I0\n"
              "ZMAXENABLE: I0\n"
              "MIN: D0 D0 D0\n"
              "MAX: D0 D0 D0\n");

    // Only the flag is cleared; the rotations and limits stay in the link. The block has to depend
    // on the flag and not on values that differ from their defaults.
    link.mHasRotationSpace = false;
    ASSERT_TRUE(mCharacter->SetCharacterLink(static_cast<unsigned int>(hipsId), link));
    w = WriteConstraints();
    entry = Child(Child(w.Find("Constraint"), "BASE"), "LINK");
    EXPECT_EQ(Child(entry, "ROTATIONSPACE"), nullptr);
}

TEST_F(CharacterObjectsTest, OptionsChooseCharactersAndOtherConstraints) {
    FbxConstraintAim* aim = FbxConstraintAim::Create(mScene, "aim");
    ASSERT_NE(aim, nullptr);
    // The two options act independently: each removes its own kind of constraint and leaves the
    // other in place.
    struct Case {
        bool character;
        bool constraint;
        std::vector<std::string> subclasses;
    } cases[] = {
        {true, true, {"Character", "Aim"}},
        {false, true, {"Aim"}},
        {true, false, {"Character"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.character) + std::to_string(c.constraint));
        ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Character", c.character));
        ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", c.constraint));
        const Written w = WriteConstraints();
        std::vector<std::string> subclasses;
        for (int i = 0; i < w.Count("Constraint"); ++i) subclasses.push_back(w.Find("Constraint", i)->values[2].Text());
        EXPECT_EQ(subclasses, c.subclasses);
    }
    // Other constraints carry their type and properties only.
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Character", false));
    ASSERT_TRUE(mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", true));
    const Written w = WriteConstraints();
    const FbxBinaryRecord* block = w.Find("Constraint");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Fields(block), (std::vector<std::string>{"Type", "MultiLayer"}));
    EXPECT_EQ(Value(block, "Type").Text(), "Aim");
}

TEST_F(CharacterObjectsTest, MemoryRunningOutFailsTheSave) {
    FbxNode* hips = Node("hips");
    FbxCharacterLink link;
    link.mNode = hips;
    // Makes the link write its rotation space too, so that allocations made for that block are
    // among those failed.
    link.mHasRotationSpace = true;
    ASSERT_TRUE(mCharacter->SetCharacterLink(static_cast<unsigned int>(IdOf("Hips")), link));
    ASSERT_NE(FbxConstraintAim::Create(mScene, "aim"), nullptr);
    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::Create(mScene, "map");
    FbxSparseMatrix values(2, 2);
    // One entry is enough for the map to write a row as well as its counts.
    ASSERT_TRUE(map && values.AddValue(1, 1, 0.5) >= 0 && map->SetValues(&values));
    for (long n = 1;; ++n) {  // fail the n-th allocation until the walks no longer meet one
        bool injected = false;
        const Written w = Write([&](FbxWriter7Impl& d) {
            testing::CountingAllocator allocator;
            allocator.FailAt(n);
            // Both walks run after a single FailAt, so the count n goes on from the first into the
            // second and failures in either are covered.
            d.WriteConstraints(mScene);
            d.WriteGeometryWeightedMaps(mScene);
            injected = allocator.Injected();
        });
        SCOPED_TRACE(n);
        // Holds in both directions: a failed allocation must reach the exporter's status, and a
        // run without one must report no error.
        EXPECT_EQ(w.ok, !injected) << w.status;
        if (!injected) {
            // The two records are the character from SetUp and the aim constraint.
            EXPECT_EQ(w.Count("Constraint"), 2);
            EXPECT_EQ(w.Count("GeometryWeightedMap"), 1);
            break;
        }
        ASSERT_LT(n, 10000);
    }
}

// ---- The whole save

TEST_F(DeformerObjectsTest, SaveWritesPosesAndCharactersInTheirPlaces) {
    FbxNode* hips = Node("hips");
    FbxPose* pose = FbxPose::Create(mScene, "bind");
    FbxCharacter* character = FbxCharacter::Create(mScene, "rig");
    FbxCharacterPose* characterPose = FbxCharacterPose::Create(mScene, "stance");
    ASSERT_TRUE(hips && pose && character && characterPose);
    pose->SetIsBindPose(true);
    ASSERT_EQ(pose->Add(hips, FbxMatrix()), 0);
    const char* const embedded = "Export|AdvOptGrp|Fbx|EMBEDDED";
    // Switched on before the saves, because the older layout of the pose scene may change it; it
    // is checked again after each version.
    ASSERT_TRUE(mSettings->SetBoolProp(embedded, true));

    struct Case {
        const char* version;
        bool saved;
    } cases[] = {{"FBX201400", true}, {"FBX201300", true}, {"FBX201200", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        testing::ScopedFixedClock clock;
        testing::FailingStream stream;
        // Goes through the exporter's public calls instead of Write, so the order of objects and
        // the definitions come from the real save. The exporter is initialized again for each
        // version.
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, kBinary, mSettings));
        ASSERT_TRUE(mExporter->SetFileExportVersion(FbxString(c.version)));
        const bool saved = mExporter->Export(mScene);
        EXPECT_EQ(saved, c.saved) << mExporter->GetStatus().GetErrorString();
        // Below 7300 the pose scene is written in the older layout; the
        // switches are as before either way.
        EXPECT_TRUE(mSettings->GetBoolProp(embedded, false));
        testing::FbxBinaryFile file;
        std::string error;
        ASSERT_TRUE(testing::ReadFbxBinary(stream.Bytes(), file, error)) << error;
        ASSERT_FALSE(file.sections.empty());
        // In a whole save the objects are nested in an Objects record, whereas Write puts them
        // directly into the section. For that reason Written::Find is not used here.
        const FbxBinaryRecord* objects = file.sections.back().Find("Objects");
        ASSERT_NE(objects, nullptr);
        std::vector<std::string> mine;
        for (const FbxBinaryRecord& object : objects->children)
            if ((object.name == "Pose" || object.name == "Constraint") && object.values.size() >= 3)
                mine.push_back(object.name + " " + object.values[2].Text());
        // The character that belongs to the pose scene must not appear here: one Constraint
        // Character is expected, the rig, although the scene also holds a character pose.
        EXPECT_EQ(mine, (std::vector<std::string>{"Pose BindPose", "Pose CharacterPose", "Constraint Character"}));
        // Characters are counted under a type name of their own.
        std::vector<std::string> counts;
        const FbxBinaryRecord* definitions = file.sections.back().Find("Definitions");
        ASSERT_NE(definitions, nullptr);
        for (const FbxBinaryRecord& type : definitions->children)
            if (type.name == "ObjectType" && !type.values.empty() && type.Find("Count"))
                counts.push_back(type.values[0].Text() + " " + std::to_string(type.Find("Count")->values[0].integer));
        // Pose 2 is the bind pose plus the character pose. The counts are searched for and not
        // compared as a whole, since other object types are listed as well.
        EXPECT_NE(std::find(counts.begin(), counts.end(), "Pose 2"), counts.end()) << ::testing::PrintToString(counts);
        EXPECT_NE(std::find(counts.begin(), counts.end(), "Character 1"), counts.end())
            << ::testing::PrintToString(counts);
    }
}

// ---- A linear skin with two clusters and its bind pose, byte for byte

class SkinGoldenTest : public DeformerObjectsTest {
protected:
};

TEST_F(SkinGoldenTest, LinearSkinWithTwoClustersAndABindPose) {
    FbxNode* body = Node("body");
    FbxMesh* mesh = FbxMesh::Create(mScene, "bodyMesh");
    FbxNode* upper = Node("upper");
    FbxNode* lower = Node("lower", upper);
    ASSERT_TRUE(body && mesh && upper && lower);
    (void)body->SetNodeAttribute(mesh);  // a first attribute replaces nothing
    // Puts lower 2 units above its parent upper. The cluster link matrices and the pose entries
    // below use the same heights, 0 and 2.
    lower->LclTranslation.Set(FbxDouble3{{0.0, 2.0, 0.0}});

    FbxSkin* skin = FbxSkin::Create(mScene, "bodySkin");
    ASSERT_NE(skin, nullptr);
    skin->SetSkinningType(FbxSkin::eLinear);
    FbxCluster* clusters[2] = {FbxCluster::Create(mScene, "upperCluster"), FbxCluster::Create(mScene, "lowerCluster")};
    FbxNode* links[2] = {upper, lower};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(clusters[i], nullptr);
        clusters[i]->SetLink(links[i]);
        clusters[i]->SetLinkMode(FbxCluster::eNormalize);
        // Point 0 belongs fully to upper and point 1 fully to lower. Point 2 is shared, 0.5 from
        // each cluster, so the weights of every point add up to 1.
        clusters[i]->AddControlPointIndex(i, 1.0);
        clusters[i]->AddControlPointIndex(2, 0.5);
        clusters[i]->SetTransformMatrix(FbxAffineMatrix());
        // The link stands at y = 0 for the first cluster and y = 2 for the second. With an
        // identity transform the second cluster's written Transform is therefore at y = 0 - 2 =
        // -2.
        clusters[i]->SetTransformLinkMatrix(Trs(FbxVector4(0, 2.0 * i, 0, 1)));
        ASSERT_TRUE(skin->AddCluster(clusters[i]));
    }
    ASSERT_EQ(mesh->AddDeformer(skin), 0);
    FbxPose* pose = FbxPose::Create(mScene, "bindPose");
    ASSERT_NE(pose, nullptr);
    pose->SetIsBindPose(true);
    ASSERT_EQ(pose->Add(body, FbxMatrix()), 0);
    FbxMatrix at;
    for (int i = 0; i < 2; ++i) {
        // Row 3, column 1 is the y translation. The matrix is reused between rounds, and only this
        // element changes.
        at.mData[3].mData[1] = 2.0 * i;
        ASSERT_EQ(pose->Add(links[i], at), i + 1);
    }

    // Shared by both formats and by the repeated writes. Only the skin, its clusters and the pose
    // are written; nodes and mesh exist so that these have something to refer to.
    const auto body7 = [&](FbxWriter7Impl& d) {
        EXPECT_TRUE(d.WriteSkin(skin));
        for (FbxCluster* cluster : clusters) { EXPECT_TRUE(d.WriteCluster(cluster)); }
        EXPECT_TRUE(d.WritePose(pose));
    };
    const struct {
        const char* golden;
        Format format;
    } cases[] = {{"deformer_objects_skin_binary.fbx", kBinary}, {"deformer_objects_skin_ascii.fbx", kAscii}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const Written first = Write(body7, c.format);
        // Comes before the comparison, so that if the golden file is rewritten here, the next line
        // already reads the new bytes.
        testing::MaybeRegenerateGolden(c.golden, first.bytes);
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(c.golden), first.bytes), "");
        // Ids are counted per write, so a second write matches too.
        EXPECT_EQ(testing::HexDiff(first.bytes, Write(body7, c.format).bytes), "");
    }
}

}  // namespace
}  // namespace orvan
