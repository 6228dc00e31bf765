/*
 * Saves small scenes and one large grid through the FBX 7 exporter and checks both the bytes that
 * come out and the state left behind. Most tests go through an export onto a memory stream, whose
 * bytes are then compared with a golden file or another save, or parsed back into records. The
 * failure tests use a stream that refuses the nth write, or an allocator that fails the nth
 * request, and raise n from run to run. A few tests drive the writer directly, to reach states
 * that a whole export passes through too quickly to see. The number of array workers is set
 * outside the fixture, so a test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/exporter.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/document.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "testing/golden_files.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"
#include "testing/thread_count.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/tests/save_fixture.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan {
namespace {

using testing::FailingStream;

// These numbers are handed to the exporter as its file format, so they must agree with the numbers
// under which it knows the three forms.
constexpr int kBinary = 0;
constexpr int kAscii = 1;
constexpr int kEncrypted = 2;

// The order matters as much as the names. Tests derive their own expectations from this list by
// position: Takes must stay last, and FileId, CreationTime and Creator must stay at indices 1 to
// 3.
const std::vector<std::string> kFullTopLevel = {"FBXHeaderExtension", "FileId",      "CreationTime", "Creator",
                                                "GlobalSettings",     "Documents",   "References",   "Definitions",
                                                "Objects",            "Connections", "Takes"};

class Fbx7WriterTest : public testing::Fbx7SaveTest {
protected:

    // One export of `document` onto a memory stream.
    bool ExportTo(FailingStream& stream, int format, FbxDocument* document) {
        // The exporter is initialized again for each export, so one test can save many times with
        // different streams and formats. A refusal here is recorded but does not stop the export.
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, format, mSettings));
        return mExporter->Export(document);
    }

    // A failed export marks the test as failed but still returns whatever bytes reached the
    // stream, so a comparison that follows may report a second failure with the same cause.
    std::vector<uint8_t> Save(int format) {
        FailingStream stream;
        EXPECT_TRUE(ExportTo(stream, format, mScene)) << mExporter->GetStatus().GetErrorString();
        return stream.Bytes();
    }

    // Parses the bytes and returns the record names of the first section, in file order. A caller
    // that needs more than names passes `file` and gets a copy of the whole parse. The checks here
    // are EXPECT because gtest's ASSERT can't be used in a function that returns a value.
    static std::vector<std::string> TopLevel(const std::vector<uint8_t>& bytes, testing::FbxBinaryFile* file = nullptr) {
        testing::FbxBinaryFile read;
        std::string error;
        EXPECT_TRUE(testing::ReadFbxBinary(bytes, read, error)) << error;
        std::vector<std::string> names;
        // Bytes that give no section yield an empty list, which then fails the caller's comparison
        // instead of indexing past the end.
        if (!read.sections.empty())
            for (const auto& record : read.sections[0].records) names.push_back(record.name);
        if (file) *file = read;
        return names;
    }



    // Sets only the password text; the separate Password_Enable switch decides whether it is used.
    // The ASSERT leaves this helper alone, so the calling test runs on after a missing option.
    void SetPassword(const char* password) {
        FbxProperty option = mSettings->GetProperty("Export|AdvOptGrp|Fbx|Password");
        ASSERT_TRUE(option.IsValid());
        option.Set(FbxString(password));
    }

};

TEST_F(Fbx7WriterTest, EmptySceneMatchesItsGoldenFilesAndRepeats) {
    testing::ScopedFixedClock clock;
    // The switch stays on for all the cases, so the password text alone separates the plain binary
    // case from the password one.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true);
    struct Case {
        const char* golden;
        int format;
        const char* password;
    } cases[] = {
        {"empty_scene_binary.fbx", kBinary, ""},
        {"empty_scene_ascii.fbx", kAscii, ""},
        {"empty_scene_password.fbx", kBinary, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        SetPassword(c.password);
        const std::vector<uint8_t> first = Save(c.format);
        // Must come before the comparison, so that a run that regenerates the golden file compares
        // against the new one.
        testing::MaybeRegenerateGolden(c.golden, first);
        // HexDiff answers an empty string for equal bytes; otherwise its text appears in the
        // failure message.
        EXPECT_EQ(testing::HexDiff(testing::ReadGolden(c.golden), first), "");
        // No address and no clock beyond the fixed one reaches the file.
        EXPECT_EQ(testing::HexDiff(first, Save(c.format)), "");
    }
}

TEST_F(Fbx7WriterTest, BinaryTopLevelInOrderAndWalksCleanly) {
    testing::FbxBinaryFile file;
    EXPECT_EQ(TopLevel(Save(kBinary), &file), kFullTopLevel);
    // No version was named, so this is the version the exporter takes by default.
    EXPECT_EQ(file.headerVersion, 7400u);
    const testing::FbxBinaryRecord* extension = file.sections[0].Find("FBXHeaderExtension");
    ASSERT_NE(extension, nullptr);
    ASSERT_FALSE(extension->children.empty());
    EXPECT_EQ(extension->children.back().name, "SceneInfo");

    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Animation", false);
    // Takes is the last name in the list, so dropping the final element gives the layout expected
    // with animation switched off.
    std::vector<std::string> noTakes(kFullTopLevel.begin(), kFullTopLevel.end() - 1);
    EXPECT_EQ(TopLevel(Save(kBinary)), noTakes);

    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true);
    SetPassword("secret");
    std::vector<std::string> withPassword = noTakes;
    // With Takes gone the list ends in Connections, and inserting before the last element puts
    // NodeId between Objects and Connections.
    withPassword.insert(withPassword.end() - 1, "NodeId");
    EXPECT_EQ(TopLevel(Save(kBinary)), withPassword);
    // The password text is still set here. NodeId must go because of the switch alone.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", false);
    EXPECT_EQ(TopLevel(Save(kBinary)), noTakes);
}

TEST_F(Fbx7WriterTest, AsciiIsBalancedWithBannersAndIgnoresTheHostLocale) {
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true);
    SetPassword("secret");  // binary files only
    // The clock is fixed because the ASCII save is repeated further down under another locale and
    // compared byte for byte.
    testing::ScopedFixedClock clock;
    const std::vector<uint8_t> plain = Save(kAscii);
    const std::string text(plain.begin(), plain.end());
    testing::FbxAsciiOutline outline;
    std::string error;
    ASSERT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
    std::vector<std::string> expected = kFullTopLevel;
    // Removes indices 1, 2 and 3, the end of the range being exclusive: FileId, CreationTime and
    // Creator go, and GlobalSettings follows the header directly.
    expected.erase(expected.begin() + 1, expected.begin() + 4);  // the identity fields are binary only
    EXPECT_EQ(outline.topLevel, expected);
    const std::string dashes66(66, '-');
    for (const char* banner : {" Documents Description", " Document References", " Object definitions",
                               " Object properties", " Object connections"}) {
        SCOPED_TRACE(banner);
        EXPECT_NE(text.find(std::string(";") + banner + "\n;" + dashes66 + "\n"), std::string::npos);
    }
    // The Takes banner has its own shape: a rule of 52 dashes instead of 66, followed by a blank
    // line.
    EXPECT_NE(text.find(";Takes section\n;" + std::string(52, '-') + "\n\n"), std::string::npos);

    // From here numbers format with a decimal comma for the C library. The checks above have
    // already run, so a machine without such a locale skips only this last part.
    testing::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no comma locale";
    // A null locale asks for the current name without changing it. The name is copied into a
    // string because a later setlocale call may overwrite the returned buffer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(testing::HexDiff(plain, Save(kAscii)), "");
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
}

TEST_F(Fbx7WriterTest, VersionNameGivesTheFileVersion) {
    // `kept` is the name the writer reports afterwards. An empty name is replaced by the default
    // FBX201400, while the unknown FBX999999 is kept as text although the file is written as 7400.
    struct Case {
        const char* name;
        uint32_t version;
        const char* kept;
    } cases[] = {{"", 7400, "FBX201400"}, {"FBX201100", 7100, "FBX201100"}, {"FBX201300", 7300, "FBX201300"},
                 {"FBX999999", 7400, "FBX999999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingStream stream;
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, kBinary, mSettings));
        ASSERT_TRUE(mExporter->SetFileExportVersion(FbxString(c.name)));
        // The steps of an export are done by hand because the writer is gone once Export returns,
        // and its version name has to be read between the create and the close.
        ASSERT_TRUE(mExporter->FileCreate());
        EXPECT_EQ(mExporter->GetWriter()->GetFileExportVersion(), FbxString(c.kept));
        ASSERT_TRUE(mExporter->GetWriter()->Write(mScene));
        EXPECT_TRUE(mExporter->FileClose());
        testing::FbxBinaryFile file;
        // Called only to fill `file`; the names it returns are not needed here.
        TopLevel(stream.Bytes(), &file);
        EXPECT_EQ(file.headerVersion, c.version);
    }
}

// Every write of a save fails in turn: each save answers false with the
// section's message, writes nothing after the failure and leaves the host's
// locale alone.
TEST_F(Fbx7WriterTest, EveryFailedWriteFailsTheSave) {
    // Copied before any save, so that each later comparison is with the host's own setting.
    const std::string locale = std::setlocale(LC_NUMERIC, nullptr);
    for (int format : {kBinary, kAscii, kEncrypted}) {
        SCOPED_TRACE(format);
        // The loop has no fixed end: n moves the refused write one further each time, until a save
        // finishes before reaching it. That save must succeed, and it ends the loop for this
        // format.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            FailingStream stream(n);
            const bool saved = ExportTo(stream, format, mScene);
            if (!stream.Injected()) {
                EXPECT_TRUE(saved) << mExporter->GetStatus().GetErrorString();
                // Proves that at least one write was really refused before the clean save; a save
                // that wrote nothing would otherwise pass.
                EXPECT_GT(n, 1);
                break;
            }
            EXPECT_FALSE(saved);
            const FbxStatus& status = mExporter->GetStatus();
            EXPECT_EQ(status.GetCode(), 1);
            const std::string message = status.GetErrorString();
            EXPECT_TRUE(message == "File is corrupted (or invalid)" || message == "out of disk space") << message;
            // The file layer still closes the record, the cipher blocks and
            // the section it had open (a few writes); no further section
            // follows the failure.
            EXPECT_LE(stream.WritesAfterInjection(), 20);
            EXPECT_EQ(locale, std::setlocale(LC_NUMERIC, nullptr));
            // The writer must be released after a failed export too, or the next round would start
            // with the old one.
            EXPECT_EQ(mExporter->GetWriter(), nullptr);
            // Stops a save whose writes never run out from looping for ever.
            ASSERT_LT(n, 10000);
        }
    }
}

// Every allocation of a save fails in turn: the save either fails with a
// code or writes the same file as without the failure.
TEST_F(Fbx7WriterTest, FailedAllocationsEndCleanly) {
    // A save that survives a failed allocation is compared with `good`, so the time written to
    // both files has to be the same.
    testing::ScopedFixedClock clock;
    const std::vector<uint8_t> good = Save(kBinary);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FailingStream stream;
        bool saved = false;
        bool injected = false;
        {
            // The allocator counts only while this block lasts. The result is copied out before
            // the block ends, so the checks below can allocate for their messages without being
            // counted or failed.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = ExportTo(stream, kBinary, mScene);
            injected = counting.Injected();
        }
        // n has passed the last allocation of the save, so every earlier one has been tried.
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        if (saved)
            EXPECT_EQ(testing::HexDiff(good, stream.Bytes()), "");
        else
            EXPECT_TRUE(mExporter->GetStatus().Error());
        EXPECT_EQ(mExporter->GetWriter(), nullptr);
        ASSERT_LT(n, 100000);
    }
}

// A grid of side × side points as two triangles a square, with normals and
// UVs by polygon vertex, a skin of two clusters over every point and a blend
// target moving every other point: at side 120, some 4 MB of array values in
// arrays of every size, from a few bytes to many pieces.
void BuildGrid(FbxScene* scene, int side) {
    // The function returns void so that ASSERT can be used. A failure inside returns to the test,
    // which then goes on with a partly built scene.
    FbxNode* node = FbxNode::Create(scene, "grid");
    FbxMesh* mesh = FbxMesh::Create(scene, "gridMesh");
    ASSERT_TRUE(node && mesh);
    ASSERT_TRUE(scene->GetRootNode()->AddChild(node));
    (void)node->SetNodeAttribute(mesh);  // a first attribute replaces nothing
    FbxShape* shape = FbxShape::Create(scene, "bulge");
    ASSERT_TRUE(mesh->InitControlPoints(side * side) && shape && shape->InitControlPoints(side * side));
    for (int k = 0; k < side * side; ++k) {
        // Points are numbered row by row, so k % side is the column and k / side the row. The
        // small z repeats every seven points and keeps the values from being all alike.
        const FbxVector4 point(k % side, k / side, 0.001 * (k % 7), 1);
        mesh->SetControlPointAt(point, k);
        // The shape holds a position for every point, moved or not. Odd points keep the mesh
        // position; even ones rise to z 1, 2 or 3, so point 4 goes to z = 1 + 4 % 3 = 2.
        shape->SetControlPointAt(k % 2 ? point : FbxVector4(point[0], point[1], 1.0 + k % 3, 1), k);
    }
    // Both loops stop one short of the side, since a square needs a next row and column. Side 120
    // gives 119 × 119 squares, 28322 triangles and 84966 polygon vertices.
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const int a = r * side + c;
            // Both triangles share the diagonal from a to a + side + 1 and turn the same way. With
            // side 120 the first square gives {0, 1, 121} and {0, 121, 120}.
            const int triangles[2][3] = {{a, a + 1, a + side + 1}, {a, a + side + 1, a + side}};
            for (const auto& triangle : triangles) {
                mesh->BeginPolygon();
                for (int v : triangle) mesh->AddPolygon(v);
                mesh->EndPolygon();
            }
        }
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    FbxLayerElementUV* uvs = mesh->CreateElementUV("UVMap", eFbxLayerElementTextureDiffuse);
    ASSERT_TRUE(normals && uvs);
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    const int* vertices = mesh->GetPolygonVertices();
    // By-polygon-vertex mapping needs one value per corner in corner order, so this must run after
    // the last polygon is closed. The normal depends only on the point, while the second UV value
    // follows the corner number and so can differ between corners on the same point.
    for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i) {
        const int v = vertices[i];
        normals->GetDirectArray().Add(FbxVector4(0.01 * (v % side), 0.02 * (v / side), 1, 0));
        uvs->GetDirectArray().Add(FbxVector2(static_cast<double>(v % side) / side, static_cast<double>(i % 5)));
    }
    FbxSkin* skin = FbxSkin::Create(scene, "skin");
    ASSERT_NE(skin, nullptr);
    for (int j = 0; j < 2; ++j) {
        FbxNode* bone = FbxNode::Create(scene, j ? "lower" : "upper");
        FbxCluster* cluster = FbxCluster::Create(scene, j ? "lowerCluster" : "upperCluster");
        ASSERT_TRUE(bone && cluster && scene->GetRootNode()->AddChild(bone));
        cluster->SetLink(bone);
        // The upper bone has weight 0.5 on every point. The lower one grows with the column from
        // 0.25 to just under 0.75: column 60 of 120 gets 0.25 + 0.5 × 60 / 120 = 0.5.
        for (int k = 0; k < side * side; ++k) cluster->AddControlPointIndex(k, j ? 0.25 + 0.5 * (k % side) / side : 0.5);
        ASSERT_TRUE(skin->AddCluster(cluster));
    }
    ASSERT_GE(mesh->AddDeformer(skin), 0);
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "channel");
    ASSERT_TRUE(blend && channel);
    ASSERT_GE(mesh->AddDeformer(blend), 0);
    ASSERT_TRUE(blend->AddChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));
}

// Binary with deflated and raw arrays, ASCII and encrypted: the same bytes
// on 1, 2, 3 and 8 workers, and no worker outlives a save.
TEST_F(Fbx7WriterTest, TheBytesOfASaveDoNotDependOnTheWorkerCount) {
    testing::ScopedFixedClock clock;
    BuildGrid(mScene, 120);
    // Taken before the first save, so a worker still running after any save shows up as a higher
    // count.
    const int threads = testing::KitThreadCount();
    // `encrypted` here means a binary file saved with a password, not the separate encrypted
    // format number.
    const struct {
        const char* name;
        int format;
        bool compress;
        bool encrypted;
    } kCases[] = {{"deflated", kBinary, true, false}, {"raw", kBinary, false, false}, {"ascii", kAscii, true, false},
                  {"encrypted", kBinary, true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        mSettings->SetBoolProp(fbx_option::kCompress, c.compress);
        mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", c.encrypted);
        SetPassword(c.encrypted ? "secret" : "");
        std::vector<uint8_t> first;
        for (int workers : {1, 2, 3, 8}) {
            SCOPED_TRACE(workers);
            // This setting belongs to no exporter or settings object, so it would carry over into
            // later tests if the end of this one did not set it back to 0.
            FbxSetArrayCompressWorkers(workers);
            const std::vector<uint8_t> bytes = Save(c.format);
            EXPECT_EQ(testing::KitThreadCount(), threads);
            if (workers == 1) {
                first = bytes;
                // Guards the test itself: a small file would give the workers little to share. The
                // shift turns KiB into bytes, so the raw case must exceed 4194304 bytes and the
                // others 262144.
                EXPECT_GT(first.size(), size_t{c.compress ? 256u : 4096u} << 10);
            } else {
                EXPECT_TRUE(bytes == first) << "the bytes differ from one worker's";
            }
        }
    }
    mSettings->SetBoolProp(fbx_option::kCompress, true);
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", false);
    FbxSetArrayCompressWorkers(0);
}

// Writes refused and allocations failed at points spread over a save on
// eight workers: the save answers false with an error in the status (or,
// for the workers' own memory, writes the same file), and no worker is left.
TEST_F(Fbx7WriterTest, FailuresInTheMiddleOfAQueuedSaveLeaveNoWorker) {
    testing::ScopedFixedClock clock;
    BuildGrid(mScene, 90);
    FbxSetArrayCompressWorkers(8);
    const int threads = testing::KitThreadCount();
    // One undisturbed save supplies the reference bytes and the totals of writes and allocations
    // over which the failures are spread.
    FailingStream clean;
    long requests = 0;
    {
        testing::CountingAllocator counting;
        ASSERT_TRUE(ExportTo(clean, kBinary, mScene));
        requests = counting.Requests();
    }
    const long writes = clean.Writes();
    ASSERT_GT(writes, 8);
    // The step keeps this to 16 saves at most while reaching over the whole file. With 100 writes
    // it is 1 + 100 / 16 = 7, so writes 1, 8, 15 and so on up to 99 are refused.
    for (long k = 1; k <= writes; k += 1 + writes / 16) {
        SCOPED_TRACE("write " + std::to_string(k));
        FailingStream stream(k);
        EXPECT_FALSE(ExportTo(stream, kBinary, mScene));
        EXPECT_TRUE(mExporter->GetStatus().Error());
        EXPECT_EQ(testing::KitThreadCount(), threads);
    }
    // The same spreading, with at most 40 points: 1000 requests give a step of 26.
    for (long n = 1; n <= requests; n += 1 + requests / 40) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        FailingStream stream;
        bool saved = false, injected = false;
        {
            testing::CountingAllocator counting;
            // Requests are counted from the start of this block, so n numbers the save's own
            // allocations and not those of the scene.
            counting.FailAt(n);
            saved = ExportTo(stream, kBinary, mScene);
            injected = counting.Injected();
        }
        // How many requests a save makes depends a little on how far the
        // workers are when the writer needs room to wait in.
        EXPECT_TRUE(saved || injected);
        if (saved)
            EXPECT_TRUE(stream.Bytes() == clean.Bytes());
        else
            EXPECT_TRUE(mExporter->GetStatus().Error());
        EXPECT_EQ(testing::KitThreadCount(), threads);
    }
    FbxSetArrayCompressWorkers(0);
}

TEST_F(Fbx7WriterTest, RefusedInputWritesNothing) {
    {
        SCOPED_TRACE("null document");
        FailingStream stream;
        EXPECT_FALSE(ExportTo(stream, kBinary, nullptr));
        EXPECT_EQ(mExporter->GetStatus().GetCode(), 1);
        EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "Invalid document handle");
        EXPECT_TRUE(stream.Bytes().empty());
    }
    {
        SCOPED_TRACE("status set before the write");
        FailingStream stream;
        ASSERT_TRUE(mExporter->InitializeStream(&stream, nullptr, kBinary, mSettings));
        // Set after the stream is in place, so Export itself meets a status that already holds an
        // error. It must refuse before the first byte.
        mExporter->GetStatus().SetCode(FbxStatus::InvalidParameter, "earlier");
        EXPECT_FALSE(mExporter->Export(mScene));
        EXPECT_TRUE(stream.Bytes().empty());
    }
    {
        SCOPED_TRACE("writer without a file");
        FbxStatus status;
        // Built without the exporter's help and with its own status. A null file in WriteBody
        // means the writer's own file, which has not been created here.
        FbxWriter7 writer(mManager, mExporter, eFbx7Binary, 0, &status);
        EXPECT_FALSE(writer.WriteBody(mScene, nullptr));
        EXPECT_STREQ(status.GetErrorString(), "File not created");
        EXPECT_FALSE(writer.FileClose());
        EXPECT_STREQ(status.GetErrorString(), "File not opened");
        // There is still no file, yet the message is about the document: the document is checked
        // first.
        EXPECT_FALSE(writer.WriteBody(nullptr, nullptr));
        EXPECT_STREQ(status.GetErrorString(), "Invalid document handle");
    }
}

TEST_F(Fbx7WriterTest, PathUnderARegularFileIsNotCreated) {
    testing::ScratchFolder scratch;
    const std::string blocker = scratch.At("plain");
    // A regular file stands where the path needs a folder, so the create fails even for a user
    // whom folder permissions would not stop. The temporary stream closes at the end of this
    // statement.
    std::ofstream(blocker) << "x";
    const std::string target = blocker + "/scene.fbx";
    // Initialize accepts the path because the file is only created by Export, which is where the
    // error must appear.
    ASSERT_TRUE(mExporter->Initialize(target.c_str(), kBinary, mSettings));
    EXPECT_FALSE(mExporter->Export(mScene));
    EXPECT_EQ(mExporter->GetStatus().GetCode(), 1);
    EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "File not created");
    EXPECT_TRUE(testing::ReadFileBytes(target).empty());
    std::ifstream probe(target);
    EXPECT_FALSE(probe.good());
}

TEST_F(Fbx7WriterTest, AFileOnDiskIsWholeWhenTheExportAnswers) {
    testing::ScratchFolder scratch;
    const std::string target = scratch.At("scene.fbx");
    // Format -1 names no format; the file read back below must still be the default binary one.
    ASSERT_TRUE(mExporter->Initialize(target.c_str(), -1, mSettings));
    ASSERT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
    // Read while the exporter is still alive, so the data must have reached the disk by the time
    // Export returned and not at some later clean-up.
    EXPECT_EQ(TopLevel(testing::ReadFileBytes(target)), kFullTopLevel);
}

TEST_F(Fbx7WriterTest, AFailedCreateStillNeedsItsCloseAndAGivenFileStaysOpen) {
    testing::ScratchFolder scratch;
    std::ofstream(scratch.At("plain")) << "x";
    FbxStatus status;
    FbxWriter7 writer(mManager, mExporter, eFbx7Binary, 0, &status);
    EXPECT_FALSE(writer.FileCreate((scratch.At("plain") + "/a.fbx").c_str()));
    // The writer counts as open even though the create failed, so a caller has to close it in both
    // cases.
    EXPECT_TRUE(writer.IsFileOpen());
    writer.FileClose();
    EXPECT_FALSE(writer.IsFileOpen());

    // A body written into a caller's file leaves that file's section open
    // and the writer's own file untouched.
    status.Clear();
    // The writer and the file below share one status, which still held the failed create's error
    // until it was cleared.
    FailingStream stream;
    FbxFieldFile file(&status);
    ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
    EXPECT_TRUE(writer.WriteBody(mScene, &file)) << status.GetErrorString();
    EXPECT_TRUE(file.IsSectionOpen());
    EXPECT_FALSE(writer.IsFileOpen());
    // WriteBody leaves the closing to the owner of the file. The bytes are read back only after
    // this.
    EXPECT_TRUE(file.ProjectClose());
    EXPECT_EQ(TopLevel(stream.Bytes()), kFullTopLevel);
}

TEST_F(Fbx7WriterTest, OutsideReferencedObjectGoesHomeAfterTheWrite) {
    FbxDocument* library = FbxDocument::Create(mManager, "Library");
    FbxObject* source = FbxObject::Create(library, "source");
    ASSERT_NE(source, nullptr);
    // The clone sits in the scene but refers to an object that belongs to another document, the
    // case in which a save has to deal with something outside its scene.
    FbxObject* reference = source->Clone(1, mScene);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->GetReferencedObject(), source);
    ASSERT_EQ(source->GetDocument(), library);
    const int members = mScene->GetMemberCount();
    EXPECT_FALSE(Save(kBinary).empty());
    // Document, member count and root sources are compared with the state before the save: the
    // source must be back in its library, the reference still in the scene, and no helper named
    // Externals left connected.
    EXPECT_EQ(source->GetDocument(), library);
    EXPECT_EQ(reference->GetDocument(), mScene);
    EXPECT_EQ(mScene->GetMemberCount(), members);
    for (int i = 0; i < mScene->GetRootProperty().GetSrcObjectCount(); ++i)
        EXPECT_STRNE(mScene->GetRootProperty().GetSrcObject(i)->GetName(), "Externals");
}

TEST_F(Fbx7WriterTest, WriteOptionsSetOnlyExistingSwitches) {
    FbxStatus status;
    FbxWriter7 writer(mManager, mExporter, eFbx7Binary, 0, &status);
    writer.SetIOSettings(mSettings);
    // Set to false first, so that the true read below can only come from GetWriteOptions, which
    // overrides the caller's value.
    mSettings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false);
    writer.GetWriteOptions();
    EXPECT_TRUE(mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false));
    FbxProperty skipped = mSettings->GetProperty("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
    ASSERT_TRUE(skipped.IsValid());
    EXPECT_EQ(mSettings->GetStringProp("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties|#1", FbxString()),
              FbxString("DescAbsoluteURL"));

    FbxIOSettings* bare = FbxIOSettings::Create(mManager, "bare");
    ASSERT_NE(bare, nullptr);
    FbxProperty option = bare->GetProperty("Export|AdvOptGrp|Fbx|EMBEDDED");
    ASSERT_TRUE(option.IsValid());
    // The label records are removed while the handle still names a live property; only then is the
    // property destroyed.
    bare->RemoveLabelRecords(option);
    option.Destroy();
    writer.SetIOSettings(bare);
    writer.GetWriteOptions();
    // A switch missing from the settings must stay missing: GetWriteOptions may change a value but
    // not create the option.
    EXPECT_FALSE(bare->GetProperty("Export|AdvOptGrp|Fbx|EMBEDDED").IsValid());
}

}  // namespace
}  // namespace orvan
