#include "writers/common/array_sources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "geometry/mesh.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "scene/manager.h"
#include "testing/fbx_binary_reader.h"

namespace orvan {
namespace {

/// How one array is written: as it is, or deflated on one worker or on
/// eight (arrays of 128 KiB and more are then cut into blocks filled on the
/// workers, each block starting wherever its bytes fall).
const struct WriteForm {
    const char* name;
    bool compress;
    int workers;
} kForms[] = {{"raw", false, 0}, {"deflated on one worker", true, 1}, {"deflated on eight workers", true, 8}};

/// The values of the one array field "A" that `write` puts in a binary
/// file of the given form, inflated when stored deflated.
template <typename T>
std::vector<T> ReadBack(const WriteForm& form, const std::function<void(FbxFieldFile&)>& write) {
    FbxSetArrayCompressWorkers(form.workers);
    const testing::WrittenFile out = testing::WriteOnStream(
        true, testing::Frame::kFile,
        [&](FbxFieldFile& file) {
            file.SetCompressArrays(form.compress);
            file.FieldWriteBegin("A");
            write(file);
            file.FieldWriteEnd();
        },
        true);
    FbxSetArrayCompressWorkers(0);
    EXPECT_FALSE(out.status.Error()) << out.status.GetErrorString();
    const testing::FbxBinaryFile file = testing::ReadBinary(out.bytes);
    const testing::FbxBinaryRecord* field = file.sections.empty() ? nullptr : file.sections[0].Find("A");
    if (!field || field->values.size() != 1) {
        ADD_FAILURE() << "no array field";
        return {};
    }
    const testing::FbxBinaryValue& value = field->values[0];
    EXPECT_EQ(value.arrayEncoding, form.compress ? 1u : 0u);
    std::vector<T> values(value.arrayCount);
    const size_t bytes = values.size() * sizeof(T);
    if (value.arrayEncoding == 0) {
        if (value.bytes.size() != bytes) return {};
        std::memcpy(values.data(), value.bytes.data(), bytes);
    } else {
        uLongf size = static_cast<uLongf>(bytes);
        if (uncompress(reinterpret_cast<Bytef*>(values.data()), &size, value.bytes.data(),
                       static_cast<uLong>(value.bytes.size())) != Z_OK ||
            size != bytes)
            return {};
    }
    return values;
}

/// The marked source written whole on every form, and filled run by run at
/// `runs`: each time the values of `expected`.
struct Run {
    int64_t first, count;
};
void ExpectMarkedValues(const FbxMarkedIndexSource& source, const std::vector<int32_t>& expected,
                        std::initializer_list<Run> runs) {
    const int count = static_cast<int>(expected.size());
    for (const WriteForm& form : kForms) {
        SCOPED_TRACE(form.name);
        EXPECT_EQ(ReadBack<int32_t>(form, [&](FbxFieldFile& f) { f.FieldWriteArrayInt(count, source); }),
                  expected);
    }
    for (const Run& run : runs) {
        SCOPED_TRACE(run.first);
        std::vector<int32_t> filled(static_cast<size_t>(run.count));
        source.Fill(run.first, run.count, filled.data());
        EXPECT_EQ(filled, std::vector<int32_t>(expected.begin() + run.first,
                                               expected.begin() + run.first + run.count));
    }
}

TEST(ArraySources, MarkedPositionsAreComplementedOnceWhateverTheRuns) {
    const int count = 300001;  // 1.2 MB of ints: five blocks when split
    std::vector<int32_t> values(count);
    for (int i = 0; i < count; ++i) values[i] = i % 1000 - 7;  // negative ones too
    // Every third position, the first and the last, a few twice, and
    // positions outside the values, which mark nothing.
    std::vector<int64_t> marks = {0, count - 1, 4, 4, -1, count, int64_t{1} << 40};
    for (int64_t p = 2; p < count; p += 3) marks.push_back(p);
    std::vector<int32_t> expected = values;
    std::vector<bool> marked(count, false);
    for (int64_t p : marks)
        if (p >= 0 && p < count && !marked[p]) {
            marked[p] = true;
            expected[p] = ~expected[p];
        }

    FbxMarkedIndexSource source(values.data(), count);
    ASSERT_TRUE(source.Allocate());
    for (int64_t p : marks) source.Mark(p);
    // The file layer cuts its runs at whole words of marks today; a run
    // may start and end anywhere all the same.
    ExpectMarkedValues(source, expected, {{3, 1}, {63, 2}, {70, 200}, {count - 5, 5}});
}

// A mesh's polygon ends found run by run from the mesh itself: polygons of
// one to five vertices with empty ones among them (first, in a row, last),
// so that runs start and end inside polygons, on their ends and on empty
// ones. Written whole on every form, the runs of eight workers falling
// wherever their bytes do, and filled here run by run.
TEST(ArraySources, PolygonEndsOfAMeshAreComplementedWhateverTheRuns) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxMesh* mesh = FbxMesh::CreateInManager(manager, "Ends");
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->InitControlPoints(1000));
    std::vector<int32_t> expected;
    mesh->BeginPolygon();  // empty, first
    for (int p = 0; expected.size() < 200000; ++p) {
        mesh->BeginPolygon();
        const int size = p % 7 == 3 ? 0 : 1 + p % 5;
        for (int k = 0; k < size; ++k) {
            const int point = (p * 7 + k * 13) % 1000;
            mesh->AddPolygon(point);
            expected.push_back(k + 1 == size ? ~point : point);
        }
        if (p % 11 == 0) mesh->BeginPolygon();  // a second empty one in a row
    }
    mesh->BeginPolygon();  // empty, last
    const int count = mesh->GetPolygonVertexCount();
    ASSERT_EQ(count, static_cast<int>(expected.size()));

    FbxMarkedIndexSource source(mesh->GetPolygonVertices(), count);
    ASSERT_TRUE(FbxMarkPolygonEnds(*mesh, source));
    ExpectMarkedValues(source, expected,
                       {{0, 1}, {0, 3}, {1, 1}, {2, 2}, {5, 17}, {1000, 4096}, {count - 1, 1}, {count - 9, 9}});
    manager->Destroy();
}

TEST(ArraySources, PivotPointsAreMovedWhereverARunStarts) {
    // Scaled by 2 and moved by (5, -3, 0.5): exact in doubles, so the
    // expected values need no transform of their own.
    FbxAffineMatrix pivot;
    pivot.SetTRS(FbxVector4(5, -3, 0.5, 0), FbxVector4(0, 0, 0, 0), FbxVector4(2, 2, 2, 0));
    const int count = 100003;  // 2.4 MB of doubles without w
    std::vector<FbxVector4> points(count);
    for (int i = 0; i < count; ++i) points[i] = FbxVector4(i, -0.25 * (i % 97), i % 13, 1 + i % 5);
    for (bool withW : {false, true}) {
        SCOPED_TRACE(withW ? "with w" : "without w");
        const int width = withW ? 4 : 3;
        std::vector<double> expected;
        for (const FbxVector4& p : points) {
            expected.insert(expected.end(), {2 * p[0] + 5, 2 * p[1] - 3, 2 * p[2] + 0.5});
            if (withW) expected.push_back(p[3]);
        }
        const FbxPivotPointsSource source(points.data(), pivot, withW);
        for (const WriteForm& form : kForms) {
            SCOPED_TRACE(form.name);
            EXPECT_EQ(ReadBack<double>(
                          form, [&](FbxFieldFile& f) { f.FieldWriteArrayDouble(count, source, width); }),
                      expected);
        }
    }
}

}  // namespace
}  // namespace orvan
